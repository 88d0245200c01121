/*
 * Measures the log's files and the volume, turns an audit into table rows and fills a disk with a
 * file of a given size. The size queries return -1 on failure, which keeps a missing file apart
 * from an empty one. sampleAudit is called once for each attempt, and its samples gather in the
 * table's rows from run to run.
 */
#include "FigureRunParts.h"

#include "LogAudit.h"

#include "logformat/LogFormat.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace bench {
namespace {

constexpr std::size_t kFillerBlockBytes = 1024 * 1024;

}  // namespace

double inMiB(long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// 1.0 is a file exactly at the limit. Both sides are made double first, as whole-number division
// would drop the fraction.
double inLimits(long long bytes) { return static_cast<double>(bytes) / static_cast<double>(trelm::kRotationSizeBytes); }

long long listedBytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return -1;
    }
    // The size comes in two 32-bit halves. The high one is widened before the shift, which would
    // otherwise push it out of its type: high 1 and low 5 give 4294967301.
    return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

std::size_t backupCount(const std::wstring& folder) { return stress::backupNames(folder, kFigureLog).size(); }

long long freeBytes(const std::wstring& folder) {
    ULARGE_INTEGER available{};
    // The first result is what the calling user may still write; under a disk quota that can be
    // less than the volume has free.
    return ::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)
               ? static_cast<long long>(available.QuadPart)
               : -1;
}

void sampleAudit(FigureTable& table, bool control, const FigureAudit& audit) {
    // The table finds a row by this exact text, so the case and its control meet in one row only
    // while both use the same wording. On an empty table the order of these calls is also the
    // order of the rows. Names that start with two spaces are parts of a row above them.
    table.sample("records written (calls that returned)", "records", control, static_cast<double>(audit.written));
    table.sample("records lost (missing, beyond what was said dropped)", "records", control,
                 static_cast<double>(audit.lost));
    table.sample("records missing", "records", control, static_cast<double>(audit.missing));
    table.sample("  a writer's last ones (none after them reached a file)", "records", control,
                 static_cast<double>(audit.missingLast));
    table.sample("  said dropped: the file busy", "records", control, static_cast<double>(audit.saidBusy));
    table.sample("  said dropped: the disk full", "records", control, static_cast<double>(audit.saidDiskFull));
    table.sample("records doubled (in two files or more)", "records", control, static_cast<double>(audit.doubled));
    table.sample("  of them in two backups or more", "records", control, static_cast<double>(audit.inTwoBackups));
    table.sample("records twice within one file", "records", control, static_cast<double>(audit.repeated));
    table.sample("lines that are no whole record", "lines", control, static_cast<double>(audit.badLines));
    table.sample("backups", "files", control, static_cast<double>(audit.backups));
    table.sample("  partial backups", "files", control, static_cast<double>(audit.partialBackups));
    table.sample("largest backup", "x limit", control, inLimits(audit.largestBackupBytes));
    table.sample("live log at the end", "x limit", control, inLimits(audit.liveBytes));
    table.sample("held-up notices (WARN) in the files", "records", control, audit.heldUpNotices);
}

bool writeFiller(const std::wstring& path, long long bytes) {
    const platform::UniqueHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::vector<unsigned char> block(kFillerBlockBytes, 0x5A);
    // A file that did not open skips the loop, and the last line then returns false. For 2.5 MiB
    // the chunks are 1, 1 and 0.5 MiB.
    for (long long left = bytes; file.valid() && left > 0;) {
        const auto chunk = static_cast<DWORD>(std::min<long long>(left, static_cast<long long>(block.size())));
        DWORD written = 0;
        // A write that succeeds with no bytes must end the loop too, or `left` would never shrink.
        if (!::WriteFile(file.get(), block.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        // Counts what was really written, so a short write is made up for by the next turn.
        left -= written;
    }
    return file.valid();
}

}  // namespace bench
