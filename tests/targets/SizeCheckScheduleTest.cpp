// When the writer looks at the log's size: a table of what happened and what is due.
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/SizeCheckSchedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using yarv::targets::SizeCheckSchedule;

// Every case gives its seconds as offsets from this one, which the test hands to restart(), so
// only differences count: kStart + 3599 is not yet an hour on and kStart + 3600 is.
constexpr std::int64_t kStart = 1611236707;
constexpr std::uint64_t kMebibyte = yarv::targets::kSizeCheckBytes;

// One batch: the second of its last record and its bytes; whether the
// check before the next batch is due; and what the check then found.
struct Step {
    std::int64_t second;
    std::uint64_t bytes;
    bool due;
    // Read only when the check was really due; for the other steps it has no effect. It stands
    // last with a default so that a step can leave it out.
    enum { Fine, NameTaken, Failed } outcome = Fine;
};

struct ScheduleCase {
    const char* label;
    std::vector<Step> steps;
};

// Each list is one history, so a step depends on those before it. After a failure at 3600, a whole
// mebibyte at 3630 does not bring the check forward; it is due at 3660, sixty seconds on. If the
// clock then goes back to 100 instead, the hold counts again from there and ends at 160.
const ScheduleCase kCases[] = {
    {"a_record_an_hour_on_makes_the_next_batch_check", {{kStart + 7200, 100, true}}},
    {"an_hour_of_record_time",
     {{kStart + 300, 100, false}, {kStart + 3599, 100, false}, {kStart + 3600, 100, true}, {kStart + 3601, 100, false}}},
    {"a_mebibyte_written", {{kStart, kMebibyte - 1, false}, {kStart, 1, true}, {kStart, 100, false}}},
    {"clock_set_back_restarts_the_interval",
     {{kStart - 7200, 1, false}, {kStart - 3601, 1, false}, {kStart - 3600, 1, true}}},
    {"time_far_ahead_then_corrected",
     {{kStart + 315360000, 1, true}, {kStart, 1, false}, {kStart + 3599, 1, false}, {kStart + 3600, 1, true}}},
    {"failed_rotation_holds_a_minute",
     {{kStart + 3600, 1, true, Step::Failed}, {kStart + 3630, kMebibyte, false}, {kStart + 3659, 1, false},
      {kStart + 3660, 1, true}, {kStart + 3661, 1, false}}},
    {"name_taken_holds_a_second",
     {{kStart + 3600, 1, true, Step::NameTaken}, {kStart + 3600, 1, false}, {kStart + 3601, 1, true,
                                                                             Step::NameTaken},
      {kStart + 3602, 1, true}, {kStart + 3603, 1, false}}},
    {"clock_set_back_during_a_hold",
     {{kStart + 3600, 1, true, Step::Failed}, {kStart + 100, 1, false}, {kStart + 160, 1, true}}},
};

class ScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(ScheduleTest, ChecksWhenDue) {
    SizeCheckSchedule schedule;
    schedule.restart(kStart);
    EXPECT_FALSE(schedule.due()) << "right after initialize";
    int index = 0;
    for (const Step& step : GetParam().steps) {
        // The batch must be reported before due() is asked, as its own time and bytes can make the
        // check due: kMebibyte - 1 bytes are not enough, one more byte is.
        schedule.wrote(step.second, step.bytes);
        const bool due = schedule.due();
        EXPECT_EQ(due, step.due) << "step " << index;
        if (due) {
            if (step.outcome == Step::Failed) {
                schedule.rotationFailed(yarv::targets::kRotationRetrySeconds);
            } else if (step.outcome == Step::NameTaken) {
                schedule.rotationFailed(yarv::targets::kRotationRetrySoonSeconds);
            } else {
                // Starts the interval and the byte count afresh, which is why the 100 bytes after
                // a full mebibyte are not due.
                schedule.fileFine();
            }
        }
        ++index;
    }
}

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleTest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.label); });

}  // namespace
