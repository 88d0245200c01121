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
        return Take::Unavailable;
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
