#pragma once

#include <string>

namespace bench {

// How many records a writer's notice says its process dropped (the file was
// busy, or its mutex could not be used); 0 for any other message.
unsigned long droppedInNotice(const std::wstring& message);

}  // namespace bench
