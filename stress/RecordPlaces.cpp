#include "RecordPlaces.h"

namespace stress {

void RecordPlaces::see(const std::wstring& tag, unsigned n, std::size_t fileIndex) {
    Seen& seen = writers_[tag];
    ++seen.found;
    if (n >= seen.lastFile.size()) {
        seen.lastFile.resize(n + 1, 0);
        seen.files.resize(n + 1, 0);
    }
    const auto file = static_cast<std::uint32_t>(fileIndex + 1);
    if (seen.lastFile[n] == 0) {
        seen.lastFile[n] = file;
        seen.files[n] = 1;
    } else if (seen.lastFile[n] == file) {
        ++seen.repeated;
    } else if (seen.files[n] < 3) {
        // Files are read in order, so a record seen again in a later file is
        // in one more file (a second copy within that file counts once).
        ++seen.files[n];
        seen.lastFile[n] = file;
    }
}

RecordPlaces::Writer RecordPlaces::result(const std::wstring& tag, unsigned written) const {
    Writer writer;
    const auto found = writers_.find(tag);
    if (found == writers_.end()) {
        writer.missing = written;
        return writer;
    }
    const Seen& seen = found->second;
    writer.found = seen.found;
    writer.repeated = seen.repeated;
    for (std::size_t n = 0; n < seen.files.size(); ++n) {
        writer.missing += n < written && seen.files[n] == 0 ? 1 : 0;
        writer.doubled += seen.files[n] >= 2 ? 1 : 0;
        writer.tripled += seen.files[n] >= 3 ? 1 : 0;
    }
    if (written > seen.files.size()) {
        writer.missing += written - seen.files.size();
    }
    return writer;
}

std::vector<std::wstring> RecordPlaces::tags() const {
    std::vector<std::wstring> tags;
    for (const auto& entry : writers_) {
        tags.push_back(entry.first);
    }
    return tags;
}

}  // namespace stress
