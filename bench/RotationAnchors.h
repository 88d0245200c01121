#pragma once

// What the steps of a rotation's last hold cost on their own, on a file of
// the limit's size in the log's own folder: the floor a peer's wait during a
// rotation is held against. Nobody else touches these files meanwhile.
#include <string>

namespace bench {

struct RotationAnchors {
    double truncationMs = 0;         // SetEndOfFile of a file just written, not flushed (as the log is used)
    double truncationAtLogSizeMs = 0;  // the same, at the size the log had when it was emptied
    double flushedTruncationMs = 0;  // the same after FlushFileBuffers
    double renameMs = 0;             // MoveFileW of a closed file of that size
    double tailCopyMs = 0;           // the last 64 KiB read and appended to another file of that size
};

// Each figure the median of a few tries, on files of `bytes` in `folder`
// (with its trailing backslash), which are removed afterwards; a log that
// grows faster than it is rotated is larger than the limit when emptied.
RotationAnchors measureRotationAnchors(const std::wstring& folder, long long bytes, long long logBytes);

}  // namespace bench
