#pragma once

// A file API and a fresh folder to try it in: the system's own in a
// temporary folder under Wine, or the simulated volume. The same table of
// cases runs in both, so that the model is pinned to the real API wherever
// Wine answers as Windows does.
#include "fs/SimFileSystem.h"
#include "platform/FileApi.h"

#include <windows.h>

#include <memory>
#include <string>

namespace simtest {

enum class WorldKind { System, Simulated };

class FileApiWorld {
public:
    virtual ~FileApiWorld() = default;
    virtual platform::FileApi& api() = 0;
    virtual WorldKind kind() const = 0;
    // `name` in the world's own folder (which exists and is empty at first).
    virtual std::wstring path(const std::wstring& name) const = 0;
    virtual void makeFolder(const std::wstring& path) = 0;
    virtual void setAttributes(const std::wstring& path, DWORD attributes) = 0;
    // A mapping and a view of the whole file through `file`, kept until unmapAll.
    virtual bool map(HANDLE file) = 0;
    virtual void unmapAll() = 0;
};

std::unique_ptr<FileApiWorld> makeWorld(WorldKind kind);
const char* worldName(WorldKind kind);

// A file of `bytes` made through the API, closed again.
void makeFileWith(platform::FileApi& api, const std::wstring& path, const std::string& bytes);

}  // namespace simtest
