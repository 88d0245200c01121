/*
 * Runs the two child roles that call the DLL's sign-in and sign-out exports and checks each
 * returned bool against one rule: true exactly when the status, the second argument, is not null.
 * Both roles load the DLL first and end with kChildCannotLoad if that fails. The plain role makes
 * fixed calls on one thread; the inputs role waits for a common start and then sends generated
 * input from many threads. Mismatches are only counted while calling, and decide the exit code at
 * the end.
 */
#include "CallerRoles.h"

#include "DispatcherLibrary.h"
#include "InputCases.h"
#include "StressConstants.h"

#include "ChildProcess.h"

#include "platform/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace stress {

// The full path makes the DLL beside the program the one that is loaded. The roles check loaded()
// before they call through either pointer.
DispatcherLibrary::DispatcherLibrary()
    : library_(testing_support::programFolder() + L"HalvexEventDispatcher.dll") {
    signin = library_.function<BroadcastHalvexEventFunction>("broadcastHalvexEvent");
    signout = library_.function<BroadcastHalvexEventForSignoutFunction>("broadcastHalvexEventForSignout");
}

int callPlainRole(const StressOptions& options) {
    DispatcherLibrary dll;
    if (!dll.loaded()) {
        return kChildCannotLoad;
    }
    // Counts rounds of four calls: 10 rounds make 40 calls, half of them without a status.
    const unsigned calls = options.number(L"calls", 10);
    unsigned wrong = 0;
    for (unsigned i = 0; i < calls; ++i) {
        const std::string status = "plain-" + std::to_string(i);
        wrong += dll.signin("app", status.c_str(), "caller", nullptr, nullptr) ? 0 : 1;
        // A null first argument does not matter here: with a status, the sign-out must still
        // return true.
        wrong += dll.signout(nullptr, status.c_str()) ? 0 : 1;
        wrong += dll.signin("app", nullptr, "caller", nullptr, nullptr) ? 1 : 0;
        wrong += dll.signout("app", nullptr) ? 1 : 0;
    }
    return wrong == 0 ? 0 : kChildWrongResults;
}

int callInputsRole(const StressOptions& options) {
    DispatcherLibrary dll;
    if (!dll.loaded()) {
        return kChildCannotLoad;
    }
    const unsigned threads = options.number(L"threads", 8);
    const unsigned calls = options.number(L"calls", 1000);  // per thread
    const unsigned long seed = options.number(L"seed", 1);
    const unsigned process = options.number(L"process", 0);
    const bool large = options.number(L"large", 1) != 0;
    // Ready is signalled before the wait for go, so a parent can hold several children and release
    // them together. An event that cannot be opened is skipped, and after kChildStartWaitMs the
    // calls begin even without go.
    platform::UniqueHandle ready(::OpenEventW(EVENT_MODIFY_STATE, FALSE, options.text(L"ready").c_str()));
    platform::UniqueHandle go(::OpenEventW(SYNCHRONIZE, FALSE, options.text(L"go").c_str()));
    if (ready.valid()) {
        ::SetEvent(ready.get());
    }
    if (go.valid()) {
        ::WaitForSingleObject(go.get(), kChildStartWaitMs);
    }

    std::atomic<unsigned> wrong{0};
    std::atomic<unsigned> accepted{0};
    std::atomic<unsigned> made{0};
    std::vector<std::thread> callers;
    for (unsigned t = 0; t < threads; ++t) {
        callers.emplace_back([&, t] {
            // Each thread owns its generator, so none is shared and the same options give the same
            // seeds. Seed 1, process 2, thread 3 gives 1000003 + 2018 + 3 = 1002024.
            std::mt19937 random(static_cast<std::mt19937::result_type>(seed * 1000003u + process * 1009u + t));
            InputGenerator inputs(random, large);
            for (unsigned i = 0; i < calls; ++i) {
                const ExportCall call = inputs.next();
                const bool result = call.signout ? dll.signout(call.text(0), call.text(1))
                                                 : dll.signin(call.text(0), call.text(1), call.text(2),
                                                              call.text(3), call.text(4));
                const bool expected = call.text(1) != nullptr;
                if (result != expected) {
                    ++wrong;
                }
                if (expected) {
                    ++accepted;
                }
                ++made;
            }
        });
    }
    // The threads use this function's locals by reference, and the totals are final only after the
    // last join.
    for (auto& caller : callers) {
        caller.join();
    }
    std::printf("calls %u accepted %u wrong %u\n", made.load(), accepted.load(), wrong.load());
    std::fflush(stdout);
    return wrong == 0 ? 0 : kChildWrongResults;
}

}  // namespace stress
