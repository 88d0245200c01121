// Records grouped by kind of message: the masking of what varies, on the
// DLL's own messages and on others; the kinds as --top, --json and --stats
// show them; --kind selects a kind's records.
#include "ReaderRun.h"
#include "StandardFixture.h"

#include "records/MessageCatalog.h"
#include "records/MessageMask.h"

#include <gtest/gtest.h>

namespace {

using namespace trelm_test;

// The UTF-8 bytes of U+2026, written as escapes so that the result does not hang on the encoding
// the compiler assumes for the source.
const std::string kEllipsis = "\xE2\x80\xA6";

// Pairs of a message and its masked text. Numbers become #, yet an error code keeps its number, so
// that different failures stay different kinds. Digits within a name stay, as in Halvex5, while
// those before a unit go, as in 250ms. Paths get a word of their own; quoted text, payloads and
// long tokens shrink to an ellipsis.
TEST(MessageMask, KeepsWhatIsConstantAndMasksWhatVaries) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Build Version - 10.0.0.362", "Build Version - #.#.#.#"},
        {"Logging Level verbosity Set  to 4", "Logging Level verbosity Set  to #"},
        {"Inside broadcastHalvexEvent...", "Inside broadcastHalvexEvent..."},
        {"Failed to send Halvex5 message QXRSIGNOUTStatus with error code 3",
         "Failed to send Halvex5 message QXRSIGNOUTStatus with error code 3"},
        {"Unable to create instance of Halvex5Dispatcher with error code -1073741819",
         "Unable to create instance of Halvex5Dispatcher with error code -1073741819"},
        {"Halvex5 Message Payload: <QXRKSVStatus><Status>Online</Status> <CallerID>app-17</CallerID></QXRKSVStatus>",
         "Halvex5 Message Payload: <" + kEllipsis + ">"},
        {"The log file was busy: 12 records of this process were dropped.",
         "The log file was busy: # records of this process were dropped."},
        {"The log's rotation was held up for 3 s (the log could not be emptied); the log had reached 21 MiB.",
         "The log's rotation was held up for # s (the log could not be emptied); the log had reached # MiB."},
        {"opened C:\\Users\\ann\\AppData\\Local\\Temp\\Trelm.log for 0x1F3A", "opened <path> for #"},
        {"session 3f2504e04f8911d39a0c0305e82c3301 ended after 250ms", "session # ended after #ms"},
        {"user \"ann smith\" signed in from '10.1.2.3'", "user \"" + kEllipsis + "\" signed in from '" + kEllipsis + "'"},
        {"read /var/tmp/a.log, 3rd try", "read <path>, #rd try"},
        {"token eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9 refused", "token " + kEllipsis + " refused"},
        {"QXR_2 and Halvex5 stay", "QXR_2 and Halvex5 stay"},
    };
    for (const auto& [message, masked] : cases) {
        EXPECT_EQ(trelm::maskMessage(message), masked) << message;
    }
}

// However long a message, its kind's text is bounded: one kind for every
// message that begins alike.
TEST(MessageMask, CutsALongTextAtAWholeCharacter) {
    // The two-byte character takes bytes 512 and 513, so a cut after 512 bytes would keep half of
    // it. It is dropped whole, and the million bytes behind it leave no trace but the ellipsis.
    const std::string masked = trelm::maskMessage(std::string(511, 'a') + "\xC3\xBC" + std::string(1 << 20, 'b'));
    EXPECT_EQ(masked, std::string(511, 'a') + kEllipsis);
    EXPECT_EQ(trelm::maskMessage(std::string(600, 'x') + " 1"), trelm::maskMessage(std::string(600, 'x') + " 2"));
}

TEST(MessageMask, KindIdsAreStableAndRead) {
    // An id is printed by one run and given to --kind in another, so its text must read back as
    // the same number: eight hex digits, neither seven nor one with a g in it.
    const std::uint32_t id = trelm::kindIdOf("Build Version - #.#.#.#");
    EXPECT_EQ(trelm::kindIdText(id).size(), 8u);
    std::uint32_t back = 0;
    ASSERT_TRUE(trelm::parseKindId(trelm::kindIdText(id), back));
    EXPECT_EQ(back, id);
    EXPECT_FALSE(trelm::parseKindId("1234567", back));
    EXPECT_FALSE(trelm::parseKindId("1234567g", back));
    // The same text in every run and on every platform: FNV-1a of the masked text.
    EXPECT_EQ(trelm::kindIdText(trelm::kindIdOf("")), "811c9dc5");
}

TEST(MessageCatalog, NamesTheEntryOfEachMessageOfTheDll) {
    // The values in the messages, such as a version, a count or a file name, are examples; the
    // entry is found by the wording around them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Build Version - 10.0.0.362", "build-version"},
        {"Failed to send Halvex5 message QXRKSVStatus with error code 3", "send-failed"},
        {"OrmikIPCBroker not installed, halvex5 event for signout sending failed.", "broker-not-installed"},
        {"Invalid status message to broadcastHalvexEvent quitting...", "signin-without-status"},
        {"The log's mutex could not be used for 61 s: 40 records of this process were dropped.", "mutex-unusable"},
        {"The log file was read-only and could not be written: it is kept as \"Trelm 1-4-2027 20-06-31.log\", and "
         "this log was begun anew.",
         "log-read-only"},
    };
    for (const auto& [message, anchor] : cases) {
        const trelm::CatalogEntry* entry = trelm::catalogEntryFor(message);
        // Must stop the test here, since the entry is read next and a message without an entry
        // gives a null pointer.
        ASSERT_NE(entry, nullptr) << message;
        EXPECT_EQ(std::string(entry->anchor), anchor);
    }
    // The beginning of a known message is not enough: without its error code this one has no
    // entry, while the full form above has.
    EXPECT_EQ(trelm::catalogEntryFor("Failed to send Halvex5 message QXRKSVStatus"), nullptr);
    EXPECT_EQ(trelm::catalogEntryFor("a host's own message"), nullptr);
}

// Every anchor the reader links to is an entry of docs/messages.md.
TEST(MessageCatalog, EveryAnchorIsInTheDocument) {
    // Read from the source tree, whose path the build supplies, so the test needs that tree where
    // it runs.
    const std::string document = readFile(std::filesystem::path(TRELM_SOURCE_DIR) / "docs" / "messages.md");
    ASSERT_FALSE(document.empty());
    for (const auto& entry : trelm::messageCatalog()) {
        // The closing quote is part of the text looked for, so an anchor that is only the
        // beginning of a longer one does not count.
        EXPECT_NE(document.find(std::string("<a id=\"") + entry.anchor + "\"></a>"), std::string::npos) << entry.anchor;
    }
}

// Eleven records of six kinds, shared by the tests below: three version banners, two verbosity
// lines, two broker errors, two payloads, and one failed sending for each of the error codes 3 and
// 4. The counts the tests expect follow from these, so a record added here changes them.
class Kinds : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> lines;
        // Only collects the line; the log is written once, after the last record, and the order of
        // the calls is the order in the file.
        const auto add = [&](const char* time, const char* level, const char* pid, const std::string& message) {
            RecordFields fields;
            fields.time = std::string("12/22/26 ") + time;
            fields.level = level;
            fields.pid = pid;
            fields.message = message;
            lines.push_back(recordLine(fields));
        };
        add("09:00:00:000", "INFO", "10", "Build Version - 10.0.0.362");
        add("09:00:00:001", "INFO", "10", "Logging Level verbosity Set  to 4");
        add("09:00:01:000", "ERROR", "10", "OrmikIPCBroker not installed, halvex5 event for sign in sending failed.");
        add("09:00:02:000", "INFO", "20", "Build Version - 10.0.0.362");
        add("09:00:02:001", "INFO", "20", "Logging Level verbosity Set  to 4");
        add("09:00:03:000", "WARN", "20", "Failed to send Halvex5 message QXRSIGNOUTStatus with error code 3");
        add("09:00:04:000", "ERROR", "30", "OrmikIPCBroker not installed, halvex5 event for sign in sending failed.");
        // This payload and the next differ in length and content but are masked alike, so they
        // count as one kind.
        add("09:00:05:000", "TRACE", "30", "Halvex5 Message Payload: <QXRKSVStatus><Status>A</Status></QXRKSVStatus>");
        add("09:00:06:000", "TRACE", "30", "Halvex5 Message Payload: <QXRKSVStatus><Status>BB</Status></QXRKSVStatus>");
        add("09:00:07:000", "WARN", "30", "Failed to send Halvex5 message QXRSIGNOUTStatus with error code 4");
        // Another version number, yet the same kind as the two banners above, which makes three.
        add("09:00:08:000", "INFO", "40", "Build Version - 10.0.0.363");
        writeFile(folder / "Trelm.log", logBytes(lines));
    }
    TempFolder folder;
};

TEST_F(Kinds, TopListsTheSevereFirstWithCountsTimesAndProcesses) {
    const RunResult result = runReader({"--top", "10", folder.text()});
    ASSERT_EQ(result.exitCode, 0) << result.error;
    const auto lines = result.lines();
    // The six kinds stand behind two heading lines, so the checks below read up to lines[7].
    ASSERT_GE(lines.size(), 8u) << result.out;
    EXPECT_EQ(lines[0].rfind("message kinds: 6 (WARN and above first;", 0), 0u) << lines[0];
    // ERROR, then the two WARN kinds by count (one each: first seen first), then the rest by count.
    const std::vector<std::string> order = {
        "OrmikIPCBroker not installed", "with error code 3", "with error code 4", "Build Version - #.#.#.#",
        "Logging Level verbosity", "Payload: <",
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_NE(lines[i + 2].find(order[i]), std::string::npos) << i << ": " << lines[i + 2];
    }
    EXPECT_EQ(lines[2].substr(0, 44), "           2  ERROR        12/22/26 09:00:01");
    // The time of the last record of the kind, then the number of processes that wrote it: pids 10
    // and 30.
    EXPECT_NE(lines[2].find("12/22/26 09:00:04:000  2     "), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("[docs/messages.md#broker-not-installed]"), std::string::npos) << lines[2];
    EXPECT_NE(lines[5].find("           3  INFO "), std::string::npos) << lines[5];
    const RunResult two = runReader({"--top", "2", folder.text()});
    // The limit shortens the list and not the count: the heading still gives all six kinds.
    EXPECT_EQ(two.lines()[0].rfind("message kinds: 6, the first 2 ", 0), 0u) << two.lines()[0];
    EXPECT_EQ(two.lines().size(), 5u) << two.out;
}

TEST_F(Kinds, TopWithJsonGivesOneObjectAKind) {
    const RunResult result = runReader({"--top", "2", "--json", folder.text()});
    ASSERT_EQ(result.exitCode, 0) << result.error;
    const auto lines = result.lines();
    // As JSON there are no heading lines, so two kinds are exactly two lines.
    ASSERT_EQ(lines.size(), 2u) << result.out;
    // Nothing in this message varies, so it is its own masked text and can be hashed as it stands;
    // for the same reason "message" and "example" are equal in the object below.
    const std::string broker = trelm::kindIdText(
        trelm::kindIdOf("OrmikIPCBroker not installed, halvex5 event for sign in sending failed."));
    // Compared as a whole line, so the order of the keys is fixed too. The pids are strings, in
    // the order they were first seen, and both fit, so morePids is false.
    EXPECT_EQ(lines[0], "{\"kind\":\"" + broker +
                            "\",\"message\":\"OrmikIPCBroker not installed, halvex5 event for sign in sending failed.\","
                            "\"example\":\"OrmikIPCBroker not installed, halvex5 event for sign in sending failed.\","
                            "\"count\":2,\"levels\":{\"ERROR\":2},\"first\":\"12/22/26 09:00:01:000\","
                            "\"last\":\"12/22/26 09:00:04:000\",\"pids\":[\"10\",\"30\"],\"morePids\":false,"
                            "\"entry\":\"docs/messages.md#broker-not-installed\"}");
}

TEST_F(Kinds, KindSelectsTheRecordsOfAKindAndStatsListsThem) {
    // The ids are made from masked texts, as --kind compares kinds and not messages.
    const std::string banner = trelm::kindIdText(trelm::kindIdOf("Build Version - #.#.#.#"));
    const std::string payload = trelm::kindIdText(trelm::kindIdOf("Halvex5 Message Payload: <" + kEllipsis + ">"));
    // Ids joined by a comma are alternatives: three banners and two payloads give five lines.
    const RunResult result = runReader({"--raw", "--kind", banner + "," + payload, folder.text()});
    ASSERT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(result.lines().size(), 5u) << result.out;
    // An id in capitals is accepted though no record here has that kind, and a second --kind adds
    // to the first instead of replacing it, so the two payloads remain.
    const RunResult upper = runReader({"--raw", "--kind", "ABCDEF01", "--kind", payload, folder.text()});
    EXPECT_EQ(upper.lines().size(), 2u) << upper.out;
    const RunResult stats = runReader({"--stats", folder.text()});
    // The line break in front makes sure that the list begins on a line of its own within the
    // summary.
    EXPECT_NE(stats.out.find("\nmessage kinds: 6 (WARN and above first;"), std::string::npos) << stats.out;
}

}  // namespace
