#pragma once

#include "ScopedEnvironment.h"

#include <string>

namespace testing_support {

// Where an installed broker lives below a Common Files folder, and its name:
// the broker check's own (broadcast/BrokerLocation.h).
extern const wchar_t* const kBrokerFolderBelowCommonFiles;
extern const wchar_t* const kBrokerProgram;

// The broker's path below `commonFiles` (a folder without its trailing
// backslash).
std::wstring brokerPathBelow(const std::wstring& commonFiles);

// Makes every missing folder on the way to `path`, then an empty file
// there; paths beyond MAX_PATH are made as well.
void createFileAndFolders(const std::wstring& path);

enum class BrokerCopy { kEmptyFile, kRunnable };

// Installs the broker below `commonFiles` as the check looks for it: an
// empty file of its name, or a copy of the stand-in broker built beside the
// running program that can be started from there. Returns its path.
std::wstring installBroker(const std::wstring& commonFiles, BrokerCopy copy);

// The two Common Files variables the broker check reads, pointed at folders
// of the test (CommonProgramFiles(x86) first, as the check reads them) and
// restored afterwards.
class ScopedCommonFiles {
public:
    ScopedCommonFiles(const std::wstring& x86Folder, const std::wstring& nativeFolder)
        : x86_(kX86Variable, x86Folder), native_(kNativeVariable, nativeFolder) {}

    static constexpr wchar_t kX86Variable[] = L"CommonProgramFiles(x86)";
    static constexpr wchar_t kNativeVariable[] = L"CommonProgramFiles";

private:
    ScopedVariable x86_;
    ScopedVariable native_;
};

}  // namespace testing_support
