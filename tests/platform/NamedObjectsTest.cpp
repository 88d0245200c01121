// The named mutex and the rotation's claim when the name was made by a
// process of other rights (an elevated host, a service): Windows then
// refuses CreateMutexW and CreateEventW with ERROR_ACCESS_DENIED, which Wine
// never does, so the named objects' seam answers as Windows documents it.
#include "platform/NamedClaim.h"
#include "platform/NamedMutex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Names made by another account: creating them is refused; a mutex of
// that name can be opened to wait on it and release it.
class OtherAccountsObjects final : public platform::KernelObjects {
public:
    HANDLE createMutex(const wchar_t*) override { return refused(); }
    HANDLE openMutex(const wchar_t* name) override {
        opened.push_back(name);
        return reinterpret_cast<HANDLE>(0x4000);
    }
    BOOL releaseMutex(HANDLE) override { return TRUE; }
    HANDLE createEvent(const wchar_t*) override { return refused(); }
    BOOL closeHandle(HANDLE) override { return TRUE; }

    std::vector<std::wstring> opened;

private:
    static HANDLE refused() {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
};

TEST(NamedObjectsOfOtherRights, TheMutexIsOpenedWhenCreatingItIsRefused) {
    OtherAccountsObjects objects;
    platform::NamedMutex mutex(objects);
    ASSERT_TRUE(mutex.createOrOpen(L"Trelm.log"));
    EXPECT_EQ(mutex.handle(), reinterpret_cast<HANDLE>(0x4000));
    EXPECT_EQ(objects.opened, (std::vector<std::wstring>{L"Trelm.log"}));
}

TEST(NamedObjectsOfOtherRights, AClaimWeMayNotOpenIsHeld) {
    OtherAccountsObjects objects;
    platform::NamedClaim claim(objects);
    EXPECT_EQ(claim.take(L"Trelm.log.rotating"), platform::NamedClaim::Take::Held);
    EXPECT_FALSE(claim.held());
}

}  // namespace
