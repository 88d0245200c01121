// A message whose texts could not be copied is never sent as if it were
// complete.
#include "HalvexMessage5.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ormik::halvex::api5::IHalvexMessageDispatcher;
using ormik::halvex::api5::SuiteMessage;

// Takes all free address space of this 32-bit process for the life of the
// object, so that no large allocation can succeed meanwhile.
class AddressSpaceHog {
public:
    AddressSpaceHog() {
        for (SIZE_T chunk = SIZE_T(1) << 30; chunk >= 64 * 1024; chunk /= 2) {
            while (void* block = ::VirtualAlloc(nullptr, chunk, MEM_RESERVE, PAGE_NOACCESS)) {
                blocks_[count_++] = block;
                if (count_ == kMaxBlocks) {
                    return;
                }
            }
        }
    }
    ~AddressSpaceHog() {
        for (std::size_t i = 0; i < count_; ++i) {
            ::VirtualFree(blocks_[i], 0, MEM_RELEASE);
        }
    }
    AddressSpaceHog(const AddressSpaceHog&) = delete;
    AddressSpaceHog& operator=(const AddressSpaceHog&) = delete;

private:
    static constexpr std::size_t kMaxBlocks = 4096;
    void* blocks_[kMaxBlocks];  // no allocation of our own while hogging
    std::size_t count_ = 0;
};

TEST(SuiteMessage, PayloadThatCouldNotBeCopiedMakesTheSendFail) {
    const std::string payload(8 * 1024 * 1024, 'p');
    SuiteMessage message("ormik.halvex5.test");
    ASSERT_TRUE(message.IsComplete());
    bool completeWhileHogged = true;
    {
        AddressSpaceHog hog;
        message.SetPayload(payload.c_str());
        completeWhileHogged = message.IsComplete();
    }
    EXPECT_FALSE(completeWhileHogged);
    EXPECT_STREQ(message.GetPayload(), "");

    IHalvexMessageDispatcher* dispatcher = nullptr;
    ASSERT_EQ(IHalvexMessageDispatcher::GetInstance(&dispatcher), HALVEX_MESSAGE_SUCCESS);
    EXPECT_EQ(dispatcher->Send(message), HALVEX_MESSAGE_OUT_OF_MEMORY);
    IHalvexMessageDispatcher::ReleaseInstance();

    // A later copy that succeeds makes the message whole again.
    message.SetPayload("small");
    EXPECT_TRUE(message.IsComplete());
    EXPECT_STREQ(message.GetPayload(), "small");
}

}  // namespace
