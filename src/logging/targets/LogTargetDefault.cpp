#include "logging/targets/LogTargetDefault.h"

#include "logging/LogLevel.h"
#include "logging/targets/RecordText.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <limits>

namespace yarv {
namespace {

using targets::LogMutex;
using targets::WaitBudget;

// Characters of a notice's message, with room to spare.
constexpr std::size_t kNoticeChars = 160;

}  // namespace

LogTargetDefault::LogTargetDefault() : LogTargetDefault(platform::systemClock()) {}

LogTargetDefault::LogTargetDefault(platform::Clock& clock)
    : clock_(clock),
      formatter_(separator_),
      mutex_(clock),
      file_(clock),
      rotation_(clock, file_, mutex_, &LogTargetDefault::afterRotation, this),
      queue_(targets::kQueueBoundChars, clock),
      retryTimer_(&LogTargetDefault::retryDelayed, this) {}

LogTargetDefault::~LogTargetDefault() {
    rotation_.stop();
    flushQueued();
}

bool LogTargetDefault::setLogFile(const std::wstring& folder, const std::wstring& bareName) {
    if (!file_.place(folder, bareName)) {
        enabled_ = false;
        return false;
    }
    filePath_ = file_.path();
    fileName_ = ::PathFindFileNameW(filePath_.c_str());
    // The mutex follows the placed file's name.
    mutex_.close();
    mutex_.open(fileName_.c_str());
    platform::UniqueHandle probe;
    enabled_ = openLogFile(isOpen_ ? nullptr : &probe);
    return enabled_;
}

bool LogTargetDefault::openLogFile(platform::UniqueHandle* handle) {
    // The mark is checked, and a foreign file moved aside, only under the
    // mutex: a file another process has just created is a new log, not a foreign one.
    WaitBudget budget(targets::kRecordWaitMs, false);
    MutexOwnership lock;
    mutex_.tryAcquire(budget, lock);
    return handle != nullptr ? file_.openInto(*handle, lock.owned()) : file_.open(lock.owned());
}

bool LogTargetDefault::initialize() {
    if (!enabled_) {
        return false;
    }
    if (filePath_.empty()) {
        if (!file_.place(L"", fileName_)) {
            return false;
        }
        filePath_ = file_.path();
    }
    mutex_.open(fileName_.c_str());
    rotation_.restart(static_cast<std::int64_t>(clock_.nowMs() / 1000));
    // A busy peer costs this one size check, not the target's output.
    WaitBudget budget(targets::kInitializeWaitMs, false);
    MutexOwnership lock;
    mutex_.tryAcquire(budget, lock);
    if (!file_.open(lock.owned())) {
        return false;
    }
    retryTimer_.start();
    if (lock.owned()) {
        rotation_.checkAtStart(lock);
    }
    isOpen_ = true;
    return true;
}

bool LogTargetDefault::uninitialize() {
    rotation_.stop();
    flushQueued();
    file_.close();
    mutex_.close();
    isOpen_ = false;
    return true;
}

targets::RecordFields LogTargetDefault::fieldsOf(std::uint64_t timeMs, std::int32_t level) const {
    targets::RecordFields fields;
    // The time is taken at the call, however long the record then waits.
    fields.timeMs = timeMs != 0 ? timeMs : clock_.nowMs();
    fields.level = level;
    fields.threadId = ::GetCurrentThreadId();
    return fields;
}

template <typename Compose>
bool LogTargetDefault::submit(std::int32_t level, Compose&& compose) {
    if (level < level_.load(std::memory_order_relaxed)) {
        return true;
    }
    std::uint64_t recoveredAfterMs = 0;
    if (!mutex_.ready(recoveredAfterMs)) {
        queue_.countDropped(1);
        return true;
    }
    try {
        QueuedRecord record;
        if (recoveredAfterMs != 0) {
            appendNotice(record.line, targets::kMutexRecoveredFormat,
                         static_cast<unsigned long>(recoveredAfterMs / 1000), queue_.takeDropped());
        }
        compose(record);
        WaitBudget budget(targets::kRecordWaitMs);
        std::uint64_t sequence = 0;
        const RecordQueue::Turn turn = queue_.push(std::move(record), sequence);
        if (turn == RecordQueue::Turn::Return) {
            return true;
        }
        // Waiting for the writer to hand on counts as waiting for the file.
        if (turn == RecordQueue::Turn::AwaitHandOff) {
            budget.started = true;
            budget.startMs = clock_.tickMs();
            if (!queue_.awaitHandOff(targets::kRecordWaitMs)) {
                return true;  // the writer is still at work and writes this record too
            }
        }
        writeQueued(sequence, budget);
    } catch (...) {
        queue_.countDropped(1);  // out of memory: the caller never sees it
    }
    return true;
}

bool LogTargetDefault::writeWide(std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                                 const wchar_t* context3, const wchar_t* context4, const wchar_t* context5,
                                 const wchar_t* context6, const wchar_t* format, va_list* args,
                                 std::uint64_t timeMs) {
    return submit(level, [&](QueuedRecord& record) {
        wchar_t buffer[targets::kMessageBufferChars];
        const wchar_t* message = formattedMessage(format, args, buffer);
        targets::RecordFields fields = fieldsOf(timeMs, level);
        fields.context1 = context1, fields.context2 = context2, fields.context3 = context3;
        fields.context4 = context4, fields.context5 = context5, fields.context6 = context6;
        formatter_.appendLine(fields, message, record.line);
        record.second = static_cast<std::int64_t>(fields.timeMs / 1000);
    });
}

bool LogTargetDefault::writeNarrow(std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                                   const wchar_t* context3, const wchar_t* context4, const char* context5,
                                   const char* context6, const char* format, va_list* args,
                                   std::uint64_t timeMs) {
    return submit(level, [&](QueuedRecord& record) {
        char buffer[targets::kMessageBufferChars];
        const char* message = formattedMessage(format, args, buffer);
        // A text that cannot be converted stays empty; the record is still written.
        std::wstring wide5;
        std::wstring wide6;
        utf8ToWide(context5 != nullptr ? context5 : "", wide5);
        utf8ToWide(context6 != nullptr ? context6 : "", wide6);
        targets::RecordFields fields = fieldsOf(timeMs, level);
        fields.context1 = context1, fields.context2 = context2, fields.context3 = context3;
        fields.context4 = context4, fields.context5 = wide5.c_str(), fields.context6 = wide6.c_str();
        formatter_.appendLine(fields, message, record.line);
        record.second = static_cast<std::int64_t>(fields.timeMs / 1000);
    });
}

void LogTargetDefault::appendNotice(std::wstring& line, const wchar_t* format, unsigned long first,
                                    unsigned long second) {
    wchar_t message[kNoticeChars];
    _snwprintf_s(message, kNoticeChars, _TRUNCATE, format, first, second);
    appendNotice(line, message);
}

void LogTargetDefault::appendNotice(std::wstring& line, const wchar_t* message) {
    wchar_t digits[11];
    const std::wstring processId(digits, formatUnsignedDecimal(::GetCurrentProcessId(), digits));
    targets::RecordFields fields = fieldsOf(0, LevelWarn);
    fields.context1 = processId.c_str();
    fields.context2 = name_.c_str();
    formatter_.appendLine(fields, message, line);
}

void LogTargetDefault::writeQueued(std::uint64_t ownSequence, WaitBudget& budget) {
    try {
        for (;;) {
            std::uint64_t lastWritten = 0;
            {
                if (rotation_.inLastStep() && budget.honoursBackoff) {
                    queue_.leave();  // our rotation's last step holds the file: no wait, the pool writes them
                    return;
                }
                MutexOwnership lock;
                const LogMutex::Wait wait = mutex_.tryAcquire(budget, lock);
                if (wait != LogMutex::Wait::Acquired) {
                    if (wait == LogMutex::Wait::Unusable) {
                        queue_.discard();  // no mutex, no writing: counted, not piled up
                    }
                    queue_.leave();
                    retryTimer_.schedule(targets::kDelayedRecordsRetryMs);
                    return;
                }
                queue_.takeBatch(targets::kBatchChars, batch_);
                if (!batch_.records.empty()) {
                    lastWritten = batch_.records.back().sequence;
                }
                if (!writeBatch()) {
                    // The file cannot be written now: the batch waits, its count with it.
                    queue_.putBack(batch_);
                    queue_.leave();
                    retryTimer_.schedule(targets::kDelayedRecordsRetryMs);
                    return;
                }
                queue_.batchWritten(batch_);
            }
            // The mutex is released before the role passes, so the next writer finds it free.
            if (!queue_.continueAfterBatch(ownSequence, lastWritten)) {
                return;
            }
        }
    } catch (...) {
        // Out of memory while joining a batch: it goes back, counted where it cannot.
        queue_.putBack(batch_);
        queue_.leave();
    }
}

bool LogTargetDefault::writeBatch() {
    if (!file_.open(true)) {
        return false;
    }
    rotation_.checkWhenDue();
    const std::wstring* text = &writeBuffer_;
    if (batch_.dropped == 0 && batch_.records.size() == 1) {
        text = &batch_.records.front().line;
    } else {
        writeBuffer_.clear();
        if (batch_.dropped != 0) {
            appendNotice(writeBuffer_, targets::kDroppedRecordsFormat, batch_.dropped, 0);
        }
        for (const QueuedRecord& record : batch_.records) {
            writeBuffer_.append(record.line);
        }
    }
    const bool written = file_.append(text->data(), text->size());
    if (written && !batch_.records.empty()) {
        rotation_.wrote(batch_.records.back().second, text->size() * sizeof(wchar_t));
    }
    if (writeBuffer_.capacity() > targets::kBatchChars * 2) {
        std::wstring().swap(writeBuffer_);  // one huge record does not keep its buffer
    }
    return written;
}

void LogTargetDefault::flushQueued() {
    retryTimer_.stop();
    // At process exit the other threads are gone, whichever held the writer
    // role, and nothing comes after this attempt: it may wait as long as
    // initialize does for a peer to let go of the file. Each batch may wait
    // that long, so that busy peers cost no records, one that hangs no more
    // than one wait.
    const bool exiting = targets::processIsExiting();
    if (!queue_.claimForFlush(exiting, targets::kRecordWaitMs)) {
        return;
    }
    WaitBudget budget(exiting ? targets::kInitializeWaitMs : targets::kRecordWaitMs, false);
    budget.boundEachWait = true;
    writeQueued(std::numeric_limits<std::uint64_t>::max(), budget);
    queue_.discard();
}

void LogTargetDefault::afterRotation(void* self) {
    auto* target = static_cast<LogTargetDefault*>(self);
    std::wstring notice;
    if (target->rotation_.takeNotice(notice)) {
        target->submit(LevelWarn, [&](QueuedRecord& record) {
            target->appendNotice(record.line, notice.c_str());
            record.second = static_cast<std::int64_t>(target->clock_.nowMs() / 1000);
        });
    }
    retryDelayed(self);
}

void LogTargetDefault::retryDelayed(void* self) {
    auto* target = static_cast<LogTargetDefault*>(self);
    // On a pool thread: the mutex taken here is released here.
    if (target->queue_.claimIdle()) {
        WaitBudget budget(targets::kRecordWaitMs, false);
        target->writeQueued(std::numeric_limits<std::uint64_t>::max(), budget);
    }
}

}  // namespace yarv
