/*
 * Replaces the program's operator new and delete with ones built on malloc and free, where
 * per-thread state armed by the guard object makes one chosen allocation throw.
 */
#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {

// Per thread, so that gtest's own threads and allocations are never touched.
thread_local bool failNext = false;
thread_local unsigned letThrough = 0;
thread_local bool refusedOne = false;

}  // namespace

namespace testing_support {

NextAllocationFails::NextAllocationFails(unsigned after) {
    failNext = true;
    letThrough = after;
    refusedOne = false;
}

NextAllocationFails::~NextAllocationFails() { failNext = false; }

bool NextAllocationFails::refused() const { return refusedOne; }

}  // namespace testing_support

void* operator new(std::size_t size) {
    // With `after` 2, two allocations count letThrough down to 0 and the third is refused.
    if (failNext && letThrough != 0) {
        --letThrough;
    } else if (failNext) {
        // Disarmed before throwing, so allocations made while the exception is handled succeed.
        failNext = false;
        refusedOne = true;
        throw std::bad_alloc();
    }
    for (;;) {
        // malloc(0) may return null, which would look like exhaustion.
        if (void* memory = std::malloc(size != 0 ? size : 1)) {
            return memory;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
