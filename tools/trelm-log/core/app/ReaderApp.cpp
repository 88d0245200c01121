#include "app/ReaderApp.h"

#include "app/LineProcessor.h"
#include "app/MergedTimeline.h"
#include "app/Options.h"
#include "output/JsonWriter.h"
#include "output/KindsWriter.h"
#include "output/MachineSplit.h"
#include "output/RawWriter.h"
#include "output/ShellQuote.h"
#include "output/StatsWriter.h"
#include "output/TextWriter.h"
#include "pagedata/HtmlWriter.h"
#include "pagedata/PageFile.h"
#include "ReaderConstants.h"
#include "records/ProcessInstances.h"
#include "records/ReorderWriter.h"
#include "records/TailWriter.h"
#include "sources/LogFile.h"
#include "sources/LogFollower.h"
#include "sources/LogReader.h"
#include "sources/LogSources.h"
#include "sources/NewestRecord.h"
#include "TerminalText.h"

#include <memory>

namespace trelm {
namespace {

// Messages name files and arguments, which may hold controls: shown as text.
void writeError(Console& console, const std::string& message) {
    console.writeError(std::string(kProgramName) + ": " + shown(message) + "\n");
}

// Turns --since and --until into moments; relative ones, times of day and
// days count from now, or with --from-newest from the newest record of the
// inputs. A relative time from now is real time back (a change of daylight
// saving time in between included), and a Unix time is made local as it
// was then. False with `message` when --since comes after --until.
bool applyTimeBounds(const Options& options, const SourceList& sources, ReaderPlatform& platform,
                     RecordFilter& filter, std::string& message) {
    LogTime anchor = 0;
    if ((options.since.given && options.since.time.needsAnchor()) ||
        (options.until.given && options.until.time.needsAnchor())) {
        if (options.fromNewest) {
            findNewestRecordTime(sources.files, anchor);
        } else {
            anchor = platform.localNow();
        }
    }
    const auto start = [&](const ReaderTime& time) {
        if (time.kind == ReaderTime::Kind::kUnix) {
            return platform.localTimeAt(time.value);
        }
        if (time.kind == ReaderTime::Kind::kRelative && !options.fromNewest) {
            return platform.localTimeAt(platform.unixNowMs() - time.value);
        }
        return time.start(anchor);
    };
    if (options.since.given) {
        filter.hasSince = true;
        filter.since = start(options.since.time);
    }
    if (options.until.given) {
        filter.hasUntil = true;
        filter.until = start(options.until.time) + options.until.time.span - 1;
    }
    if (filter.hasSince && filter.hasUntil && filter.since > filter.until) {
        message = "--since " + formatTimestamp(filter.since) + " comes after --until " + formatTimestamp(filter.until) +
                  ": no record can be between them";
        return false;
    }
    return true;
}

// Whether `path` is one of the files to be read, the live log still to come included.
bool isOneOf(const std::filesystem::path& path, const SourceList& sources) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    for (const auto& source : sources.files) {
        std::error_code sourceError;
        if (std::filesystem::equivalent(path, source.path, sourceError) ||
            (!error && std::filesystem::weakly_canonical(source.path, sourceError) == target && !sourceError)) {
            return true;
        }
    }
    return false;
}

bool holdsNoLog(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error) && !holdsLog(folder) && foldersWithLogs(folder).empty();
}

// The first folder looked in that holds neither the log nor a backup of it,
// as the one line about it names it; empty when every folder holds a log.
std::string folderWithoutLog(const std::vector<std::string>& inputs, const std::string& defaultFolder) {
    if (inputs.empty()) {
        const std::filesystem::path folder = std::filesystem::u8path(defaultFolder);
        if (!holdsNoLog(folder)) {
            return std::string();
        }
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(folder, error).lexically_normal();
        return (error ? defaultFolder : absolute.u8string()) + " (" + kDefaultFolderText + ")";
    }
    for (const auto& input : inputs) {
        if (holdsNoLog(std::filesystem::u8path(input))) {
            return input;
        }
    }
    return std::string();
}

// The command line as the page's summary shows it, for the shell of this
// system: the page suggests it again, to be pasted.
std::string commandText(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{kProgramName};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return commandLine(words, kLocalShell);
}

std::unique_ptr<RecordSink> makeWriter(const Options& options, const std::vector<std::string>& arguments,
                                         OutputBuffer& out, ReaderPlatform& platform,
                                         const ProcessInstances& instances) {
    const bool counts = options.topKinds != 0 || options.form == OutputForm::kStats;
    if (counts && options.byMachine) {
        // One count per machine, each as the whole run's would be.
        Options whole = options;
        whole.byMachine = false;
        return std::make_unique<MachineSplit>(out, [whole, &arguments, &out, &platform, &instances] {
            return makeWriter(whole, arguments, out, platform, instances);
        });
    }
    if (options.topKinds != 0) {
        return std::make_unique<KindsWriter>(out, options.topKinds, options.form == OutputForm::kJson,
                                             instances.severalMachines());
    }
    switch (options.form) {
    case OutputForm::kHtml: {
        auto page = std::make_unique<HtmlWriter>(out, commandText(arguments), instances, options.htmlRows);
        page->setArguments(arguments);
        return page;
    }
    case OutputForm::kJson: return std::make_unique<JsonWriter>(out);
    case OutputForm::kRaw: return std::make_unique<RawWriter>(out, platform.outputIsTerminal());
    case OutputForm::kStats: return std::make_unique<StatsWriter>(out, instances);
    case OutputForm::kText: break;
    }
    const bool colour = options.colour == ColourChoice::kAlways ||
                        (options.colour == ColourChoice::kAuto && platform.outputIsTerminal() &&
                         !platform.noColourRequested());
    return std::make_unique<TextWriter>(out, colour, instances.severalMachines());
}

// A bundle's files are of the machine the bundle is named for, not of the
// temporary folder it was unpacked into.
void nameBundleMachines(const std::vector<std::pair<std::string, std::string>>& bundles, SourceList& sources) {
    for (auto& file : sources.files) {
        for (const auto& [unpacked, bundle] : bundles) {
            const std::filesystem::path folder = std::filesystem::u8path(unpacked);
            if (file.group.empty() && (file.path.parent_path() == folder || file.path == folder)) {
                file.machine = bundle;
            }
        }
    }
}

// The name a bundle's machine goes by: the bundle's own, without its endings.
std::string bundleMachineName(const std::filesystem::path& bundle) {
    std::string name = displayName(bundle.filename());
    for (const char* ending : {".tar.gz", ".tgz", ".zip", ".gz"}) {
        const std::string end(ending);
        if (name.size() > end.size()) {
            std::string tail = name.substr(name.size() - end.size());
            for (auto& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (tail == end) {
                name.resize(name.size() - end.size());
                break;
            }
        }
    }
    return name;
}

}  // namespace

int runReader(const std::vector<std::string>& arguments, Console& console, ReaderPlatform& platform) {
    Options options;
    std::string message;
    if (!parseOptions(arguments, options, message)) {
        writeError(console, message);
        return kExitUsage;
    }
    if (options.help) {
        console.writeOut(helpText());
        return kExitOk;
    }
    // A bundle is read as the folder (or file) it unpacks to.
    std::vector<std::pair<std::string, std::string>> bundles;  // unpacked, the bundle's machine
    std::vector<std::pair<std::string, std::string>> bundleInputs;  // unpacked, the bundle as named
    std::size_t refusedEntries = 0;
    // A single file's .gz is read as it is decompressed where the build can:
    // nothing of it is written anywhere.
    std::vector<LogSource> streamed;
    std::vector<std::string> named;
    for (const auto& input : options.inputs) {
        const std::filesystem::path path = std::filesystem::u8path(input);
        std::error_code statusError;
        std::shared_ptr<SourceStream> stream;
        if (isBundleName(path) && std::filesystem::is_regular_file(path, statusError) &&
            (stream = platform.streamOf(path)) != nullptr) {
            LogSource source = sourceOfFile(path.parent_path() / path.stem());
            source.stream = std::move(stream);
            streamed.push_back(std::move(source));
        } else {
            named.push_back(input);
        }
    }
    const bool onlyStreamed = !streamed.empty() && named.empty();
    options.inputs = named;
    for (auto& input : options.inputs) {
        const std::filesystem::path path = std::filesystem::u8path(input);
        std::error_code statusError;
        if (!isBundleName(path) || !std::filesystem::is_regular_file(path, statusError)) {
            continue;
        }
        std::filesystem::path unpacked;
        std::string why;
        std::vector<std::string> notes;
        if (!platform.unpackBundle(path, unpacked, why, notes)) {
            writeError(console, why);
            return kExitUnreadable;
        }
        for (const auto& note : notes) {
            writeError(console, note);
        }
        refusedEntries += notes.size();
        bundleInputs.emplace_back(displayName(unpacked), input);
        input = displayName(unpacked);
        bundles.emplace_back(input, bundleMachineName(path));
    }
    SourceList sources;
    SourceError error;
    if (!onlyStreamed && !resolveSources(options.inputs, platform.defaultFolder(), sources, error)) {
        writeError(console, error.message);
        return error.exitCode;
    }
    nameBundleMachines(bundles, sources);
    sources.files.insert(sources.files.end(), streamed.begin(), streamed.end());
    RecordFilter filter = options.filter;
    std::string boundsMessage;
    if (!applyTimeBounds(options, sources, platform, filter, boundsMessage)) {
        writeError(console, boundsMessage);
        return kExitUsage;
    }

    const bool pageToFile = options.form == OutputForm::kHtml && options.htmlPath != "-";
    // Opening the page empties its file: never one of the logs to be read.
    if (pageToFile && isOneOf(std::filesystem::u8path(options.htmlPath), sources)) {
        writeError(console, "--html: " + options.htmlPath + " is one of the logs read; name another file");
        return kExitUsage;
    }
    // Nothing to read is said as such: an empty output would look like a
    // quiet log. A follower waits for the log instead, and says so once.
    if (!options.follow) {
        const std::string empty =
            onlyStreamed ? std::string() : folderWithoutLog(options.inputs, platform.defaultFolder());
        for (const auto& [unpacked, bundle] : bundleInputs) {
            // Its temporary folder is gone by the time this is read: the bundle is named.
            if (empty == unpacked) {
                writeError(console, "no log in " + bundle + ": it holds neither " + kLogFileName +
                                        " nor a dated backup of it" +
                                        (refusedEntries != 0 ? " (what it holds that was not unpacked is listed above)"
                                                             : ""));
                return kExitNoLog;
            }
        }
        if (!empty.empty()) {
            writeError(console, "no log in " + empty + ": neither " + kLogFileName +
                                    " nor a dated backup of it (--follow waits for one)");
            return kExitNoLog;
        }
    } else if (!sources.live.empty()) {
        std::error_code error;
        if (!std::filesystem::exists(sources.live, error)) {
            writeError(console, "waiting for " + sources.live.u8string() + " to appear");
        }
    }

    std::unique_ptr<PageFile> pageFile;
    if (pageToFile) {
        pageFile = std::make_unique<PageFile>(console, std::filesystem::u8path(options.htmlPath));
        if (!pageFile->opened()) {
            writeError(console, options.htmlPath + ": cannot be written");
            return kExitOutput;
        }
    }
    // A page that could not be written whole is said, and what was written of it removed.
    const auto finishPage = [&] {
        if (pageFile && !pageFile->finish()) {
            writeError(console, options.htmlPath + ": cannot be written whole" +
                                    (pageFile->removed() ? std::string("; the part written is removed") : std::string()));
            return false;
        }
        return true;
    };
    OutputBuffer out(pageFile ? static_cast<Console&>(*pageFile) : console);
    const bool follow = options.follow && !sources.live.empty();
    // Several machines are one timeline, merged by time; a follower reads
    // them one after another, then follows the live log.
    const bool severalMachines = sources.machines().size() > 1;
    // Counts (--stats, --top) are the same in any order: the machines are
    // merged only where lines are shown, or the last of them chosen.
    const bool counts = options.form == OutputForm::kStats || options.topKinds != 0;
    const bool merged = severalMachines && !follow && (!counts || options.lastRecords != 0);
    // Instances are numbered from every record read, before any filter.
    ProcessInstances instances(severalMachines);
    // --raw shows lines as they stand: it names no process.
    ProcessInstances* numbering = options.form == OutputForm::kRaw && options.topKinds == 0 ? nullptr : &instances;
    const std::unique_ptr<RecordSink> form = makeWriter(options, arguments, out, platform, instances);
    std::unique_ptr<TailWriter> tail;
    if (options.lastRecords != 0) {
        tail = std::make_unique<TailWriter>(*form, options.lastRecords);
    }
    RecordSink* writer = tail ? static_cast<RecordSink*>(tail.get()) : form.get();
    // Records in time order across processes where the order is shown; --raw
    // gives the lines as they stand, --stats and --top count.
    const bool ordered = options.topKinds == 0 && (options.form == OutputForm::kText ||
                                                   options.form == OutputForm::kJson ||
                                                   options.form == OutputForm::kHtml);
    std::unique_ptr<ReorderWriter> reorder;
    if (ordered && !merged) {
        reorder = std::make_unique<ReorderWriter>(*writer);
        writer = reorder.get();
    }
    if (merged) {
        std::vector<MergedTimeline::Shift> shifts;
        for (const auto& [machine, offset] : options.shifts) {
            shifts.push_back(MergedTimeline::Shift{machine, offset});
        }
        MergedTimeline timeline(sources, filter, instances, ordered, shifts, *writer, out, console);
        timeline.run();
        writer->finished();
        out.flush();
        return finishPage() ? timeline.exitCode() : kExitOutput;
    }
    LineProcessor lines(filter, *writer, numbering);
    LogReader reader(lines, *writer, out, console);

    for (const auto& source : sources.files) {
        if (follow && source.path == sources.live) {
            continue;  // read by the follower, which holds back a torn last line
        }
        if (follow && source.pendingSlice && source.path.parent_path() == sources.live.parent_path()) {
            continue;  // the follower reads the live log from its start: these records among them
        }
        lines.setMachine(source.machine);
        reader.readWholeFile(source);
    }
    if (follow) {
        for (const auto& source : sources.files) {
            if (source.path == sources.live) {
                lines.setMachine(source.machine);
            }
        }
        LogFollower follower(reader, sources, platform, options.pollMs);
        follower.readPresent();
        if (reorder) {
            reorder->stopHolding();
        }
        if (tail) {
            tail->release();
        }
        out.flush();
        follower.run();
    } else {
        writer->finished();
    }
    out.flush();
    return finishPage() ? reader.exitCode() : kExitOutput;
}

}  // namespace trelm
