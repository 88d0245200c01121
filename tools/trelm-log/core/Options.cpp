/*
 * Turns the command line into an Options and builds the help text. Two tables tie option names to
 * small functions, one for flags and one for options with a value; parseOptions looks each
 * argument up in the flags first, then in the value options, and lets the entry found store its
 * setting. Checks that involve several options wait until the arguments are all read, so the order
 * they were typed in does not matter. The first error ends the parse, with Options left as filled
 * so far.
 */
#include "Options.h"

#include "PageConstants.h"
#include "ReaderConstants.h"
#include "logformat/LogLevels.h"

#include <functional>
#include <set>

namespace trelm {
namespace {

// Splits "a,b" into its parts, for options that take several values at once.
void appendList(std::string_view text, std::vector<std::string>& values) {
    // Empty parts are dropped: "12,,7" yields "12", skips the empty part at position 3, then takes
    // "7" as the rest. Parts are added to what the vector holds, which lets a repeated option
    // build up one list.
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

// An empty text, a sign or a space fails. The number options below rely on this before they call
// std::stoul, which would throw on a text without digits and would accept a leading minus.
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

bool idList(std::string_view option, std::string_view text, std::vector<std::string>& values,
            std::string& message) {
    // Collected apart first, so that "12,x" adds nothing to the filter, not even the 12. Ids stay
    // text: neither their range nor leading zeros are looked at here.
    std::vector<std::string> parsed;
    appendList(text, parsed);
    for (const auto& value : parsed) {
        if (!allDigits(value)) {
            message = std::string(option) + ": '" + value + "' is not a decimal id";
            return false;
        }
    }
    // Reached with a value such as "" or ",", which has no bad part but no id either.
    if (parsed.empty()) {
        message = std::string(option) + ": no id given";
        return false;
    }
    values.insert(values.end(), parsed.begin(), parsed.end());
    return true;
}

// Only the form of the time is settled here, since one like -10m counts back from the newest
// record. When the option is repeated, the last value stands.
bool timeBound(std::string_view option, std::string_view text, TimeBound& bound, std::string& message) {
    if (!parseTimeArgument(text, bound.argument)) {
        message = std::string(option) + ": '" + std::string(text) +
                  "' is not a time (MM/DD/YY HH:MM:SS, or -10m, -2h, -30s, -1d before the newest record)";
        return false;
    }
    bound.given = true;
    return true;
}

// An option that takes a value. apply stores it and returns true, or fills in the message and
// returns false, which ends the parse.
struct ValueOption {
    const char* name;
    std::function<bool(Options&, std::string_view, std::string&)> apply;
};

struct FlagOption {
    const char* name;
    // Null where the flag has no short form; parseOptions tests for that before comparing.
    const char* shortName;
    std::function<void(Options&)> apply;
};

// Built once, on the first call. The output forms overwrite one another in form, so a clash cannot
// be seen there afterwards: a new flag that sets form must also be added to the count of forms in
// parseOptions.
const std::vector<FlagOption>& flagOptions() {
    static const std::vector<FlagOption> flags = {
        {"--help", "-h", [](Options& o) { o.help = true; }},
        {"--follow", "-f", [](Options& o) { o.follow = true; }},
        {"--regex", "-E", [](Options& o) { o.regex = true; }},
        {"--ignore-case", "-i", [](Options& o) { o.filter.ignoreCase = true; }},
        {"--json", nullptr, [](Options& o) { o.form = OutputForm::kJson; }},
        {"--raw", nullptr, [](Options& o) { o.form = OutputForm::kRaw; }},
        {"--stats", nullptr, [](Options& o) { o.form = OutputForm::kStats; }},
    };
    return flags;
}

const std::vector<ValueOption>& valueOptions() {
    static const std::vector<ValueOption> values = {
        {"--level",
         [](Options& o, std::string_view v, std::string& m) {
             // A negative result stands for a text that is no level, so zero and above are usable
             // minimums.
             o.filter.minimumLevel = parseLevelArgument(v);
             if (o.filter.minimumLevel < 0) {
                 m = "--level: '" + std::string(v) + "' is not a level (TRACE, DEBUG, INFO, WARN, ERROR, FATAL or a number)";
                 return false;
             }
             return true;
         }},
        {"--pid", [](Options& o, std::string_view v, std::string& m) { return idList("--pid", v, o.filter.processIds, m); }},
        {"--tid", [](Options& o, std::string_view v, std::string& m) { return idList("--tid", v, o.filter.threadIds, m); }},
        {"--channel",
         [](Options& o, std::string_view v, std::string& m) {
             // Compared by size because earlier --channel options may have filled the list: after
             // "--channel a", a second value of "," leaves the size at 1 and is refused, where a
             // test for an empty list would let it through.
             const std::size_t before = o.filter.channels.size();
             appendList(v, o.filter.channels);
             if (o.filter.channels.size() == before) {
                 m = "--channel: no name given";
                 return false;
             }
             return true;
         }},
        {"--grep",
         [](Options& o, std::string_view v, std::string&) {
             // Kept apart from the text, so that "--grep=" with an empty value still counts as
             // given. The pattern is not compiled here, as --regex or --ignore-case may still
             // follow.
             o.filter.hasGrep = true;
             o.filter.grep = std::string(v);
             return true;
         }},
        {"--since", [](Options& o, std::string_view v, std::string& m) { return timeBound("--since", v, o.since, m); }},
        {"--until", [](Options& o, std::string_view v, std::string& m) { return timeBound("--until", v, o.until, m); }},
        {"--color",
         [](Options& o, std::string_view v, std::string& m) {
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
             o.form = OutputForm::kHtml;
             o.htmlPath = std::string(v);
             return true;
         }},
        {"--html-rows",
         [](Options& o, std::string_view v, std::string& m) {
             // The order of the tests matters: digits first, then at most 7 of them, so std::stoul
             // neither throws nor overflows (9999999 at most). The length counts leading zeros, so
             // "00000005" is refused.
             if (!allDigits(v) || v.size() > 7 || std::stoul(std::string(v)) == 0 ||
                 std::stoul(std::string(v)) > kTableRowCeiling) {
                 m = "--html-rows: '" + std::string(v) + "' is not a number of rows from 1 to " +
                     std::to_string(kTableRowCeiling);
                 return false;
             }
             o.htmlRows = static_cast<std::size_t>(std::stoul(std::string(v)));
             return true;
         }},
        {"--poll-ms",
         [](Options& o, std::string_view v, std::string& m) {
             // Six digits allow up to 999999 ms. Zero is refused because LogFollower adds this
             // value up while it waits for a backup: with steps of 0 the wait would never reach
             // its limit.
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

bool parseOptions(const std::vector<std::string>& arguments, Options& options, std::string& message) {
    bool onlyInputs = false;
    // Counts the uses of output form options, not the distinct ones, so "--json --json" makes 2
    // and is refused like a mix.
    int forms = 0;
    std::set<std::string> given;  // the value options named
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and an empty argument are inputs, and so is whatever follows "--": in "--
        // -old.log" the second argument is a file name.
        if (onlyInputs || argument.empty() || argument[0] != '-' || argument == "-") {
            options.inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyInputs = true;
            continue;
        }
        bool known = false;
        for (const auto& flag : flagOptions()) {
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
        // Cut at the first equals sign: "--grep=a=b" gives the name --grep and the value "a=b".
        // Without one, find returns npos and the name is the whole argument. Flags were compared
        // whole above, so "--json=1" ends as an unknown option.
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        for (const auto& option : valueOptions()) {
            if (name != option.name) {
                continue;
            }
            std::string value;
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like, which lets "--since -10m"
                // work; it also means "--grep --json" searches for the text "--json". Moving i on
                // keeps the value from being read again as an argument.
                value = arguments[++i];
            } else {
                message = name + ": a value is missing";
                return false;
            }
            forms += name == "--html";
            // Noted by name because htmlRows and pollMs alone do not tell whether the user set
            // them; the table of dependents below asks for this.
            given.insert(name);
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
    // Help skips the checks on combinations and the pattern, but a bad option or value anywhere in
    // the arguments has already failed above.
    if (options.help) {
        return true;
    }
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
        // Whether the option named in needs is present, not whether it is required.
        bool needed;
    } dependents[] = {
        {"--regex", options.regex, "--grep", options.filter.hasGrep},
        {"--ignore-case", options.filter.ignoreCase, "--grep", options.filter.hasGrep},
        {"--html-rows", given.count("--html-rows") != 0, "--html", options.form == OutputForm::kHtml},
        {"--poll-ms", given.count("--poll-ms") != 0, "--follow", options.follow},
    };
    // Stops at the first one missing its partner: "--poll-ms 500" alone gives "--poll-ms needs
    // --follow".
    for (const auto& dependent : dependents) {
        if (dependent.given && !dependent.needed) {
            message = std::string(dependent.option) + " needs " + dependent.needs;
            return false;
        }
    }
    // Left to the end, when the text and the case setting are final. Without --regex nothing is
    // compiled and the parse succeeds.
    return !options.regex || compilePattern(options.filter, message);
}

// The raw text is interrupted wherever a constant is put in, so limits and defaults shown follow
// the code. The option names, level names and exit codes are typed out, and must be changed by
// hand along with the tables above and the exit constants. The leading std::string is what makes
// the joins with + possible.
std::string helpText() {
    return std::string("usage: ") + kProgramName + R"( [options] [FOLDER | FILE]...

Reads the shared log Trelm.log and its dated backups ("Trelm M-d-yyyy hh-mm-ss.log")
and shows their records as one stream in time order. A folder stands for its
backups, ordered by the date and time in their names, then Trelm.log; files are
read as given, backups among them first by their dates. Without inputs it reads
)" + kDefaultFolderText + R"(.

Filters (all given must match):
  --level LEVEL        records of LEVEL and above: TRACE, DEBUG, INFO, WARN, ERROR,
                       FATAL, NONE (any case) or a number
  --pid ID[,ID...]     records of these process ids
  --tid ID[,ID...]     records of these thread ids
  --channel NAME[,..]  records whose channel or component is NAME (any case)
  --grep TEXT          records whose line holds TEXT
  --regex, -E          --grep TEXT is a regular expression: ECMAScript's syntax without
                       back-references and look-arounds, matched in linear time
  --ignore-case, -i    --grep TEXT ignores case
  --since TIME         records at or after TIME
  --until TIME         records at or before TIME (the whole second, minute or day named)
                       TIME is the log's own local time "MM/DD/YY HH:MM:SS" (the
                       seconds, or the time, may be left off; ":mmm" may be added),
                       or -<n>s, -<n>m, -<n>h, -<n>d before the newest record
  Lines that are not records pass only the --grep and time filters (they take the
  time of the record before them).

Output (UTF-8):
  (default)            aligned text: time, level, pid, tid, tag, channel, component,
                       the two further texts, " | ", message; other lines marked
                       ")" + kNotARecordMark + R"("
  --json               one JSON object per line: time, level, pid, tag, channel,
                       component, text5, text6, tid, message, file; a line that
                       is not a record is {"unparsed": ..., "file": ...}
  --raw                the decoded lines unchanged
  --stats              records per level and per process, first and last time,
                       lines that are not records, and a chart of records per minute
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
  4  a file could not be read
  5  the --html file could not be written
  6  no log: a folder looked in holds neither Trelm.log nor a backup of it
     (with --follow the reader waits for the log instead)
)";
}

}  // namespace trelm
