// Hosts that live for a moment, on a log that has grown far past the limit:
// each makes one call and exits. Their first call must stay short whatever
// the log's size, and a run of them must rotate the log all the same.
#include "ChildGroup.h"
#include "LogAudit.h"
#include "LogFiller.h"
#include "NumberedRecords.h"
#include "CallerRoles.h"
#include "Runs.h"
#include "StressConstants.h"
#include "StressReport.h"

#include "ChildProcess.h"
#include "DispatcherLibrary.h"
#include "FileContents.h"
#include "ScopedEnvironment.h"
#include "ScopedTempFolder.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace stress {
namespace {

using testing_support::ChildProcess;

// Both CommonProgramFiles variables of a host point here, so a broker installed on the machine is
// not found through them and cannot change the measured call.
constexpr wchar_t kNowhere[] = L"C:\\nowhere";
// A small log's first calls, the anchor the others are held against.
constexpr unsigned kSmallLogCalls = 5;

struct Host {
    bool ran = false;
    double firstCallMs = 0;
};

// One host in a process of its own: loads the DLL, makes one call, exits.
Host runHost(const std::wstring& folder, const std::wstring& output) {
    // The child takes its environment from this process when it is created, so all three variables
    // have to be set before the ChildProcess line.
    testing_support::ScopedTempVariables temp(folder);
    testing_support::ScopedVariable noBroker(L"CommonProgramFiles(x86)", kNowhere);
    testing_support::ScopedVariable noNativeBroker(L"CommonProgramFiles", kNowhere);
    ChildProcess host(kSelf, {L"first-call"}, output);
    Host result;
    // Only exit code 0 counts, so a DLL that did not load or a call that was not accepted leaves
    // ran false. The wait comes before the read so that the output is complete.
    result.ran = host.wait(kChildRunWaitMs) == 0;
    const std::string said = readOutput(output);
    const std::size_t at = said.find("first-call-ms ");
    if (at != std::string::npos) {
        // 14 is the length of the label with its space: in "first-call-ms 12.345" strtod starts at
        // the 1 and gives 12.345. The label must match what firstCallRole prints.
        result.firstCallMs = std::strtod(said.c_str() + at + 14, nullptr);
    }
    return result;
}

// Works on its own copy, so sorting leaves the caller's order of calls as it was. Of 5 values it
// returns the third smallest, of 4 also the third, the upper of the middle two; none gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string ms(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

int firstCallRole(const StressOptions&) {
    DispatcherLibrary dll;
    if (!dll.loaded()) {
        return kChildCannotLoad;
    }
    // Timing starts after the DLL is loaded, so the figure covers the signin call and not the
    // load.
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    const bool accepted = dll.signin("app", "status", "caller", nullptr, nullptr);
    ::QueryPerformanceCounter(&end);
    // Ticks over ticks per second, times 1000: 25000 ticks at 10000000 a second print as 2.500.
    // The time is printed whether or not the call was accepted.
    std::printf("first-call-ms %.3f\n", 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                                            static_cast<double>(frequency.QuadPart));
    std::fflush(stdout);
    return accepted ? 0 : kChildWrongResults;
}

int startUpRun(const StressOptions& options) {
    const std::wstring sizes = options.text(L"sizes-mib", L"11,100,400");
    const unsigned hostsAtMost = options.number(L"hosts-at-most", 80);
    StressReport report("start-up: hosts that make one call and exit, on logs of " + testing_support::toUtf8(sizes) +
                        " MiB");

    std::vector<double> small;
    {
        testing_support::ScopedTempFolder temp;
        for (unsigned i = 0; i < kSmallLogCalls; ++i) {
            small.push_back(runHost(temp.path(), temp.file(L"host.txt")).firstCallMs);
        }
    }
    const double anchor = median(small);
    report.figure("first call on a small log, ms (median of 5)", ms(anchor));

    std::size_t from = 0;
    while (from < sizes.size()) {
        // With the default list the items start at 0, 3 and 7; the last has no comma, so from
        // becomes 10, the length, and the loop ends. An empty list runs no size at all.
        const std::size_t comma = sizes.find(L',', from);
        const std::wstring item = sizes.substr(from, comma == std::wstring::npos ? std::wstring::npos : comma - from);
        from = comma == std::wstring::npos ? sizes.size() : comma + 1;
        const long long mib = std::wcstoll(item.c_str(), nullptr, 10);
        const std::string what = std::to_string(mib) + " MiB";

        testing_support::ScopedTempFolder temp;
        const std::wstring log = temp.file(kLogName);
        const unsigned fillers = appendFillerRecords(log, mib << 20);
        std::vector<double> calls;
        bool allRan = true;
        unsigned hosts = 0;
        // Ends once the log is below the limit, or after hosts-at-most hosts, in which case the
        // size check below fails. A log that starts below the limit gets no host, and its times
        // are shown as 0.
        while (hosts < hostsAtMost && testing_support::fileSize(log) >= kRotationSizeBytes) {
            const Host host = runHost(temp.path(), temp.file(L"host.txt"));
            allRan = allRan && host.ran;
            calls.push_back(host.firstCallMs);
            ++hosts;
        }
        SequenceTally tally;
        const LogSetSummary summary = summarize(auditLogSet(
            temp.path(), kLogName, [&](std::size_t, const std::wstring&, const RecordFields* fields) {
                std::wstring tag;
                unsigned n = 0;
                // Lines without fields and messages without a number are passed over, so they
                // count neither as missing nor as repeated.
                if (fields != nullptr && parseNumberedMessage(fields->message, tag, n)) {
                    tally.see(tag, n);
                }
            }));
        const auto filled = tally.result(L"fill", fillers);
        const double first = calls.empty() ? 0 : calls.front();
        const double longest = calls.empty() ? 0 : *std::max_element(calls.begin(), calls.end());
        report.figure(what + ": first host's first call, ms (x the small log's)",
                      ms(first) + " (" + ms(anchor > 0 ? first / anchor : 0) + ")");
        report.figure(what + ": longest first call of the run, median, ms",
                      ms(longest) + ", " + ms(median(calls)));
        report.figure(what + ": hosts until the log was below the limit", hosts);
        report.check(what + ": every host ran", allRan);
        report.check(what + ": the log is below the limit", testing_support::fileSize(log) < kRotationSizeBytes);
        // A second rotation, or a copy left unfinished, fails this even when every record is still
        // there.
        report.check(what + ": one whole backup", summary.backups == 1 && summary.partialBackups == 0,
                     numberText(summary.backups) + " backups, " + numberText(summary.partialBackups) + " partial");
        report.check(what + ": every old record once, in order", filled.missing == 0 && filled.repeated == 0,
                     numberText(filled.missing) + " missing, " + numberText(filled.repeated) + " repeated");
    }
    report.print();
    return report.passed() ? 0 : 1;
}

}  // namespace stress
