#pragma once

// Running out of memory on purpose: while one of these lives, the next
// allocation made through operator new on its thread (or the one after
// `after` more) throws std::bad_alloc.
// The suite that links FailingAllocation.cpp gets its operator new from there.
namespace testing_support {

class NextAllocationFails {
public:
    explicit NextAllocationFails(unsigned after = 0);
    ~NextAllocationFails();
    NextAllocationFails(const NextAllocationFails&) = delete;
    NextAllocationFails& operator=(const NextAllocationFails&) = delete;

    // Whether an allocation was refused: a code path that allocated nothing proves nothing.
    bool refused() const;
};

}  // namespace testing_support
