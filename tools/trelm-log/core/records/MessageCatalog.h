#pragma once

#include <string_view>
#include <vector>

namespace trelm {

// A message the DLL writes, as its format reads ('*' where a value goes),
// and the name of its entry in docs/messages.md.
struct CatalogEntry {
    const char* anchor;
    const char* format;
};

// Every message of the DLL, in the order docs/messages.md lists them.
const std::vector<CatalogEntry>& messageCatalog();

// The entry whose format the message fits, or null.
const CatalogEntry* catalogEntryFor(std::string_view message);

// The start-up banners every configure writes ("Build Version - ...",
// "Logging Level verbosity Set  to ..."), which --no-banners leaves out.
bool isBanner(std::string_view message);

// Where an entry is documented, as the outputs name it.
std::string_view messagesDocument();

}  // namespace trelm
