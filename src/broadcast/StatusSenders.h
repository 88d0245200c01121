#pragma once

#include "broadcast/MessagingPort.h"
#include "platform/Clock.h"

#include <string>

// Announce the sign-in state (status and caller id) or the sign-out state
// through the messaging library, once the broker is known to be installed.
// Every outcome is reported in the log only; nothing is thrown.
void sendHalvex5Message(const std::string& status, const std::string& callerId) noexcept;
void sendHalvex5MessageForSignout(const std::string& status) noexcept;

namespace halvex {

// The same, through the given library and clock.
void sendHalvex5Message(const std::string& status, const std::string& callerId, MessagingPort& messaging,
                        const platform::Clock& clock) noexcept;
void sendHalvex5MessageForSignout(const std::string& status, MessagingPort& messaging,
                                  const platform::Clock& clock) noexcept;

}  // namespace halvex
