#include "platform/WholeFile.h"

#include "platform/UniqueHandle.h"

#include <windows.h>

namespace platform {
namespace {

constexpr DWORD kReadBlockBytes = 64 * 1024;

}  // namespace

bool readWholeFile(const std::wstring& path, std::vector<unsigned char>& bytes) {
    bytes.clear();
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return false;
    }
    // The size is a hint only: the file may grow while it is read. One block
    // more than it leaves room for the read that finds the end.
    LARGE_INTEGER size;
    if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 &&
        static_cast<unsigned long long>(size.QuadPart) < bytes.max_size() - kReadBlockBytes) {
        bytes.reserve(static_cast<std::size_t>(size.QuadPart) + kReadBlockBytes);
    }
    for (;;) {
        const std::size_t at = bytes.size();
        bytes.resize(at + kReadBlockBytes);
        DWORD read = 0;
        if (!::ReadFile(file.get(), bytes.data() + at, kReadBlockBytes, &read, nullptr)) {
            bytes.clear();
            return false;
        }
        bytes.resize(at + read);
        if (read == 0) {
            return true;
        }
    }
}

}  // namespace platform
