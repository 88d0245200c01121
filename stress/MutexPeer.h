#pragma once

#include "platform/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace stress {

// A peer of the log that takes its mutex and lets it go again about once a
// millisecond, from a thread of its own, and keeps the longest it had to
// wait: what every other writer of the log sees of a hold.
class MutexPeer {
public:
    explicit MutexPeer(const std::wstring& mutexName)
        : mutex_(::CreateMutexW(nullptr, FALSE, mutexName.c_str())), thread_([this] {
              LARGE_INTEGER frequency;
              ::QueryPerformanceFrequency(&frequency);
              while (!stop_.load()) {
                  LARGE_INTEGER start, end;
                  ::QueryPerformanceCounter(&start);
                  const DWORD result = ::WaitForSingleObject(mutex_.get(), 30000);
                  ::QueryPerformanceCounter(&end);
                  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
                      ::ReleaseMutex(mutex_.get());
                  }
                  const double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                                    static_cast<double>(frequency.QuadPart);
                  longestMs_ = std::max(longestMs_.load(), ms);
                  ::Sleep(1);
              }
          }) {}
    ~MutexPeer() { stop(); }
    MutexPeer(const MutexPeer&) = delete;
    MutexPeer& operator=(const MutexPeer&) = delete;

    void stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    double longestMs() const { return longestMs_.load(); }

private:
    platform::UniqueHandle mutex_;
    std::atomic<bool> stop_{false};
    std::atomic<double> longestMs_{0};
    std::thread thread_;
};

}  // namespace stress
