/*
 * Times the bare file operations a log rotation can be made of, as anchors to compare rotations
 * with: truncating, truncating after a flush, renaming, and copying a tail. Each try builds its
 * files anew and times the operation alone, and the median of the tries is kept. The files are
 * deleted at the end.
 */
#include "RotationAnchors.h"

#include "BenchReport.h"
#include "Stopwatch.h"

#include "platform/UniqueHandle.h"

#include <windows.h>

#include <vector>

namespace bench {
namespace {

using platform::UniqueHandle;

constexpr unsigned kTries = 3;
constexpr DWORD kWriteBlockBytes = 1024 * 1024;
// What a rotation's last step copies at most under the mutex.
constexpr DWORD kTailBytes = 64 * 1024;

constexpr wchar_t kAnchorFile[] = L"rotation-anchor.log";
constexpr wchar_t kRenamedFile[] = L"rotation-anchor renamed.log";
constexpr wchar_t kTailSourceFile[] = L"rotation-anchor tail.log";

// A file of `bytes` written in large blocks, left open for writing and reading.
UniqueHandle writtenFile(const std::wstring& path, long long bytes) {
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::vector<char> block(kWriteBlockBytes, 'a');
    // Writes whole blocks, so the size is rounded up to the next MiB: 1.5 MiB asked for gives 2
    // MiB.
    for (long long written = 0; file.valid() && written < bytes; written += kWriteBlockBytes) {
        DWORD done = 0;
        ::WriteFile(file.get(), block.data(), kWriteBlockBytes, &done, nullptr);
    }
    return file;
}

double truncationMs(const std::wstring& path, long long bytes, bool flushed) {
    const UniqueHandle file = writtenFile(path, bytes);
    // The flush happens before the clock starts: it changes the state the truncation finds, with
    // the data already written out, and is not part of the result.
    if (flushed) {
        ::FlushFileBuffers(file.get());
    }
    const double took = timeMs([&] {
        ::SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);
        ::SetEndOfFile(file.get());
    });
    return took;
}

double renameMs(const std::wstring& from, const std::wstring& to, long long bytes) {
    // The returned handle is a temporary and closes at the end of this statement. That has to come
    // before the move, as the file was opened without FILE_SHARE_DELETE.
    writtenFile(from, bytes);  // closed again at once
    ::DeleteFileW(to.c_str());
    // MoveFileW fails when the target exists, hence the delete before it.
    const double took = timeMs([&] { ::MoveFileW(from.c_str(), to.c_str()); });
    ::DeleteFileW(to.c_str());
    return took;
}

double tailCopyMs(const std::wstring& sourcePath, const std::wstring& copyPath, long long bytes) {
    const UniqueHandle source = writtenFile(sourcePath, bytes);
    // The file pointer is left at the end, so the timed write appends to a file that already has
    // its size.
    const UniqueHandle copy = writtenFile(copyPath, bytes);
    std::vector<char> tail(kTailBytes);
    return timeMs([&] {
        LARGE_INTEGER at;
        // `bytes` must be at least 64 KiB; for 1 MiB the read begins at 983040.
        at.QuadPart = bytes - kTailBytes;
        ::SetFilePointerEx(source.get(), at, nullptr, FILE_BEGIN);
        DWORD read = 0;
        ::ReadFile(source.get(), tail.data(), kTailBytes, &read, nullptr);
        DWORD written = 0;
        ::WriteFile(copy.get(), tail.data(), read, &written, nullptr);
    });
}

template <typename Try>
double medianOf(Try once) {
    std::vector<double> tries;
    for (unsigned i = 0; i < kTries; ++i) {
        tries.push_back(once());
    }
    // With three tries the median drops a single outlier: 4, 5 and 90 ms give 5.
    return spreadOf(tries).median;
}

}  // namespace

// `folder` needs its trailing backslash, since the file names are appended as they are.
RotationAnchors measureRotationAnchors(const std::wstring& folder, long long bytes, long long logBytes) {
    const std::wstring file = folder + kAnchorFile;
    const std::wstring renamed = folder + kRenamedFile;
    const std::wstring tailSource = folder + kTailSourceFile;
    RotationAnchors anchors;
    anchors.truncationMs = medianOf([&] { return truncationMs(file, bytes, false); });
    anchors.truncationAtLogSizeMs = medianOf([&] { return truncationMs(file, logBytes, false); });
    anchors.flushedTruncationMs = medianOf([&] { return truncationMs(file, bytes, true); });
    anchors.renameMs = medianOf([&] { return renameMs(file, renamed, bytes); });
    anchors.tailCopyMs = medianOf([&] { return tailCopyMs(tailSource, file, bytes); });
    for (const std::wstring& path : {file, renamed, tailSource}) {
        ::DeleteFileW(path.c_str());
    }
    return anchors;
}

}  // namespace bench
