#pragma once

// Several threads make a first call at once, while the first of them is
// still inside the one-time work the call starts: the harness of the tests of
// one-time initialisation. The work holds itself until every caller has come
// to its call, so that none of them can arrive after it is done.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace platform_tests {

class FirstCallers {
public:
    static constexpr int kThreads = 8;

    // Called by the one-time work: returns once every caller has come to its
    // call, or after a long bound should one never come (then no caller was
    // kept waiting by the work itself, and the test says so).
    void holdWorkUntilAllHaveCome() {
        allCameDuringWork_ = ::WaitForSingleObject(allCame_, kArrivalBoundMs) == WAIT_OBJECT_0;
    }

    // Runs call(t) on each thread t, all let go at once; returns when every call has returned.
    void run(const std::function<void(int)>& call) {
        HANDLE go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ::WaitForSingleObject(go, INFINITE);
                if (++came_ == kThreads) {
                    ::SetEvent(allCame_);
                }
                call(t);
            });
        }
        ::SetEvent(go);
        for (auto& thread : threads) {
            thread.join();
        }
        ::CloseHandle(go);
    }

    // Whether every caller came while the work was under way.
    bool allCameDuringWork() const { return allCameDuringWork_; }

    FirstCallers() = default;
    ~FirstCallers() { ::CloseHandle(allCame_); }
    FirstCallers(const FirstCallers&) = delete;
    FirstCallers& operator=(const FirstCallers&) = delete;

private:
    static constexpr DWORD kArrivalBoundMs = 30000;

    HANDLE allCame_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> came_{0};
    std::atomic<bool> allCameDuringWork_{false};
};

}  // namespace platform_tests
