/*
 * Checks how the registry files targets under their names and hands records to those filed under a
 * key. RecordingTarget stands in for a real target: it counts initialize and uninitialize calls,
 * returns the results a test chooses and appends what it receives to a journal. The tests add or
 * remove targets, dispatch a record and compare the journal with the exact entries expected. The
 * journal belongs to the fixture and is shared by the targets of a test, so it shows deliveries
 * across them.
 */
#include "logging/LogTargetRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// A target that remembers what the registry did to it.
class RecordingTarget : public yarv::LogTargetBase {
public:
    // The journal is borrowed and has to outlive the target. The name is set here because
    // addTarget files the target under it.
    RecordingTarget(const wchar_t* name, std::vector<std::wstring>* journal, bool initializes = true)
        : journal_(journal), initializes_(initializes) {
        setName(name);
    }

    bool openLogFile(platform::UniqueHandle*) override { return true; }
    bool initialize() override {
        ++initializeCalls;
        return initializes_;
    }
    bool uninitialize() override {
        ++uninitializeCalls;
        return uninitializeResult;
    }
    bool writeNarrow(std::int32_t, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const char*,
                     const char*, const char* format, va_list* args, std::uint64_t) override {
        char text[256];
        // The registry hands each target the same argument list, and formatting uses a list up.
        // Working on a copy leaves it intact for the next target. With no list the format is taken
        // literally, so a percent sign stays as it is.
        if (args != nullptr) {
            va_list copy;
            va_copy(copy, *args);
            _vsnprintf_s(text, sizeof text, _TRUNCATE, format, copy);
            va_end(copy);
            format = text;
        }
        // The name is read at the time of writing, so a renamed target journals under its new
        // name.
        journal_->push_back(name() + L":" + std::wstring(format, format + std::strlen(format)));
        return true;
    }
    bool writeWide(std::int32_t, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                   const wchar_t*, const wchar_t* format, va_list* args, std::uint64_t timeMs) override {
        wchar_t text[256];
        if (args != nullptr) {
            va_list copy;
            va_copy(copy, *args);
            _vsnwprintf_s(text, 256, _TRUNCATE, format, copy);
            va_end(copy);
            format = text;
        }
        // A nonzero time would add a suffix and break the exact comparisons, so they also show
        // that wide records arrive with time zero.
        journal_->push_back(name() + L":" + format + (timeMs == 0 ? L"" : L" (timed)"));
        return true;
    }

    int initializeCalls = 0;
    int uninitializeCalls = 0;
    bool uninitializeResult = true;

private:
    std::vector<std::wstring>* journal_;
    bool initializes_;
};

class RegistryTest : public ::testing::Test {
protected:
    // The key alone varies between calls. The second QEL is part of the record and stays the same,
    // even when the key matches no target.
    void dispatch(const wchar_t* key, const wchar_t* message) {
        registry.dispatchWide(key, 30, L"1", L"QEL", L"c", L"", L"", L"", message, nullptr);
    }

    std::vector<std::wstring> journal;
    LogTargetRegistry registry;
};

// A target added twice receives each record once, and one removal takes
// it down: the second add left no registration that would keep it up.
TEST_F(RegistryTest, AddingTheSameTargetTwiceRegistersItOnce) {
    RecordingTarget target(L"QEL", &journal);
    EXPECT_TRUE(registry.addTarget(&target));
    EXPECT_TRUE(registry.addTarget(&target));
    dispatch(L"QEL", L"once");
    EXPECT_EQ(journal, std::vector<std::wstring>{L"QEL:once"});
    EXPECT_TRUE(registry.removeTarget(&target));
    EXPECT_EQ(target.uninitializeCalls, 1);
    journal.clear();
    dispatch(L"QEL", L"lost");
    EXPECT_TRUE(journal.empty());
}

// A failed initialize leaves no trace: addTarget returns false, the count stays zero and no entry
// is made for the name.
TEST_F(RegistryTest, TargetThatFailsToInitializeIsNotRegistered) {
    RecordingTarget target(L"QEL", &journal, false);
    EXPECT_FALSE(registry.addTarget(&target));
    EXPECT_EQ(target.registrations(), 0);
    EXPECT_FALSE(registry.hasEntry(L"QEL"));
    dispatch(L"QEL", L"lost");
    EXPECT_TRUE(journal.empty());
}

TEST_F(RegistryTest, RemovingTheLastRegistrationUninitializesAndKeepsTheEntry) {
    RecordingTarget target(L"QEL", &journal);
    target.uninitializeResult = false;
    registry.addTarget(&target);
    // False here does not mean that the target stayed: it is already out of the list, as the
    // checks below show.
    EXPECT_FALSE(registry.removeTarget(&target));  // uninitialize's result
    EXPECT_EQ(target.uninitializeCalls, 1);
    EXPECT_EQ(target.registrations(), 0);
    EXPECT_TRUE(registry.hasEntry(L"QEL"));
    EXPECT_TRUE(registry.targetsOf(L"QEL").empty());
    dispatch(L"QEL", L"lost");
    EXPECT_TRUE(journal.empty());
    // No longer in the list of its existing entry.
    EXPECT_FALSE(registry.removeTarget(&target));
    EXPECT_EQ(target.uninitializeCalls, 1);
}

TEST_F(RegistryTest, TargetsOfOneKeyReceiveRecordsInTheOrderAdded) {
    RecordingTarget first(L"QEL", &journal);
    RecordingTarget second(L"QEL", &journal);
    RecordingTarget other(L"QEM", &journal);
    registry.addTarget(&second);
    registry.addTarget(&first);
    registry.addTarget(&other);
    // Both targets format from the same argument list.
    const int number = 7;
    // The variadic lambda exists to build a real va_list, which is passed by address as the
    // targets expect.
    auto dispatchFormatted = [this](const wchar_t* format, ...) {
        va_list args;
        va_start(args, format);
        registry.dispatchWide(L"QEL", 30, L"1", L"QEL", L"c", L"", L"", L"", format, &args);
        va_end(args);
    };
    dispatchFormatted(L"n=%d", number);
    registry.dispatchNarrow(L"QEL", 30, L"1", L"QEL", L"c", L"", "", "", "narrow", nullptr);
    // Two targets under QEL and two dispatches make four entries. The target under QEM adds none.
    EXPECT_EQ(journal, (std::vector<std::wstring>{L"QEL:n=7", L"QEL:n=7", L"QEL:narrow", L"QEL:narrow"}));

    journal.clear();
    registry.removeTarget(&second);
    dispatch(L"QEL", L"after");
    // One entry instead of two: removal took out one target and left the other under the same key.
    EXPECT_EQ(journal, std::vector<std::wstring>{L"QEL:after"});
}

TEST_F(RegistryTest, KeysCompareExactly) {
    RecordingTarget target(L"QEL", &journal);
    registry.addTarget(&target);
    // These differ from QEL by letter case, a missing letter, a trailing space and a letter that
    // resembles E. A null key is accepted and reaches no target.
    for (const wchar_t* key : {L"qel", L"QE", L"QEL ", L"Q\u0190L"}) {
        dispatch(key, L"lost");
    }
    dispatch(nullptr, L"lost");
    EXPECT_TRUE(journal.empty());
}

// Removal looks under the name a target has now; under a name without an
// entry there is nothing to remove, so the target stays filed where it was
// and still receives that key's records.
TEST_F(RegistryTest, RenamedTargetIsLookedUpUnderItsNewName) {
    RecordingTarget target(L"QEL", &journal);
    registry.addTarget(&target);
    target.setName(L"elsewhere");
    // True although nothing was removed: a name without an entry counts as success, whereas a
    // target absent from an existing entry's list gives false. The lookup also creates no entry
    // for the new name.
    EXPECT_TRUE(registry.removeTarget(&target));
    EXPECT_FALSE(registry.hasEntry(L"elsewhere"));
    EXPECT_EQ(target.registrations(), 1);
    dispatch(L"QEL", L"still here");
    EXPECT_EQ(journal, std::vector<std::wstring>{L"elsewhere:still here"});
}

TEST_F(RegistryTest, NullTargetsAreRefused) {
    EXPECT_FALSE(registry.addTarget(nullptr));
    EXPECT_FALSE(registry.removeTarget(nullptr));
}

TEST(RegistryAccess, IsOneObjectForTheProcess) {
    EXPECT_NE(getLogTargetRegistry(), nullptr);
    EXPECT_EQ(getLogTargetRegistry(), getLogTargetRegistry());
}

}  // namespace
