// A small host: loads HalvexEventDispatcher.dll from its own folder, calls
// one export with the texts from its command line, says whether the request
// was accepted and shows the records that this process appended to
// Trelm.log. Usage and exit codes: ToolOptions.h.
#include "HalvexEventDispatcher.h"

#include "ConsoleText.h"
#include "LoadFailure.h"
#include "LogRecords.h"
#include "ToolOptions.h"

#include "logformat/LogFormat.h"
#include "platform/SystemErrorText.h"
#include "platform/TextConversion.h"
#include "platform/WholeFile.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using halvex_tool::writeText;

constexpr wchar_t kToolName[] = L"halvex-broadcast: ";
constexpr wchar_t kDllName[] = L"HalvexEventDispatcher.dll";
constexpr wchar_t kMessagingDllName[] = L"HalvexMessage5.dll";

void complain(const std::wstring& text) { writeText(STD_ERROR_HANDLE, kToolName + text + L"\n"); }

std::string toUtf8(const std::wstring& text) { return platform::wideToUtf8(text); }

// The result keeps its trailing backslash, so a file name can be appended directly:
// C:\tools\host.exe gives C:\tools\. Without any backslash, as when the call fails and the path is
// empty, find_last_of gives npos, npos + 1 wraps to 0 and the folder is empty.
std::wstring ownFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring logPath() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    // Zero means failure, and a length beyond the buffer is the size Windows would have needed, so
    // `folder` holds no usable path in either case. On success the path already ends in a
    // backslash, and the file name follows without one.
    if (length == 0 || length > MAX_PATH) {
        return std::wstring();
    }
    return std::wstring(folder, length) + platform::utf8ToWide(trelm::kLogFileName);
}

// The whole log, or nothing when there is none yet.
std::vector<unsigned char> readLog(const std::wstring& path) {
    std::vector<unsigned char> bytes;
    platform::readWholeFile(path, bytes);
    return bytes;
}

halvex_tool::LibraryFile libraryFile(const std::wstring& folder, const wchar_t* name) {
    halvex_tool::LibraryFile file;
    file.name = name;
    file.present = ::GetFileAttributesW((folder + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    // The machine type is read only from a file that is there; otherwise `machine` keeps the value
    // LibraryFile gives it.
    if (file.present) {
        std::vector<unsigned char> bytes;
        platform::readWholeFile(folder + name, bytes);
        file.machine = halvex_tool::imageMachine(bytes);
    }
    return file;
}

void reportLoadFailure(const std::wstring& folder, DWORD error) {
    complain(L"cannot load " + folder + kDllName + L": " + platform::systemErrorText(error));
    // Both libraries are examined because Windows reports error 126 for a missing library and also
    // for one whose own dependency is missing.
    const std::vector<halvex_tool::LibraryFile> libraries = {libraryFile(folder, kDllName),
                                                             libraryFile(folder, kMessagingDllName)};
    for (const std::wstring& reason : halvex_tool::loadFailureReasons(folder, error, libraries)) {
        complain(reason);
    }
}

void showRecords(const std::wstring& log, std::size_t from) {
    // The offset leaves out what the log held before the request, and the process id leaves out
    // what other processes appended meanwhile.
    const auto records = halvex_tool::recordsOfProcess(readLog(log), from, ::GetCurrentProcessId());
    std::wstring text = L"records this process appended to " + log + L":\n";
    for (const auto& record : records) {
        text += L"  " + record + L"\n";
    }
    if (records.empty()) {
        text += L"  (none)\n";
    }
    writeText(STD_OUTPUT_HANDLE, text);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    halvex_tool::Request request;
    std::wstring error;
    switch (halvex_tool::parseToolArguments(std::vector<std::wstring>(argv + 1, argv + argc), request, error)) {
    // Help that was asked for is a success and goes to standard output; a usage error sends the
    // same text to standard error, behind its reason.
    case halvex_tool::ParseOutcome::kHelp: writeText(STD_OUTPUT_HANDLE, halvex_tool::kUsageText); return halvex_tool::kAccepted;
    case halvex_tool::ParseOutcome::kUsageError:
        complain(error);
        writeText(STD_ERROR_HANDLE, halvex_tool::kUsageText);
        return halvex_tool::kUsage;
    case halvex_tool::ParseOutcome::kRun: break;
    }

    const std::wstring folder = ownFolder();
    // With a full path Windows loads this very file instead of searching its usual folders for the
    // name.
    HMODULE library = ::LoadLibraryW((folder + kDllName).c_str());
    if (library == nullptr) {
        // The last error is fetched as an argument, before the file and console calls inside
        // reportLoadFailure can replace it.
        reportLoadFailure(folder, ::GetLastError());
        return halvex_tool::kLibraryNotLoaded;
    }
    const bool signin = request.command == halvex_tool::Command::kSignin;
    const char* exportName = signin ? "broadcastHalvexEvent" : "broadcastHalvexEventForSignout";
    FARPROC address = ::GetProcAddress(library, exportName);
    if (address == nullptr) {
        complain(folder + kDllName + L" does not export " + std::wstring(exportName, exportName + std::strlen(exportName)));
        ::FreeLibrary(library);
        return halvex_tool::kExportMissing;
    }

    const std::wstring log = logPath();
    // This must be measured before the export is called. If the log has 1000 bytes now and 1300
    // afterwards, showRecords looks only at records that begin at byte 1000 or later.
    const std::size_t logSizeBefore = readLog(log).size();
    // These strings must stay alive until the export returns, because it receives pointers into
    // them.
    const std::string status = toUtf8(request.status);
    const std::string appId = toUtf8(request.appId);
    const std::string callerId = toUtf8(request.callerId);
    // A null pointer tells the export that the text was not given, which an empty argument on the
    // command line is not.
    const char* statusText = request.hasStatus ? status.c_str() : nullptr;
    const char* appIdText = request.hasAppId ? appId.c_str() : nullptr;
    bool accepted = false;
    if (signin) {
        // The cast checks nothing: the function type must match the export's real signature and
        // calling convention. Going through void* avoids the compiler's warning about casting
        // between unlike function types.
        auto broadcast = reinterpret_cast<BroadcastHalvexEventFunction>(reinterpret_cast<void*>(address));
        accepted = broadcast(appIdText, statusText, request.hasCallerId ? callerId.c_str() : nullptr, nullptr, nullptr);
    } else {
        auto broadcast = reinterpret_cast<BroadcastHalvexEventForSignoutFunction>(reinterpret_cast<void*>(address));
        accepted = broadcast(appIdText, statusText);
    }
    // Freeing the library closes the log, so what we read next is complete.
    ::FreeLibrary(library);

    const std::string name(exportName);
    writeText(STD_OUTPUT_HANDLE, std::wstring(name.begin(), name.end()) + (accepted ? L": accepted\n" : L": rejected\n"));
    showRecords(log, logSizeBefore);
    // The exit code follows the export's answer alone, whether or not any records were found.
    return accepted ? halvex_tool::kAccepted : halvex_tool::kRejected;
}
