// Backup names as writers make them and readers read them: one table, both ways.
#include "logformat/BackupName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RoundTrip {
    const char* stem;
    trelm::BackupStamp stamp;
    // Number 1 stands for the plain name without a suffix; from 2 on it follows in brackets, as in
    // " (2)".
    unsigned number;
    const char* name;
};

// Stamps run year, month, day, hour, minute, second, while names put month and day first. {2021,
// 5, 3, 9, 3, 7} becomes 5-3-2021 09-03-07: the date is not padded, the time is. The last row has
// a space in the stem, which the reader must not take for the stem's end.
const RoundTrip kRoundTrips[] = {
    {"Trelm", {2021, 5, 3, 9, 3, 7}, 1, "Trelm 5-3-2021 09-03-07.log"},
    {"Trelm", {2024, 12, 31, 0, 0, 0}, 1, "Trelm 12-31-2024 00-00-00.log"},
    {"Trelm", {2021, 1, 21, 15, 4, 5}, 2, "Trelm 1-21-2021 15-04-05 (2).log"},
    {"Trelm", {2021, 1, 21, 15, 4, 5}, 99, "Trelm 1-21-2021 15-04-05 (99).log"},
    {"Trelm", {2021, 1, 21, 15, 4, 5}, trelm::kBackupNumberLimit, "Trelm 1-21-2021 15-04-05 (999).log"},
    {"my log", {2026, 2, 28, 23, 59, 59}, 3, "my log 2-28-2026 23-59-59 (3).log"},
};

TEST(BackupNameRoundTrip, WhatAWriterNamesAReaderReadsBackTheSame) {
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trelm::formatBackupName(c.stem, c.stamp, c.number), c.name);
        trelm::BackupName read;
        // Stops here on a failed parse, as the fields compared below would then mean nothing.
        ASSERT_TRUE(trelm::parseBackupName(c.name, read));
        EXPECT_EQ(read.stem, c.stem);
        EXPECT_EQ(read.number, c.number);
        EXPECT_EQ(read.time, trelm::timeFromParts(c.stamp.year, c.stamp.month, c.stamp.day, c.stamp.hour,
                                                  c.stamp.minute, c.stamp.second, 0));
    }
}

// One limit for both sides: past it no writer names a backup, and no reader takes one.
TEST(BackupNameRoundTrip, NumbersPastTheLimitAreNoBackupNames) {
    const std::string past = trelm::formatBackupName("Trelm", {2021, 1, 21, 15, 4, 5}, trelm::kBackupNumberLimit + 1);
    trelm::BackupName read;
    EXPECT_FALSE(trelm::parseBackupName(past, read)) << past;
    // Number 1 has only the bare spelling, so a written-out (1) must be refused.
    EXPECT_FALSE(trelm::parseBackupName("Trelm 1-21-2021 15-04-05 (1).log", read));
}

}  // namespace
