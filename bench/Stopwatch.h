#pragma once

// Milliseconds on the performance counter, for timing one step against another.
#include <windows.h>

namespace bench {

inline double counterMs() {
    static const double unitsPerMs = [] {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / unitsPerMs;
}

// Milliseconds that `body` took.
template <typename Body>
double timeMs(Body&& body) {
    const double start = counterMs();
    body();
    return counterMs() - start;
}

}  // namespace bench
