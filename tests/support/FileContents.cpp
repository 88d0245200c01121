/*
 * Reads, writes, resizes and lists files for the suites, and converts their text. Failing to read,
 * create or open a file for resizing throws, so a test stops there, while questions about a file
 * that may be absent answer with false, an empty string or -1.
 */
#include "FileContents.h"

#include "logformat/LogLines.h"
#include "platform/TextConversion.h"
#include "platform/WholeFile.h"

#include <windows.h>

#include <stdexcept>

namespace testing_support {

// Also true for a folder, which has attributes as well.
bool fileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

Bytes readBytes(const std::wstring& path) {
    Bytes bytes;
    if (!platform::readWholeFile(path, bytes)) {
        throw std::runtime_error("cannot read file");
    }
    return bytes;
}

std::string readText(const std::wstring& path) {
    // Asked first because readBytes() throws for a missing file, and a log not yet written should
    // read as empty.
    if (!fileExists(path)) {
        return std::string();
    }
    const Bytes bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeBytes(const std::wstring& path, const Bytes& bytes) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot create file");
    }
    DWORD written = 0;
    if (!bytes.empty()) {
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    ::CloseHandle(file);
}

void setFileSize(const std::wstring& path, long long size) {
    // OPEN_EXISTING keeps the content up to the new size, where CREATE_ALWAYS would empty the file
    // first.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open file to resize");
    }
    LARGE_INTEGER position;
    position.QuadPart = size;
    ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
    ::SetEndOfFile(file);
    ::CloseHandle(file);
}

long long fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return -1;
    }
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // A high half of 1 and a low half of 5 give 4294967301.
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::vector<std::wstring> logLines(const Bytes& bytes) { return trelm::wideLogLines(bytes); }

std::vector<std::wstring> logLines(const std::wstring& path) { return logLines(readBytes(path)); }

std::vector<std::wstring> filesMatching(const std::wstring& folder, const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    // The two are simply joined, so the folder must end in a backslash.
    HANDLE search = ::FindFirstFileW((folder + pattern).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    // FindFirstFileW has already filled in the first entry, so it is stored before the next is
    // fetched. Matching folders are listed too.
    do {
        names.push_back(entry.cFileName);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return names;
}

std::string toUtf8(const std::wstring& text) { return platform::wideToUtf8(text); }

std::wstring fromUtf8(const std::string& text) { return platform::utf8ToWide(text); }

}  // namespace testing_support
