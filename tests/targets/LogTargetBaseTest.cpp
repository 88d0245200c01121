/*
 * Puts marker files or folders into a temporary folder, then has a LogTargetDefault select its
 * level and compares the outcome. The markers must exist before selectLevel runs, as that call
 * does the lookup being checked. A table covers precedence between markers, and two single tests
 * cover a changed log file name and a temporary folder that cannot be determined.
 */
#include "ScopedTempFolder.h"
#include "logging/targets/LogTargetDefault.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::ScopedTempFolder;

struct MarkerCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* label;
    std::vector<const wchar_t*> files;    // marker files to create
    std::vector<const wchar_t*> folders;  // marker folders to create
    std::int32_t requested;
    std::int32_t expected;
};

class SelectLevelTest : public ::testing::TestWithParam<MarkerCase> {
protected:
    ScopedTempFolder temp;
};

TEST_P(SelectLevelTest, FirstMarkerDecides) {
    const MarkerCase& c = GetParam();
    // Only the marker's existence counts, so the handle is closed at once and the file stays
    // empty.
    for (const wchar_t* name : c.files) {
        ::CloseHandle(::CreateFileW(temp.file(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    }
    for (const wchar_t* name : c.folders) {
        ::CreateDirectoryW(temp.file(name).c_str(), nullptr);
    }
    yarv::LogTargetDefault target;  // not placed: the stem is still "Yarv"
    target.selectLevel(c.requested);
    EXPECT_EQ(target.level(), c.expected);
}

// A trace marker sets 10 even when 5 was requested. A debug marker only lowers: 30 becomes 20 but
// 15 stays 15, and it still ends the search before qel.trace.
INSTANTIATE_TEST_SUITE_P(
    Markers, SelectLevelTest,
    ::testing::Values(
        MarkerCase{"none", {}, {}, 30, 30},
        MarkerCase{"own_trace_below_ten", {L"Yarv.trace"}, {}, 5, 10},
        MarkerCase{"own_trace_wins", {L"Yarv.trace", L"Yarv.debug", L"qel.debug"}, {}, 30, 10},
        MarkerCase{"own_debug", {L"Yarv.debug"}, {}, 30, 20},
        MarkerCase{"own_debug_stops_search", {L"Yarv.debug", L"qel.trace"}, {}, 15, 15},
        MarkerCase{"own_debug_beats_qel_trace", {L"Yarv.debug", L"qel.trace"}, {}, 30, 20},
        MarkerCase{"qel_trace", {L"qel.trace"}, {}, 30, 10},
        MarkerCase{"qel_trace_before_qel_debug", {L"qel.trace", L"qel.debug"}, {}, 30, 10},
        MarkerCase{"qel_debug", {L"qel.debug"}, {}, 30, 20},
        MarkerCase{"qel_debug_never_raises", {L"qel.debug"}, {}, 15, 15},
        MarkerCase{"qel_trace_folder", {}, {L"qel.trace"}, 30, 10},
        MarkerCase{"other_stem_ignored", {L"Trelm.trace"}, {}, 30, 30}),
    [](const ::testing::TestParamInfo<MarkerCase>& info) { return std::string(info.param.label); });

TEST(SelectLevel, MarkerStemFollowsThePlacedFile) {
    ScopedTempFolder temp;
    ::CloseHandle(::CreateFileW(temp.file(L"Trelm.trace").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    yarv::LogTargetDefault target;
    EXPECT_EQ(target.level(), 30);  // construction, stem Yarv
    ASSERT_TRUE(target.setLogFile(L"", L"Trelm.log"));
    target.selectLevel(30);
    EXPECT_EQ(target.level(), 10);
}

TEST(SelectLevel, UnreadableTempFolderKeepsTheRequestedLevel) {
    ScopedTempFolder temp;
    ::CreateDirectoryW(temp.file(L"qel.trace").c_str(), nullptr);
    // A temporary folder longer than any path buffer cannot be determined.
    testing_support::ScopedTempVariables tooLong(temp.path() + std::wstring(300, L'x') + L"\\");
    yarv::LogTargetDefault target;
    target.selectLevel(30);
    // The qel.trace folder made above would have given 10, so 30 shows that it was not found.
    EXPECT_EQ(target.level(), 30);
}

}  // namespace
