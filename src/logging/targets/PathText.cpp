/*
 * Checks lengths before handing fixed path buffers to the shell path functions, which are not told
 * the buffer's size.
 */
#include "logging/targets/PathText.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwchar>

namespace yarv::targets {

bool copyToPathBuffer(const std::wstring& text, PathBuffer& buffer) {
    if (text.size() >= kPathBufferChars) {
        return false;
    }
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// A path of 250 characters takes a name of 8 (250 + 1 + 8 = 259) but not one of 9, which leaves no
// room for the terminator.
bool appendToPath(PathBuffer& path, const wchar_t* name) {
    // Room for a separator, the name and the terminator.
    if (std::wcslen(path) + 1 + std::wcslen(name) >= kPathBufferChars) {
        return false;
    }
    return ::PathAppendW(path, name) != FALSE;
}

bool renameExtension(PathBuffer& path, const wchar_t* extension) {
    // With no extension the pointer is at the terminator, so the stem is the whole path.
    const std::size_t stemChars = static_cast<std::size_t>(::PathFindExtensionW(path) - path);
    if (stemChars + std::wcslen(extension) >= kPathBufferChars) {
        return false;
    }
    return ::PathRenameExtensionW(path, extension) != FALSE;
}

}  // namespace yarv::targets
