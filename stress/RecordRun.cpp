// P processes of T threads write numbered records through at least two
// rotations; every record must appear exactly once, in order per thread.
#include "ChildGroup.h"
#include "CopyWatch.h"
#include "LogAudit.h"
#include "NumberedRecords.h"
#include "Runs.h"
#include "SizeMonitor.h"
#include "StressConstants.h"
#include "StressReport.h"

#include "FileContents.h"
#include "ScopedTempFolder.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace stress {
namespace {

using Clock = std::chrono::steady_clock;

// The load of one round. The brace lists that build it follow this field order, and five fields
// share a type, so after a reordering they would still compile with the values swapped.
struct Shape {
    unsigned processes;
    unsigned threads;
    unsigned records;  // per thread
    unsigned letters;
    unsigned pace;     // a 1 ms pause after this many records of a thread; 0 for none
    std::wstring log;  // the log's file name
};

// What one round gave. The defaults stand for a round that never ran: `childrenOk` starts false,
// so an early return fails the run even though the zero counts agree with each other.
struct Outcome {
    double seconds = 0;
    unsigned long long expected = 0;
    unsigned long long found = 0;
    unsigned long long missing = 0;
    unsigned long long repeated = 0;
    unsigned long long foreign = 0;  // whole records that are not numbered ones
    LogSetSummary log;
    long long largestLive = 0;
    double longestCopyMs = 0;
    unsigned copiesSeen = 0;
    bool strayCopy = false;
    std::string childFailure;
    bool childrenOk = false;
};

// One round in a temporary folder of its own.
Outcome writeAndAudit(const Shape& shape) {
    // Declared first and so destroyed last, after the group and the watchers that use paths in it.
    testing_support::ScopedTempFolder temp;
    Outcome outcome;
    ChildGroup group(temp.path());
    for (unsigned p = 0; p < shape.processes; ++p) {
        group.start(L"write-records", {L"--tag", L"p" + std::to_wstring(p), L"--threads",
                                       std::to_wstring(shape.threads), L"--records", std::to_wstring(shape.records),
                                       L"--letters", std::to_wstring(shape.letters),
                                       L"--pace", std::to_wstring(shape.pace), L"--log", shape.log});
    }
    if (!group.allReady()) {
        outcome.childFailure = "a writer did not start";
        return outcome;
    }
    // Both watchers are created before `go`, so that they are there for the first writes.
    SizeMonitor monitor(temp.file(shape.log));
    CopyWatch copies(temp.file(shape.log + kRotationCopySuffix));
    // The clock starts once all writers are ready, so their start-up is not in `seconds`, but the
    // time until the last one has ended is.
    const auto started = Clock::now();
    group.go();
    outcome.childrenOk = group.waitAll(outcome.childFailure);
    outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // `stop` joins the polling thread, so `largest` is final when it is read below.
    monitor.stop();
    copies.stop();
    outcome.longestCopyMs = copies.longestMs();
    outcome.copiesSeen = copies.copies();

    SequenceTally tally;
    // The tally needs the backups before the live log: if a thread's later numbers came first, its
    // earlier ones would count as repeated.
    const auto files = auditLogSet(temp.path(), shape.log, [&](std::size_t, const std::wstring&, const RecordFields* f) {
        std::wstring tag;
        unsigned n = 0;
        if (f != nullptr && parseNumberedMessage(f->message, tag, n)) {
            tally.see(tag, n);
        } else if (f != nullptr) {
            ++outcome.foreign;
        }
    });
    outcome.log = summarize(files);
    // Polling can miss the peak just before a rotation. A backup is a copy of the log, so the
    // largest one shows a size that the live file had reached.
    outcome.largestLive = std::max(monitor.largest(), outcome.log.largestBackupBytes);
    outcome.strayCopy = testing_support::fileExists(temp.file(shape.log + kRotationCopySuffix));
    const auto written = group.writtenCounts();
    for (const auto& [tag, count] : written) {
        const auto writer = tally.result(tag, count);
        outcome.expected += count;
        outcome.found += writer.found;
        outcome.missing += writer.missing;
        outcome.repeated += writer.repeated;
    }
    // Records of writers that never reported count as unexpected.
    for (const auto& [tag, writer] : tally.writers()) {
        if (written.count(tag) == 0) {
            // Putting them under `repeated` makes the exactly-once check fail.
            outcome.repeated += writer.found;
        }
    }
    // A thread that did not report has no entry in `written`, so its records never enter
    // `expected` or `missing`; this count catches it. With 4 processes of 2 threads, 8 entries are
    // due.
    if (written.size() != shape.processes * shape.threads) {
        outcome.childFailure += " (" + std::to_string(written.size()) + " writers reported)";
        outcome.childrenOk = false;
    }
    return outcome;
}

}  // namespace

int recordRun(const StressOptions& options) {
    const Shape shape{options.number(L"processes", 4), options.number(L"threads", 2),
                      options.number(L"records", 8000), options.number(L"letters", 600),
                      options.number(L"pace", 1), options.text(L"log", kLogName)};
    StressReport report("records: " + std::to_string(shape.processes) + " processes x " +
                        std::to_string(shape.threads) + " threads");

    // The anchor: one process of one thread writing as fast as it can.
    const Shape single{1, 1, shape.records, shape.letters, 0, shape.log};
    // The rounds run one after the other, each in its own folder, so the load's writers do not
    // slow the anchor.
    const Outcome anchor = writeAndAudit(single);
    const Outcome load = writeAndAudit(shape);

    // `seconds` is 0 after a round that never started, and the rate is then 0 instead of a
    // division by zero. Counting the records found, not those expected, keeps lost records out of
    // the speed.
    const double anchorRate = anchor.seconds > 0 ? anchor.found / anchor.seconds : 0;
    const double rate = load.seconds > 0 ? load.found / load.seconds : 0;
    report.figure("pause of 1 ms after records of each thread (0: none)", shape.pace);
    report.figure("records written (all threads)", load.expected);
    report.figure("records found in the log and its backups", load.found);
    report.figure("records missing", load.missing);
    report.figure("records repeated or out of order", load.repeated);
    report.figure("other whole records (dropped-records lines)", load.foreign);
    report.figure("rotations (dated backups)", load.log.backups);
    report.figure("records/s, all writers", static_cast<unsigned long long>(rate));
    report.figure("records/s, one process of one thread (anchor)", static_cast<unsigned long long>(anchorRate));
    report.ratio("records/s, all writers / anchor", anchorRate > 0 ? rate / anchorRate : 0);
    char copyMs[32];
    std::snprintf(copyMs, sizeof copyMs, "%.0f", load.longestCopyMs);
    report.figure("rotation copies seen (polled every ms)", load.copiesSeen);
    report.figure("longest copy seen, ms (made without the mutex)", copyMs);
    report.figure("largest size of the live file, bytes", static_cast<unsigned long long>(load.largestLive));
    report.ratio("largest size of the live file / 10 MiB limit",
                 static_cast<double>(load.largestLive) / kRotationSizeBytes);

    report.check("every writer ended by itself", load.childrenOk && anchor.childrenOk,
                 load.childFailure + anchor.childFailure);
    report.check("every line of the log and its backups is a whole record",
                 load.log.badLines == 0 && anchor.log.badLines == 0,
                 numberText(load.log.badLines) + " bad lines; " + testing_support::toUtf8(load.log.firstBadLine));
    // Foreign records fail only the load; the anchor, which writes without pauses, is checked here
    // just for missing and repeated numbers.
    report.check("every record appears exactly once, in order per thread",
                 load.missing == 0 && load.repeated == 0 && load.foreign == 0 && load.found == load.expected &&
                     anchor.missing == 0 && anchor.repeated == 0,
                 numberText(load.missing) + " missing, " + numberText(load.repeated) + " repeated");
    // Options that write too little to rotate twice fail here, as such a run would say little
    // about rotations.
    report.check("at least two rotations", load.log.backups >= 2, numberText(load.log.backups) + " backups");
    // Each process checks the size after every 1 MiB it writes; one batch may follow.
    const long long sizeBound = kRotationSizeBytes + shape.processes * (kSizeCheckBytes + kBatchBytes);
    // With 4 processes the allowance is 4 x 1.25 MiB = 5 MiB above the limit. `largestLive` takes
    // in the largest backup too, so a peak that fell between two polls can still fail this.
    report.check("the live file stays below the limit + (1 MiB + a batch) per process",
                 load.largestLive < sizeBound, numberText(load.largestLive) + " bytes");
    // A file still there under the copy suffix after the writers ended counts as a rotation that
    // did not finish.
    report.check("no backup is partial", load.log.partialBackups == 0 && !load.strayCopy,
                 numberText(load.log.partialBackups) + " partial" + (load.strayCopy ? ", a copy left behind" : ""));
    report.print();
    return report.passed() ? 0 : 1;
}

}  // namespace stress
