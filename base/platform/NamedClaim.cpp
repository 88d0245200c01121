#include "platform/NamedClaim.h"

#include <windows.h>

#include <utility>

namespace platform {

NamedClaim::Take NamedClaim::take(const wchar_t* name) {
    if (handle_.valid()) {
        return Take::Taken;
    }
    // An event nobody waits on: only its existence tells.
    ApiHandle event(objects_, objects_.createEvent(name));
    if (!event.valid()) {
        // Made by a process of other rights (an elevated host, a service),
        // which lets us not even open it: it is there, so it is held.
        return ::GetLastError() == ERROR_ACCESS_DENIED ? Take::Held : Take::Unavailable;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        // Closed again at once: a claim that a look keeps alive for a
        // moment after its holder let go is only tried again later.
        return Take::Held;
    }
    handle_ = std::move(event);
    return Take::Taken;
}

}  // namespace platform
