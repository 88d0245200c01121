/*
 * Lays out a broker installation below a folder of the test's choosing. The path is composed
 * first, then its folders and an empty file are made, and only a runnable install copies the real
 * program over that file.
 */
#include "BrokerInstall.h"

#include "ChildProcess.h"
#include "broadcast/BrokerLocation.h"

#include <windows.h>

#include <stdexcept>

namespace testing_support {

const wchar_t* const kBrokerFolderBelowCommonFiles = halvex::kBrokerFolderBelowCommonFiles;
const wchar_t* const kBrokerProgram = halvex::kBrokerFileName;

namespace {

// Long paths go through the \\?\ form, which takes them whole.
constexpr wchar_t kLongPathPrefix[] = L"\\\\?\\";
// The first backslash after a drive's root ("C:\").
constexpr std::size_t kFirstFolderSearchStart = 3;

}  // namespace

std::wstring brokerPathBelow(const std::wstring& commonFiles) {
    return commonFiles + kBrokerFolderBelowCommonFiles + L"\\" + kBrokerProgram;
}

void createFileAndFolders(const std::wstring& path) {
    // For C:\a\b\x.exe this makes C:\a and then C:\a\b, parents first. Results are not looked at
    // because a folder may already exist; one that is really missing makes the file creation below
    // fail.
    for (std::size_t slash = path.find(L'\\', kFirstFolderSearchStart); slash != std::wstring::npos;
         slash = path.find(L'\\', slash + 1)) {
        ::CreateDirectoryW((kLongPathPrefix + path.substr(0, slash)).c_str(), nullptr);
    }
    const HANDLE file = ::CreateFileW((kLongPathPrefix + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot create a file and its folders");
    }
    ::CloseHandle(file);
}

std::wstring installBroker(const std::wstring& commonFiles, BrokerCopy copy) {
    const std::wstring path = brokerPathBelow(commonFiles);
    createFileAndFolders(path);
    // The copy needs the folders made above, and FALSE lets it replace the empty file.
    if (copy == BrokerCopy::kRunnable &&
        !::CopyFileW((programFolder() + kBrokerProgram).c_str(), path.c_str(), FALSE)) {
        throw std::runtime_error("cannot copy the stand-in broker");
    }
    return path;
}

}  // namespace testing_support
