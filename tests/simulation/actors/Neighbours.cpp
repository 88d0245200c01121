/*
 * Background actors that disturb a log and its backups on the simulated disk: one opens files and
 * holds them, one scans the folder for files it has not yet opened, and one edits, moves, copies,
 * deletes or marks them. Each start() gives the world a thread whose loop alternates actions with
 * sleepMs, and random choices are drawn from the world. Opens, reads, writes and moves go through
 * files_, while target picking, mapping and attribute changes go straight to the simulated disk.
 * Exclusive holds and changes that touch records are reported to the ledger.
 */
#include "actors/Neighbours.h"

#include "logformat/BackupName.h"
#include "platform/TextConversion.h"

#include <algorithm>

namespace sim {

namespace {

constexpr wchar_t kLogName[] = L"Trelm.log";
constexpr wchar_t kElsewhere[] = L"C:\\Users\\me\\Saved\\";
constexpr wchar_t kLineEnd[] = L"\r\n";

// Low byte first, so the result is UTF-16LE: L'A' becomes 0x41, 0x00. No byte order mark is added.
std::vector<unsigned char> bytesOf(const std::wstring& text) {
    std::vector<unsigned char> bytes;
    for (wchar_t c : text) {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    return bytes;
}

// Offsets of the line starts in UTF-16LE bytes after the mark.
std::vector<std::size_t> lineStarts(const std::vector<unsigned char>& bytes) {
    std::vector<std::size_t> starts;
    // The first start is 2 behind a byte order mark and 0 without one, so even empty input yields
    // one start.
    std::size_t at = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE ? 2 : 0;
    starts.push_back(at);
    // Steps of two bytes stay on character boundaries. A line end that closes the file adds a
    // start equal to bytes.size(): a mark followed by "a\r\n" is 8 bytes and gives the starts 2
    // and 8.
    for (; at + 3 < bytes.size(); at += 2) {
        if (bytes[at] == '\r' && bytes[at + 1] == 0 && bytes[at + 2] == '\n' && bytes[at + 3] == 0) {
            starts.push_back(at + 4);
        }
    }
    return starts;
}

// An empty result means there is no backup at the moment, and callers skip their turn. The log's
// path is returned without a look at whether the file exists. Only AnyBackup draws a random
// number.
std::wstring pick(World& world, const SimFileSystem& files, const std::wstring& folder, Target target) {
    if (target == Target::Log) {
        return folder + kLogName;
    }
    const std::vector<std::wstring> backups = backupsBeside(files, folder);
    if (backups.empty()) {
        return std::wstring();
    }
    return target == Target::NewestBackup ? backups.front()
                                          : backups[static_cast<std::size_t>(world.below(backups.size()))];
}

}  // namespace

std::vector<std::wstring> backupsBeside(const SimFileSystem& files, const std::wstring& folder) {
    std::vector<std::pair<trelm::BackupName, std::wstring>> named;
    for (const ListedFile& file : files.list(folder)) {
        trelm::BackupName parsed;
        if (!file.folder && trelm::parseBackupName(platform::wideToUtf8(file.name), parsed)) {
            named.emplace_back(parsed, file.path);
        }
    }
    // Both keys descend: the later time comes first, and within one time number 7 comes before
    // number 2. pick() relies on this when it takes the front as the newest.
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return a.first.time != b.first.time ? a.first.time > b.first.time : a.first.number > b.first.number;
    });
    std::vector<std::wstring> paths;
    for (const auto& entry : named) {
        paths.push_back(entry.second);
    }
    return paths;
}

HoldingReader::HoldingReader(World& world, SimClock& clock, SimFileSystem& files, SimObjects& objects, Ledger& ledger,
                             const std::wstring& folder, const std::string& name, const Plan& plan)
    : SimProcess(world, clock, files, objects, name), fs_(files), ledger_(ledger), folder_(folder), plan_(plan) {}

// The thread's lambda captures this, so the reader must outlive its thread.
void HoldingReader::start() {
    world_.addThread(process_, [this]() {
        world_.sleepMs(plan_.startMs);
        for (unsigned time = 0; time < plan_.times; ++time) {
            const std::wstring path = pick(world_, fs_, folder_, plan_.target);
            if (!path.empty()) {
                platform::FileHandle file(
                    files_, files_.createFile(path.c_str(), GENERIC_READ, plan_.share, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL));
                std::uint64_t view = 0;
                // Without FILE_SHARE_READ nobody else can open the file for reading during the
                // hold, so the ledger is told. The default share includes that flag and is not
                // reported.
                if (file.valid() && (plan_.share & FILE_SHARE_READ) == 0) {
                    ledger_.heldSharingNothing(path);
                }
                if (file.valid() && plan_.maps) {
                    view = fs_.mapView(file.get());
                }
                world_.note("reader holds " + platform::wideToUtf8(path) + (file.valid() ? "" : " (refused)"));
                // A refused open waits out holdMs as well, so a round takes the same planned time
                // either way.
                world_.sleepMs(plan_.holdMs);
                if (view != 0) {
                    fs_.unmapView(view);
                }
            }
            world_.sleepMs(plan_.pauseMs);
        }
    });
}

Indexer::Indexer(World& world, SimClock& clock, SimFileSystem& files, SimObjects& objects, Ledger& ledger,
                 const std::wstring& folder, const std::string& name, const Plan& plan)
    : SimProcess(world, clock, files, objects, name), ledger_(ledger), folder_(folder), plan_(plan) {}

void Indexer::start() {
    world_.addThread(process_, [this]() {
        std::vector<std::wstring> seen;
        while (world_.tickMs() < plan_.untilMs) {
            WIN32_FIND_DATAW found;
            const std::wstring pattern = folder_ + L"*";
            HANDLE search = files_.findFirst(pattern.c_str(), &found);
            // New paths are gathered first and opened after the search is closed, so no directory
            // search stays open during the holds.
            std::vector<std::wstring> fresh;
            if (search != INVALID_HANDLE_VALUE) {
                do {
                    const std::wstring path = folder_ + found.cFileName;
                    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                        std::find(seen.begin(), seen.end(), path) == seen.end()) {
                        fresh.push_back(path);
                    }
                } while (files_.findNext(search, &found));
                files_.findClose(search);
            }
            for (const std::wstring& path : fresh) {
                platform::FileHandle file(files_, files_.createFile(path.c_str(), GENERIC_READ, 0, OPEN_EXISTING,
                                                                    FILE_ATTRIBUTE_NORMAL));
                if (file.valid()) {
                    // Only a successful open marks the path as seen; a refused file is tried again
                    // at the next look. Since paths are compared, a new file under a seen name is
                    // not opened again.
                    seen.push_back(path);
                    ledger_.heldSharingNothing(path);
                    char head[4096];
                    DWORD read = 0;
                    files_.readFile(file.get(), head, sizeof head, &read);
                    // With the default bound of 20 the hold lasts 1 to 20 ms. untilMs is checked
                    // only between looks, so a round already begun finishes its files after that
                    // time.
                    world_.sleepMs(1 + world_.below(plan_.holdBoundMs));
                }
            }
            world_.sleepMs(plan_.lookEveryMs);
        }
    });
}

User::User(World& world, SimClock& clock, SimFileSystem& files, SimObjects& objects, Ledger& ledger,
           const std::wstring& folder, const std::string& name, const Plan& plan)
    : SimProcess(world, clock, files, objects, name), fs_(files), ledger_(ledger), folder_(folder), plan_(plan) {}

void User::start() {
    world_.addThread(process_, [this]() {
        world_.sleepMs(plan_.startMs);
        for (unsigned time = 0; time < plan_.times; ++time) {
            const std::wstring path = pick(world_, fs_, folder_, plan_.target);
            if (!path.empty()) {
                // With no acts given, the draw covers 0 to 8, Touch to Hidden. This needs Hidden
                // to stay the last enumerator and the values to run on from 0.
                const Act chosen = plan_.acts.empty()
                                       ? static_cast<Act>(world_.below(static_cast<unsigned>(Act::Hidden) + 1))
                                       : plan_.acts[static_cast<std::size_t>(world_.below(plan_.acts.size()))];
                act(chosen, path);
            }
            world_.sleepMs(plan_.everyMs);
        }
    });
}

bool User::edit(const std::wstring& path, Act act) {
    // An editor that lets others read and write meanwhile, as most do.
    platform::FileHandle file(files_, files_.createFile(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                                        FILE_ATTRIBUTE_NORMAL));
    std::int64_t size = 0;
    if (!file.valid() || !files_.fileSize(file.get(), &size)) {
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    DWORD read = 0;
    // A short read gives up here, before a partial buffer could be written back over the whole
    // file. An empty file skips the read, and AppendLine can still add to it.
    if (size > 0 && (!files_.readFile(file.get(), bytes.data(), static_cast<DWORD>(size), &read) || read != size)) {
        return false;
    }
    const std::vector<std::size_t> starts = lineStarts(bytes);
    if (act == Act::AppendLine) {
        const auto line = bytesOf(Ledger::userLine(++typed_) + kLineEnd);
        bytes.insert(bytes.end(), line.begin(), line.end());
    } else if (starts.size() > 2) {
        // A whole line in the middle, never the first or the last.
        const std::size_t which = 1 + static_cast<std::size_t>(world_.below(starts.size() - 2));
        // With five starts, which is 1 to 3. It stays below the last start, so the chosen line has
        // a successor and ends in a line end.
        const std::size_t from = starts[which];
        const std::size_t to = which + 1 < starts.size() ? starts[which + 1] : bytes.size();
        const std::vector<unsigned char> taken(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(to));
        // Records in the removed line are reported as tampered with, so that their absence is put
        // down to the user.
        for (const auto& id : Ledger::recordsIn(taken)) {
            ledger_.tampered(id);
        }
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
        if (act == Act::OverwriteLine) {
            std::wstring typed = Ledger::userLine(++typed_);
            // Keeps the file's length: a 40-byte line is 20 characters, so the typed text is
            // padded or cut to 18 and the line end adds 2. The subtraction cannot go below zero,
            // because the taken line includes its own line end.
            typed.resize((to - from) / 2 - 2, L'x');
            const auto line = bytesOf(typed + kLineEnd);
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(from), line.begin(), line.end());
        }
    } else {
        return false;
    }
    DWORD written = 0;
    // The whole buffer is written from the start. After DeleteLine it is shorter than the file,
    // and without setEndOfFile the old tail would remain.
    return files_.setFilePointer(file.get(), 0, nullptr, FILE_BEGIN) &&
           files_.writeFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written) &&
           files_.setEndOfFile(file.get());
}

void User::act(Act act, const std::wstring& path) {
    const std::string name = platform::wideToUtf8(path);
    switch (act) {
    case Act::Touch:
        // In Windows file time units of 100 ns this is one hour ahead of now.
        fs_.touch(path, fs_.now() + 10000000ULL * 3600);
        break;
    case Act::AppendLine:
    case Act::DeleteLine:
    case Act::OverwriteLine:
        edit(path, act);
        break;
    case Act::MoveAway: {
        const std::wstring to = kElsewhere + path.substr(path.rfind(L'\\') + 1);
        // The folder has to be there before the move, which does not create it.
        fs_.makeFolder(kElsewhere);
        // The ledger learns the new path only if the move succeeded; a refused move leaves the
        // file where it was.
        if (files_.moveFile(path.c_str(), to.c_str())) {
            ledger_.moved(path, to);
        }
        break;
    }
    case Act::CopyAsBackup: {
        std::wstring copy = path.substr(0, path.rfind(L".log")) + L" (7).log";
        const auto dot = path.rfind(L".log");
        const auto space = path.rfind(L" (");
        // A number already in the name is replaced, not followed by a second one: "a (2).log"
        // becomes "a (7).log", not "a (2) (7).log". The comparison with the last backslash keeps a
        // " (" in a folder's name from matching.
        if (space != std::wstring::npos && space > path.rfind(L'\\') && dot != std::wstring::npos && space < dot &&
            path[dot - 1] == L')') {
            copy = path.substr(0, space) + L" (7).log";
        }
        // An existing copy is never overwritten. When the picked file is itself the "(7)" one,
        // copy equals path and nothing happens.
        if (!fs_.exists(copy) && fs_.exists(path)) {
            fs_.setContents(copy, fs_.contents(path));
            ledger_.userCopy(copy);
        }
        break;
    }
    case Act::Delete:
        if (fs_.exists(path)) {
            // The records are read before the delete, since the contents are gone afterwards.
            for (const auto& id : Ledger::recordsIn(fs_.contents(path))) {
                ledger_.tampered(id);
            }
            files_.deleteFile(path.c_str());
        }
        break;
    case Act::ReadOnly:
        // The flag is added to the present attributes, so a file made hidden earlier stays hidden.
        fs_.setAttributes(path, fs_.attributes(path) | FILE_ATTRIBUTE_READONLY);
        break;
    case Act::Hidden:
        fs_.setAttributes(path, fs_.attributes(path) | FILE_ATTRIBUTE_HIDDEN);
        break;
    }
    // Noted whether or not the act took effect, since edit()'s result is not used here. The number
    // is the enumerator's value, so act 4 is MoveAway.
    world_.note("user: act " + std::to_string(static_cast<int>(act)) + " on " + name);
}

}  // namespace sim
