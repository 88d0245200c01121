// A small host: loads HalvexEventDispatcher.dll from its own folder, calls
// one export with the texts from its command line, says whether the request
// was accepted and shows the records that the call appended to Trelm.log.
#include "HalvexEventDispatcher.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

enum ExitCode {
    kAccepted = 0,
    kRejected = 1,
    kUsage = 2,
    kLibraryMissing = 3,
    kExportMissing = 4,
};

const char kUsageText[] =
    "usage: halvex-broadcast signin  (--status TEXT | --null-status) [--caller-id TEXT] [--app-id TEXT]\n"
    "       halvex-broadcast signout (--status TEXT | --null-status) [--app-id TEXT]\n"
    "Without --app-id the application id is passed as null; without --caller-id so is the caller id.\n";

struct Request {
    std::wstring command;
    bool hasStatus = false;
    std::string status;
    bool hasCallerId = false;
    std::string callerId;
    bool hasAppId = false;
    std::string appId;
};

std::string toUtf8(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(text.size());
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &result[0], needed, nullptr, nullptr);
    return result;
}

void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

bool parse(int argc, wchar_t** argv, Request& request) {
    if (argc < 2) {
        return false;
    }
    request.command = argv[1];
    if (request.command != L"signin" && request.command != L"signout") {
        return false;
    }
    bool nullStatus = false;
    for (int i = 2; i < argc; ++i) {
        const std::wstring option = argv[i];
        if (option == L"--null-status") {
            nullStatus = true;
            continue;
        }
        if (i + 1 >= argc) {
            return false;
        }
        const std::string value = toUtf8(argv[++i]);
        if (option == L"--status") {
            request.hasStatus = true;
            request.status = value;
        } else if (option == L"--caller-id" && request.command == L"signin") {
            request.hasCallerId = true;
            request.callerId = value;
        } else if (option == L"--app-id") {
            request.hasAppId = true;
            request.appId = value;
        } else {
            return false;
        }
    }
    // Exactly one of --status and --null-status.
    return request.hasStatus != nullStatus;
}

std::wstring ownFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring logPath() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    return length == 0 || length > MAX_PATH ? std::wstring() : std::wstring(folder, length) + L"Trelm.log";
}

std::vector<unsigned char> readFile(const std::wstring& path) {
    std::vector<unsigned char> bytes;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return bytes;
    }
    unsigned char block[65536];
    DWORD read = 0;
    while (::ReadFile(file, block, sizeof block, &read, nullptr) && read != 0) {
        bytes.insert(bytes.end(), block, block + read);
    }
    ::CloseHandle(file);
    return bytes;
}

// Prints, in UTF-8, the UTF-16LE records that follow `from` in the log.
void printAppendedRecords(const std::wstring& path, std::size_t from) {
    const std::vector<unsigned char> bytes = readFile(path);
    if (bytes.size() < from) {
        from = 0;  // rotated meanwhile: all of the new file is ours
    }
    if (from < 2 && bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        from = 2;
    }
    std::wstring text;
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    print("records appended to " + toUtf8(path) + ":\n");
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        print("  " + toUtf8(text.substr(start, end - start)) + "\n");
        start = end + 2;
    }
    if (text.empty()) {
        print("  (none)\n");
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Request request;
    if (!parse(argc, argv, request)) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    const std::wstring dllPath = ownFolder() + L"HalvexEventDispatcher.dll";
    HMODULE library = ::LoadLibraryW(dllPath.c_str());
    if (library == nullptr) {
        std::fprintf(stderr, "halvex-broadcast: cannot load %s (error %lu)\n", toUtf8(dllPath).c_str(),
                     ::GetLastError());
        return kLibraryMissing;
    }
    const char* exportName = request.command == L"signin" ? "broadcastHalvexEvent" : "broadcastHalvexEventForSignout";
    FARPROC address = ::GetProcAddress(library, exportName);
    if (address == nullptr) {
        std::fprintf(stderr, "halvex-broadcast: %s does not export %s\n", toUtf8(dllPath).c_str(), exportName);
        ::FreeLibrary(library);
        return kExportMissing;
    }

    const std::wstring log = logPath();
    const std::size_t logSizeBefore = readFile(log).size();
    const char* status = request.hasStatus ? request.status.c_str() : nullptr;
    const char* appId = request.hasAppId ? request.appId.c_str() : nullptr;
    bool accepted = false;
    if (request.command == L"signin") {
        const char* callerId = request.hasCallerId ? request.callerId.c_str() : nullptr;
        auto broadcast = reinterpret_cast<BroadcastHalvexEventFunction>(reinterpret_cast<void*>(address));
        accepted = broadcast(appId, status, callerId, nullptr, nullptr);
    } else {
        auto broadcast = reinterpret_cast<BroadcastHalvexEventForSignoutFunction>(reinterpret_cast<void*>(address));
        accepted = broadcast(appId, status);
    }
    // Freeing the library closes the log, so what we read next is complete.
    ::FreeLibrary(library);

    print(std::string(exportName) + (accepted ? ": accepted\n" : ": rejected\n"));
    printAppendedRecords(log, logSizeBefore);
    std::fflush(stdout);
    return accepted ? kAccepted : kRejected;
}
