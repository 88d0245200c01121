// Bad input on both exports from threads of several processes: no crash, no
// hang, results as described, every log line one record, no token in the
// log, every payload at the stand-in broker well-formed XML.
#include "ChildGroup.h"
#include "InputCases.h"
#include "LogAudit.h"
#include "Runs.h"
#include "StressConstants.h"
#include "StressReport.h"
#include "XmlCheck.h"

#include "BrokerInstall.h"
#include "ChildProcess.h"
#include "FileContents.h"
#include "RunningBroker.h"
#include "ScopedEnvironment.h"
#include "ScopedTempFolder.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

namespace stress {
namespace {

using testing_support::ChildProcess;
using testing_support::ScopedVariable;

constexpr wchar_t kCommonFilesFolder[] = L"common";
constexpr wchar_t kNowhere[] = L"C:\\nowhere";
constexpr char kTypePrefix[] = "ormik.halvex5.com.ormik.qxr.";
constexpr char kSigninType[] = "QXRKSVStatus";
constexpr char kSignoutType[] = "QXRSIGNOUTStatus";
constexpr wchar_t kDroppedRecordsStart[] = L"The log file was busy:";
constexpr wchar_t kTokenReplacement[] = L"Found access/device token. Log skipped.";
constexpr unsigned long kBrokerLifetimeSeconds = 3600;
// The broker has received everything once its output has not grown for this long.
constexpr unsigned long kBrokerQuietMs = 1000;

struct Shape {
    unsigned processes;
    unsigned delivering;      // of them, with the broker installed
    unsigned threads;
    unsigned long calls;          // in all
    unsigned long deliveredCalls; // of them, by each delivering process
    unsigned long seed;
    bool large;
};

struct CallerCounts {
    unsigned long long calls = 0;
    unsigned long long accepted = 0;
    unsigned long long wrong = 0;
    unsigned long long acceptedByDelivering = 0;
};

struct BrokerCounts {
    unsigned long long payloads = 0;
    unsigned long long malformedStream = 0;  // a line that is not one message
    unsigned long long badMarkup = 0;
    unsigned long long wrongRoot = 0;
    unsigned long long forbiddenCharacters = 0;
};

// Appends the UTF-8 form of `codePoint` (below U+10000) to `out`.
void appendUtf8(unsigned codePoint, std::string& out) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Reads the JSON string whose opening quote is at `at`, with its escapes
// undone; `at` ends behind the closing quote. False when it is not one.
bool readJsonString(const std::string& line, std::size_t& at, std::string& out) {
    if (at >= line.size() || line[at] != '"') {
        return false;
    }
    for (++at; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++at >= line.size()) {
            return false;
        }
        switch (line[at]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            if (at + 4 >= line.size()) {
                return false;
            }
            unsigned codePoint = 0;
            for (int digit = 1; digit <= 4; ++digit) {
                const char h = line[at + digit];
                const unsigned value = h >= '0' && h <= '9'   ? static_cast<unsigned>(h - '0')
                                       : h >= 'a' && h <= 'f' ? static_cast<unsigned>(h - 'a' + 10)
                                       : h >= 'A' && h <= 'F' ? static_cast<unsigned>(h - 'A' + 10)
                                                              : 16u;
                if (value == 16u) {
                    return false;
                }
                codePoint = codePoint * 16 + value;
            }
            appendUtf8(codePoint, out);
            at += 4;
            break;
        }
        default: return false;
        }
    }
    return false;
}

// One message of the broker's output: {"type":"...","payload":"..."}.
bool readBrokerLine(const std::string& line, std::string& type, std::string& payload) {
    static const std::string kTypeKey = "{\"type\":";
    static const std::string kPayloadKey = ",\"payload\":";
    if (line.compare(0, kTypeKey.size(), kTypeKey) != 0) {
        return false;
    }
    std::size_t at = kTypeKey.size();
    if (!readJsonString(line, at, type) || line.compare(at, kPayloadKey.size(), kPayloadKey) != 0) {
        return false;
    }
    at += kPayloadKey.size();
    return readJsonString(line, at, payload) && at + 1 == line.size() && line[at] == '}';
}

// The broker writes one JSON line per message; line feeds inside a payload
// are escaped, so each line is one message.
BrokerCounts auditBroker(const std::string& stream) {
    BrokerCounts counts;
    for (const std::string& line : testing_support::textLines(stream)) {
        if (line.empty()) {
            continue;
        }
        std::string type;
        std::string payload;
        if (!readBrokerLine(line, type, payload)) {
            ++counts.malformedStream;
            return counts;
        }
        const char* root = type == std::string(kTypePrefix) + kSigninType    ? kSigninType
                           : type == std::string(kTypePrefix) + kSignoutType ? kSignoutType
                                                                             : nullptr;
        if (root == nullptr) {
            ++counts.malformedStream;
            return counts;
        }
        const XmlVerdict verdict = checkXml(payload);
        ++counts.payloads;
        counts.badMarkup += verdict.wellFormedMarkup ? 0 : 1;
        counts.wrongRoot += verdict.root == root ? 0 : 1;
        counts.forbiddenCharacters += verdict.allowedCharacters ? 0 : 1;
    }
    return counts;
}

CallerCounts readCallerCounts(const ChildGroup& group, unsigned delivering) {
    CallerCounts counts;
    for (std::size_t i = 0; i < group.size(); ++i) {
        std::istringstream output(readOutput(group.outputPath(i)));
        std::string word;
        unsigned long long calls = 0, accepted = 0, wrong = 0;
        output >> word >> calls >> word >> accepted >> word >> wrong;
        counts.calls += calls;
        counts.accepted += accepted;
        counts.wrong += wrong;
        if (i < delivering) {
            counts.acceptedByDelivering += accepted;
        }
    }
    return counts;
}

void waitUntilQuiet(const std::wstring& path) {
    long long size = -2;
    for (;;) {
        const long long now = testing_support::fileSize(path);
        if (now == size) {
            return;
        }
        size = now;
        ::Sleep(kBrokerQuietMs);
    }
}

}  // namespace

int inputRun(const StressOptions& options) {
    Shape shape{options.number(L"processes", 4), options.number(L"delivering", 1), options.number(L"threads", 8),
                options.number(L"calls", 100000), options.number(L"delivered-calls", 4000),
                options.number(L"seed", 1), options.number(L"large", 1) != 0};
    shape.delivering = std::min(shape.delivering, shape.processes);
    StressReport report("input: " + std::to_string(shape.processes) + " processes x " +
                        std::to_string(shape.threads) + " threads, " + std::to_string(shape.calls) + " calls");

    testing_support::ScopedTempFolder temp;
    testing_support::writeBytes(temp.file(kTraceMarker), {});
    const std::wstring broker =
        testing_support::installBroker(temp.file(kCommonFilesFolder), testing_support::BrokerCopy::kRunnable);
    ChildProcess brokerProcess(broker, {L"--output", temp.file(L"received.txt"), L"--ready-file", temp.file(L"ready"),
                                        L"--seconds", std::to_wstring(kBrokerLifetimeSeconds)},
                               temp.file(L"broker.txt"));
    if (!report.check("the stand-in broker is serving",
                      testing_support::waitForReadyFile(temp.file(L"ready"), brokerProcess, kChildStartWaitMs))) {
        report.print();
        return 1;
    }

    // The delivering processes do their share of calls, the rest split the remainder.
    const unsigned fast = shape.processes - shape.delivering;
    const unsigned long delivered = fast == 0 ? shape.calls / shape.processes : shape.deliveredCalls;
    const unsigned long rest = shape.calls > delivered * shape.delivering ? shape.calls - delivered * shape.delivering : 0;
    ChildGroup group(temp.path());
    for (unsigned p = 0; p < shape.processes; ++p) {
        const bool delivering = p < shape.delivering;
        const unsigned long calls = delivering ? delivered : (rest + fast - 1) / fast;
        ScopedVariable x86(L"CommonProgramFiles(x86)", delivering ? temp.file(kCommonFilesFolder) : kNowhere);
        ScopedVariable native(L"CommonProgramFiles", kNowhere);
        group.start(L"call-inputs", {L"--threads", std::to_wstring(shape.threads), L"--calls",
                                     std::to_wstring((calls + shape.threads - 1) / shape.threads), L"--seed",
                                     std::to_wstring(shape.seed), L"--process", std::to_wstring(p), L"--large",
                                     shape.large ? L"1" : L"0"});
    }
    std::string failure;
    const bool ready = group.allReady();
    group.go();
    const bool ended = ready && group.waitAll(failure);
    waitUntilQuiet(temp.file(L"received.txt"));
    brokerProcess.kill();

    const CallerCounts callers = readCallerCounts(group, shape.delivering);
    unsigned long long tokens = 0, droppedLines = 0, guarded = 0;
    const auto files = auditLogSet(temp.path(), kLogName, [&](std::size_t, const std::wstring& line, const RecordFields* f) {
        tokens += holdsToken(f != nullptr ? f->message : line) ? 1 : 0;
        droppedLines += f != nullptr && f->message.rfind(kDroppedRecordsStart, 0) == 0 ? 1 : 0;
        guarded += f != nullptr && f->message == kTokenReplacement ? 1 : 0;
    });
    const LogSetSummary log = summarize(files);
    const BrokerCounts received = auditBroker(readOutput(temp.file(L"received.txt")));

    report.figure("seed", shape.seed);
    report.figure("kinds of text", inputKinds());
    report.figure("calls made", callers.calls);
    report.figure("calls accepted (a status given)", callers.accepted);
    report.figure("accepted by processes with the broker installed", callers.acceptedByDelivering);
    report.figure("payloads at the broker", received.payloads);
    report.figure("payloads with characters XML 1.0 forbids", received.forbiddenCharacters);
    report.figure("log lines (log and backups)", log.lines);
    report.figure("records whose token the guard replaced", guarded);
    report.figure("rotations (dated backups)", log.backups);
    const long long live = testing_support::fileSize(temp.file(kLogName));
    report.ratio("largest backup / 10 MiB limit", static_cast<double>(log.largestBackupBytes) / kRotationSizeBytes);
    report.ratio("live log at the end / 10 MiB limit", static_cast<double>(std::max(live, 0LL)) / kRotationSizeBytes);
    report.figure("dropped-records lines", droppedLines);

    report.check("no crash, no hang", ended, failure);
    report.check("at least the calls asked for", callers.calls >= shape.calls, numberText(callers.calls));
    report.check("every export answered as described", callers.wrong == 0, numberText(callers.wrong) + " wrong");
    report.check("every log line is one whole record", log.badLines == 0,
                 numberText(log.badLines) + " bad; " + testing_support::toUtf8(log.firstBadLine));
    report.check("no backup is partial", log.partialBackups == 0);
    report.check("no token in the log", tokens == 0, numberText(tokens) + " lines");
    report.check("every payload at the broker is well-formed XML of its type",
                 received.malformedStream == 0 && received.badMarkup == 0 && received.wrongRoot == 0,
                 numberText(received.badMarkup) + " bad markup, " + numberText(received.wrongRoot) + " wrong root" +
                     (received.malformedStream != 0 ? ", output not understood" : ""));
    // Every character of a payload must be one XML 1.0 allows (the DLL turns
    // the others into U+FFFD); --strict-xml 0 leaves this check out.
    if (options.number(L"strict-xml", 1) != 0) {
        report.check("no payload carries characters XML 1.0 forbids", received.forbiddenCharacters == 0,
                     numberText(received.forbiddenCharacters) + " do");
    }
    report.check("payloads arrived, none beyond the calls accepted",
                 (shape.delivering == 0 || received.payloads > 0) && received.payloads <= callers.acceptedByDelivering,
                 numberText(received.payloads) + " of " + numberText(callers.acceptedByDelivering));
    report.print();
    return report.passed() ? 0 : 1;
}

}  // namespace stress
