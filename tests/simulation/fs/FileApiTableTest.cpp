// The same tables of cases against the system's file API (under Wine) and
// against the model. A row that the register of Windows and Wine says Wine
// answers otherwise names that row and runs against the model alone.
#include "FileApiWorlds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

using simtest::FileApiWorld;
using simtest::WorldKind;

// A share mask says which access other handles to the same file may have while this one is open.
// It binds both ways: an open is refused if its mask leaves out an access that a handle already
// has.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
// A typed copy of ERROR_SUCCESS that marks the rows whose call must succeed; the tests branch on
// it before they look at anything else.
constexpr DWORD kNoError = ERROR_SUCCESS;
// The size 4 in the tables comes from this text: a row that expects 4 says the content survived
// the open, a row that expects 0 says it was emptied or newly made.
const std::string kFourBytes = "abcd";

// What the name holds before the call.
enum class Before { Nothing, File, ReadOnlyFile, HiddenFile, SystemFile, Folder };

// The handle that is already open when the tested call comes. With GENERIC_READ held and reading
// and writing shared, a writer that shares only writing is still refused: the holder allows the
// writer, but the writer does not allow the holder's reading. When open is false, access and share
// are not looked at.
struct Held {
    bool open;
    DWORD access;
    DWORD share;
};
constexpr Held kNothingHeld{false, 0, 0};

// One open and its expected answer. A row with an error is done once the error matches, so its
// successCode and size are not read and stand at 0. The two codes are apart because a successful
// open can leave a last error too: OPEN_ALWAYS on an existing file succeeds with
// ERROR_ALREADY_EXISTS. A null wineDiffers lets the row run in both worlds; a text there is the
// reason for skipping the system's.
struct OpenCase {
    const char* name;
    Before before;
    Held held;
    DWORD access;
    DWORD share;
    DWORD disposition;
    DWORD attributes;
    DWORD error;        // the call's error, or kNoError
    DWORD successCode;  // the last error after a success
    std::int64_t size;  // the file's size after a success
    const char* wineDiffers;
};

// Sets up `before` at `path` and, when asked, holds the file open as `held` says.
platform::FileHandle prepare(FileApiWorld& world, const std::wstring& path, Before before, const Held& held) {
    platform::FileApi& api = world.api();
    // The default branch makes the plain, read-only, hidden and system files alike, with the same
    // four bytes; what tells them apart is added below.
    switch (before) {
    case Before::Nothing:
        break;
    case Before::Folder:
        world.makeFolder(path);
        break;
    default:
        simtest::makeFileWith(api, path, kFourBytes);
        break;
    }
    // The attribute comes after the content, because a file that is already read-only would refuse
    // the open that writes the four bytes.
    if (before == Before::ReadOnlyFile) {
        world.setAttributes(path, FILE_ATTRIBUTE_READONLY);
    } else if (before == Before::HiddenFile) {
        world.setAttributes(path, FILE_ATTRIBUTE_HIDDEN);
    } else if (before == Before::SystemFile) {
        world.setAttributes(path, FILE_ATTRIBUTE_SYSTEM);
    }
    // Stays empty when nothing is to be held. The caller must keep the returned handle in a
    // variable until its checks are done: once it is closed, its sharing no longer binds the
    // tested call, and rows that expect a sharing violation would see a success.
    platform::FileHandle holder;
    if (held.open) {
        holder.reset(api, api.createFile(path.c_str(), held.access, held.share, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
        EXPECT_TRUE(holder.valid()) << "the first handle could not be opened: " << ::GetLastError();
    }
    return holder;
}

// Whether this process is refused writing a read-only file, as Windows
// refuses everyone (Wine does only for a user without privileges).
bool readOnlyFilesAreRefusedHere() {
    // The probe runs once, on the first call, and later calls take the stored answer, so the rows
    // of a run agree on it and the temporary folder is touched a single time.
    static const bool refused = [] {
        wchar_t folder[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH, folder);
        const std::wstring probe = std::wstring(folder) + L"halvex-read-only-probe";
        // Creating a file with the read-only attribute still gives this first handle write access;
        // the attribute binds later opens. That is why the probe closes the handle and opens the
        // file again before it judges.
        const HANDLE made = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_READONLY, nullptr);
        // Without a probe file nothing is known about refusals. Answering false keeps the
        // read-only rows skipped in the system's world, so they do not fail for a reason of the
        // temporary folder.
        if (made == INVALID_HANDLE_VALUE) {
            return false;
        }
        ::CloseHandle(made);
        const HANDLE opened = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        // A failed second open is taken as the refusal. Afterwards the attribute is set back to
        // normal before the deletion, because a read-only file cannot be deleted and the probe
        // would stay behind.
        const bool refusedWrite = opened == INVALID_HANDLE_VALUE;
        if (!refusedWrite) {
            ::CloseHandle(opened);
        }
        ::SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(probe.c_str());
        return refusedWrite;
    }();
    return refused;
}

// Rows where Wine as root writes a read-only file (register row 1): run
// against Wine too where it refuses them, as for a user without privileges.
bool rootOnlyDifference(const char* wineDiffers) {
    // Compares the beginning of the row's text, so the wording in the table decides what runs: a
    // row whose reason starts "row 1 (as root" gets its second chance, one that starts "row 7"
    // does not. The text must not be null; SetUp tests for that before it calls here.
    return std::string(wineDiffers).rfind("row 1 (as root", 0) == 0;
}

// One row of a table in one world; a row Wine answers otherwise is skipped there.
template <typename Case>
class WorldRow : public testing::TestWithParam<std::tuple<WorldKind, Case>> {
protected:
    // A row is skipped only in the system's world, and only when it has a text that is not the
    // root difference or when this process is not refused read-only writes. The order of the tests
    // matters: the null check guards the string made from the text, and the probe runs only for
    // rows that need it. The skip leaves SetUp before a world is made, and GoogleTest then does
    // not run the test's body.
    void SetUp() override {
        if (kind() == WorldKind::System && row().wineDiffers != nullptr &&
            !(rootOnlyDifference(row().wineDiffers) && readOnlyFilesAreRefusedHere())) {
            GTEST_SKIP() << "Wine answers otherwise: " << row().wineDiffers;
        }
        world_ = simtest::makeWorld(kind());
    }
    WorldKind kind() const { return std::get<0>(this->GetParam()); }
    const Case& row() const { return std::get<1>(this->GetParam()); }
    platform::FileApi& api() { return world_->api(); }

    // GoogleTest makes a new fixture for each row, so no row sees the files or handles of another.
    // The handles in a test's body go out of scope before this member does, which they need, since
    // they were given the world's API to work with.
    std::unique_ptr<FileApiWorld> world_;
};

// GoogleTest wants names that are unique in the suite and made of letters, digits and underscores.
// The world's name in front keeps the two runs of one row apart, and the name of a new row must
// keep to those characters, without spaces or hyphens.
template <typename Case>
std::string rowName(const testing::TestParamInfo<std::tuple<WorldKind, Case>>& info) {
    return std::string(simtest::worldName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
}

// ---- CreateFileW: dispositions, attributes, folders and sharing --------------

const OpenCase kOpenCases[] = {
    // Each disposition on a missing and on an existing file.
    {"CreateNewMissing", Before::Nothing, kNothingHeld, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 0, nullptr},
    {"CreateAlwaysMissing", Before::Nothing, kNothingHeld, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 0, nullptr},
    {"OpenExistingMissing", Before::Nothing, kNothingHeld, GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_FILE_NOT_FOUND, 0, 0, nullptr},
    {"OpenAlwaysMissing", Before::Nothing, kNothingHeld, GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 0, nullptr},
    {"TruncateExistingMissing", Before::Nothing, kNothingHeld, GENERIC_WRITE, 0, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_FILE_NOT_FOUND, 0, 0, nullptr},
    {"CreateNewExisting", Before::File, kNothingHeld, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, ERROR_FILE_EXISTS, 0, 0, nullptr},
    {"CreateAlwaysExisting", Before::File, kNothingHeld, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_ALREADY_EXISTS, 0, nullptr},
    {"OpenExistingExisting", Before::File, kNothingHeld, GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 4, nullptr},
    {"OpenAlwaysExisting", Before::File, kNothingHeld, GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_ALREADY_EXISTS, 4, nullptr},
    {"TruncateExistingExisting", Before::File, kNothingHeld, GENERIC_WRITE, 0, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 0, nullptr},
    {"TruncateExistingWithoutWriteAccess", Before::File, kNothingHeld, GENERIC_READ, 0, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 0, nullptr},
    {"NoSuchDisposition", Before::File, kNothingHeld, GENERIC_READ, 0, 0, FILE_ATTRIBUTE_NORMAL, ERROR_INVALID_PARAMETER, 0, 0, nullptr},
    // A folder opened as a file.
    {"FolderOpenExisting", Before::Folder, kNothingHeld, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_ACCESS_DENIED, 0, 0, nullptr},
    {"FolderCreateAlways", Before::Folder, kNothingHeld, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, ERROR_ACCESS_DENIED, 0, 0, nullptr},
    {"FolderOpenAlways", Before::Folder, kNothingHeld, GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, ERROR_ACCESS_DENIED, 0, 0, nullptr},
    {"FolderCreateNew", Before::Folder, kNothingHeld, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, ERROR_FILE_EXISTS, 0, 0, nullptr},
    // Read-only, hidden and system files.
    {"ReadOnlyOpenedForReading", Before::ReadOnlyFile, kNothingHeld, GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 4, nullptr},
    {"ReadOnlyOpenedForDeletion", Before::ReadOnlyFile, kNothingHeld, GENERIC_READ | DELETE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 4, nullptr},
    {"ReadOnlyOpenedForWriting", Before::ReadOnlyFile, kNothingHeld, GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_ACCESS_DENIED, 0, 0, "row 1 (as root Wine opens it)"},
    {"ReadOnlyOpenAlwaysForWriting", Before::ReadOnlyFile, kNothingHeld, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, ERROR_ACCESS_DENIED, 0, 0, "row 1 (as root Wine opens it)"},
    {"ReadOnlyCreateAlways", Before::ReadOnlyFile, kNothingHeld, GENERIC_READ | GENERIC_WRITE | DELETE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, ERROR_ACCESS_DENIED, 0, 0, "row 1 (as root Wine overwrites it)"},
    {"ReadOnlyTruncateExisting", Before::ReadOnlyFile, kNothingHeld, GENERIC_WRITE, 0, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_ACCESS_DENIED, 0, 0, "row 1 (as root Wine empties it)"},
    {"HiddenCreateAlwaysNormal", Before::HiddenFile, kNothingHeld, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, ERROR_ACCESS_DENIED, 0, 0, "row 7 (Wine overwrites it)"},
    {"SystemCreateAlwaysNormal", Before::SystemFile, kNothingHeld, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, ERROR_ACCESS_DENIED, 0, 0, "row 7 (Wine overwrites it)"},
    {"HiddenCreateAlwaysHidden", Before::HiddenFile, kNothingHeld, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, kNoError, ERROR_ALREADY_EXISTS, 0, nullptr},
    {"HiddenOpenedForWriting", Before::HiddenFile, kNothingHeld, GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 4, nullptr},
    {"HiddenTruncateExisting", Before::HiddenFile, kNothingHeld, GENERIC_WRITE, 0, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 0, nullptr},
    // Sharing, both ways: the new open's access against the held handle's
    // sharing, and its sharing against the held handle's access.
    {"ReadersSharingReading", Before::File, {true, GENERIC_READ, FILE_SHARE_READ}, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 4, nullptr},
    {"WriterAgainstReaderNotSharingWriting", Before::File, {true, GENERIC_READ, FILE_SHARE_READ}, GENERIC_WRITE, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_SHARING_VIOLATION, 0, 0, nullptr},
    {"WriterAgainstReaderSharingWriting", Before::File, {true, GENERIC_READ, kShareReadWrite}, GENERIC_WRITE, kShareReadWrite, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 4, nullptr},
    {"WriterNotSharingReadingWithAReader", Before::File, {true, GENERIC_READ, kShareReadWrite}, GENERIC_WRITE, FILE_SHARE_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_SHARING_VIOLATION, 0, 0, nullptr},
    {"ReaderNotSharingWritingWithAWriter", Before::File, {true, GENERIC_WRITE, kShareReadWrite}, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_SHARING_VIOLATION, 0, 0, nullptr},
    {"ReaderSharingWritingWithAWriter", Before::File, {true, GENERIC_WRITE, kShareReadWrite}, GENERIC_READ, kShareReadWrite, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 4, nullptr},
    {"DeleterAgainstAHandleNotSharingDeletion", Before::File, {true, GENERIC_READ | GENERIC_WRITE, kShareReadWrite}, DELETE, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_SHARING_VIOLATION, 0, 0, nullptr},
    {"DeleterAgainstAHandleSharingDeletion", Before::File, {true, GENERIC_READ | GENERIC_WRITE, kShareAll}, DELETE, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 4, nullptr},
    {"ReaderNotSharingDeletionWithADeleter", Before::File, {true, DELETE, kShareAll}, GENERIC_READ, kShareReadWrite, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_SHARING_VIOLATION, 0, 0, nullptr},
    {"AnythingAgainstAHandleSharingNothing", Before::File, {true, GENERIC_READ, 0}, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_SHARING_VIOLATION, 0, 0, nullptr},
    {"AttributesOnlyHandleBlocksNothing", Before::File, {true, FILE_READ_ATTRIBUTES, 0}, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 4, nullptr},
    {"AttributesOnlyOpenIsNotBlocked", Before::File, {true, GENERIC_READ | GENERIC_WRITE, 0}, FILE_READ_ATTRIBUTES, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 4, nullptr},
    // The callers' own opens against each other.
    {"OlderRuleCopyAgainstTheBackupHold", Before::File, {true, GENERIC_READ, kShareAll}, GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, ERROR_SHARING_VIOLATION, 0, 0, nullptr},
    {"ContinuingOpenThroughTheBackupHold", Before::File, {true, GENERIC_READ, kShareAll}, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 4, nullptr},
    {"HoldAgainstAnOlderRuleCopy", Before::File, {true, GENERIC_WRITE, 0}, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_SHARING_VIOLATION, 0, 0, nullptr},
    {"ContinuingOpenAgainstARotationsCopy", Before::File, {true, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE}, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_SHARING_VIOLATION, 0, 0, nullptr},
    {"LookAtARotationsCopy", Before::File, {true, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE}, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 4, nullptr},
    {"LogWriterBesideALogWriter", Before::File, {true, GENERIC_WRITE, kShareReadWrite}, GENERIC_WRITE, kShareReadWrite, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 4, nullptr},
    {"LogEmptiedBesideALogWriter", Before::File, {true, GENERIC_WRITE, kShareReadWrite}, GENERIC_WRITE, kShareReadWrite, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, kNoError, ERROR_SUCCESS, 0, nullptr},
    {"CopyOverwrittenWhileAReaderHoldsIt", Before::File, {true, GENERIC_READ, FILE_SHARE_READ}, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, ERROR_SHARING_VIOLATION, 0, 0, nullptr},
};

using CreateFileTable = WorldRow<OpenCase>;

// Runs one open against what prepare set up. For an expected refusal the handle must be invalid
// and the code exact; for a success the last error and the size are compared as well, which shows
// whether the disposition kept the content: OPEN_ALWAYS on the four-byte file leaves 4,
// CREATE_ALWAYS leaves 0.
TEST_P(CreateFileTable, AnswersAsWindowsDocumentsIt) {
    const OpenCase& row = this->row();
    platform::FileApi& api = this->api();
    const std::wstring path = world_->path(L"Trelm.log");
    // The first handle stays open to the end of the test, so the size after a success is also
    // asked while both handles exist.
    const platform::FileHandle held = prepare(*world_, path, row.before, row.held);

    ::SetLastError(0xDEAD);
    // The last error holds a value that no row expects, so a success row passes only if the call
    // itself set the code. Without that, an open that leaves the last error alone could pass for
    // one that sets ERROR_SUCCESS.
    platform::FileHandle opened(api, api.createFile(path.c_str(), row.access, row.share, row.disposition, row.attributes));
    // Read at once, because a later system call, even one made while a failed check is printed,
    // may put another code in its place.
    const DWORD error = ::GetLastError();
    if (row.error != kNoError) {
        EXPECT_FALSE(opened.valid());
        EXPECT_EQ(row.error, error);
        return;
    }
    ASSERT_TRUE(opened.valid()) << "error " << error;
    EXPECT_EQ(row.successCode, error);
    // Starts at a size no file can have, so a call that reports success without filling it in does
    // not match a row that expects 0.
    std::int64_t size = -1;
    EXPECT_TRUE(api.fileSize(opened.get(), &size));
    EXPECT_EQ(row.size, size);
}

// Combine pairs each row with both worlds. The system's run checks the table itself against a real
// answer, the simulated run checks the model against the same table.
INSTANTIATE_TEST_SUITE_P(Rows, CreateFileTable,
                         testing::Combine(testing::Values(WorldKind::System, WorldKind::Simulated),
                                          testing::ValuesIn(kOpenCases)),
                         rowName<OpenCase>);

// ---- DeleteFileW and MoveFileW --------------------------------------------

enum class NameCall { Delete, MoveToFree, MoveOntoExisting, MoveIntoMissingFolder, MoveCaseOnly };

// One deletion or move and its expected error. Unlike an open, a success here leaves no code worth
// comparing, so kNoError asks just for a true result and the effect on the names.
struct NameCase {
    const char* name;
    NameCall call;
    Before before;
    Held held;
    DWORD error;
    const char* wineDiffers;
};

// Both calls need the right to delete the file, so a holder that does not share deletion blocks a
// move as well as a deletion, while one with attributes alone blocks neither. A read-only file can
// be moved but not deleted. With both obstacles at once, a held source and a taken target, the
// sharing violation is the answer, so the source is judged before the target.
const NameCase kNameCases[] = {
    {"DeleteMissing", NameCall::Delete, Before::Nothing, kNothingHeld, ERROR_FILE_NOT_FOUND, nullptr},
    {"DeleteFile", NameCall::Delete, Before::File, kNothingHeld, kNoError, nullptr},
    {"DeleteFolder", NameCall::Delete, Before::Folder, kNothingHeld, ERROR_ACCESS_DENIED, nullptr},
    {"DeleteReadOnly", NameCall::Delete, Before::ReadOnlyFile, kNothingHeld, ERROR_ACCESS_DENIED, nullptr},
    {"DeleteHeldWithoutSharedDeletion", NameCall::Delete, Before::File, {true, GENERIC_READ, kShareReadWrite}, ERROR_SHARING_VIOLATION, nullptr},
    {"DeleteHeldSharingDeletion", NameCall::Delete, Before::File, {true, GENERIC_READ, kShareAll}, kNoError, nullptr},
    {"DeleteHeldForAttributesOnly", NameCall::Delete, Before::File, {true, FILE_READ_ATTRIBUTES, 0}, kNoError, nullptr},
    {"MoveMissing", NameCall::MoveToFree, Before::Nothing, kNothingHeld, ERROR_FILE_NOT_FOUND, nullptr},
    {"MoveFile", NameCall::MoveToFree, Before::File, kNothingHeld, kNoError, nullptr},
    {"MoveReadOnly", NameCall::MoveToFree, Before::ReadOnlyFile, kNothingHeld, kNoError, nullptr},
    {"MoveOntoExisting", NameCall::MoveOntoExisting, Before::File, kNothingHeld, ERROR_ALREADY_EXISTS, nullptr},
    {"MoveIntoMissingFolder", NameCall::MoveIntoMissingFolder, Before::File, kNothingHeld, ERROR_PATH_NOT_FOUND, nullptr},
    {"MoveHeldWithoutSharedDeletion", NameCall::MoveToFree, Before::File, {true, GENERIC_WRITE, kShareReadWrite}, ERROR_SHARING_VIOLATION, nullptr},
    {"MoveHeldWithoutSharedDeletionOntoExisting", NameCall::MoveOntoExisting, Before::File, {true, GENERIC_WRITE, kShareReadWrite}, ERROR_SHARING_VIOLATION, nullptr},
    {"MoveOurOwnCopyToItsDatedName", NameCall::MoveToFree, Before::File, {true, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE}, kNoError, nullptr},
    {"MoveToAnotherCaseOfItsName", NameCall::MoveCaseOnly, Before::File, kNothingHeld, kNoError, "measured here, not in the register: Wine keeps the old spelling"},
};

using NameTable = WorldRow<NameCase>;

TEST_P(NameTable, AnswersAsWindowsDocumentsIt) {
    const NameCase& row = this->row();
    platform::FileApi& api = this->api();
    const std::wstring path = world_->path(L"Trelm.log");
    const std::wstring other = world_->path(L"Trelm 5-3-2021 09-03-07.log");
    const platform::FileHandle held = prepare(*world_, path, row.before, row.held);

    ::SetLastError(0);
    BOOL done = FALSE;
    // Filled in just for the moves that can succeed. It stays empty for a deletion and for the two
    // moves that must fail, and the checks of the new name below are then passed over.
    std::wstring movedTo;
    switch (row.call) {
    case NameCall::Delete:
        done = api.deleteFile(path.c_str());
        break;
    case NameCall::MoveToFree:
        movedTo = other;
        done = api.moveFile(path.c_str(), other.c_str());
        break;
    case NameCall::MoveOntoExisting:
        // The target is made only in this branch, as the name must be free for the other move that
        // uses it.
        simtest::makeFileWith(api, other, "other");
        done = api.moveFile(path.c_str(), other.c_str());
        break;
    case NameCall::MoveIntoMissingFolder:
        done = api.moveFile(path.c_str(), world_->path(L"no such folder\\Trelm.log").c_str());
        break;
    case NameCall::MoveCaseOnly:
        // The new name differs from the old one in case alone. Names are compared without regard
        // to case, so source and target are the same file, and this must not be refused as a
        // target that exists.
        movedTo = world_->path(L"TRELM.LOG");
        done = api.moveFile(path.c_str(), movedTo.c_str());
        break;
    }
    // Taken before the checks, which call the API again and could change it.
    const DWORD error = ::GetLastError();
    if (row.error != kNoError) {
        EXPECT_FALSE(done);
        EXPECT_EQ(row.error, error);
        // A refused call must have left the file under its old name. Rows that began with nothing
        // have no file to find, hence the second half of the condition.
        EXPECT_TRUE(api.pathExists(path.c_str()) || row.before == Before::Nothing);
        return;
    }
    ASSERT_TRUE(done) << "error " << error;
    if (!movedTo.empty()) {
        EXPECT_TRUE(api.pathExists(movedTo.c_str()));
        // pathExists would answer yes for any spelling of the name, so it cannot show what a
        // case-only move did. The search returns the name as the folder holds it, and that is
        // compared letter by letter with the last part of the path.
        WIN32_FIND_DATAW found;
        const HANDLE search = api.findFirst(movedTo.c_str(), &found);
        ASSERT_NE(INVALID_HANDLE_VALUE, search);
        EXPECT_EQ(movedTo.substr(movedTo.rfind(L'\\') + 1), found.cFileName);  // the name as the move spelt it
        api.findClose(search);
    }
    // The old name is checked for this move alone: after a change of case the old spelling still
    // finds the file.
    if (row.call == NameCall::MoveToFree) {
        EXPECT_FALSE(api.pathExists(path.c_str()));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, NameTable,
                         testing::Combine(testing::Values(WorldKind::System, WorldKind::Simulated),
                                          testing::ValuesIn(kNameCases)),
                         rowName<NameCase>);

// ---- FindFirstFileW patterns ---------------------------------------------------

const wchar_t* const kListedNames[] = {
    L"Trelm.log",        L"Trelm 5-3-2021 09-03-07.log", L"Trelm 5-3-2021 09-03-07 (2).log",
    L"trelm x.LOG",      L"Trelm x.logx",                L"Trelmy.log",
    L"Other 1.log",      L"README",
};

// One pattern and the names it must list. The order of the names counts in the simulated world, so
// a new row has to keep it.
struct FindCase {
    const char* name;
    const wchar_t* pattern;
    std::vector<std::wstring> names;  // by the volume's order of names; empty: ERROR_FILE_NOT_FOUND
    const char* wineDiffers;
};

// The order ignores case and goes character by character: "Trelm 5-3-2021 09-03-07 (2).log" comes
// before "Trelm 5-3-2021 09-03-07.log" because a space sorts before a dot, and "trelm x.LOG" comes
// before "Trelm x.logx" because it is the shorter of two equal beginnings. "Trelm *.log" leaves
// out "Trelm.log", which has no space, and the log's backups are listed without the log itself.
const FindCase kFindCases[] = {
    {"BackupsBesideTheLog", L"Trelm *.log",
     {L"Trelm 5-3-2021 09-03-07 (2).log", L"Trelm 5-3-2021 09-03-07.log", L"trelm x.LOG"}, nullptr},
    {"OneCharacter", L"T?elm.log", {L"Trelm.log"}, nullptr},
    {"ExactNameInAnotherCase", L"TRELM.LOG", {L"Trelm.log"}, nullptr},
    {"Everything", L"*",
     {L".", L"..", L"Other 1.log", L"README", L"Trelm 5-3-2021 09-03-07 (2).log", L"Trelm 5-3-2021 09-03-07.log",
      L"trelm x.LOG", L"Trelm x.logx", L"Trelm.log", L"Trelmy.log"},
     nullptr},
    {"StarDotStarListsNamesWithoutADot", L"*.*",
     {L".", L"..", L"Other 1.log", L"README", L"Trelm 5-3-2021 09-03-07 (2).log", L"Trelm 5-3-2021 09-03-07.log",
      L"trelm x.LOG", L"Trelm x.logx", L"Trelm.log", L"Trelmy.log"},
     nullptr},
    {"QuestionMarkBeforeADotMatchesNothingToo", L"Trelm?.log", {L"Trelm.log", L"Trelmy.log"},
     "measured here, not in the register: Wine's '?' always takes one character"},
    // The star before a dot stops at the last dot: one character of extension, or none.
    {"StarDotQuestionMark", L"*.?", {L".", L"..", L"README"},
     "measured here, not in the register: Wine's '?' always takes one character"},
    {"NoMatch", L"nothing*", {}, nullptr},
};

using FindTable = WorldRow<FindCase>;

TEST_P(FindTable, ListsTheMatchingNames) {
    const FindCase& row = this->row();
    platform::FileApi& api = this->api();
    // The files are made afresh for each row, and the world's folder holds nothing else, so even
    // "*" has an exact list: these eight names and the two dot entries.
    for (const wchar_t* name : kListedNames) {
        simtest::makeFileWith(api, world_->path(name), "x");
    }
    std::vector<std::wstring> listed;
    WIN32_FIND_DATAW found;
    const HANDLE search = api.findFirst(world_->path(row.pattern).c_str(), &found);
    // No match is a failure of the first call, not an empty listing. The list then stays empty,
    // and the comparison at the end fails if the row did expect names.
    if (search == INVALID_HANDLE_VALUE) {
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
    } else {
        // The first call has already filled in a name, so it is stored before the next is asked
        // for; a loop that asked first would lose it.
        do {
            listed.emplace_back(found.cFileName);
        } while (api.findNext(search, &found));
        // A listing that ends for another reason than running out of names would look complete, so
        // the code is checked, and before the search is closed, since closing may change it.
        EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), ::GetLastError());
        EXPECT_TRUE(api.findClose(search));
    }
    if (kind() == WorldKind::System) {
        // Wine lists in the order of the Unix folder; the model by name, as NTFS does.
        std::vector<std::wstring> sorted = listed;
        // Both lists are sorted the same way, by character code, which puts capitals before small
        // letters. That is not the table's order, but it is the same on both sides, so just the
        // set of names is compared.
        std::vector<std::wstring> expected = row.names;
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, sorted);
    } else {
        // The model is held to the order too: its listing is compared as it came.
        EXPECT_EQ(row.names, listed);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FindTable,
                         testing::Combine(testing::Values(WorldKind::System, WorldKind::Simulated),
                                          testing::ValuesIn(kFindCases)),
                         rowName<FindCase>);

// ---- behaviours where the register says both agree, each run in both worlds ------

class BothWorlds : public testing::TestWithParam<WorldKind> {
protected:
    // No row and no skip here: each of these tests must pass in both worlds as it stands.
    void SetUp() override { world_ = simtest::makeWorld(GetParam()); }
    platform::FileApi& api() { return world_->api(); }
    std::unique_ptr<FileApiWorld> world_;
};

// A view of the file forbids a shorter end but not a longer one. The file has four bytes, so an
// end at 2 is refused, emptying it by an open is refused with the same code, and an end at 64 is
// accepted. What counts is the view and not the handle it was made from.
TEST_P(BothWorlds, AMappedFileCannotBeShortenedButCanGrow) {
    const std::wstring path = world_->path(L"Trelm.log");
    simtest::makeFileWith(api(), path, kFourBytes);
    // Reader and writer both share reading and writing; otherwise the second open would fail on
    // sharing and the mapping would never be tested.
    platform::FileHandle reader(api(), api().createFile(path.c_str(), GENERIC_READ, kShareReadWrite, OPEN_EXISTING,
                                                        FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(world_->map(reader.get()));
    platform::FileHandle writer(api(), api().createFile(path.c_str(), GENERIC_WRITE, kShareReadWrite, OPEN_EXISTING,
                                                        FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(writer.valid());

    ASSERT_TRUE(api().setFilePointer(writer.get(), 2, nullptr, FILE_BEGIN));
    EXPECT_FALSE(api().setEndOfFile(writer.get()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_USER_MAPPED_FILE), ::GetLastError());
    // The writer shares writing, so sharing does not stand in the way of this open and the refusal
    // can come only from the mapping.
    platform::FileHandle emptied(api(), api().createFile(path.c_str(), GENERIC_WRITE, kShareReadWrite,
                                                         TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(emptied.valid());
    EXPECT_EQ(static_cast<DWORD>(ERROR_USER_MAPPED_FILE), ::GetLastError());
    ASSERT_TRUE(api().setFilePointer(writer.get(), 64, nullptr, FILE_BEGIN));
    EXPECT_TRUE(api().setEndOfFile(writer.get()));

    // The view keeps the file mapped after the reader's handle is gone.
    reader.reset();
    ASSERT_TRUE(api().setFilePointer(writer.get(), 0, nullptr, FILE_BEGIN));
    EXPECT_FALSE(api().setEndOfFile(writer.get()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_USER_MAPPED_FILE), ::GetLastError());
    // The pointer is still at 0 from the refused attempt, so the same call on the same handle now
    // succeeds and the size falls from 64 to 0. The view was all that stood against it.
    world_->unmapAll();
    EXPECT_TRUE(api().setEndOfFile(writer.get()));
    std::int64_t size = -1;
    EXPECT_TRUE(api().fileSize(writer.get(), &size));
    EXPECT_EQ(0, size);
}

// Follows one file through reads, writes and moves of its pointer. Each step starts from the
// position and size the step before left, so the steps cannot be reordered without new numbers.
TEST_P(BothWorlds, ReadsAndWritesKeepWindowsRules) {
    const std::wstring path = world_->path(L"Trelm.log");
    platform::FileHandle file(api(), api().createFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW,
                                                      FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(file.valid());
    // Starts at a count that the read cannot give, so the 0 below must have been written by the
    // call.
    DWORD done = 99;
    char buffer[16] = {};
    // Reading at the end is success with nothing read.
    EXPECT_TRUE(api().readFile(file.get(), buffer, sizeof buffer, &done));
    EXPECT_EQ(0u, done);
    // Writing past the end fills the gap with zeros.
    std::int64_t position = -1;
    // Moving past the end of the empty file does not make it longer; the write of two bytes at 3
    // does, to 5.
    ASSERT_TRUE(api().setFilePointer(file.get(), 3, &position, FILE_BEGIN));
    EXPECT_EQ(3, position);
    ASSERT_TRUE(api().writeFile(file.get(), "xy", 2, &done));
    EXPECT_EQ(2u, done);
    // A move by 0 from the current position changes nothing and reports where the pointer is: 3
    // plus the 2 bytes written.
    ASSERT_TRUE(api().setFilePointer(file.get(), 0, &position, FILE_CURRENT));
    EXPECT_EQ(5, position);
    ASSERT_TRUE(api().setFilePointer(file.get(), -5, &position, FILE_END));
    EXPECT_EQ(0, position);
    EXPECT_TRUE(api().readFile(file.get(), buffer, sizeof buffer, &done));
    // The lengths are given because the text starts with zero bytes; a string made from the
    // literal alone would end at the first one and be empty.
    EXPECT_EQ(std::string("\0\0\0xy", 5), std::string(buffer, done));
    EXPECT_TRUE(api().readFile(file.get(), buffer, sizeof buffer, &done));
    EXPECT_EQ(0u, done);
    // A pointer before the start is refused and left where it was.
    EXPECT_FALSE(api().setFilePointer(file.get(), -6, &position, FILE_END));
    // The file has five bytes, so six back from its end would be position -1. The pointer was at 5
    // after the last read and must still be there.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NEGATIVE_SEEK), ::GetLastError());
    ASSERT_TRUE(api().setFilePointer(file.get(), 0, &position, FILE_CURRENT));
    EXPECT_EQ(5, position);
    // Past the end, set-end grows the file; before it, shrinks it; the pointer stays.
    ASSERT_TRUE(api().setFilePointer(file.get(), 9, nullptr, FILE_BEGIN));
    EXPECT_TRUE(api().setEndOfFile(file.get()));
    std::int64_t size = -1;
    EXPECT_TRUE(api().fileSize(file.get(), &size));
    EXPECT_EQ(9, size);
    ASSERT_TRUE(api().setFilePointer(file.get(), 4, nullptr, FILE_BEGIN));
    EXPECT_TRUE(api().setEndOfFile(file.get()));
    EXPECT_TRUE(api().fileSize(file.get(), &size));
    EXPECT_EQ(4, size);
    ASSERT_TRUE(api().setFilePointer(file.get(), 0, &position, FILE_CURRENT));
    EXPECT_EQ(4, position);
    // The move method must be FILE_BEGIN, FILE_CURRENT or FILE_END, which are 0, 1 and 2, so 3 is
    // the first value outside them.
    EXPECT_FALSE(api().setFilePointer(file.get(), 0, &position, 3));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), ::GetLastError());
}

// Access is settled when a handle is opened, and each later call is judged by it. Three handles to
// one file are open together here, so the refusals come from the handle used and not from the
// file.
TEST_P(BothWorlds, EachCallNeedsTheAccessItUses) {
    const std::wstring path = world_->path(L"Trelm.log");
    simtest::makeFileWith(api(), path, kFourBytes);
    char buffer[4];
    DWORD done = 0;
    // This handle and the next share everything, because each has to admit the other's access and
    // its own has to be admitted.
    platform::FileHandle writeOnly(api(), api().createFile(path.c_str(), GENERIC_WRITE, kShareAll, OPEN_EXISTING,
                                                           FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(api().readFile(writeOnly.get(), buffer, sizeof buffer, &done));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), ::GetLastError());
    platform::FileHandle readOnly(api(), api().createFile(path.c_str(), GENERIC_READ, kShareAll, OPEN_EXISTING,
                                                          FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(api().writeFile(readOnly.get(), "x", 1, &done));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), ::GetLastError());
    EXPECT_FALSE(api().setEndOfFile(readOnly.get()));  // Wine's code for it is ERROR_INVALID_PARAMETER
    // Attributes alone: the size can be asked, the bytes neither read nor written.
    platform::FileHandle attributesOnly(api(), api().createFile(path.c_str(), FILE_READ_ATTRIBUTES, 0, OPEN_EXISTING,
                                                                FILE_ATTRIBUTE_NORMAL));
    std::int64_t size = -1;
    // The handle shares nothing and was still opened beside a reader and a writer: an open for
    // attributes alone takes no part in the sharing checks.
    EXPECT_TRUE(api().fileSize(attributesOnly.get(), &size));
    EXPECT_EQ(4, size);
    EXPECT_FALSE(api().readFile(attributesOnly.get(), buffer, sizeof buffer, &done));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), ::GetLastError());
}

// A closed handle must be refused by each call tried, a second close included, with the same code.
// A raw handle is used because the test closes it by hand and goes on using its value; an owning
// one would close it again at the end.
TEST_P(BothWorlds, HandlesThatAreClosedOrNeverWereAreRefused) {
    const std::wstring path = world_->path(L"Trelm.log");
    const HANDLE file = api().createFile(path.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    // Both values that stand for no handle are ruled out first, so that the refusals below are
    // known to come from the closing.
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    ASSERT_NE(nullptr, file);
    EXPECT_TRUE(api().closeHandle(file));
    std::int64_t size = 0;
    // Nothing is opened between the close and these calls: the system may give a freed handle
    // value to the next object, and the calls would then reach that one.
    EXPECT_FALSE(api().fileSize(file, &size));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), ::GetLastError());
    DWORD done = 0;
    EXPECT_FALSE(api().writeFile(file, "x", 1, &done));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), ::GetLastError());
    EXPECT_FALSE(api().closeHandle(file));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), ::GetLastError());
}

// The code tells which part of a path is missing: ERROR_PATH_NOT_FOUND speaks of the folder, where
// a missing name in an existing folder gives ERROR_FILE_NOT_FOUND in the tables above. A caller
// can thus tell a log not yet made from a folder that is gone.
TEST_P(BothWorlds, MissingFoldersAndNamesAreToldApart) {
    const std::wstring inMissing = world_->path(L"no such folder\\Trelm.log");
    // OPEN_ALWAYS makes a missing file but not a missing folder, so it fails here although the
    // same disposition succeeds in the world's own folder.
    EXPECT_EQ(INVALID_HANDLE_VALUE, api().createFile(inMissing.c_str(), GENERIC_WRITE, 0, OPEN_ALWAYS,
                                                     FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), ::GetLastError());
    EXPECT_FALSE(api().deleteFile(inMissing.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), ::GetLastError());
    WIN32_FIND_DATAW found;
    // A search in a missing folder gives another code than a pattern without a match, so the two
    // are not taken for each other.
    EXPECT_EQ(INVALID_HANDLE_VALUE, api().findFirst(world_->path(L"no such folder\\*").c_str(), &found));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), ::GetLastError());
    EXPECT_FALSE(api().pathExists(inMissing.c_str()));
    EXPECT_FALSE(api().pathExists(world_->path(L"Trelm.log").c_str()));
    // An empty name gives the world's own folder, which shows that pathExists answers for folders
    // as well as files.
    EXPECT_TRUE(api().pathExists(world_->path(L"").c_str()));
    std::uint64_t room = 0;
    EXPECT_TRUE(api().freeSpace(world_->path(L"").c_str(), &room));
    EXPECT_GT(room, 0u);
    // The folder exists and the file does not, so the star is all that can be wrong: it is a
    // wildcard in a search and not allowed in a file's name.
    EXPECT_EQ(INVALID_HANDLE_VALUE, api().createFile(world_->path(L"Trelm*.log").c_str(), GENERIC_WRITE, 0,
                                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), ::GetLastError());
}

std::string worldCaseName(const testing::TestParamInfo<WorldKind>& info) { return simtest::worldName(info.param); }

// The world is the whole parameter here, so its name alone tells the two runs of a test apart.
INSTANTIATE_TEST_SUITE_P(Worlds, BothWorlds, testing::Values(WorldKind::System, WorldKind::Simulated),
                         worldCaseName);

}  // namespace
