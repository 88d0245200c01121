#pragma once

#include "platform/UniqueHandle.h"

#include <windows.h>

#include <string>

namespace testing_support {

// A reader that maps a file, as some viewers do: writers go on appending,
// but nobody can shorten or empty the file while the view is there.
class MappedReader {
public:
    explicit MappedReader(const std::wstring& path)
        : file_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)),
          mapping_(::CreateFileMappingW(file_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr)),
          view_(::MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, 0)) {}
    ~MappedReader() { unmap(); }
    MappedReader(const MappedReader&) = delete;
    MappedReader& operator=(const MappedReader&) = delete;

    bool mapped() const { return view_ != nullptr; }
    void unmap() {
        if (view_ != nullptr) {
            ::UnmapViewOfFile(view_);
            view_ = nullptr;
        }
        mapping_.reset();
        file_.reset();
    }

private:
    platform::UniqueHandle file_;
    platform::UniqueHandle mapping_;
    const void* view_;
};

}  // namespace testing_support
