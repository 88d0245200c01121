// What the model does where Wine cannot show Windows' answer (delete-pending
// files, NTFS's listing, a full volume, several processes), each against the
// documented behaviour.
#include "fs/SimFileSystem.h"

#include "platform/ApiHandle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::FileHandle;
using sim::Bytes;
using sim::DeleteMode;
using sim::SimFileSystem;

// Sharing everything includes deletion. deleteFile is refused while an open handle or view
// withholds FILE_SHARE_DELETE, so tests that expect a deletion under an open handle must share it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Leaves out FILE_SHARE_DELETE, so a file held this way refuses deleteFile with
// ERROR_SHARING_VIOLATION.
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr std::uint64_t kMonday = 132'600'000'000'000'000ULL;  // a FILETIME in 2021
// FILETIME counts in units of 100 nanoseconds, so ten million of them make a second.
constexpr std::uint64_t kSecond = 10'000'000ULL;
const std::wstring kFolder = L"C:\\Temp";
const std::wstring kLog = L"C:\\Temp\\Trelm.log";
const std::wstring kBackup = L"C:\\Temp\\Trelm 5-3-2021 09-03-07.log";

// The model reports failures through the thread's last error, as Windows does, so this has to be
// read before another call can replace the value.
DWORD lastError() { return ::GetLastError(); }

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Gives every test its own model with one folder and a clock standing at kMonday. Time moves only
// when a test calls setNow, so the times expected below are exact.
class SimFiles : public testing::Test {
protected:
    // The default argument is what lets TEST_F(SimFiles, ...) construct the fixture. Those tests
    // therefore run in Classic mode, where a deleted file that is still held stays pending.
    explicit SimFiles(DeleteMode mode = DeleteMode::Classic) : files_(mode) {
        files_.makeFolder(kFolder);
        files_.setNow(kMonday);
    }

    // The FileHandle closes through files_ when it is destroyed. A call such as open(...).valid()
    // thus closes its handle at the end of the statement, and a refused open gives a handle that
    // is not valid. Tests read lastError() after that temporary is gone, so destroying an invalid
    // handle must leave the last error alone.
    FileHandle open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
        return FileHandle(files_, files_.createFile(path.c_str(), access, share, disposition, FILE_ATTRIBUTE_NORMAL));
    }
    // Drops the success flag and returns the count, so a short write on a full volume shows up as
    // a smaller number: 25 bytes offered with room for 20 return 20.
    DWORD write(HANDLE file, const std::string& text) {
        DWORD written = 0;
        files_.writeFile(file, text.data(), static_cast<DWORD>(text.size()), &written);
        return written;
    }
    // The buffer is made as large as the request and then cut to what arrived, so asking for 16
    // bytes of "backup" returns its six characters.
    std::string read(HANDLE file, DWORD bytes) {
        std::string text(bytes, '\0');
        DWORD done = 0;
        EXPECT_TRUE(files_.readFile(file, &text[0], bytes, &done));
        text.resize(done);
        return text;
    }
    // What FindFirstFileW says of one name.
    WIN32_FIND_DATAW listed(const std::wstring& path) {
        WIN32_FIND_DATAW found{};
        const HANDLE search = files_.findFirst(path.c_str(), &found);
        // An ASSERT_ macro returns from the function without a value, so it cannot be used in a
        // helper that returns one. On a miss the test carries on with the zeroed struct.
        EXPECT_NE(INVALID_HANDLE_VALUE, search) << "not listed";
        files_.findClose(search);
        return found;
    }
    // Asks the listing, not the path: a delete-pending file is still listed although pathExists
    // denies it.
    bool isListed(const std::wstring& path) {
        WIN32_FIND_DATAW found{};
        const HANDLE search = files_.findFirst(path.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            return false;
        }
        files_.findClose(search);
        return true;
    }
    static std::uint64_t sizeOf(const WIN32_FIND_DATAW& found) {
        // The high half is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined.
        return (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    }
    static std::uint64_t writtenAt(const WIN32_FIND_DATAW& found) {
        // Joins the two halves of the FILETIME into one number that can be compared with kMonday.
        return (static_cast<std::uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
               found.ftLastWriteTime.dwLowDateTime;
    }
    // The log, mapped by a reader whose handle is closed again: its view keeps it open.
    std::uint64_t viewOfTheLog(DWORD share) {
        // The file needs contents before it is mapped, since mapView refuses an empty one. These
        // six bytes are the 6 that tests later expect from totalBytes. The share mode passed in
        // stays in force through the view after the reader closes.
        files_.setContents(kLog, bytesOf("mapped"));
        FileHandle reader = open(kLog, GENERIC_READ, share);
        const std::uint64_t view = files_.mapView(reader.get());
        EXPECT_NE(0u, view);
        return view;
    }
    // Answers for the current process: a quota set for it can make this less than what the volume
    // has free.
    std::uint64_t room() {
        std::uint64_t available = 0;
        EXPECT_TRUE(files_.freeSpace(L"C:\\Temp\\", &available));
        return available;
    }

    // Handles opened in a test body refer to this object and are destroyed before it, since the
    // fixture outlives the body.
    SimFileSystem files_;
};

class ClassicDelete : public SimFiles {};
// Runs the same helpers in the other delete mode, where the name goes at the deleteFile call and
// the bytes stay until the last handle or view lets go.
class PosixDelete : public SimFiles {
protected:
    PosixDelete() : SimFiles(DeleteMode::PosixLike) {}
};

// ---- delete-pending, before Windows 10 1903 ------------------------------------

TEST_F(ClassicDelete, ADeletedFileStillOpenRefusesItsNameUntilItsLastClose) {
    files_.setContents(kBackup, bytesOf("backup"));
    FileHandle reader = open(kBackup, GENERIC_READ, kShareAll);
    ASSERT_TRUE(files_.deleteFile(kBackup.c_str()));

    // Still listed, and its name opens nothing, not even a new file.
    EXPECT_TRUE(isListed(kBackup));
    // If the name merely counted as taken, CREATE_NEW would answer ERROR_FILE_EXISTS, and if it
    // counted as free it would succeed. One error for all five dispositions shows that the pending
    // state is checked before the disposition matters.
    for (const DWORD disposition : {OPEN_EXISTING, CREATE_NEW, CREATE_ALWAYS, OPEN_ALWAYS, TRUNCATE_EXISTING}) {
        EXPECT_FALSE(open(kBackup, GENERIC_READ | GENERIC_WRITE, kShareAll, disposition).valid());
        EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), lastError()) << "disposition " << disposition;
    }
    // The path query and the listing disagree on purpose here: the entry is still there, but
    // nothing can reach the file through it.
    EXPECT_FALSE(files_.pathExists(kBackup.c_str()));
    EXPECT_FALSE(files_.deleteFile(kBackup.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), lastError());
    EXPECT_FALSE(files_.moveFile(kBackup.c_str(), L"C:\\Temp\\elsewhere.log"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), lastError());
    // Nor can another file take its name.
    files_.setContents(L"C:\\Temp\\Trelm.copy.log", bytesOf("copy"));
    // As the target of a move the pending name counts as taken, hence ERROR_ALREADY_EXISTS,
    // whereas as the source it gave ERROR_ACCESS_DENIED.
    EXPECT_FALSE(files_.moveFile(L"C:\\Temp\\Trelm.copy.log", kBackup.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), lastError());
    // What holds it still reads it, and its bytes still take room.
    EXPECT_EQ("backup", read(reader.get(), 16));
    // Six bytes of "backup" and four of "copy".
    EXPECT_EQ(10u, files_.totalBytes());

    // This is the last close, which completes the deletion: the entry goes, and only the four
    // bytes of the copy remain.
    reader.reset();
    EXPECT_FALSE(isListed(kBackup));
    EXPECT_FALSE(files_.exists(kBackup));
    EXPECT_EQ(4u, files_.totalBytes());
    // CREATE_NEW succeeds only on an unused name, so this proves that the name is free again.
    EXPECT_TRUE(open(kBackup, GENERIC_WRITE, 0, CREATE_NEW).valid());
}

TEST_F(ClassicDelete, WritesThroughAHandleOfADeletedFileGoWithIt) {
    FileHandle log = open(kLog, GENERIC_WRITE, kShareAll, CREATE_NEW);
    ASSERT_TRUE(files_.deleteFile(kLog.c_str()));
    // The deletion takes the name out of use but not the handle: the write succeeds and its five
    // bytes count against the volume until the close.
    EXPECT_EQ(5u, write(log.get(), "lines"));
    EXPECT_EQ(5u, files_.totalBytes());
    log.reset();
    EXPECT_EQ(0u, files_.totalBytes());
    EXPECT_FALSE(files_.exists(kLog));
}

// ---- delete, Windows 10 1903 and later on NTFS ------------------------------------

TEST_F(PosixDelete, ADeletedFileStillOpenFreesItsNameAtOnce) {
    files_.setContents(kBackup, bytesOf("backup"));
    FileHandle reader = open(kBackup, GENERIC_READ, kShareAll);
    ASSERT_TRUE(files_.deleteFile(kBackup.c_str()));

    EXPECT_FALSE(isListed(kBackup));
    EXPECT_FALSE(files_.pathExists(kBackup.c_str()));
    // The same query that a pending file fails in Classic mode; here the error is that of a name
    // that does not exist.
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), lastError());
    EXPECT_FALSE(open(kBackup, GENERIC_READ, kShareAll).valid());
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), lastError());
    // A new file of that name is another file: the old handle keeps the old bytes.
    FileHandle fresh = open(kBackup, GENERIC_READ | GENERIC_WRITE, kShareAll, CREATE_NEW);
    ASSERT_TRUE(fresh.valid());
    EXPECT_EQ(3u, write(fresh.get(), "new"));
    EXPECT_EQ("backup", read(reader.get(), 16));
    EXPECT_EQ(bytesOf("new"), files_.contents(kBackup));
    // Six bytes of the old file, now reachable only through its reader, and three of the new one.
    EXPECT_EQ(9u, files_.totalBytes());
    // Closing the old handle must free the old file by identity. Removing by name at this point
    // would take the new file with it.
    reader.reset();
    EXPECT_EQ(3u, files_.totalBytes());
    EXPECT_EQ(bytesOf("new"), files_.contents(kBackup));
}

TEST_F(PosixDelete, DeletionStillNeedsEveryHandleToShareIt) {
    files_.setContents(kLog, bytesOf("log"));
    // The sharing check counts the caller's own handles too: this writer belongs to the same
    // process that then asks for the deletion.
    FileHandle writer = open(kLog, GENERIC_WRITE, kShareReadWrite);
    EXPECT_FALSE(files_.deleteFile(kLog.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), lastError());
    // Only a deletion that was accepted is recorded, so a refused one leaves no trace.
    EXPECT_TRUE(files_.removals().empty());
}

TEST_F(ClassicDelete, AFileDeletedUnderAViewGoesWhenTheViewIsUnmapped) {
    // The reader's handle is already closed, so the view alone holds the file and unmapping it
    // plays the part of the last close.
    const std::uint64_t view = viewOfTheLog(kShareAll);
    ASSERT_TRUE(files_.deleteFile(kLog.c_str()));
    EXPECT_TRUE(isListed(kLog));
    EXPECT_FALSE(open(kLog, GENERIC_WRITE, kShareAll, CREATE_NEW).valid());
    ASSERT_TRUE(files_.unmapView(view));
    EXPECT_FALSE(isListed(kLog));
    EXPECT_EQ(0u, files_.totalBytes());
}

TEST_F(ClassicDelete, AProcessThatEndsLetsGoOfTheFilesItDeleted) {
    files_.setCurrentProcess(9);
    // A raw HANDLE, because closeAllOf is what closes it here; a FileHandle would try to close it
    // again when it goes out of scope.
    const HANDLE copy = files_.createFile(kBackup.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(INVALID_HANDLE_VALUE, copy);
    ASSERT_TRUE(files_.deleteFile(kBackup.c_str()));  // a copy undone while still held
    EXPECT_TRUE(files_.exists(kBackup));
    // Ending the process closes its last handle to the file, and that completes the pending
    // deletion just as a single close would.
    files_.closeAllOf(9);
    EXPECT_FALSE(files_.exists(kBackup));
}

TEST_F(PosixDelete, AFileDeletedUnderAViewLosesItsNameAtOnce) {
    const std::uint64_t view = viewOfTheLog(kShareAll);
    ASSERT_TRUE(files_.deleteFile(kLog.c_str()));
    EXPECT_FALSE(isListed(kLog));
    EXPECT_TRUE(open(kLog, GENERIC_WRITE, kShareAll, CREATE_NEW).valid());
    // The new file was created empty and closed at once, so these six bytes all belong to the old
    // file that the view still holds.
    EXPECT_EQ(6u, files_.totalBytes());
    ASSERT_TRUE(files_.unmapView(view));
    EXPECT_EQ(0u, files_.totalBytes());
}

// ---- what is deleted is remembered -------------------------------------------------

TEST_F(ClassicDelete, EveryDeletionAndOverwriteIsRecordedWithItsProcessAndTime) {
    files_.setContents(kBackup, bytesOf("backup"));
    files_.setContents(kLog, bytesOf("log"));
    // A removal carries the process and time that are current at the call, so both are set before
    // the deletion and the process is changed again before the overwrite.
    files_.setCurrentProcess(7);
    files_.setNow(kMonday + kSecond);
    FileHandle holder = open(kBackup, GENERIC_READ, kShareAll);
    ASSERT_TRUE(files_.deleteFile(kBackup.c_str()));  // recorded at the call, though it goes at the close
    files_.setCurrentProcess(3);
    // CREATE_ALWAYS on an existing file discards its contents, which counts as a removal. The
    // recorded size is what was there before, the three bytes of "log".
    ASSERT_TRUE(open(kLog, GENERIC_WRITE, 0, CREATE_ALWAYS).valid());
    ASSERT_TRUE(open(kLog, GENERIC_WRITE, 0, TRUNCATE_EXISTING).valid());  // empty already: nothing lost

    ASSERT_EQ(2u, files_.removals().size());
    const sim::Removal& deleted = files_.removals()[0];
    EXPECT_EQ(sim::RemovalKind::Deleted, deleted.kind);
    EXPECT_EQ(kBackup, deleted.path);
    EXPECT_EQ(6u, deleted.size);
    EXPECT_EQ(7, deleted.process);
    EXPECT_EQ(kMonday + kSecond, deleted.time);
    const sim::Removal& overwritten = files_.removals()[1];
    EXPECT_EQ(sim::RemovalKind::Overwritten, overwritten.kind);
    EXPECT_EQ(kLog, overwritten.path);
    EXPECT_EQ(3u, overwritten.size);
    EXPECT_EQ(3, overwritten.process);
}

TEST_F(ClassicDelete, AReadOnlyFileIsNotDeletedButCanBeMoved) {
    files_.setContents(kBackup, bytesOf("backup"));
    files_.setAttributes(kBackup, FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(files_.deleteFile(kBackup.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), lastError());
    // The read-only attribute blocks deletion but not renaming. It travels with the file, and a
    // move is not recorded as a removal.
    EXPECT_TRUE(files_.moveFile(kBackup.c_str(), L"C:\\Temp\\moved.log"));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY), files_.attributes(L"C:\\Temp\\moved.log"));
    EXPECT_TRUE(files_.removals().empty());
}

// ---- NTFS's listing of a file still being written ------------------------------

TEST_F(SimFiles, AFileStillOpenForWritingIsListedAsItWasWhenLastClosed) {
    FileHandle copy = open(kBackup, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           CREATE_NEW);
    // The clock moves between creation and write, so a listing that still shows the old time can
    // be told from one that follows the write.
    files_.setNow(kMonday + kSecond);
    ASSERT_EQ(4096u, write(copy.get(), std::string(4096, 'x')));

    // Listed as made: no bytes, the time it was made. Its handle knows better.
    EXPECT_EQ(0u, sizeOf(listed(kBackup)));
    EXPECT_EQ(kMonday, writtenAt(listed(kBackup)));
    std::int64_t size = 0;
    EXPECT_TRUE(files_.fileSize(copy.get(), &size));
    EXPECT_EQ(4096, size);
    // list() is the model's own account and shows the live size, unlike findFirst, which keeps to
    // the directory entry.
    EXPECT_EQ(4096u, files_.list(kFolder)[0].size);

    // Any handle's close brings the entry up to date; the writer still open keeps it there.
    open(kBackup, GENERIC_READ, kShareAll).reset();
    EXPECT_EQ(4096u, sizeOf(listed(kBackup)));
    // The file is now 4106 bytes long, but the entry stays at 4096 because no handle has closed
    // since the write.
    ASSERT_EQ(10u, write(copy.get(), std::string(10, 'y')));
    EXPECT_EQ(4096u, sizeOf(listed(kBackup)));
    EXPECT_EQ(kMonday + kSecond, writtenAt(listed(kBackup)));

    copy.reset();
    EXPECT_EQ(4106u, sizeOf(listed(kBackup)));
}

TEST_F(SimFiles, AFileOpenOnlyForReadingIsListedLive) {
    files_.setContents(kLog, bytesOf("log"));
    FileHandle reader = open(kLog, GENERIC_READ, kShareAll);
    // The contents change directly, past the open handle. Only a handle open for writing freezes
    // the entry, so the listing follows to ten bytes.
    files_.setContents(kLog, bytesOf("longer log"));
    EXPECT_EQ(10u, sizeOf(listed(kLog)));
}

TEST_F(SimFiles, ListingsCanShowLiveSizesAsWinesDo) {
    // With this switch the same steps as before, a write through a handle still open, show at once
    // in the listing.
    files_.setListingSizesLive(true);
    FileHandle copy = open(kBackup, GENERIC_WRITE, 0, CREATE_NEW);
    files_.setNow(kMonday + kSecond);
    ASSERT_EQ(4u, write(copy.get(), "data"));
    EXPECT_EQ(4u, sizeOf(listed(kBackup)));
    EXPECT_EQ(kMonday + kSecond, writtenAt(listed(kBackup)));
}

// ---- a volume that fills --------------------------------------------------------

TEST_F(SimFiles, AFullVolumeTakesWhatFitsThenRefusesUntilRoomComesBack) {
    files_.setCapacity(100);
    FileHandle log = open(kLog, GENERIC_READ | GENERIC_WRITE, kShareAll, CREATE_NEW);
    EXPECT_EQ(100u, room());
    EXPECT_EQ(60u, write(log.get(), std::string(60, 'a')));

    // Starts at a value no call here would produce, so the checks below show that writeFile sets
    // the count itself, even to 0 when it fails.
    DWORD written = 99;
    const std::string block(60, 'b');
    EXPECT_TRUE(files_.writeFile(log.get(), block.data(), 60, &written));  // short, and "success"
    // Of the 100 bytes 60 are taken, so 40 of the 60 offered fit.
    EXPECT_EQ(40u, written);
    EXPECT_EQ(0u, room());
    // With no room at all the write fails outright. A short write counts as success only if at
    // least one byte could be placed.
    EXPECT_FALSE(files_.writeFile(log.get(), block.data(), 1, &written));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), lastError());
    EXPECT_EQ(0u, written);
    // Bytes already there can be overwritten; growing by set-end cannot.
    ASSERT_TRUE(files_.setFilePointer(log.get(), 0, nullptr, FILE_BEGIN));
    EXPECT_EQ(10u, write(log.get(), std::string(10, 'c')));
    // Moving the pointer past the end succeeds and takes no room. It is setEndOfFile that asks for
    // byte 101 on a volume of 100.
    ASSERT_TRUE(files_.setFilePointer(log.get(), 101, nullptr, FILE_BEGIN));
    EXPECT_FALSE(files_.setEndOfFile(log.get()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), lastError());
    // A write past the end whose gap alone does not fit writes nothing.
    EXPECT_FALSE(files_.writeFile(log.get(), block.data(), 1, &written));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), lastError());
    std::int64_t size = 0;
    EXPECT_TRUE(files_.fileSize(log.get(), &size));
    // None of the refused calls changed the size, not even by filling part of the gap.
    EXPECT_EQ(100, size);

    // Room comes back when the file shrinks, when another goes, when the volume grows.
    ASSERT_TRUE(files_.setFilePointer(log.get(), 80, nullptr, FILE_BEGIN));
    ASSERT_TRUE(files_.setEndOfFile(log.get()));
    EXPECT_EQ(20u, room());
    EXPECT_EQ(20u, write(log.get(), std::string(25, 'd')));
    // The volume grows by 50 with 100 bytes in use, so all 25 fit this time and the total becomes
    // 125.
    files_.setCapacity(150);
    EXPECT_EQ(50u, room());
    EXPECT_EQ(25u, write(log.get(), std::string(25, 'e')));
    EXPECT_EQ(125u, files_.totalBytes());
}

TEST_F(SimFiles, ADeletePendingFileTakesRoomUntilItGoes) {
    files_.setCapacity(100);
    files_.setContents(kBackup, Bytes(70, 'x'));
    FileHandle reader = open(kBackup, GENERIC_READ, kShareAll);
    ASSERT_TRUE(files_.deleteFile(kBackup.c_str()));
    // The volume holds 100 and the pending file still takes 70 of it, so 30 are free until the
    // reader closes.
    EXPECT_EQ(30u, room());
    reader.reset();
    EXPECT_EQ(100u, room());
}

TEST_F(SimFiles, AQuotaLimitsWhatTheCallerIsToldIsFree) {
    files_.setCapacity(1000);
    files_.setQuota(2, 300);
    files_.setCurrentProcess(2);
    // The caller is told the smaller of its quota and the volume's free space: 300 of 1000 here,
    // and 200 once the volume has only that much left.
    EXPECT_EQ(300u, room());
    files_.setContents(kLog, Bytes(800, 'x'));
    EXPECT_EQ(200u, room());
    // Process 1 has no quota, so its 200 is the volume's own figure. That process 2 got the same
    // number shows that its quota of 300 no longer limits it.
    files_.setCurrentProcess(1);
    EXPECT_EQ(200u, room());
    files_.clearQuota(2);
    files_.setCurrentProcess(2);
    files_.removeOutright(kLog);
    EXPECT_EQ(1000u, room());
    std::uint64_t available = 0;
    EXPECT_FALSE(files_.freeSpace(L"C:\\Elsewhere\\", &available));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), lastError());
}

// ---- mapped views ---------------------------------------------------------------

TEST_F(SimFiles, AViewKeepsItsFileOpenAndItsSharingInForce) {
    const std::uint64_t view = viewOfTheLog(kShareReadWrite);

    // The reader's open lives on in its view: it still shares no deletion.
    EXPECT_FALSE(files_.deleteFile(kLog.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), lastError());
    // Sharing is checked in both directions. The view's open allows writers, but this open shares
    // nothing while the view still counts as reading.
    EXPECT_FALSE(open(kLog, GENERIC_WRITE, 0).valid());
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), lastError());
    // The share modes agree this time, so the refusal comes from the mapping itself: CREATE_ALWAYS
    // would have to cut a file that is mapped.
    EXPECT_FALSE(open(kLog, GENERIC_WRITE | GENERIC_READ, kShareReadWrite, CREATE_ALWAYS).valid());
    EXPECT_EQ(static_cast<DWORD>(ERROR_USER_MAPPED_FILE), lastError());

    EXPECT_TRUE(files_.unmapView(view));
    // A view can be unmapped once; its number means nothing afterwards.
    EXPECT_FALSE(files_.unmapView(view));
    EXPECT_TRUE(files_.deleteFile(kLog.c_str()));
    EXPECT_FALSE(files_.exists(kLog));
}

TEST_F(SimFiles, SetEndNeedsWriteAccessAsNtfsSaysIt) {
    // Wine answers ERROR_INVALID_PARAMETER here; the file system refuses the
    // end-of-file change to a handle without FILE_WRITE_DATA.
    files_.setContents(kLog, bytesOf("log"));
    FileHandle reader = open(kLog, GENERIC_READ, kShareAll);
    EXPECT_FALSE(files_.setEndOfFile(reader.get()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), lastError());
    // Append access alone does not include FILE_WRITE_DATA, so this handle may add bytes but may
    // not set the end of the file.
    FileHandle appender = open(kLog, FILE_APPEND_DATA, kShareAll);
    EXPECT_FALSE(files_.setEndOfFile(appender.get()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), lastError());
    // An append-only handle writes at the end wherever its pointer is.
    ASSERT_TRUE(files_.setFilePointer(appender.get(), 0, nullptr, FILE_BEGIN));
    // The pointer stands at 0, where an ordinary write would have given "!og".
    EXPECT_EQ(1u, write(appender.get(), "!"));
    EXPECT_EQ(bytesOf("log!"), files_.contents(kLog));
}

TEST_F(SimFiles, OnlyAReadableNonEmptyFileIsMapped) {
    FileHandle empty = open(kLog, GENERIC_READ | GENERIC_WRITE, kShareAll, CREATE_NEW);
    EXPECT_EQ(0u, files_.mapView(empty.get()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_INVALID), lastError());
    // One byte is enough: the same handle that was refused for an empty file can be mapped at the
    // end of this test.
    ASSERT_EQ(1u, write(empty.get(), "x"));
    FileHandle writeOnly = open(kLog, GENERIC_WRITE, kShareAll);
    EXPECT_EQ(0u, files_.mapView(writeOnly.get()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), lastError());
    EXPECT_NE(0u, files_.mapView(empty.get()));
}

// ---- moves --------------------------------------------------------------------------

TEST_F(SimFiles, AMovedFileKeepsItsIdentityAndItsHandlesFollowIt) {
    FileHandle copy = open(L"C:\\Temp\\Trelm.copy.log", GENERIC_READ | GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS);
    ASSERT_EQ(5u, write(copy.get(), "first"));
    files_.setNow(kMonday + kSecond);
    ASSERT_TRUE(files_.moveFile(L"C:\\Temp\\Trelm.copy.log", kBackup.c_str()));
    // The handle keeps its pointer at 5 across the move, so these bytes follow "first" in the file
    // under its new name.
    ASSERT_EQ(6u, write(copy.get(), " after"));

    EXPECT_FALSE(files_.exists(L"C:\\Temp\\Trelm.copy.log"));
    EXPECT_EQ(bytesOf("first after"), files_.contents(kBackup));
    const sim::ListedFile moved = files_.list(kFolder).at(0);
    EXPECT_EQ(kBackup, moved.path);
    EXPECT_EQ(kMonday, moved.created);  // a move is no new file
    // Deleted through its new name, recorded under it.
    ASSERT_TRUE(files_.deleteFile(kBackup.c_str()));
    EXPECT_EQ(kBackup, files_.removals().at(0).path);
}

TEST_F(SimFiles, AMoveOntoAFolderOrIntoAFileIsRefused) {
    files_.setContents(kLog, bytesOf("log"));
    files_.makeFolder(L"C:\\Temp\\Sub");
    // An existing folder as target is a taken name, not a place to move into.
    EXPECT_FALSE(files_.moveFile(kLog.c_str(), L"C:\\Temp\\Sub"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), lastError());
    // The parent in this path is a file, so the failure is that of a missing folder.
    EXPECT_FALSE(files_.moveFile(kLog.c_str(), L"C:\\Temp\\Trelm.log\\inside.log"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), lastError());
    EXPECT_TRUE(files_.moveFile(kLog.c_str(), L"C:\\Temp\\Sub\\Trelm.log"));
    // Looked up in another case, because names are compared without regard to it.
    EXPECT_EQ(bytesOf("log"), files_.contents(L"C:\\temp\\sub\\trelm.LOG"));
}

// ---- processes and their handles ------------------------------------------------------

TEST_F(SimFiles, AHandleBelongsToTheProcessThatOpenedIt) {
    files_.setCurrentProcess(1);
    const HANDLE log = files_.createFile(kLog.c_str(), GENERIC_WRITE, kShareReadWrite, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(INVALID_HANDLE_VALUE, log);
    files_.setCurrentProcess(2);
    DWORD written = 0;
    EXPECT_FALSE(files_.writeFile(log, "x", 1, &written));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), lastError());
    // The refused close must leave the handle open for its owner, as the count and the close by
    // process 1 then confirm.
    EXPECT_FALSE(files_.closeHandle(log));
    EXPECT_EQ(1u, files_.handleCount(1));
    files_.setCurrentProcess(1);
    EXPECT_TRUE(files_.closeHandle(log));
}

TEST_F(SimFiles, AProcessThatEndsLeavesNothingOpen) {
    files_.setContents(kLog, bytesOf("log"));
    files_.setCurrentProcess(4);
    const HANDLE writer = files_.createFile(kLog.c_str(), GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    // Asking for attributes alone is exempt from the sharing check, so this open succeeds beside a
    // writer that shares nothing.
    const HANDLE reader = files_.createFile(kLog.c_str(), FILE_READ_ATTRIBUTES, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    const HANDLE mapper = files_.createFile(kLog.c_str(), GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(INVALID_HANDLE_VALUE, mapper);  // the writer shares nothing
    WIN32_FIND_DATAW found;
    const HANDLE search = files_.findFirst(L"C:\\Temp\\*", &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    // The writer, the attribute reader and the search handle; the refused open left nothing to
    // count.
    EXPECT_EQ(3u, files_.handleCount(4));
    files_.setCurrentProcess(5);
    FileHandle other = open(kLog, GENERIC_READ, kShareAll);
    EXPECT_FALSE(other.valid());

    files_.closeAllOf(4);
    EXPECT_EQ(0u, files_.handleCount(4));
    // Opening with no sharing works only if nothing else still reads or writes the file, so it
    // also proves that the writer is gone.
    EXPECT_TRUE(open(kLog, GENERIC_READ, 0).valid());
    // Back to the owner, so that ERROR_INVALID_HANDLE means the handle is closed and not that it
    // belongs to another process.
    files_.setCurrentProcess(4);
    for (const HANDLE gone : {writer, reader}) {
        std::int64_t size = 0;
        EXPECT_FALSE(files_.fileSize(gone, &size));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), lastError());
    }
    EXPECT_FALSE(files_.findNext(search, &found));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), lastError());
}

TEST_F(SimFiles, ClosingAViewsProcessUnmapsIt) {
    files_.setContents(kLog, bytesOf("mapped"));
    files_.setCurrentProcess(6);
    const HANDLE reader = files_.createFile(kLog.c_str(), GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(0u, files_.mapView(reader));
    files_.closeAllOf(6);
    files_.setCurrentProcess(1);
    // A view that had outlived its process would refuse this truncation, since a mapped file
    // cannot be cut.
    FileHandle log = open(kLog, GENERIC_WRITE, kShareAll, TRUNCATE_EXISTING);
    EXPECT_TRUE(log.valid());
}

TEST_F(SimFiles, HandleValuesAreNeverNullInvalidOrUsedTwice) {
    std::vector<HANDLE> seen;
    for (int i = 0; i < 50; ++i) {
        const HANDLE file = files_.createFile(kLog.c_str(), GENERIC_WRITE, kShareAll, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
        ASSERT_NE(nullptr, file);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        // Each handle is closed before the next open, so the values differ only if a closed
        // handle's value is not given out again.
        for (const HANDLE earlier : seen) {
            ASSERT_NE(earlier, file);
        }
        seen.push_back(file);
        files_.closeHandle(file);
    }
}

TEST_F(SimFiles, SearchHandlesAndFileHandlesAreNotInterchangeable) {
    files_.setContents(kLog, bytesOf("log"));
    WIN32_FIND_DATAW found;
    const HANDLE search = files_.findFirst(L"C:\\Temp\\*.log", &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    EXPECT_FALSE(files_.closeHandle(search));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), lastError());
    FileHandle log = open(kLog, GENERIC_READ, kShareAll);
    EXPECT_FALSE(files_.findClose(log.get()));
    // The one match was already returned, so the search is at its end. Getting ERROR_NO_MORE_FILES
    // and not ERROR_INVALID_HANDLE shows that the refused closeHandle left the search open.
    EXPECT_FALSE(files_.findNext(search, &found));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), lastError());
    EXPECT_TRUE(files_.findClose(search));
    EXPECT_FALSE(files_.findClose(search));
}

// ---- listings -----------------------------------------------------------------------------

TEST_F(SimFiles, AListingGoesByNameAndMeetsNamesMadeAheadOfIt) {
    files_.setContents(L"C:\\Temp\\Trelm 5-3-2021 09-03-07.log", bytesOf("b"));
    files_.setContents(L"C:\\Temp\\Trelm 5-3-2021 09-03-09.log", bytesOf("d"));
    WIN32_FIND_DATAW found;
    const HANDLE search = files_.findFirst(L"C:\\Temp\\Trelm *.log", &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    EXPECT_STREQ(L"Trelm 5-3-2021 09-03-07.log", found.cFileName);
    // Made between two steps: one behind the search is missed, one ahead of it is met.
    files_.setContents(L"C:\\Temp\\Trelm 5-3-2021 09-03-06.log", bytesOf("a"));
    files_.setContents(L"C:\\Temp\\Trelm 5-3-2021 09-03-08.log", bytesOf("c"));
    // The search goes on from the name it last returned: after ...07 comes ...08, while ...06
    // sorts before it and is passed over.
    ASSERT_TRUE(files_.findNext(search, &found));
    EXPECT_STREQ(L"Trelm 5-3-2021 09-03-08.log", found.cFileName);
    // Removed before the search gets there, so no name is left after ...08 and the search ends.
    files_.removeOutright(L"C:\\Temp\\Trelm 5-3-2021 09-03-09.log");
    EXPECT_FALSE(files_.findNext(search, &found));
    files_.findClose(search);
}

TEST_F(SimFiles, NamesAreFoundInAnyCaseAndKeepTheirSpelling) {
    FileHandle log = open(L"C:\\Temp\\Trelm.log", GENERIC_WRITE, kShareAll, CREATE_NEW);
    EXPECT_TRUE(open(L"c:\\TEMP\\TRELM.LOG", GENERIC_READ, kShareAll).valid());
    // The path is resolved as text before the lookup: no folder Sub exists here, yet "Sub\.."
    // cancels out.
    EXPECT_TRUE(open(L"C:/Temp/./Sub/../trelm.log", GENERIC_READ, kShareAll).valid());
    // The name is taken whatever its case, and the answer is ERROR_FILE_EXISTS even though this
    // open's share mode would also clash with the open writer.
    EXPECT_FALSE(open(L"C:\\Temp\\trelm.log", GENERIC_WRITE, 0, CREATE_NEW).valid());
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), lastError());
    EXPECT_STREQ(L"Trelm.log", listed(L"C:\\TEMP\\tRELM.LOG").cFileName);
    EXPECT_EQ(L"C:\\Temp\\Trelm.log", files_.list(L"c:\\temp").at(0).path);
}

TEST_F(SimFiles, AListingShowsAttributesTimesAndFolders) {
    files_.setContents(kLog, bytesOf("log"));
    files_.setAttributes(kLog, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    files_.makeFolder(L"C:\\Temp\\Trelm 5-3-2021 09-03-07 folder.log");
    files_.touch(kLog, kMonday - 3600 * kSecond);

    const WIN32_FIND_DATAW file = listed(kLog);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), file.dwFileAttributes);
    EXPECT_EQ(kMonday - 3600 * kSecond, writtenAt(file));
    EXPECT_EQ(3u, sizeOf(file));
    // The pattern has a space after "Trelm", so Trelm.log does not match and the first result is
    // the folder.
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY),
              listed(L"C:\\Temp\\Trelm *.log").dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    files_.setAttributes(kLog, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL), listed(kLog).dwFileAttributes);
    // A drive's root has no "." or "..".
    files_.setContents(L"D:\\only.log", bytesOf("x"));
    EXPECT_STREQ(L"only.log", listed(L"D:\\*").cFileName);
}

TEST_F(SimFiles, CreateAlwaysGivesTheAttributesAskedAndAnOpenKeepsThoseThereAre) {
    // Documented: CREATE_ALWAYS "clears the existing attributes, combines the
    // specified file attributes and flags with FILE_ATTRIBUTE_ARCHIVE"; an
    // open ignores the attributes given. (Wine keeps a regular file at
    // ARCHIVE whatever is asked.)
    ASSERT_TRUE(open(kLog, GENERIC_WRITE, 0, CREATE_NEW).valid());
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), files_.attributes(kLog));
    // Called directly because open() passes FILE_ATTRIBUTE_NORMAL each time and cannot ask for
    // other attributes.
    ASSERT_TRUE(FileHandle(files_, files_.createFile(kLog.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS,
                                                     FILE_ATTRIBUTE_HIDDEN)).valid());
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), files_.attributes(kLog));
    // The file exists, so OPEN_ALWAYS opens it and the read-only attribute given here has no
    // effect.
    ASSERT_TRUE(FileHandle(files_, files_.createFile(kLog.c_str(), GENERIC_WRITE, 0, OPEN_ALWAYS,
                                                     FILE_ATTRIBUTE_READONLY)).valid());
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), files_.attributes(kLog));
    files_.setAttributes(kLog, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL), files_.attributes(kLog));
}

// ---- times -------------------------------------------------------------------------------

TEST_F(SimFiles, TimesComeFromTheSchedulersClockEvenWhenItGoesBack) {
    FileHandle log = open(kLog, GENERIC_WRITE, kShareAll, CREATE_NEW);
    files_.setNow(kMonday + 5 * kSecond);
    ASSERT_EQ(1u, write(log.get(), "a"));
    // The listing is brought up to date by this close; before it, the entry would still show the
    // time of creation.
    log.reset();
    EXPECT_EQ(kMonday + 5 * kSecond, writtenAt(listed(kLog)));
    EXPECT_EQ(kMonday, files_.list(kFolder).at(0).created);

    files_.setNow(kMonday - 3600 * kSecond);  // the clock set back an hour
    FileHandle again = open(kLog, GENERIC_WRITE, kShareAll);
    // The pointer goes to the end first, because setEndOfFile at 0 would empty the file. Setting
    // the end where it already is changes no bytes but still stamps the time.
    ASSERT_TRUE(files_.setFilePointer(again.get(), 0, nullptr, FILE_END));
    ASSERT_TRUE(files_.setEndOfFile(again.get()));
    again.reset();
    EXPECT_EQ(kMonday - 3600 * kSecond, writtenAt(listed(kLog)));
    // Overwritten, a file keeps the time it was made.
    ASSERT_TRUE(open(kLog, GENERIC_WRITE, 0, CREATE_ALWAYS).valid());
    EXPECT_EQ(kMonday, files_.list(kFolder).at(0).created);
}

// ---- direct access --------------------------------------------------------------------

TEST_F(SimFiles, DirectAccessMakesFoldersAndIgnoresSharing) {
    FileHandle writer = open(kLog, GENERIC_WRITE, 0, CREATE_NEW);
    files_.setContents(kLog, bytesOf("edited"));  // as a user's editor would, whatever is open
    // Neither folder existed; setContents makes the whole chain above the file.
    files_.setContents(L"C:\\Other\\Deep\\file.log", bytesOf("x"));
    EXPECT_TRUE(files_.exists(L"C:\\Other\\Deep"));
    EXPECT_TRUE(files_.pathExists(L"C:\\Other\\Deep\\file.log"));
    EXPECT_EQ(bytesOf("edited"), files_.contents(kLog));
    // Direct access reports a missing file by exception, not through the last error.
    EXPECT_THROW(files_.contents(L"C:\\Temp\\missing.log"), std::out_of_range);

    EXPECT_TRUE(files_.removeOutright(L"C:\\Other"));
    EXPECT_FALSE(files_.exists(L"C:\\Other\\Deep\\file.log"));
    EXPECT_TRUE(files_.removeOutright(kLog));  // open or not
    // The name is free at once although the writer is open and the mode is Classic. Delete-pending
    // applies to deleteFile, not to removeOutright.
    EXPECT_FALSE(files_.exists(kLog));
    EXPECT_EQ(6u, files_.totalBytes());  // the writer still holds the old file
    EXPECT_EQ(1u, write(writer.get(), "!"));
    writer.reset();
    EXPECT_EQ(0u, files_.totalBytes());
    EXPECT_TRUE(files_.removals().empty());  // not through the file API
}

TEST_F(SimFiles, CallsTheModelHasNoAnswerForAreThrown) {
    // std::invalid_argument derives from std::logic_error, and EXPECT_THROW accepts derived types,
    // so this check is stricter than the two below.
    EXPECT_THROW(files_.createFile(L"relative.log", GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL),
                 std::invalid_argument);
    EXPECT_THROW(files_.createFile(kLog.c_str(), GENERIC_READ, 0, OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE),
                 std::logic_error);
    files_.makeFolder(L"C:\\Temp\\Sub");
    // Moving a folder is outside what the model covers, so it throws; a move that Windows itself
    // would refuse returns false and sets the last error.
    EXPECT_THROW(files_.moveFile(L"C:\\Temp\\Sub", L"C:\\Temp\\Moved"), std::logic_error);
}

// ---- cost --------------------------------------------------------------------------------

TEST_F(SimFiles, ALogCopiedInBlocksArrivesWhole) {
    // The rotation's own pattern: 10 MiB read and written in 1 MiB blocks.
    constexpr std::size_t kMiB = 1 << 20;
    Bytes log(10 * kMiB);
    for (std::size_t i = 0; i < log.size(); ++i) {
        // The low byte of i * 31 repeats every 256 bytes, which would make all ten blocks alike.
        // Adding the block's index, 0 to 9, makes them differ: the first byte is 0 in block 0 and
        // 1 in block 1. A block copied twice or out of order then fails the comparison.
        log[i] = static_cast<unsigned char>(i * 31 + (i >> 20));
    }
    files_.setContents(kLog, log);
    FileHandle source = open(kLog, GENERIC_READ, kShareReadWrite);
    FileHandle copy = open(kBackup, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           CREATE_NEW);
    std::vector<unsigned char> block(kMiB);
    DWORD read = 0;
    // The size is an exact multiple of the block, so ten reads come back full and an eleventh
    // succeeds with 0 bytes, which ends the loop after an empty write.
    do {
        ASSERT_TRUE(files_.readFile(source.get(), block.data(), static_cast<DWORD>(block.size()), &read));
        DWORD written = 0;
        ASSERT_TRUE(files_.writeFile(copy.get(), block.data(), read, &written));
        ASSERT_EQ(read, written);
    } while (read == block.size());
    EXPECT_EQ(log, files_.contents(kBackup));
    // Source and copy both count, at ten blocks each.
    EXPECT_EQ(20 * kMiB, files_.totalBytes());
}

}  // namespace
