#include "logging/targets/LogInBackups.h"

#include "logformat/BackupName.h"
#include "logging/targets/BackupFiles.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/PathText.h"
#include "platform/TextConversion.h"

#include <shlwapi.h>

#include <algorithm>
#include <cwchar>

namespace yarv::targets {

namespace {

// A file beside the log whose name is one of its backups'.
struct Candidate {
    std::wstring path;
    trelm::BackupName parsed;
    std::uint64_t writtenAt = 0;
};

bool newerByName(const Candidate& a, const Candidate& b) {
    return a.parsed.time != b.parsed.time ? a.parsed.time > b.parsed.time : a.parsed.number > b.parsed.number;
}

std::vector<Candidate> candidatesBeside(platform::FileApi& files, const std::wstring& logPath) {
    std::vector<Candidate> candidates;
    const std::size_t slash = logPath.rfind(L'\\');
    const std::size_t folderChars = slash == std::wstring::npos ? 0 : slash + 1;
    const std::string logName = platform::wideToUtf8(logPath.substr(folderChars));
    const std::size_t dot = logName.rfind('.');
    const std::string stem = dot == std::string::npos ? logName : logName.substr(0, dot);
    PathBuffer pattern;
    if (!copyToPathBuffer(logPath, pattern)) {
        return candidates;
    }
    ::PathRemoveExtensionW(pattern);
    if (std::wcslen(pattern) + 3 + (logPath.size() - folderChars) >= kPathBufferChars) {
        return candidates;
    }
    std::wcscat(pattern, L" *");
    std::wcscat(pattern, ::PathFindExtensionW(logPath.c_str()));

    WIN32_FIND_DATAW found;
    HANDLE search = files.findFirst(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return candidates;
    }
    do {
        // The listed size is not looked at: NTFS lists a file that another
        // process is writing with the size it had when it was opened.
        Candidate candidate;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            !trelm::parseBackupName(platform::wideToUtf8(found.cFileName), candidate.parsed) ||
            !trelm::sameStem(candidate.parsed.stem, stem)) {
            continue;
        }
        candidate.path = logPath.substr(0, folderChars) + found.cFileName;
        candidate.writtenAt = (static_cast<std::uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                              found.ftLastWriteTime.dwLowDateTime;
        candidates.push_back(std::move(candidate));
    } while (files.findNext(search, &found));
    files.findClose(search);

    // The likeliest first: the newest by name, then the rest by file time.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.writtenAt > b.writtenAt; });
    const auto newest = std::min_element(candidates.begin(), candidates.end(), newerByName);
    if (newest != candidates.end()) {
        std::rotate(candidates.begin(), newest, newest + 1);
    }
    if (candidates.size() > kLogInBackupsCandidates) {
        candidates.resize(kLogInBackupsCandidates);
    }
    return candidates;
}

// A backup's content, `skip` bytes into the file (its own mark), against the
// log from `at`: where in the log its end is, or 0 when it is not the log's.
class BackupAgainstLog {
public:
    BackupAgainstLog(platform::FileApi& files, HANDLE log, std::int64_t logSize, HANDLE file, std::int64_t fileSize,
                     std::int64_t skip, std::int64_t at)
        : files_(files), log_(log), logSize_(logSize), file_(file), fileSize_(fileSize), skip_(skip), at_(at) {}

    std::int64_t endInLog(const std::vector<unsigned char>& logAt) const {
        const std::int64_t length = fileSize_ - skip_;
        const auto check = static_cast<std::int64_t>(kBackupEndCheckBytes);
        // The first backup is told by both its ends; a shorter one after it
        // (a small tail that could not be emptied) by all it holds.
        if (length < (at_ == 0 ? 2 * check : 2) || length % 2 != 0) {
            return 0;
        }
        std::vector<unsigned char> head;
        const std::size_t headBytes = static_cast<std::size_t>(length < check ? length : check);
        if (headBytes > logAt.size() || !readBytesAt(files_, file_, skip_, headBytes, head) ||
            !std::equal(head.begin(), head.end(), logAt.begin())) {
            return 0;
        }
        if (length <= check) {
            return at_ + length;
        }
        std::vector<unsigned char> tail;
        if (!readBytesAt(files_, file_, fileSize_ - static_cast<std::int64_t>(kBackupEndCheckBytes),
                         kBackupEndCheckBytes, tail)) {
            return 0;
        }
        const std::int64_t end = endNear(at_ + length, tail);
        return end != 0 ? end : commonEnd();
    }

private:
    // The log's end of the backup where its length puts it, or a little
    // beyond when a line was taken out of it or typed over.
    std::int64_t endNear(std::int64_t expected, const std::vector<unsigned char>& tail) const {
        const auto check = static_cast<std::int64_t>(kBackupEndCheckBytes);
        const std::int64_t from = expected - check;
        const std::int64_t to = std::min(logSize_, expected + static_cast<std::int64_t>(kBackupEndSearchBytes));
        std::vector<unsigned char> window;
        if (from < at_ || to - from < check ||
            !readBytesAt(files_, log_, from, static_cast<std::size_t>(to - from), window)) {
            return 0;
        }
        for (std::size_t offset = 0; offset + kBackupEndCheckBytes <= window.size(); offset += 2) {
            if (std::equal(tail.begin(), tail.end(), window.begin() + static_cast<std::ptrdiff_t>(offset))) {
                return from + static_cast<std::int64_t>(offset) + check;
            }
        }
        return 0;
    }

    // Where the backup and the log stop agreeing (a line typed at its end),
    // at the end of the last whole line both hold.
    std::int64_t commonEnd() const {
        std::vector<unsigned char> inFile;
        std::vector<unsigned char> inLog;
        std::int64_t agreed = 0;
        const std::int64_t length = fileSize_ - skip_;
        std::int64_t lastLineEnd = 0;
        while (agreed < length && at_ + agreed < logSize_) {
            const std::int64_t block = std::min<std::int64_t>({static_cast<std::int64_t>(kBackupCompareBlockBytes),
                                                               length - agreed, logSize_ - at_ - agreed});
            if (!readBytesAt(files_, file_, skip_ + agreed, static_cast<std::size_t>(block), inFile) ||
                !readBytesAt(files_, log_, at_ + agreed, static_cast<std::size_t>(block), inLog)) {
                return 0;
            }
            std::size_t same = 0;
            while (same < inFile.size() && inFile[same] == inLog[same]) {
                ++same;
            }
            for (std::size_t end = same & ~std::size_t{1}; end >= 4; end -= 2) {
                if (lineEndsAt(inFile, end)) {
                    lastLineEnd = agreed + static_cast<std::int64_t>(end);
                    break;
                }
            }
            agreed += static_cast<std::int64_t>(same);
            if (same < inFile.size()) {
                break;
            }
        }
        return lastLineEnd >= static_cast<std::int64_t>(kBackupEndCheckBytes) ? at_ + lastLineEnd : 0;
    }

    platform::FileApi& files_;
    HANDLE log_;
    std::int64_t logSize_;
    HANDLE file_;
    std::int64_t fileSize_;
    std::int64_t skip_;
    std::int64_t at_;
};

}  // namespace

void findLogInBackups(platform::FileApi& files, const std::wstring& logPath, HANDLE log, std::int64_t logSize,
                      LogInBackups& found) {
    found = LogInBackups{};
    std::vector<Candidate> candidates = candidatesBeside(files, logPath);
    std::vector<bool> taken(candidates.size(), false);
    std::int64_t at = 0;
    for (bool more = true; more;) {
        more = false;
        std::vector<unsigned char> logAt;
        const std::int64_t left = logSize - at;
        const auto count = static_cast<std::size_t>(
            left < static_cast<std::int64_t>(kBackupEndCheckBytes) ? left : static_cast<std::int64_t>(kBackupEndCheckBytes));
        if (count < 2 || !readBytesAt(files, log, at, count, logAt)) {
            break;
        }
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (taken[i]) {
                continue;
            }
            // Read without letting anyone write meanwhile: a file someone
            // is writing (a copy of the older rule, one of ours under way)
            // is not one the log is in yet.
            const platform::FileHandle file(files, files.createFile(candidates[i].path.c_str(), GENERIC_READ,
                                                                    FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
            std::int64_t size = 0;
            if (!file.valid() && ::GetLastError() == ERROR_SHARING_VIOLATION) {
                found.unreadable = true;
            }
            if (!file.valid() || !files.fileSize(file.get(), &size)) {
                continue;
            }
            // Every backup after the first begins with a mark of its own.
            std::int64_t skip = 0;
            std::vector<unsigned char> mark;
            if (at != 0 && readBytesAt(files, file.get(), 0, sizeof trelm::kUtf16LeMark, mark) &&
                mark[0] == trelm::kUtf16LeMark[0] && mark[1] == trelm::kUtf16LeMark[1]) {
                skip = sizeof trelm::kUtf16LeMark;
            }
            const std::int64_t end = BackupAgainstLog(files, log, logSize, file.get(), size, skip, at).endInLog(logAt);
            if (end > at) {
                if (at == 0) {
                    found.start = logAt;
                }
                found.paths.push_back(candidates[i].path);
                taken[i] = true;
                // One that ends inside a line (a copy of the older rule a
                // full disk cut short, a slice cut by an earlier version) is
                // followed by one that begins with that whole line.
                const std::int64_t lineStart = lineStartAtOrBefore(files, log, end);
                at = lineStart > at ? lineStart : end;
                more = true;
                break;
            }
        }
    }
    found.end = at;
}

}  // namespace yarv::targets
