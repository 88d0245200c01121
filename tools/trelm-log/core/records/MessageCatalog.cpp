/*
 * Recognises known messages by comparing them with a fixed list of formats in which '*' stands for
 * a value. catalogEntryFor() walks the list and returns the first entry that fits() accepts;
 * isBanner() tries just the two banner formats, which the list shares. The whole message has to
 * match, byte for byte and case included.
 */
#include "records/MessageCatalog.h"

namespace trelm {
namespace {

constexpr char kDocument[] = "docs/messages.md";
constexpr char kBuildVersionAnchor[] = "build-version";
constexpr char kVerbosityAnchor[] = "verbosity";
constexpr char kBuildVersionFormat[] = "Build Version - *";
// The two spaces before "to" are part of the match: with one of them gone, neither isBanner() nor
// the catalogue would know this banner.
constexpr char kVerbosityFormat[] = "Logging Level verbosity Set  to *";

// Whether `message` is `format` with each '*' standing for any text.
bool fits(std::string_view message, std::string_view format) {
    std::size_t star = format.find('*');
    if (star == std::string_view::npos) {
        return message == format;
    }
    // A message shorter than the fixed start gives a shorter substr and so fails here too.
    if (message.substr(0, star) != format.substr(0, star)) {
        return false;
    }
    std::size_t at = star;
    std::string_view rest = format.substr(star + 1);
    for (;;) {
        star = rest.find('*');
        const std::string_view piece = rest.substr(0, star);
        if (star == std::string_view::npos) {
            // The last piece must end the message and may not overlap what is matched already: "x"
            // does not fit "x*x", as at is 1 and 1 + 1 exceeds its size. A format ending in '*'
            // leaves an empty piece, which fits any ending.
            return message.size() >= at + piece.size() &&
                   message.substr(message.size() - piece.size()) == piece;
        }
        // The leftmost find leaves the most text for the pieces after it, so no other position
        // need be tried.
        const std::size_t found = message.find(piece, at);
        if (found == std::string_view::npos) {
            return false;
        }
        at = found + piece.size();
        rest.remove_prefix(star + 1);
    }
}

}  // namespace

// Built on the first call and kept from then on, so the entry pointers that catalogEntryFor()
// gives out stay good. An anchor may stand for several formats, as "send-failed" does, and is no
// unique key.
const std::vector<CatalogEntry>& messageCatalog() {
    // The DLL's texts (src/broadcast/BroadcastConstants.h, src/logging/
    // LoggingConstants.h, src/logging/targets/LogTargetConstants.h), each
    // value of a format as '*'.
    static const std::vector<CatalogEntry> entries = {
        {kBuildVersionAnchor, kBuildVersionFormat},
        {kVerbosityAnchor, kVerbosityFormat},
        {"signin-called", "Inside broadcastHalvexEvent..."},
        {"default-app-id", "Taking appId as default in broadcastHalvexEvent"},
        {"signin-without-status", "Invalid status message to broadcastHalvexEvent quitting..."},
        {"signout-called", "Inside broadcastSignoutHalvexEvent..."},
        {"signout-without-status", "Invalid status message to broadcastSignoutHalvexEvent quitting..."},
        {"broker-not-installed", "OrmikIPCBroker not installed, halvex5 event for sign in sending failed."},
        {"broker-not-installed", "OrmikIPCBroker not installed, halvex5 event for signout sending failed."},
        {"no-dispatcher", "Unable to create instance of Halvex5Dispatcher with error code *"},
        {"send-failed", "Failed to send Halvex5 message QXRKSVStatus with error code *"},
        {"send-failed", "Failed to send Halvex5 message QXRSIGNOUTStatus with error code *"},
        {"payload-sent", "Halvex5 Message Payload: *"},
        {"records-dropped", "The log file was busy: * records of this process were dropped."},
        {"mutex-unusable", "The log's mutex could not be used for * s: * records of this process were dropped."},
        {"rotation-held-up", "The log's rotation was held up for * s (*); the log had reached * MiB."},
        {"token-skipped", "Found access/device token. Log skipped."},
        {"log-read-only", "The log file was read-only and could not be written: it is kept as \"*\", and this log was begun anew."},
    };
    return entries;
}

const CatalogEntry* catalogEntryFor(std::string_view message) {
    for (const auto& entry : messageCatalog()) {
        // The first fit wins, so a broader format placed earlier would hide a narrower one after
        // it.
        if (fits(message, entry.format)) {
            return &entry;
        }
    }
    return nullptr;
}

bool isBanner(std::string_view message) {
    return fits(message, kBuildVersionFormat) || fits(message, kVerbosityFormat);
}

std::string_view messagesDocument() { return kDocument; }

}  // namespace trelm
