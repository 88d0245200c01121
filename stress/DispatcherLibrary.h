#pragma once

#include "HalvexEventDispatcher.h"
#include "LoadedLibrary.h"

namespace stress {

// The real DLL, loaded from beside this program, with its two exports.
class DispatcherLibrary {
public:
    DispatcherLibrary();
    bool loaded() const { return signin != nullptr && signout != nullptr; }

    BroadcastHalvexEventFunction signin = nullptr;
    BroadcastHalvexEventForSignoutFunction signout = nullptr;

private:
    testing_support::LoadedLibrary library_;
};

}  // namespace stress
