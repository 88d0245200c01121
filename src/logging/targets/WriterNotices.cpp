/*
 * Composes the writer's own warnings as formatted record lines. Those gathered from the mutex, the
 * file and the rotation pile up in one pending text, which is emptied only when a batch is
 * reported written, so a batch that fails loses none. The line about dropped records goes straight
 * into the caller's text instead.
 */
#include "logging/targets/WriterNotices.h"

#include "logging/LogLevel.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/RecordText.h"

#include <windows.h>

#include <cstdio>

namespace yarv::targets {
namespace {

// Characters of a notice's message, with room to spare.
constexpr std::size_t kNoticeChars = 160;

}  // namespace

void WriterNotices::appendLine(std::wstring& line, const wchar_t* message) {
    wchar_t digits[11];
    const std::wstring processId(digits, formatUnsignedDecimal(threads_.currentProcessId(), digits));
    RecordFields fields = stampedFields(0, LevelWarn, clock_);
    fields.threadId = threads_.currentThreadId();
    fields.context1 = processId.c_str();
    fields.context2 = channel_.c_str();
    formatter_.appendLine(fields, message, line);
}

void WriterNotices::appendLine(std::wstring& line, const wchar_t* format, unsigned long first, unsigned long second) {
    wchar_t message[kNoticeChars];
    // A longer message is cut to 159 characters and still ends in a null.
    _snwprintf_s(message, kNoticeChars, _TRUNCATE, format, first, second);
    appendLine(line, message);
}

void WriterNotices::appendDropped(std::wstring& line, std::uint32_t dropped) {
    // The 0 only fills the second number that the shared overload passes on.
    appendLine(line, diskWasFull_ ? kDiskFullRecordsFormat : kDroppedRecordsFormat, dropped, 0);
}

void WriterNotices::collect(LogMutex& mutex, SharedLogFile& file, RotationScheduler& rotation) {
    if (mutex.takeAbandoned()) {
        appendLine(pending_, kMutexAbandonedMessage);
    }
    std::wstring keptAs;
    if (file.takeReadOnlyKeptAs(keptAs)) {
        wchar_t message[kNoticeChars + kPathBufferChars];
        _snwprintf_s(message, _countof(message), _TRUNCATE, kReadOnlyLogKeptFormat, keptAs.c_str());
        appendLine(pending_, message);
    }
    // Whichever thread finished a rotation that was held up, its WARN goes
    // with the next batch, if the pool's run after it has not written it.
    std::wstring rotationNotice;
    if (rotation.takeNotice(rotationNotice)) {
        appendLine(pending_, rotationNotice.c_str());
    }
}

void WriterNotices::batchWritten(bool saidDropped) {
    // The disk-full reason stays until a count has been said with it; a batch without one leaves
    // it for the next count.
    if (saidDropped) {
        diskWasFull_ = false;
    }
    pending_.clear();
}

}  // namespace yarv::targets
