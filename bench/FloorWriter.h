#pragma once

// The floor every cross-process-safe appender pays: wait for the named mutex
// (at most 5 ms), seek to the end, one write of a preformatted line with its
// line end, release.
#include <windows.h>

#include <string>

namespace bench {

class FloorWriter {
public:
    FloorWriter(const std::wstring& path, const std::wstring& mutexName, std::wstring line)
        : file_(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)),
          mutex_(::CreateMutexW(nullptr, FALSE, mutexName.c_str())),
          line_(std::move(line)) {}
    ~FloorWriter() {
        ::CloseHandle(file_);
        ::CloseHandle(mutex_);
    }
    FloorWriter(const FloorWriter&) = delete;
    FloorWriter& operator=(const FloorWriter&) = delete;

    bool valid() const { return file_ != INVALID_HANDLE_VALUE && mutex_ != nullptr; }

    // False when the wait timed out: the line is lost.
    bool write() const {
        const DWORD result = ::WaitForSingleObject(mutex_, 5);
        if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) {
            return false;
        }
        ::SetFilePointer(file_, 0, nullptr, FILE_END);
        DWORD written = 0;
        ::WriteFile(file_, line_.data(), static_cast<DWORD>(line_.size() * sizeof(wchar_t)), &written, nullptr);
        ::ReleaseMutex(mutex_);
        return true;
    }

private:
    HANDLE file_;
    HANDLE mutex_;
    std::wstring line_;
};

// A floor line of `chars` characters with its line end: as long as the record it stands beside.
inline std::wstring floorLine(std::size_t chars) { return std::wstring(chars > 2 ? chars - 2 : 0, L'f') + L"\r\n"; }

}  // namespace bench
