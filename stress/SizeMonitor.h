#pragma once

#include "FileContents.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace stress {

// Watches one file's size from a thread of its own, every millisecond or
// so, and keeps the largest it saw.
class SizeMonitor {
public:
    explicit SizeMonitor(std::wstring path)
        : path_(std::move(path)), thread_([this] {
              while (!stop_.load()) {
                  largest_ = std::max(largest_.load(), testing_support::fileSize(path_));
                  ::Sleep(1);
              }
          }) {}
    ~SizeMonitor() { stop(); }
    SizeMonitor(const SizeMonitor&) = delete;
    SizeMonitor& operator=(const SizeMonitor&) = delete;

    void stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    long long largest() const { return largest_.load(); }

private:
    std::wstring path_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> largest_{0};
    std::thread thread_;
};

}  // namespace stress
