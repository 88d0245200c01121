#pragma once

#include "platform/OneShotTimer.h"

#include <memory>

namespace testing_support {

// A pool that has no thread to give: every timer refuses to be scheduled,
// so that a rotation is made on the caller's thread, there and then.
class NoPoolThreads final : public platform::TimerMaker {
    class Refusing final : public platform::OneShotTimer {
    public:
        bool schedule(unsigned long) override { return false; }
        void start() override {}
        void stop() override {}
    };

public:
    std::unique_ptr<platform::OneShotTimer> make(platform::OneShotTimer::Callback, void*) override {
        return std::make_unique<Refusing>();
    }
};

}  // namespace testing_support
