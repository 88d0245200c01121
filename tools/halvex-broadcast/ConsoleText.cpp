/*
 * Sends text to a standard handle in the form its target can take. A missing handle or empty text
 * writes nothing, and a failed write ends the output silently, so callers get no result to check.
 */
#include "ConsoleText.h"

#include "platform/TextConversion.h"

namespace halvex_tool {

void writeText(DWORD standardHandle, const std::wstring& text) {
    HANDLE target = ::GetStdHandle(standardHandle);
    if (target == nullptr || target == INVALID_HANDLE_VALUE || text.empty()) {
        return;
    }
    DWORD mode = 0;
    // GetConsoleMode succeeds for a console handle alone, which tells a console from a file or
    // pipe.
    if (::GetConsoleMode(target, &mode)) {
        DWORD written = 0;
        ::WriteConsoleW(target, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string bytes = platform::wideToUtf8(text);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    // WriteFile may take fewer bytes than offered, for instance on a pipe, so the rest is offered
    // again. A write of 0 bytes ends the loop, which would otherwise never finish.
    while (left != 0) {
        DWORD written = 0;
        if (!::WriteFile(target, data, static_cast<DWORD>(left), &written, nullptr) || written == 0) {
            return;
        }
        data += written;
        left -= written;
    }
}

}  // namespace halvex_tool
