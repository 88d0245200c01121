/*
 * Counts one channel's records over several log files and adds up the drops that warning notices
 * announce. Each file is read in blocks; the whole lines gathered so far are parsed and tallied,
 * and the cut rest waits for the next block. Memory thus depends on the block and the longest
 * line, not on the file's size.
 */
#include "LogTally.h"

#include "DroppedNotices.h"

#include "logformat/LogLevels.h"
#include "logformat/LogLines.h"
#include "logformat/LogRecord.h"
#include "platform/UniqueHandle.h"

#include <windows.h>


namespace bench {
namespace {

constexpr DWORD kReadBlockBytes = 1024 * 1024;

void tallyLine(const std::wstring& line, const std::wstring& channel, LogTally& tally) {
    trelm::WideLogRecord record;
    if (!trelm::parseRecord(line, record)) {
        return;
    }
    // The channel is checked first, so a warning logged on it counts as a record and is not read
    // as a notice.
    if (record.fields[trelm::kContext4] == channel) {
        ++tally.records;
    } else if (record.level == trelm::kLevelWarn) {
        tally.announcedDropped += droppedInNotice(std::wstring(record.fields[trelm::kMessage]));
    }
}

// Where the last whole line of `bytes` ends, behind its line end; 0 when none does.
std::size_t wholeLinesEnd(const std::vector<unsigned char>& bytes) {
    // Steps back in whole UTF-16 units: 11 bytes are searched from 10 down. Cuts fall on even
    // offsets too, so `bytes` always begins on a unit.
    for (std::size_t i = bytes.size() & ~static_cast<std::size_t>(1); i >= 4; i -= 2) {
        if (bytes[i - 4] == '\r' && bytes[i - 3] == 0 && bytes[i - 2] == '\n' && bytes[i - 1] == 0) {
            return i;
        }
    }
    return 0;
}

void tallyBytes(const std::vector<unsigned char>& bytes, const std::wstring& channel, LogTally& tally) {
    for (const std::wstring& line : trelm::wideLogLines(bytes)) {
        tallyLine(line, channel, tally);
    }
}

void tallyFile(const std::wstring& path, const std::wstring& channel, LogTally& tally) {
    const platform::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A file that cannot be opened adds nothing to the tally.
    if (!file.valid()) {
        return;
    }
    // Whole lines go to the count; a line the block cut waits for the next block.
    std::vector<unsigned char> block(kReadBlockBytes);
    std::vector<unsigned char> pending;
    DWORD read = 0;
    while (::ReadFile(file.get(), block.data(), kReadBlockBytes, &read, nullptr) && read != 0) {
        pending.insert(pending.end(), block.begin(), block.begin() + read);
        const std::size_t whole = wholeLinesEnd(pending);
        if (whole != 0) {
            const auto cut = pending.begin() + static_cast<std::ptrdiff_t>(whole);
            tallyBytes(std::vector<unsigned char>(pending.begin(), cut), channel, tally);
            pending.erase(pending.begin(), cut);
        }
    }
    // The rest has no line end, but is handed on so that a final unfinished line is considered
    // too.
    tallyBytes(pending, channel, tally);
}

}  // namespace

LogTally tallyLog(const std::vector<std::wstring>& paths, const std::wstring& channel) {
    LogTally tally;
    for (const std::wstring& path : paths) {
        tallyFile(path, channel, tally);
    }
    return tally;
}

}  // namespace bench
