#pragma once

#include <windows.h>

namespace yarv::targets {

// Measures what one host call has spent waiting, finer than the tick count
// (which may move in steps of 16 ms), so that its waits add up to its bound.
// It starts only when a wait is needed: a call that finds the file free
// never reads the clock.
class WaitStopwatch {
public:
    void start() {
        ::QueryPerformanceCounter(&start_);
        started_ = true;
    }
    bool started() const { return started_; }

    // What is left of `boundMs` since start(), rounded down; all of it before.
    DWORD remainingOf(DWORD boundMs) const {
        LARGE_INTEGER frequency;
        if (!started_ || !::QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) {
            return boundMs;
        }
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        const long long elapsedMs = (now.QuadPart - start_.QuadPart) * 1000 / frequency.QuadPart;
        return elapsedMs >= static_cast<long long>(boundMs) ? 0 : boundMs - static_cast<DWORD>(elapsedMs);
    }

private:
    LARGE_INTEGER start_{};
    bool started_ = false;
};

}  // namespace yarv::targets
