/*
 * Gives the tests one interface over two file APIs: one world passes calls to the Win32 API inside
 * a temporary folder, the other to a SimFileSystem that it owns. makeWorld picks the world; a test
 * then takes paths from path() and works through api(). Both worlds keep the views they map in a
 * list, which unmapAll empties. makeFileWith touches nothing but the FileApi it is given, so it
 * serves either world.
 */
#include "FileApiWorlds.h"

#include "ScopedTempFolder.h"

#include <stdexcept>
#include <vector>

namespace simtest {

namespace {

class SystemWorld final : public FileApiWorld {
public:
    // The body runs before the members are destroyed, so the views are closed while folder_ still
    // exists. Windows refuses to delete a file that has a mapped view.
    ~SystemWorld() override {
        unmapAll();
        // The folder is removed afterwards: read-only files would stay.
        for (const std::wstring& file : marked_) {
            ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    }
    platform::FileApi& api() override { return platform::systemFileApi(); }
    WorldKind kind() const override { return WorldKind::System; }
    std::wstring path(const std::wstring& name) const override { return folder_.file(name); }
    void makeFolder(const std::wstring& path) override { ::CreateDirectoryW(path.c_str(), nullptr); }
    void setAttributes(const std::wstring& path, DWORD attributes) override {
        ::SetFileAttributesW(path.c_str(), attributes);
        // Kept whatever the call returned; a path set twice is listed twice, which merely resets
        // it twice.
        marked_.push_back(path);
    }
    bool map(HANDLE file) override {
        // Zero for both size halves means the file's current size, so an empty file cannot be
        // mapped and ends in false.
        HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping == nullptr) {
            return false;
        }
        const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        // Only pairs that reach maps_ are closed by unmapAll, so the mapping has to be closed
        // here.
        if (view == nullptr) {
            ::CloseHandle(mapping);
            return false;
        }
        maps_.push_back(Mapped{mapping, view});
        return true;
    }
    void unmapAll() override {
        for (const Mapped& mapped : maps_) {
            ::UnmapViewOfFile(mapped.view);
            ::CloseHandle(mapped.mapping);
        }
        // Lets a test call unmapAll itself: the destructor's later call finds nothing to close
        // twice.
        maps_.clear();
    }

private:
    struct Mapped {
        HANDLE mapping;
        const void* view;
    };
    testing_support::ScopedTempFolder folder_;
    std::vector<std::wstring> marked_;
    std::vector<Mapped> maps_;
};

class SimulatedWorld final : public FileApiWorld {
public:
    SimulatedWorld() : files_(sim::DeleteMode::Classic) { files_.makeFolder(kFolder); }
    platform::FileApi& api() override { return files_; }
    WorldKind kind() const override { return WorldKind::Simulated; }
    std::wstring path(const std::wstring& name) const override { return std::wstring(kFolder) + L"\\" + name; }
    void makeFolder(const std::wstring& path) override { files_.makeFolder(path); }
    void setAttributes(const std::wstring& path, DWORD attributes) override { files_.setAttributes(path, attributes); }
    bool map(HANDLE file) override {
        // Zero stands for a failed mapping and is never kept for unmapView.
        const std::uint64_t view = files_.mapView(file);
        if (view != 0) {
            views_.push_back(view);
        }
        return view != 0;
    }
    void unmapAll() override {
        for (const std::uint64_t view : views_) {
            files_.unmapView(view);
        }
        views_.clear();
    }

private:
    static constexpr wchar_t kFolder[] = L"C:\\users\\sim\\Temp";
    sim::SimFileSystem files_;
    std::vector<std::uint64_t> views_;
};

}  // namespace

std::unique_ptr<FileApiWorld> makeWorld(WorldKind kind) {
    if (kind == WorldKind::System) {
        return std::make_unique<SystemWorld>();
    }
    return std::make_unique<SimulatedWorld>();
}

const char* worldName(WorldKind kind) { return kind == WorldKind::System ? "Wine" : "Model"; }

void makeFileWith(platform::FileApi& api, const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS empties a file that is already there; sharing 0 makes the open fail while
    // another handle has it open for reading or writing.
    platform::FileHandle file(api, api.createFile(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    DWORD written = 0;
    // The write is skipped when the open failed, and a short write counts as a failure: 3 of 5
    // bytes written throws. The comparison uses the full size, so a string too long for a DWORD
    // throws as well.
    if (!file.valid() || !api.writeFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written) ||
        written != bytes.size()) {
        throw std::runtime_error("makeFileWith: the file could not be made");
    }
}

}  // namespace simtest
