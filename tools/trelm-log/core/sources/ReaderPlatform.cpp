/*
 * Gives the platform's default answers, for a system that takes local time as UTC and cannot open
 * bundles, and tells bundles by their file names.
 */
#include "sources/ReaderPlatform.h"

#include "sources/LogFile.h"

namespace trelm {
namespace {

// Only `text` is folded, and only its ASCII letters, so `end` must be given in lower case.
bool endsWithIgnoringCase(const std::string& text, std::string_view end) {
    if (text.size() < end.size()) {
        return false;
    }
    for (std::size_t i = 0; i < end.size(); ++i) {
        char c = text[text.size() - end.size() + i];
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (c != end[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isBundleName(const std::filesystem::path& path) {
    const std::string name = displayName(path.filename());
    // ".gz" also covers ".tar.gz".
    return endsWithIgnoringCase(name, ".zip") || endsWithIgnoringCase(name, ".gz") || endsWithIgnoringCase(name, ".tgz");
}

std::string unpackFirstMessage(const std::filesystem::path& bundle) {
    return displayName(bundle) + ": a bundle; this trelm-log cannot read .zip or .gz files: unpack it first and name its folder";
}

// The inverse of localTimeAt: both use 1970 on the log's clock as zero, so an override of one
// needs a matching override of the other.
std::int64_t ReaderPlatform::unixNowMs() { return localNow() - timeFromParts(1970, 1, 1, 0, 0, 0, 0); }

LogTime ReaderPlatform::localTimeAt(std::int64_t unixMs) { return timeFromParts(1970, 1, 1, 0, 0, 0, 0) + unixMs; }

std::shared_ptr<SourceStream> ReaderPlatform::streamOf(const std::filesystem::path&) { return nullptr; }

bool ReaderPlatform::unpackBundle(const std::filesystem::path& bundle, std::filesystem::path&, std::string& message,
                                  std::vector<std::string>&) {
    // `unpacked` and the notes are left untouched.
    message = unpackFirstMessage(bundle);
    return false;
}

}  // namespace trelm
