#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace sim {

// A Win32 path as the simulated volume reads it: "C:\Temp\Trelm.log", with
// '/' taken as '\', repeated separators, "." and ".." folded away and the
// trailing dots and spaces of each name dropped, as Win32 does before a
// call reaches the file system. Names are compared by their upper case
// (`key`) and keep the spelling they were given.
struct SimPath {
    std::vector<std::wstring> parts;  // the drive ("C:") first, then each name
    DWORD error = ERROR_SUCCESS;      // ERROR_INVALID_NAME for a name no file can have

    bool valid() const { return error == ERROR_SUCCESS; }
    bool isRoot() const { return parts.size() == 1; }
    // The folder that holds the last name, and that name.
    std::wstring folderKey() const;
    std::wstring folderSpelling() const;
    const std::wstring& name() const { return parts.back(); }
    std::wstring key() const;
    std::wstring spelling() const;
};

// Only absolute drive paths ("X:\..." or "\\?\X:\..."): the model has no
// current folder and no network, and a relative path reaching it is a fault
// of the simulation, thrown as std::invalid_argument. `wildcardsInLast`
// lets the last name hold the wildcards of a search pattern.
SimPath parseSimPath(const wchar_t* path, bool wildcardsInLast = false);

// The upper case by which the volume compares names.
std::wstring upperName(const std::wstring& name);

// "C:\Temp" for the folder key "C:\TEMP" and the name "Trelm.log": a path joined.
std::wstring joinPath(const std::wstring& folder, const std::wstring& name);

}  // namespace sim
