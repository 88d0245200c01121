#pragma once

#include "ScopedEnvironment.h"

#include <string>

namespace testing_support {

// A fresh folder that serves as the temporary folder (TMP and TEMP) of this
// process and the children it starts, for the life of the object. Removed
// with everything in it afterwards.
class ScopedTempFolder {
public:
    ScopedTempFolder();
    ~ScopedTempFolder();
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    // The folder with its trailing backslash, as GetTempPathW now reports it.
    const std::wstring& path() const { return path_; }
    std::wstring file(const std::wstring& name) const { return path_ + name; }

private:
    std::wstring path_;
    ScopedVariable tmp_;
    ScopedVariable temp_;
};

// Points TMP and TEMP at `folder` (which need not exist) until destruction.
class ScopedTempVariables {
public:
    explicit ScopedTempVariables(const std::wstring& folder);
    ~ScopedTempVariables();
    ScopedTempVariables(const ScopedTempVariables&) = delete;
    ScopedTempVariables& operator=(const ScopedTempVariables&) = delete;

private:
    ScopedVariable tmp_;
    ScopedVariable temp_;
};

// Removes a folder and everything below it.
void removeTree(const std::wstring& folder);

// A name no other test of this run uses, for files and kernel objects.
std::wstring uniqueName(const std::wstring& prefix);

}  // namespace testing_support
