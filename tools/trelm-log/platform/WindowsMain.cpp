// The Windows program: UTF-8 output shown correctly on a console, the
// temporary folder as the default input, sleeping polls.
#include "app/ReaderApp.h"

#include "platform/TextConversion.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

namespace {

using platform::utf8ToWide;
using platform::wideToUtf8;

// A console takes UTF-16 through WriteConsoleW, whatever its code page; a
// pipe or a file gets the UTF-8 bytes.
class StreamWriter {
public:
    // GetConsoleMode succeeds for console handles only, so a stream sent to a file or pipe leaves
    // isConsole_ false and takes the byte path in write().
    explicit StreamWriter(DWORD which) : handle_(::GetStdHandle(which)) {
        DWORD mode = 0;
        isConsole_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle_, &mode);
        if (isConsole_) {
            // If the mode already has the escape-sequence bit, nothing is changed; otherwise the
            // console is asked to turn it on, and its answer decides whether colour can be shown.
            showsColour_ = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                           ::SetConsoleMode(handle_, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
    void write(std::string_view utf8) const {
        // GetStdHandle gives null when the process has no such stream, and INVALID_HANDLE_VALUE on
        // an error; the text is then dropped.
        if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) {
            return;
        }
        if (isConsole_) {
            // Each call is converted by itself, with nothing carried over to the next, so a piece
            // must not end inside a UTF-8 character.
            const std::wstring wide = utf8ToWide(utf8);
            DWORD written = 0;
            ::WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
            return;
        }
        while (!utf8.empty()) {
            DWORD written = 0;
            // One WriteFile may take only part: of 10 bytes with 4 written, the next turn offers
            // the other 6. Stopping at zero written keeps the loop from running forever, and a
            // failure drops the rest without throwing.
            if (!::WriteFile(handle_, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) ||
                written == 0) {
                return;
            }
            utf8.remove_prefix(written);
        }
    }
    bool showsColour() const { return isConsole_ && showsColour_; }

private:
    HANDLE handle_;
    bool isConsole_ = false;
    bool showsColour_ = false;
};

class WindowsConsole final : public trelm::Console {
public:
    void writeOut(std::string_view utf8) override { out_.write(utf8); }
    void writeError(std::string_view utf8) override { error_.write(utf8); }
    bool outputShowsColour() const { return out_.showsColour(); }

private:
    // Each stream is probed separately, so output can go to a file as UTF-8 while errors still
    // reach the console as UTF-16.
    StreamWriter out_{STD_OUTPUT_HANDLE};
    StreamWriter error_{STD_ERROR_HANDLE};
};

class WindowsPlatform final : public trelm::ReaderPlatform {
public:
    // Only a reference is kept, so the console must outlive the platform.
    explicit WindowsPlatform(const WindowsConsole& console) : console_(console) {}
    std::string defaultFolder() override {
        wchar_t folder[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
        // On success the length leaves out the final null, so MAX_PATH is the longest that fits; a
        // larger value is the room needed, with the folder not written.
        if (length == 0 || length > MAX_PATH) {
            return ".";
        }
        return wideToUtf8(folder);
    }
    // A console that refuses escape sequences counts as no terminal here.
    bool outputIsTerminal() override { return console_.outputShowsColour(); }
    bool noColourRequested() override {
        const wchar_t* value = _wgetenv(L"NO_COLOR");
        return value != nullptr && value[0] != L'\0';
    }
    bool pause(unsigned milliseconds) override {
        ::Sleep(milliseconds);
        return true;
    }
    // FILETIME counts 100 ns from 1601; Unix time milliseconds from 1970.
    static constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000LL;
    std::int64_t unixNowMs() override {
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        // The high half is widened before the shift, as shifting a 32-bit value by 32 is
        // undefined.
        const std::int64_t ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
                                                             now.dwLowDateTime);
        // 10000 ticks make a millisecond: 25000 ticks past the 1970 epoch give 2, the remainder
        // dropped.
        return (ticks - kUnixEpochAsFileTime) / 10000;
    }
    trelm::LogTime localTimeAt(std::int64_t unixMs) override {
        // The reverse of unixNowMs(): 1500 ms becomes 15000000 ticks added to the epoch. Times
        // before 1970 are negative and simply subtract.
        const std::uint64_t ticks = static_cast<std::uint64_t>(unixMs * 10000 + kUnixEpochAsFileTime);
        FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        SYSTEMTIME universal{};
        SYSTEMTIME local{};
        // The zone's rule for that moment, not today's offset.
        if (!::FileTimeToSystemTime(&utc, &universal) ||
            !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
            // A time Windows can't convert is answered with the present local time.
            return localNow();
        }
        return trelm::timeFromParts(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                                    local.wMilliseconds);
    }
    trelm::LogTime localNow() override {
        SYSTEMTIME now{};
        ::GetLocalTime(&now);
        return trelm::timeFromParts(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                                    now.wMilliseconds);
    }

private:
    const WindowsConsole& console_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(wideToUtf8(argv[i]));
    }
    // "-" reads a log from standard input: its bytes as they are, no CR LF turned into LF.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    // Declared before the platform, which refers to it, and so destroyed after it.
    WindowsConsole console;
    WindowsPlatform platform(console);
    return trelm::runReader(arguments, console, platform);
}
