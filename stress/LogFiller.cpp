/*
 * Grows a log by a wanted number of bytes of numbered filler while other processes may be writing
 * to it. Each chunk of whole records is built first, and the log's named mutex is held only to
 * find the end and write, so other writers can get their turn between chunks.
 */
#include "LogFiller.h"

#include "NumberedRecords.h"
#include "StressConstants.h"

#include "platform/UniqueHandle.h"

#include <windows.h>

#include <algorithm>

namespace stress {
namespace {

constexpr long long kChunkBytes = 2 * 1024 * 1024;
constexpr unsigned kFillerLetters = 1000;
constexpr unsigned char kMark[] = {0xFF, 0xFE};

}  // namespace

unsigned appendFillerRecords(const std::wstring& log, long long bytes) {
    // The mutex is named after the log's file name.
    const std::wstring fileName = log.substr(log.find_last_of(L'\\') + 1);
    platform::UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, fileName.c_str()));
    platform::UniqueHandle file(::CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!mutex.valid() || !file.valid()) {
        return 0;
    }
    const std::wstring prefix = L"01/01/26 00:00:00:000 | [INFO] | " + std::to_wstring(::GetCurrentProcessId()) +
                                L" | " + kRegistryKey + L" | fill |  |  |  | " +
                                std::to_wstring(::GetCurrentThreadId()) + L" | ";
    unsigned n = 0;
    std::wstring chunk;
    for (long long grown = 0; grown < bytes;) {
        // For 5 MiB the targets are 2, 2 and 1 MiB, less what earlier chunks overshot, as a chunk
        // ends with a whole record.
        const long long wanted = std::min(kChunkBytes, bytes - grown);
        chunk.clear();
        while (static_cast<long long>(chunk.size() * sizeof(wchar_t)) < wanted) {
            chunk += prefix + numberedMessage(L"fill", n++, kFillerLetters) + L"\r\n";
        }
        const DWORD wait = ::WaitForSingleObject(mutex.get(), kChildStartWaitMs);
        // An abandoned mutex is owned by the waiter too, so it is used and released like any
        // other.
        if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
            return 0;
        }
        // Sought again for each chunk, under the mutex: others may have appended to or emptied the
        // log since, and an empty file needs its mark first.
        LARGE_INTEGER end{};
        ::SetFilePointerEx(file.get(), LARGE_INTEGER{}, &end, FILE_END);
        DWORD written = 0;
        if (end.QuadPart == 0) {
            ::WriteFile(file.get(), kMark, sizeof kMark, &written, nullptr);
        }
        const BOOL ok = ::WriteFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size() * sizeof(wchar_t)),
                                    &written, nullptr);
        ::ReleaseMutex(mutex.get());
        if (!ok || written == 0) {
            break;
        }
        grown += written;
    }
    return n;
}

}  // namespace stress
