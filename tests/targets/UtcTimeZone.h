#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// Record timestamps are local time: the tests that expect exact ones run in
// UTC, whatever time zone the machine or the caller's TZ sets.
class UtcTimeZone : public ::testing::Environment {
public:
    void SetUp() override {
        _putenv_s("TZ", "UTC0");
        _tzset();
    }
};

inline ::testing::Environment* const kUtcTimeZone = ::testing::AddGlobalTestEnvironment(new UtcTimeZone);
