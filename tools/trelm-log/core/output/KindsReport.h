#pragma once

#include "records/MessageKinds.h"

#include <string>

namespace trelm {

// The kinds of message, as a table of text: most severe first, each with
// its count, levels, first and last time, processes, id (for --kind) and,
// for a message of the DLL, its entry in docs/messages.md.
void appendKindsText(const MessageKinds& kinds, std::size_t limit, std::string& out);

// The same as one JSON object a line.
void appendKindsJson(const MessageKinds& kinds, std::size_t limit, std::string& out);

// "docs/messages.md#anchor", or empty for a message the DLL does not write.
std::string entryLink(const MessageKind& kind);

}  // namespace trelm
