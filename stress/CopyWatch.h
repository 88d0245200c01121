#pragma once

#include "FileContents.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace stress {

// Watches for a rotation's copy from a thread of its own and keeps the
// longest time one was seen to exist: how long a rotation held the mutex,
// to within the millisecond of polling.
class CopyWatch {
public:
    explicit CopyWatch(std::wstring path)
        : path_(std::move(path)), thread_([this] {
              using Clock = std::chrono::steady_clock;
              bool present = false;
              Clock::time_point since;
              while (!stop_.load()) {
                  const bool now = testing_support::fileExists(path_);
                  if (now && !present) {
                      since = Clock::now();
                  } else if (!now && present) {
                      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
                      longestMs_ = std::max(longestMs_.load(), ms);
                      ++copies_;
                  }
                  present = now;
                  ::Sleep(1);
              }
          }) {}
    ~CopyWatch() { stop(); }
    CopyWatch(const CopyWatch&) = delete;
    CopyWatch& operator=(const CopyWatch&) = delete;

    void stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    double longestMs() const { return longestMs_.load(); }
    unsigned copies() const { return copies_.load(); }

private:
    std::wstring path_;
    std::atomic<bool> stop_{false};
    std::atomic<double> longestMs_{0};
    std::atomic<unsigned> copies_{0};
    std::thread thread_;
};

}  // namespace stress
