#pragma once

#include <cstdint>

namespace sim {

// The simulated volume's bytes: what the files hold (delete-pending ones
// and ones without a name still open too), against its capacity. Counted in
// bytes, not clusters.
class VolumeSpace {
public:
    // The default is larger than any schedule writes: a full disk is a choice of the test.
    static constexpr std::uint64_t kDefaultCapacity = 1ULL << 40;

    std::uint64_t capacity() const { return capacity_; }
    void setCapacity(std::uint64_t bytes) { capacity_ = bytes; }
    std::uint64_t used() const { return used_; }
    std::uint64_t room() const { return capacity_ > used_ ? capacity_ - used_ : 0; }
    void grow(std::uint64_t bytes) { used_ += bytes; }
    void shrink(std::uint64_t bytes) { used_ -= bytes; }

private:
    std::uint64_t capacity_ = kDefaultCapacity;
    std::uint64_t used_ = 0;
};

}  // namespace sim
