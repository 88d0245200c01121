// The per-thread keys that the DLLs' runtime reaches instead of the thread
// library's; this suite is linked the same way.
#include <windows.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<int> destroyed{0};
std::atomic<void*> lastDestroyed{nullptr};

void countDestruction(void* value) {
    ++destroyed;
    lastDestroyed = value;
}

TEST(ThreadLibraryKeys, EachThreadSeesItsOwnValueAndItsDestructorRunsWhenItEnds) {
    pthread_key_t key;
    ASSERT_EQ(pthread_key_create(&key, &countDestruction), 0);
    int mine = 1;
    int theirs = 2;
    ASSERT_EQ(pthread_setspecific(key, &mine), 0);
    destroyed = 0;
    void* seenBeforeSet = &mine;
    void* seenAfterSet = nullptr;
    std::thread other([&] {
        seenBeforeSet = pthread_getspecific(key);
        pthread_setspecific(key, &theirs);
        seenAfterSet = pthread_getspecific(key);
    });
    other.join();
    EXPECT_EQ(seenBeforeSet, nullptr);
    EXPECT_EQ(seenAfterSet, &theirs);
    EXPECT_EQ(pthread_getspecific(key), &mine);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(lastDestroyed.load(), &theirs);

    // Deleting a key runs no destructor, and leaves no callback behind.
    ASSERT_EQ(pthread_key_delete(key), 0);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_NE(pthread_key_delete(key), 0);
}

TEST(ThreadLibraryKeys, ALookUpLeavesTheLastErrorAsItWas) {
    pthread_key_t key;
    ASSERT_EQ(pthread_key_create(&key, nullptr), 0);
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(pthread_getspecific(key), nullptr);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    pthread_key_delete(key);
}

}  // namespace
