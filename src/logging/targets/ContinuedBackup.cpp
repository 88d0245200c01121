#include "logging/targets/ContinuedBackup.h"

#include "logformat/BackupName.h"
#include "logging/targets/BackupFiles.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/PathText.h"
#include "platform/TextConversion.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <vector>

namespace yarv::targets {

namespace {

// A file beside the log whose name is one of its backups' and whose size
// lets it be the log's start.
struct Candidate {
    std::wstring name;
    trelm::BackupName parsed;
    std::uint64_t writtenAt = 0;
    std::int64_t size = 0;
};

bool newerByName(const Candidate& a, const Candidate& b) {
    return a.parsed.time != b.parsed.time ? a.parsed.time > b.parsed.time : a.parsed.number > b.parsed.number;
}

std::vector<Candidate> candidatesBeside(platform::FileApi& files, const std::wstring& logPath, std::int64_t logSize) {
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

    // Shorter than both ends together, a backup would be told by little more than its mark.
    constexpr auto kShortest = static_cast<std::int64_t>(2 * kBackupEndCheckBytes);
    WIN32_FIND_DATAW found;
    HANDLE search = files.findFirst(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return candidates;
    }
    do {
        Candidate candidate;
        candidate.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) |
                                                   found.nFileSizeLow);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || candidate.size < kShortest ||
            candidate.size > logSize ||
            !trelm::parseBackupName(platform::wideToUtf8(found.cFileName), candidate.parsed) ||
            !trelm::sameStem(candidate.parsed.stem, stem)) {
            continue;
        }
        candidate.name = logPath.substr(0, folderChars) + found.cFileName;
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
    if (candidates.size() > kContinuedBackupCandidates) {
        candidates.resize(kContinuedBackupCandidates);
    }
    return candidates;
}

}  // namespace

namespace {

// Whether the open file holds what the log holds at its start and at the
// file's own end.
bool logBeginsWith(platform::FileApi& files, HANDLE log, const std::vector<unsigned char>& logStart, HANDLE file,
                   std::int64_t& size) {
    std::int64_t bytes = 0;
    std::vector<unsigned char> inLog;
    std::vector<unsigned char> inFile;
    if (!files.fileSize(file, &bytes) || bytes < static_cast<std::int64_t>(2 * kBackupEndCheckBytes) ||
        !readBytesAt(files, file, 0, kBackupEndCheckBytes, inFile) || inFile != logStart) {
        return false;
    }
    size = bytes;
    const std::int64_t end = size - static_cast<std::int64_t>(kBackupEndCheckBytes);
    return readBytesAt(files, log, end, kBackupEndCheckBytes, inLog) &&
           readBytesAt(files, file, end, kBackupEndCheckBytes, inFile) &&
           inLog == inFile;
}

}  // namespace

ContinuedBackup findContinuedBackup(platform::FileApi& files, const std::wstring& logPath, HANDLE log, std::int64_t logSize,
                                    BackupOnDisk& backup) {
    std::vector<unsigned char> logStart;
    if (!readBytesAt(files, log, 0, kBackupEndCheckBytes, logStart)) {
        return ContinuedBackup::None;
    }
    for (const Candidate& candidate : candidatesBeside(files, logPath, logSize)) {
        // Not shared for writing: a writer of the older rule that is copying
        // into it (its copy shares nothing) keeps us out, and we keep it out.
        platform::FileHandle file(files, files.createFile(candidate.name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                          FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
        std::int64_t size = 0;
        if (file.valid()) {
            if (logBeginsWith(files, log, logStart, file.get(), size)) {
                backup.path = candidate.name;
                backup.size = size;
                backup.handle = std::move(file);
                return ContinuedBackup::Found;
            }
            continue;
        }
        // Held for writing by another rotation (one under the mutex does not
        // hold the claim): when it is the log's start, that rotation is
        // writing it, and a backup of our own would double what it holds.
        const platform::FileHandle look(
            files, files.createFile(candidate.name.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL));
        if (look.valid() && logBeginsWith(files, log, logStart, look.get(), size)) {
            return ContinuedBackup::HeldElsewhere;
        }
    }
    return ContinuedBackup::None;
}

}  // namespace yarv::targets
