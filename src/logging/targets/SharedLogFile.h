#pragma once

#include "logging/targets/BackupGuard.h"
#include "platform/Platform.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace yarv::targets {

// The shared log file: where it lies, the handle records are appended
// through, and what may be done to the file itself. Opening checks the mark
// and moves a foreign file aside only when the caller holds the log's mutex;
// an empty file is a new log, and whoever writes to it first, under the
// mutex, writes its mark.
class SharedLogFile {
public:
    explicit SharedLogFile(const platform::Platform& platform);

    // `folder` (the temporary folder when empty, created when missing) joined
    // with `bareName`, which must be a plain file name. False when it is not,
    // or when the path does not fit.
    bool place(const std::wstring& folder, const std::wstring& bareName);
    const std::wstring& path() const { return path_; }
    const platform::Platform& platform() const { return platform_; }

    // Opens the file for appending into `handle`, creating it when absent.
    // With the mutex held, a file without the mark is moved aside first, so
    // is a read-only log (which cannot be written), and an empty one gets
    // its mark.
    bool openInto(platform::FileHandle& handle, bool mutexHeld);
    // The same into the file's own handle; no-op when it is open.
    bool open(bool mutexHeld);
    void close() { handle_.reset(); }

    enum class Append {
        Written,
        Failed,    // a lost handle is closed, so that the next append opens the file again
        DiskFull,  // the volume had no room for all of it
    };
    // Under the mutex: appends at the end, in one write, behind the mark if
    // the file is empty, and behind a line end if another writer left the
    // file inside a line. When not all of it was written, a short write is
    // cut back (blanked in place where the file cannot be shortened), so
    // that no torn line is left.
    Append append(const wchar_t* text, std::size_t chars);
    // The size of the file, through the open handle when there is one.
    bool size(std::int64_t& bytes) const;
    // Under the mutex: empties the file and puts the mark back.
    bool truncate();
    // Once after a read-only log was moved aside: the name it is kept under.
    bool takeReadOnlyKeptAs(std::wstring& bareName);

    // A log moved aside (foreign or read-only) takes a backup's dated name
    // and is held a while as a backup of ours is: a writer of the older rule
    // that rotates within the same second would copy over it.
    BackupGuard& keptAside() { return keptAside_; }
    // Once after a move aside: whoever lets go of the holds in time is told.
    bool takeMovedAside() { return movedAside_.exchange(false); }

private:
    bool holdsForeignContent() const;
    bool moveAside(std::wstring* movedTo = nullptr);
    bool moveReadOnlyAside();
    bool endsInsideALine(std::int64_t end);
    void blankTornPart(std::int64_t from, DWORD bytes);

    static constexpr std::int64_t kUnknownEnd = -1;

    platform::Platform platform_;
    std::wstring path_;
    platform::FileHandle handle_;
    std::wstring readOnlyKeptAs_;
    // Where our last append ended: the log ends at a line's end there, and
    // needs no look while no one else has written.
    std::int64_t lineEndAt_ = kUnknownEnd;
    BackupGuard keptAside_;
    std::atomic<bool> movedAside_{false};
};

}  // namespace yarv::targets
