#include "broadcast/BrokerCheck.h"

#include "broadcast/BroadcastConstants.h"
#include "broadcast/BrokerLocation.h"
#include "platform/UniqueRegKey.h"

#include <windows.h>

#include <cwchar>

namespace {

// A variable that exists but is empty yields an empty value, not "missing".
// Only the system's error code tells the two apart: the size that the
// probe reports for an empty variable is not the same on every platform.
bool readEnvironmentVariable(const wchar_t* name, std::wstring& value) {
    std::wstring buffer(1, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(name, &buffer[0], static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            // ERROR_ENVVAR_NOT_FOUND, or a read that failed otherwise.
            if (::GetLastError() != ERROR_SUCCESS) {
                return false;
            }
            value.clear();
            return true;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            value.swap(buffer);
            return true;
        }
        // Too small: length is the size needed, terminator included. The
        // value may grow meanwhile; then the loop goes round again.
        buffer.assign(length, L'\0');
    }
}

// A directory of that name counts as well.
bool pathExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool lastComponentIsBroker(const std::wstring& path, wchar_t separator) {
    const std::size_t position = path.rfind(separator);
    return position != std::wstring::npos && path.compare(position + 1, std::wstring::npos, halvex::kBrokerFileName) == 0;
}

}  // namespace

std::wstring getDefaultIPCBrokerPath(bool x86) {
    std::wstring folder;
    if (!readEnvironmentVariable(x86 ? halvex::kCommonFilesX86Variable : halvex::kCommonFilesVariable, folder)) {
        folder = halvex::kFallbackCommonFiles;
    }
    return folder + halvex::kBrokerFolderBelowCommonFiles + L'\\' + halvex::kBrokerFileName;
}

bool isIPCBrokerFileName(const std::wstring& path) {
    return lastComponentIsBroker(path, L'\\') || lastComponentIsBroker(path, L'/');
}

bool readIPCBrokerPathFromRegistry(std::wstring& path) {
    wchar_t buffer[halvex::kRegistryValueChars] = {};
    platform::UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, halvex::kBrokerRegistryKey, 0, KEY_READ | KEY_WOW64_64KEY,
                        key.receive()) != ERROR_SUCCESS) {
        return false;
    }
    DWORD size = sizeof buffer;
    if (::RegQueryValueExW(key.get(), halvex::kBrokerRegistryValue, nullptr, nullptr,
                           reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
        return false;
    }
    path.assign(buffer, wcsnlen(buffer, halvex::kRegistryValueChars));
    return isIPCBrokerFileName(path);
}

int checkIPCBrokerInstallation() {
    try {
        if (pathExists(getDefaultIPCBrokerPath(true)) || pathExists(getDefaultIPCBrokerPath(false))) {
            return halvex::kBrokerFound;
        }
        std::wstring recorded;
        if (readIPCBrokerPathFromRegistry(recorded) && pathExists(recorded)) {
            return halvex::kBrokerFound;
        }
        return halvex::kBrokerNotFound;
    } catch (...) {
        return halvex::kBrokerCheckFailed;
    }
}
