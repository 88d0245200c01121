// The simulation's worlds each make and drop files of tens of mebibytes, a
// schedule after another: from the system, every such block is mapped fresh,
// touched page by page and unmapped again, which costs more than the whole
// schedule. So the programs that run worlds keep freed large blocks, by
// size class, and hand them out again.
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr std::size_t kLargeBytes = 256 * 1024;
constexpr unsigned kClasses = 12;                       // 256 KiB .. 512 MiB
constexpr std::size_t kCacheBound = 384 * 1024 * 1024;  // held back at most, of a 32-bit address space
// Each block remembers its class just before what it hands out.
constexpr std::size_t kHeader = 16;

struct Cache {
    std::mutex lock;
    std::vector<void*> free[kClasses];
    std::size_t held = 0;
};

Cache& cache() {
    static Cache* theCache = new Cache;  // never destroyed: blocks may be freed at exit
    return *theCache;
}

unsigned classOf(std::size_t bytes) {
    unsigned c = 0;
    while ((kLargeBytes << c) < bytes && c + 1 < kClasses) {
        ++c;
    }
    return c;
}

void* allocate(std::size_t bytes) {
    if (bytes + kHeader > kLargeBytes) {
        const unsigned c = classOf(bytes + kHeader);
        const std::size_t size = kLargeBytes << c;
        if (size >= bytes + kHeader) {
            Cache& blocks = cache();
            {
                const std::lock_guard<std::mutex> hold(blocks.lock);
                if (!blocks.free[c].empty()) {
                    void* block = blocks.free[c].back();
                    blocks.free[c].pop_back();
                    blocks.held -= size;
                    return static_cast<char*>(block) + kHeader;
                }
            }
            void* block = std::malloc(size);
            if (block == nullptr) {
                throw std::bad_alloc();
            }
            *static_cast<unsigned*>(block) = c + 1;
            return static_cast<char*>(block) + kHeader;
        }
    }
    void* block = std::malloc(bytes + kHeader);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<unsigned*>(block) = 0;
    return static_cast<char*>(block) + kHeader;
}

void release(void* pointer) noexcept {
    if (pointer == nullptr) {
        return;
    }
    void* block = static_cast<char*>(pointer) - kHeader;
    const unsigned tag = *static_cast<unsigned*>(block);
    if (tag != 0) {
        const unsigned c = tag - 1;
        const std::size_t size = kLargeBytes << c;
        Cache& blocks = cache();
        const std::lock_guard<std::mutex> hold(blocks.lock);
        if (blocks.held + size <= kCacheBound) {
            blocks.free[c].push_back(block);
            blocks.held += size;
            return;
        }
    }
    std::free(block);
}

}  // namespace

void* operator new(std::size_t bytes) { return allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return allocate(bytes);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return allocate(bytes);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
