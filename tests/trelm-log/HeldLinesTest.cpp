// Lines held back to be put in time order: many of them, some late, through
// the reorder window, as the text output gets them.
#include "FixtureLog.h"
#include "logformat/LogRecord.h"
#include "records/ReorderWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using trelm_test::numberedRecord;

// What a form is handed: each line, and of a record its fields as handed on.
class CollectingSink final : public trelm::RecordSink {
public:
    void record(const trelm::LogRecord& record, std::string_view line, const trelm::RecordOrigin& origin) override {
        lines.emplace_back(line);
        messages.emplace_back(record.fields[trelm::kMessage]);
        levels.push_back(record.level);
        times.push_back(record.time);
        instances.push_back(origin.instance);
    }
    void otherLine(std::string_view line) override {
        lines.emplace_back(line);
        messages.emplace_back();
        levels.push_back(-1);
        times.push_back(-1);
        instances.push_back(0);
    }
    std::vector<std::string> lines;
    std::vector<std::string> messages;
    std::vector<int> levels;
    std::vector<trelm::LogTime> times;
    std::vector<unsigned> instances;
};

std::string timeOf(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "12/22/26 09:%02d:%02d:%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

// Records eight a millisecond (so that the window holds hundreds), every
// seventh written late (behind the next four), each tenth followed by a line
// that is not a record, many times the lines a queue holds before it drops
// those handed on and moves the texts of the rest: every line comes out
// once, whole, in time order (a line that is not a record behind the record
// before it), its record's fields and origin as they went in.
TEST(HeldLines, ManyLinesSomeLateComeOutWholeInTimeOrder) {
    struct Line {
        std::string text;
        int time;  // of the record, or of the record it follows
        int number;
        unsigned instance;
    };
    std::vector<Line> written;
    std::vector<Line> late;
    int lastWritten = 0;  // the time of the last record written
    for (int number = 0; number < 6000; ++number) {
        const int time = number / 8;
        Line line{numberedRecord(timeOf(time), number, number % 3 == 0 ? "ERROR" : "INFO"), time, number,
                  static_cast<unsigned>(1 + number % 4)};
        if (number % 7 == 3) {
            late.push_back(line);
            continue;
        }
        written.push_back(line);
        lastWritten = time;
        if (!late.empty() && number % 7 == 0) {
            written.insert(written.end(), late.begin(), late.end());
            lastWritten = late.back().time;
            late.clear();
        }
        if (number % 10 == 0) {
            written.push_back(Line{"  a line after record " + std::to_string(number), lastWritten, -1, 0});
        }
    }
    written.insert(written.end(), late.begin(), late.end());
    ASSERT_TRUE(late.empty() || late.back().number > 5990);

    CollectingSink sink;
    trelm::ReorderWriter reorder(sink);
    std::vector<std::string> expected;
    std::vector<const Line*> order;
    for (const auto& line : written) {
        trelm::LogRecord record;
        if (trelm::parseRecord(line.text, record)) {
            trelm::RecordOrigin origin;
            origin.instance = line.instance;
            reorder.record(record, line.text, origin);
        } else {
            reorder.otherLine(line.text);
        }
        order.push_back(&line);
    }
    reorder.finished();
    // Stable by time: a late record behind the ones of its time or earlier,
    // a line that is not a record right behind the record it follows.
    std::stable_sort(order.begin(), order.end(), [](const Line* a, const Line* b) { return a->time < b->time; });

    ASSERT_EQ(sink.lines.size(), written.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Line& line = *order[i];
        ASSERT_EQ(sink.lines[i], line.text) << i;
        if (line.number >= 0) {
            EXPECT_EQ(sink.messages[i], "record " + std::to_string(line.number)) << i;
            EXPECT_EQ(sink.instances[i], line.instance) << i;
            trelm::LogRecord record;
            ASSERT_TRUE(trelm::parseRecord(line.text, record));
            EXPECT_EQ(sink.levels[i], record.level) << i;
            EXPECT_EQ(sink.times[i], record.time) << i;
        } else {
            EXPECT_EQ(sink.levels[i], -1) << i;
        }
    }
    EXPECT_GT(reorder.moved(), 0u);
}

}  // namespace
