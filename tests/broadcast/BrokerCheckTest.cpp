/*
 * Checks how the broker is located: through the Common Files variables, through a path recorded in
 * the registry, and by the exact file name such a path must end in. The fixture points both
 * variables into a temporary folder, so a broker under the machine's real Common Files does not
 * count. Registry tests write a real value below HKEY_LOCAL_MACHINE and remove its key afterwards,
 * so they need the right to do so and must not run at the same time as each other.
 */
#include "BrokerInstall.h"
#include "FailingAllocation.h"
#include "FileContents.h"
#include "PinnedValues.h"
#include "ScopedEnvironment.h"
#include "ScopedTempFolder.h"
#include "broadcast/BrokerCheck.h"
#include "platform/UniqueRegKey.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

using testing_support::createFileAndFolders;
using testing_support::kPinnedBrokerCheckFailed;
using testing_support::kPinnedBrokerFound;
using testing_support::kPinnedBrokerNotFound;
using testing_support::ScopedCommonFiles;
using testing_support::ScopedVariable;

// With an empty folder only the part below Common Files is left, which the tests append to
// whichever folder they expect.
const std::wstring kSuffix = testing_support::brokerPathBelow(L"");
const wchar_t kKey[] = L"SOFTWARE\\Ormik\\Halvex\\5.0";

// The broker's registry value in the 64-bit view, removed again afterwards.
class ScopedBrokerValue {
public:
    // The size handed to the registry counts the terminating NUL, as REG_SZ data should: a value
    // of 10 characters is stored as 22 bytes.
    explicit ScopedBrokerValue(const std::wstring& value) {
        platform::UniqueRegKey key;
        ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr,
                          key.receive(), nullptr);
        ::RegSetValueExW(key.get(), L"OrmikIPCBroker", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    // Deletes the last key of the path with all its values, not just the one written here; the
    // keys above it stay.
    ~ScopedBrokerValue() { ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_64KEY, 0); }
    ScopedBrokerValue(const ScopedBrokerValue&) = delete;
    ScopedBrokerValue& operator=(const ScopedBrokerValue&) = delete;
};

class BrokerCheckTest : public ::testing::Test {
protected:
    // Both Common Files variables name empty folders unless a test says otherwise.
    testing_support::ScopedTempFolder temp;
    // Must stay below temp: members are initialized in the order of their declaration, and this
    // one asks temp for its folders.
    ScopedCommonFiles commonFiles{temp.file(L"x86"), temp.file(L"native")};
};

// True asks for the x86 folder and false for the native one. An empty variable and an unset one
// differ: the first leaves only the suffix, the second falls back to a fixed folder.
TEST_F(BrokerCheckTest, DefaultPathsFollowTheVariables) {
    EXPECT_EQ(getDefaultIPCBrokerPath(true), temp.file(L"x86") + kSuffix);
    EXPECT_EQ(getDefaultIPCBrokerPath(false), temp.file(L"native") + kSuffix);
    {
        ScopedVariable empty(ScopedCommonFiles::kX86Variable, L"");
        EXPECT_EQ(getDefaultIPCBrokerPath(true), kSuffix);
    }
    {
        // The variable's value is used as it stands, so its trailing backslash is kept in front of
        // the suffix.
        ScopedVariable trailing(ScopedCommonFiles::kNativeVariable, L"D:\\Common\\");
        EXPECT_EQ(getDefaultIPCBrokerPath(false), L"D:\\Common\\" + kSuffix);
    }
    auto unsetX86 = ScopedVariable::unset(ScopedCommonFiles::kX86Variable);
    auto unsetNative = ScopedVariable::unset(ScopedCommonFiles::kNativeVariable);
    EXPECT_EQ(getDefaultIPCBrokerPath(true), L"C:\\Program Files\\Common Files" + kSuffix);
    EXPECT_EQ(getDefaultIPCBrokerPath(false), L"C:\\Program Files\\Common Files" + kSuffix);
}

// Only one folder holds the broker at a time. The native file is deleted before the x86 one is
// created, so the last result cannot come from the native folder.
TEST_F(BrokerCheckTest, BrokerUnderEitherCommonFilesFolderIsFound) {
    EXPECT_EQ(checkIPCBrokerInstallation(), kPinnedBrokerNotFound);
    createFileAndFolders(temp.file(L"native") + kSuffix);
    EXPECT_EQ(checkIPCBrokerInstallation(), kPinnedBrokerFound);
    ::DeleteFileW((temp.file(L"native") + kSuffix).c_str());
    createFileAndFolders(temp.file(L"x86") + kSuffix);
    EXPECT_EQ(checkIPCBrokerInstallation(), kPinnedBrokerFound);
}

TEST_F(BrokerCheckTest, DirectoryOfTheBrokersNameCounts) {
    // The placeholder file is there for its parent folders, as CreateDirectoryW creates only the
    // last folder of a path.
    createFileAndFolders(temp.file(L"x86") + testing_support::kBrokerFolderBelowCommonFiles + L"\\placeholder");
    ::CreateDirectoryW((temp.file(L"x86") + kSuffix).c_str(), nullptr);
    EXPECT_EQ(checkIPCBrokerInstallation(), kPinnedBrokerFound);
}

// The broker is there, but the check cannot even build its path: its own
// failure, told apart from a broker that is missing.
TEST_F(BrokerCheckTest, CheckThatRunsOutOfMemoryReportsItsOwnFailure) {
    createFileAndFolders(temp.file(L"x86") + kSuffix);
    int result = -1;
    bool refused = false;
    {
        // The scope ends before the assertions, so that their own allocations do not meet the
        // failure meant for the check.
        testing_support::NextAllocationFails failing;
        result = checkIPCBrokerInstallation();
        refused = failing.refused();
    }
    // If no allocation was refused, the result below would say nothing about running out of
    // memory.
    ASSERT_TRUE(refused) << "the check allocated nothing";
    EXPECT_EQ(result, kPinnedBrokerCheckFailed);
    EXPECT_EQ(checkIPCBrokerInstallation(), kPinnedBrokerFound);  // nothing kept from the failed one
}

struct FileNameCase {
    const wchar_t* path;
    bool accepted;
};

// Either slash may stand before the name, but one has to: the bare name is refused. The comparison
// heeds letter case, and nothing may follow the name, not even a backslash.
TEST(BrokerFileName, LastComponentMustBeExactlyTheBroker) {
    const FileNameCase cases[] = {
        {L"C:\\x\\OrmikIPCBroker.exe", true},
        {L"C:/x/OrmikIPCBroker.exe", true},
        {L"C:\\x\\y/OrmikIPCBroker.exe", true},
        {L"C:/x\\OrmikIPCBroker.exe", true},
        {L"C:\\x\\ormikipcbroker.exe", false},
        {L"C:\\x\\OrmikIPCBroker.exe\\", false},
        {L"C:\\x\\OrmikIPCBroker.exe.bak", false},
        {L"OrmikIPCBroker.exe", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isIPCBrokerFileName(c.path), c.accepted) << testing_support::toUtf8(c.path);
    }
}

// The path is built by a function because the temporary folder is known only when the test runs.
// It is a plain function pointer, so the lambdas below cannot capture anything. The label becomes
// part of the test's name and must keep to letters, digits and underscores.
struct RegistryCase {
    const char* label;
    std::wstring (*value)(const std::wstring& folder);  // folder: the test's, no trailing backslash
    bool createValueAsBroker;
    int expected;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in ::testing::Test a
// second time beside the fixture's.
class RegistryValueTest : public BrokerCheckTest, public ::testing::WithParamInterface<RegistryCase> {};

std::wstring brokerIn(const std::wstring& folder) { return folder + L"\\elsewhere\\OrmikIPCBroker.exe"; }

// A path of exactly `length` characters ending in \OrmikIPCBroker.exe.
std::wstring brokerPathOfLength(const std::wstring& folder, std::size_t length) {
    // Takes off the 2 backslashes and the 18 characters of the file name. For a folder of 40
    // characters and a length of 259 that leaves 199, and 40 + 1 + 199 + 1 + 18 is 259 again. A
    // folder longer than length - 20 would make the unsigned result wrap.
    const std::size_t padding = length - folder.size() - 2 - 18;
    return folder + L"\\" + std::wstring(padding, L'p') + L"\\OrmikIPCBroker.exe";
}

TEST_P(RegistryValueTest, RecordedPathIsCheckedForNameAndExistence) {
    std::wstring folder = temp.path();
    // Drops the trailing backslash, since the value functions add their own.
    folder.pop_back();
    const std::wstring value = GetParam().value(folder);
    if (GetParam().createValueAsBroker) {
        std::wstring onDisk = value;
        // Only the path used to create the file is changed; the recorded value keeps its slashes.
        for (auto& c : onDisk) {
            if (c == L'/') c = L'\\';
        }
        createFileAndFolders(onDisk);
    }
    // With this file in place, the value in other letter case names something Windows can open, so
    // its refusal has to come from the name check.
    createFileAndFolders(brokerIn(folder));  // the real one, for the wrong-name cases
    ScopedBrokerValue recorded(value);
    EXPECT_EQ(checkIPCBrokerInstallation(), GetParam().expected);
}

// The Common Files folders hold no broker here, so a hit can only come from the recorded path. The
// two long paths sit on either side of MAX_PATH: 259 characters and the NUL fill its 260, and one
// character more is not found.
INSTANTIATE_TEST_SUITE_P(
    Values, RegistryValueTest,
    ::testing::Values(
        RegistryCase{"existing_file", [](const std::wstring& f) { return brokerIn(f); }, false, kPinnedBrokerFound},
        RegistryCase{"forward_slashes",
                     [](const std::wstring& f) {
                         std::wstring v = brokerIn(f);
                         for (auto& c : v) {
                             if (c == L'\\') c = L'/';
                         }
                         return v;
                     },
                     false, kPinnedBrokerFound},
        RegistryCase{"other_letter_case",
                     [](const std::wstring& f) { return f + L"\\elsewhere\\ORMIKIPCBROKER.EXE"; }, false,
                     kPinnedBrokerNotFound},
        RegistryCase{"bare_file_name", [](const std::wstring&) { return std::wstring(L"OrmikIPCBroker.exe"); }, false,
                     kPinnedBrokerNotFound},
        RegistryCase{"directory", [](const std::wstring& f) { return f + L"\\elsewhere\\"; }, false, kPinnedBrokerNotFound},
        RegistryCase{"missing_file", [](const std::wstring& f) { return f + L"\\nowhere\\OrmikIPCBroker.exe"; },
                     false, kPinnedBrokerNotFound},
        RegistryCase{"259_characters", [](const std::wstring& f) { return brokerPathOfLength(f, 259); }, true,
                     kPinnedBrokerFound},
        RegistryCase{"260_characters", [](const std::wstring& f) { return brokerPathOfLength(f, 260); }, true,
                     kPinnedBrokerNotFound}),
    [](const ::testing::TestParamInfo<RegistryCase>& info) { return std::string(info.param.label); });

// The same valid path is recorded first in the 32-bit view and then in the 64-bit one. Only the
// second is found, so the view makes the difference and not the path.
TEST_F(BrokerCheckTest, RegistryIsReadInThe64BitView) {
    std::wstring folder = temp.path();
    folder.pop_back();
    createFileAndFolders(brokerIn(folder));
    // Written to the 32-bit view only: not where the check looks.
    platform::UniqueRegKey key;
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, key.receive(),
                      nullptr);
    const std::wstring value = brokerIn(folder);
    ::RegSetValueExW(key.get(), L"OrmikIPCBroker", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    std::wstring read;
    EXPECT_FALSE(readIPCBrokerPathFromRegistry(read));
    EXPECT_EQ(checkIPCBrokerInstallation(), kPinnedBrokerNotFound);
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY, 0);

    ScopedBrokerValue recorded(value);
    EXPECT_TRUE(readIPCBrokerPathFromRegistry(read));
    EXPECT_EQ(read, value);
}

}  // namespace
