/*
 * Turns the command line into Options. parseOptions() walks the arguments once and looks each
 * option up in the table of flags, then in that of value options, whose entries hold the function
 * that checks and stores the value. Combinations are judged only after the walk, so options may
 * come in any order, and patterns are compiled last. The first thing found wrong ends the parse
 * with a message, leaving the options partly filled. helpText() is written by hand beside the
 * tables and takes its limits from the same constants.
 */
#include "app/Options.h"

#include "logformat/LogLevels.h"
#include "pagedata/PageConstants.h"
#include "ReaderConstants.h"
#include "records/MessageMask.h"

#include <functional>
#include <set>

namespace trelm {
namespace {

// Splits "a,b" into its parts, for options that take several values at once.
void appendList(std::string_view text, std::vector<std::string>& values) {
    // Empty parts are dropped: "a,,b" gives "a" and "b", and "," gives nothing, so a caller that
    // needs a value must check for that itself. After a trailing comma start equals the size,
    // which substr() allows and answers with an empty part.
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (!part.empty()) {
            values.emplace_back(part);
        }
        if (comma == std::string_view::npos) {
            return;
        }
        start = comma + 1;
    }
}

// Run before std::stoul, which throws on empty text and would accept leading spaces, a sign, or
// digits followed by other characters.
bool allDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Ids are checked in a list of their own and added only when all are good, so "12,x" adds nothing.
// They stay text, without a limit on their size, and repeated options add up.
bool idList(std::string_view option, std::string_view text, std::vector<std::string>& values,
            std::string& message) {
    std::vector<std::string> parsed;
    appendList(text, parsed);
    for (const auto& value : parsed) {
        if (!allDigits(value)) {
            message = std::string(option) + ": '" + value + "' is not a decimal id";
            return false;
        }
    }
    if (parsed.empty()) {
        message = std::string(option) + ": no id given";
        return false;
    }
    values.insert(values.end(), parsed.begin(), parsed.end());
    return true;
}

// The message gives the parser's own reason when there is one, and otherwise the forms a time may
// take. The bound counts as given only after a successful parse.
bool timeBound(std::string_view option, std::string_view text, TimeBound& bound, std::string& message) {
    std::string why;
    if (!parseReaderTime(text, bound.time, why)) {
        message = std::string(option) + ": '" + std::string(text) + "' is not a time" +
                  (why.empty() ? std::string(" (") + kTimeForms + ")" : ": " + why);
        return false;
    }
    bound.given = true;
    return true;
}

// A whole number from 1 to `most`.
bool count(std::string_view option, std::string_view text, std::size_t most, const char* what, std::size_t& value,
           std::string& message) {
    // The order matters: digits first, then the length, then the conversion. Nine digits reach at
    // most 999999999, which fits an unsigned long of 32 bits, so std::stoul cannot throw. Leading
    // zeros count towards the length: "007" is 7, but a 1 written with ten digits is refused.
    if (!allDigits(text) || text.size() > 9 || std::stoul(std::string(text)) == 0 ||
        std::stoul(std::string(text)) > most) {
        message = std::string(option) + ": '" + std::string(text) + "' is not a number of " + what + " from 1 to " +
                  std::to_string(most);
        return false;
    }
    value = static_cast<std::size_t>(std::stoul(std::string(text)));
    return true;
}

// Works as idList() does, but keeps numbers instead of text and adds each one as soon as it is
// parsed. A bad kind therefore leaves those before it in the list, while the false result ends the
// whole parse.
bool kindList(std::string_view text, std::vector<std::uint32_t>& kinds, std::string& message) {
    std::vector<std::string> parsed;
    appendList(text, parsed);
    for (const auto& value : parsed) {
        std::uint32_t id = 0;
        if (!parseKindId(value, id)) {
            message = "--kind: '" + value + "' is not a kind (eight hex digits, as --top shows them)";
            return false;
        }
        kinds.push_back(id);
    }
    if (parsed.empty()) {
        message = "--kind: no kind given";
        return false;
    }
    return true;
}

// An option that takes a value. Its function returns false, with the message set, when the value
// is refused. Entries are filled in member order, so a repeatable option without a short name has
// to write nullptr before its true.
struct ValueOption {
    const char* name;
    std::function<bool(Options&, std::string_view, std::string&)> apply;
    const char* shortName = nullptr;
    // Options that add to a list may be given again; any other given twice
    // is refused, since one value would silently win.
    bool repeatable = false;
};

// An option without a value. Its function has no way to report a failure; what may not be combined
// is left to the end of parseOptions().
struct FlagOption {
    const char* name;
    const char* shortName;
    std::function<void(Options&)> apply;
};

// Built at the first call and kept for the rest of the run. The flags that choose an output form
// overwrite each other here, so a new one must also be counted in parseOptions(), or a mix with
// another form would go unnoticed.
const std::vector<FlagOption>& flagOptions() {
    static const std::vector<FlagOption> flags = {
        {"--help", "-h", [](Options& o) { o.help = true; }},
        {"--follow", "-f", [](Options& o) { o.follow = true; }},
        {"--regex", "-E", [](Options& o) { o.regex = true; }},
        {"--ignore-case", "-i", [](Options& o) { o.filter.ignoreCase = true; }},
        {"--no-banners", nullptr, [](Options& o) { o.filter.hideBanners = true; }},
        {"--from-newest", nullptr, [](Options& o) { o.fromNewest = true; }},
        {"--json", nullptr, [](Options& o) { o.form = OutputForm::kJson; }},
        {"--raw", nullptr, [](Options& o) { o.form = OutputForm::kRaw; }},
        {"--stats", nullptr, [](Options& o) { o.form = OutputForm::kStats; }},
    };
    return flags;
}

// A new option that takes a value needs an entry here and its lines in helpText(). If it chooses
// an output form or means something only beside another option, parseOptions() has to know it as
// well.
const std::vector<ValueOption>& valueOptions() {
    static const std::vector<ValueOption> values = {
        {"--level",
         [](Options& o, std::string_view v, std::string& m) {
             // A negative level marks text that is no level. It is stored before the test, which
             // does no harm to the result because the parse then fails.
             o.filter.minimumLevel = parseLevelArgument(v);
             if (o.filter.minimumLevel < 0) {
                 m = "--level: '" + std::string(v) + "' is not a level (TRACE, DEBUG, INFO, WARN, ERROR, FATAL or a number)";
                 return false;
             }
             return true;
         }},
        {"--pid", [](Options& o, std::string_view v, std::string& m) { return idList("--pid", v, o.filter.processIds, m); },
         nullptr, true},
        {"--tid", [](Options& o, std::string_view v, std::string& m) { return idList("--tid", v, o.filter.threadIds, m); },
         nullptr, true},
        {"--kind", [](Options& o, std::string_view v, std::string& m) { return kindList(v, o.filter.kinds, m); },
         nullptr, true},
        {"--channel",
         [](Options& o, std::string_view v, std::string& m) {
             // appendList() does not say whether it found anything, so the growth of the list
             // tells. Comparing with the size before, not with zero, keeps "--channel ," refused
             // even after an earlier --channel has added names.
             const std::size_t before = o.filter.channels.size();
             appendList(v, o.filter.channels);
             if (o.filter.channels.size() == before) {
                 m = "--channel: no name given";
                 return false;
             }
             return true;
         },
         nullptr, true},
        {"--grep",
         [](Options& o, std::string_view v, std::string&) {
             // Taken whole, without splitting at commas: "a,b" is one text to look for, and a
             // second text needs the option again.
             o.filter.grep.emplace_back(v);
             return true;
         },
         nullptr, true},
        {"--exclude",
         [](Options& o, std::string_view v, std::string& m) {
             if (v.empty()) {
                 m = "--exclude: no text given (it would leave out every line)";
                 return false;
             }
             o.filter.exclude.emplace_back(v);
             return true;
         },
         "-v", true},
        {"--top",
         [](Options& o, std::string_view v, std::string& m) {
             // Zero is refused by count(), which lets parseOptions() take any topKinds other than
             // 0 to mean that --top was given.
             return count("--top", v, kKindLimit, "kinds", o.topKinds, m);
         }},
        {"--lines",
         [](Options& o, std::string_view v, std::string& m) {
             return count("--lines", v, kLastLinesCeiling, "lines", o.lastRecords, m);
         },
         "-n"},
        {"--since", [](Options& o, std::string_view v, std::string& m) { return timeBound("--since", v, o.since, m); }},
        {"--until", [](Options& o, std::string_view v, std::string& m) { return timeBound("--until", v, o.until, m); }},
        {"--color",
         [](Options& o, std::string_view v, std::string& m) {
             // The words are matched exactly, so "Auto" is refused.
             if (v == "auto") {
                 o.colour = ColourChoice::kAuto;
             } else if (v == "always") {
                 o.colour = ColourChoice::kAlways;
             } else if (v == "never") {
                 o.colour = ColourChoice::kNever;
             } else {
                 m = "--color: '" + std::string(v) + "' is not auto, always or never";
                 return false;
             }
             return true;
         }},
        {"--html",
         [](Options& o, std::string_view v, std::string& m) {
             if (v.empty()) {
                 m = "--html: no file named (use - for standard output)";
                 return false;
             }
             // The path is stored as given, "-" included; no file is opened while options are
             // parsed.
             o.form = OutputForm::kHtml;
             o.htmlPath = std::string(v);
             return true;
         }},
        {"--html-rows",
         [](Options& o, std::string_view v, std::string& m) {
             // The same order of checks as in count(), with seven digits as the bound that keeps
             // std::stoul within range before the value is held against the ceiling.
             if (!allDigits(v) || v.size() > 7 || std::stoul(std::string(v)) == 0 ||
                 std::stoul(std::string(v)) > kTableRowCeiling) {
                 m = "--html-rows: '" + std::string(v) + "' is not a number of rows from 1 to " +
                     std::to_string(kTableRowCeiling);
                 return false;
             }
             o.htmlRows = static_cast<std::size_t>(std::stoul(std::string(v)));
             return true;
         }},
        {"--by",
         [](Options& o, std::string_view v, std::string& m) {
             if (v != "machine") {
                 m = "--by: '" + std::string(v) + "' is not what --stats and --top can be split by (machine)";
                 return false;
             }
             o.byMachine = true;
             return true;
         }},
        {"--shift",
         [](Options& o, std::string_view v, std::string& m) {
             // Split at the last equals sign, because an offset holds none while a machine's name
             // might: "a=b=+2h" is the machine "a=b" moved by "+2h". A sign in first place would
             // leave the name empty and is refused.
             const std::size_t equals = v.rfind('=');
             LogTime offset = 0;
             if (equals == std::string_view::npos || equals == 0 ||
                 !parseOffset(v.substr(equals + 1), offset)) {
                 m = "--shift: '" + std::string(v) + "' is not MACHINE=OFFSET (an offset as +2h, -30m, +1h30m, -90s)";
                 return false;
             }
             o.shifts.emplace_back(std::string(v.substr(0, equals)), offset);
             return true;
         },
         nullptr, true},
        {"--poll-ms",
         [](Options& o, std::string_view v, std::string& m) {
             // Six digits allow up to 999999 milliseconds, nearly 17 minutes. Zero is refused in
             // any spelling, "000" too, because the converted number is tested and not the text.
             if (!allDigits(v) || v.size() > 6 || std::stoul(std::string(v)) == 0) {
                 m = "--poll-ms: '" + std::string(v) + "' is not a number of milliseconds";
                 return false;
             }
             o.pollMs = static_cast<unsigned>(std::stoul(std::string(v)));
             return true;
         }},
    };
    return values;
}

}  // namespace

// Fills what is passed in and returns true when the options can be used. On false the message
// names the first problem, and the options hold whatever was stored before it.
bool parseOptions(const std::vector<std::string>& arguments, Options& options, std::string& message) {
    bool onlyInputs = false;
    // Counts the arguments that choose an output form. The form field alone could not show a mix,
    // as it keeps just the last choice: "--json --raw" leaves kRaw there, but 2 here.
    int forms = 0;
    std::set<std::string> given;  // the value options named
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Inputs are the words without a leading dash, empty ones, and a lone "-". After "--"
        // everything is one, so a file named "--json" can still be given.
        if (onlyInputs || argument.empty() || argument[0] != '-' || argument == "-") {
            options.inputs.push_back(argument);
            continue;
        }
        // Only the first "--" is swallowed; a second one is taken as an input by the test above.
        if (argument == "--") {
            onlyInputs = true;
            continue;
        }
        bool known = false;
        for (const auto& flag : flagOptions()) {
            // Compared as a whole, so short flags cannot be joined ("-fE") and a flag takes no
            // value: "--json=1" matches nothing here or among the value options and is refused as
            // unknown.
            if (argument == flag.name || (flag.shortName != nullptr && argument == flag.shortName)) {
                flag.apply(options);
                forms += argument == "--json" || argument == "--raw" || argument == "--stats";
                known = true;
                break;
            }
        }
        if (known) {
            continue;
        }
        // Only long options may carry their value after an equals sign: "--pid=12" is split at 5
        // into "--pid" and "12", while "-n=5" stays whole and is unknown. The first sign counts,
        // so "--shift=PC=+2h" passes on "PC=+2h" complete. Without a sign the name is the entire
        // argument.
        const std::size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        for (const auto& option : valueOptions()) {
            if (name != option.name && (option.shortName == nullptr || name != option.shortName)) {
                continue;
            }
            if (!option.repeatable && given.count(option.name) != 0) {
                message = std::string(option.name) + " is given twice; give it once";
                return false;
            }
            std::string value;
            if (equals != std::string::npos) {
                // May be empty, as in "--html="; whether that is allowed is up to the option's
                // function.
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is the value even when it begins with a dash, which "--since
                // -2h" relies on. Moving the index on keeps the loop from reading it again as an
                // option.
                value = arguments[++i];
            } else {
                message = name + ": a value is missing";
                return false;
            }
            // The typed name is enough here because --html has no short form.
            forms += name == "--html";
            given.insert(option.name);
            if (!option.apply(options, value, message)) {
                return false;
            }
            known = true;
            break;
        }
        if (!known) {
            message = "'" + argument + "' is not an option (see --help)";
            return false;
        }
    }
    // Help skips the checks of combinations, so "--help --json --raw" still succeeds. An unknown
    // option or bad value beside it has already ended the parse above.
    if (options.help) {
        return true;
    }
    // Must come before the tests of the form below: once at most one was named, the form field
    // holds that one or the default.
    if (forms > 1) {
        message = "--json, --raw, --stats and --html cannot be combined";
        return false;
    }
    if (options.follow && options.form == OutputForm::kStats) {
        message = "--stats counts a finished log and cannot be combined with --follow";
        return false;
    }
    if (options.follow && options.form == OutputForm::kHtml) {
        message = "--html makes a page of a finished log and cannot be combined with --follow";
        return false;
    }
    // An option that only shapes another one is refused without it: given
    // alone it would be silently ignored.
    const struct {
        const char* option;
        bool given;
        const char* needs;
        // Whether something named in the text of needs was used; either one is enough.
        bool needed;
    } dependents[] = {
        {"--regex", options.regex, "--grep or --exclude", options.filter.hasTextFilter()},
        {"--ignore-case", options.filter.ignoreCase, "--grep or --exclude", options.filter.hasTextFilter()},
        {"--from-newest", options.fromNewest, "--since or --until", options.since.given || options.until.given},
        {"--html-rows", given.count("--html-rows") != 0, "--html", options.form == OutputForm::kHtml},
        {"--poll-ms", given.count("--poll-ms") != 0, "--follow", options.follow},
        {"--by", options.byMachine, "--stats or --top", options.form == OutputForm::kStats || options.topKinds != 0},
    };
    // The first row that fails gives the message, as in "--regex needs --grep or --exclude". The
    // rows for --html-rows and --poll-ms ask the set of given names, since their numbers cannot
    // tell a default from the same value typed in.
    for (const auto& dependent : dependents) {
        if (dependent.given && !dependent.needed) {
            message = std::string(dependent.option) + " needs " + dependent.needs;
            return false;
        }
    }
    // What remains for --top is the default text and --json.
    if (options.topKinds != 0 && (options.form == OutputForm::kRaw || options.form == OutputForm::kStats ||
                                  options.form == OutputForm::kHtml || options.follow)) {
        message = "--top shows the kinds of message as text or with --json; not with --raw, --stats, --html or --follow";
        return false;
    }
    // Left until the walk is over because --regex may stand before the texts and before
    // --ignore-case, and the filter has to be complete when its patterns are compiled. Without
    // --regex there is nothing to compile and the parse has succeeded.
    options.filter.regex = options.regex;
    return !options.regex || compilePatterns(options.filter, message);
}

std::string helpText() {
    // The leading std::string makes each plus sign join text. The raw literals print as they
    // stand, line breaks and columns included, and are interrupted where a constant goes in, so
    // the limits shown stay those the checks use. Inside them a closing parenthesis directly
    // before a double quote would end the literal, so the wording has to avoid that pair.
    return std::string("usage: ") + kProgramName + R"( [options] [FOLDER | FILE]...

Reads the shared log Trelm.log and its dated backups ("Trelm M-d-yyyy hh-mm-ss.log")
and shows their records as one stream in time order. A folder stands for its
backups, ordered by their records' times (then the dates in their names), then
Trelm.log; files are read as given, backups among them first; "-" is standard
input. A folder without a log stands for the folders below it that have one
(one per machine); a .zip, .tar.gz or .gz bundle for what it holds (the
Windows build: unpack it first); a log saved again as UTF-8 is read too.
Several machines (folders) are one timeline, merged by time, each record named
with its machine. Without inputs it reads )" + kDefaultFolderText + R"(.

Filters (all given must match):
  --level LEVEL        records of LEVEL and above: TRACE, DEBUG, INFO, WARN, ERROR,
                       FATAL, NONE (any case) or a number
  --pid ID[,ID...]     records of these process ids
  --tid ID[,ID...]     records of these thread ids
  --channel NAME[,..]  records whose channel or component is NAME (any case)
  --grep TEXT          lines that hold TEXT; given again, lines that hold any of them
  --exclude TEXT, -v TEXT
                       lines that hold none of the TEXTs (repeatable)
  --regex, -E          each TEXT of --grep and --exclude is a regular expression:
                       ECMAScript's syntax without back-references and look-arounds,
                       matched in linear time
  --ignore-case, -i    --grep and --exclude ignore case (Unicode's simple case
                       folding, the same with and without --regex)
  --no-banners         leave out the start-up banners every process writes
                       ("Build Version - ...", "Logging Level verbosity Set  to ...")
  --kind ID[,ID...]    records of these kinds of message (the ids --top shows)
  --since TIME         records at or after TIME
  --until TIME         records at or before TIME (the whole second, minute or day named)
                       TIME is the log's own local time "MM/DD/YY HH:MM:SS" (the
                       seconds, or the time, may be left off; ":mmm" may be added),
                       ISO 8601 "2026-12-22T09:30:00" (no zone: the log has none),
                       a backup name's "12-22-2026 09-30-00" (or the whole name),
                       the log's "12/22/26" also as "12/22/2026", a time of day
                       "09:30" (today), "today", "yesterday", "tomorrow", "now",
                       "@SECONDS" (Unix time), or -<n>s, -<n>m, -<n>h, -<n>d, -<n>w
                       (also "-1h30m", "2 weeks ago"): real time before now
  --from-newest        relative times, times of day and days count from the newest
                       record of the inputs instead of from now (for a copied log)
  --lines N, -n N      only the last N lines that pass the filters, across all
                       machines (with --follow: the last N before the present
                       end, then what is appended)
  --shift MACHINE=OFFSET
                       where MACHINE's records stand in the timeline, for a clock
                       known to be off (+2h, -30m, -90s; repeatable)
  An option that takes one value is refused when given twice.
  Lines that are not records pass only the --grep, --exclude and time filters (they
  take the time of the record before them).

Output (UTF-8):
  (default)            aligned text: time, level, pid, tid, tag, channel, component,
                       the two further texts, " | ", message; other lines marked
                       ")" + kNotARecordMark + R"("
  (several machines)   the text begins with the machine's name
  --json               one JSON object per line: time, level, pid, tag, channel,
                       component, text5, text6, tid, message, instance, machine,
                       file; a line that is not a record is {"unparsed": ..., "file": ...}
  --raw                the decoded lines unchanged
  --stats              records per level and per process, first and last time,
                       lines that are not records, a chart of records per minute
                       and the most severe and frequent kinds of message
  --top N              the N kinds of message most severe and frequent: records whose
                       messages differ only in numbers, ids, paths, quoted texts and
                       payloads are one kind; count, levels, first and last time,
                       processes, the kind's id for --kind and the entry of a DLL
                       message in docs/messages.md (with --json: one object a kind)
  --by machine         with --stats or --top: one count per machine
  --html FILE          one page to look at in a browser (FILE, or - for standard
                       output): a timeline with a lane per process, a histogram
                       by level, a table of the first records read with a text
                       filter and level and process toggles, and a summary
  --html-rows N        with --html: rows the page's table carries (default )" + std::to_string(kTableRowLimit) + R"(, at most
                       )" + std::to_string(kTableRowCeiling) + R"(); the timeline and histogram count every record
  --color WHEN         colour the text by level: auto (on a terminal, unless NO_COLOR
                       is set), always, never
  --follow, -f         after the present end, show records as they are appended,
                       through rotations, until interrupted (not with --stats);
                       a log that is not there yet is waited for
  --poll-ms N          with --follow: how often it looks at the file (default )" +
           std::to_string(kDefaultPollMs) + R"()
  --help, -h           this text

Exit codes:
  0  all inputs read
  1  read, but a file was not a UTF-16LE log and was skipped
  2  bad option, level, time or pattern
  3  a folder or file named does not exist
  4  a file could not be read, is of another encoding (UTF-32, UTF-16BE), or a
     bundle could not be unpacked
  5  the --html file could not be written
  6  no log: a folder looked in holds neither Trelm.log nor a backup of it
     (with --follow the reader waits for the log instead)
)";
}

}  // namespace trelm
