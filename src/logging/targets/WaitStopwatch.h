#pragma once

#include <windows.h>

namespace yarv::targets {

// Measures what one host call has spent waiting, finer than the tick count
// (which may move in steps of 16 ms), so that its waits add up to its bound.
class WaitStopwatch {
public:
    WaitStopwatch() {
        ::QueryPerformanceFrequency(&frequency_);
        ::QueryPerformanceCounter(&start_);
    }

    // What is left of `boundMs` after the time since construction, rounded down.
    DWORD remainingOf(DWORD boundMs) const {
        if (frequency_.QuadPart <= 0) {
            return boundMs;
        }
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        const long long elapsedMs = (now.QuadPart - start_.QuadPart) * 1000 / frequency_.QuadPart;
        return elapsedMs >= static_cast<long long>(boundMs) ? 0 : boundMs - static_cast<DWORD>(elapsedMs);
    }

private:
    LARGE_INTEGER frequency_{};
    LARGE_INTEGER start_{};
};

}  // namespace yarv::targets
