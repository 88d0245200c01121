#pragma once

#include "platform/ApiHandle.h"
#include "platform/KernelObjects.h"

namespace platform {

// A name that one process at a time may hold, across the processes of the
// session: a named kernel object that only its holder keeps open. It goes
// with its holder, however that ends (a crash, a kill, process exit), so a
// claim can never be left behind, and no file of that name can squat it.
class NamedClaim {
public:
    enum class Take {
        Taken,
        Held,         // another holder has it (also one of other rights, whose object we may not open)
        Unavailable,  // the name is taken by an object of another kind, or none can be made
    };

    explicit NamedClaim(KernelObjects& objects = systemKernelObjects()) : objects_(objects) {}

    Take take(const wchar_t* name);
    bool held() const { return handle_.valid(); }
    void release() { handle_.reset(); }

private:
    KernelObjects& objects_;
    ApiHandle handle_;
};

}  // namespace platform
