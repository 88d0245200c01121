/*
 * Ties the log target's parts together and composes its records. A write passes the level filter,
 * asks the writer for admission, is formatted on the calling thread and is then moved to the
 * writer, so the caller's texts are needed only during the call. Setting the file and initializing
 * both open it after a bounded try for the mutex named after the file, and carry on without
 * ownership if that try fails. Shutdown stops rotation before flushing the writer, because the
 * rotation callback itself submits and writes records.
 */
#include "logging/targets/LogTargetDefault.h"

#include "logging/LogLevel.h"
#include "logging/targets/RecordText.h"
#include "platform/TextConversion.h"

#include <windows.h>
#include <shlwapi.h>

namespace yarv {

using targets::QueuedRecord;
using targets::WaitBudget;

LogTargetDefault::LogTargetDefault() : LogTargetDefault(platform::systemClock()) {}

// Members are built in the header's declaration order, and each part takes references to ones
// declared before it: `rotation_` needs `file_` and `mutex_`, and `writer_` needs nearly all the
// others. Keep that order when adding a part.
LogTargetDefault::LogTargetDefault(platform::Clock& clock, const targets::ObjectWaiter& mutexWaiter)
    : clock_(clock),
      formatter_(separator_),
      mutex_(clock, mutexWaiter),
      file_(clock),
      rotation_(clock, file_, mutex_, &LogTargetDefault::afterRotation, this),
      role_(targets::kQueueBoundChars, clock),
      writer_(clock, formatter_, name_, mutex_, file_, rotation_, role_) {}

LogTargetDefault::~LogTargetDefault() {
    rotation_.stop();
    writer_.flush();
}

bool LogTargetDefault::setLogFile(const std::wstring& folder, const std::wstring& bareName) {
    if (!file_.place(folder, bareName)) {
        // A refused name also disables the target, so a later initialize() fails until a call here
        // succeeds.
        enabled_ = false;
        return false;
    }
    filePath_ = file_.path();
    fileName_ = ::PathFindFileNameW(filePath_.c_str());
    // The mutex follows the placed file's name.
    mutex_.close();
    mutex_.open(fileName_.c_str());
    platform::UniqueHandle probe;
    // An open target reopens its own handle on the new file. A closed one opens into `probe`,
    // whose handle closes on return, so the file gets created without staying open.
    enabled_ = openLogFile(isOpen_ ? nullptr : &probe);
    return enabled_;
}

bool LogTargetDefault::openLogFile(platform::UniqueHandle* handle) {
    // The mark is checked, and a foreign file moved aside, only under the
    // mutex: a file another process has just created is a new log, not a foreign one.
    WaitBudget budget(targets::kRecordWaitMs, WaitBudget::Backoff::Ignore);
    targets::MutexOwnership lock;
    mutex_.tryAcquire(budget, lock);
    if (handle == nullptr) {
        return file_.open(lock.owned());
    }
    // The target's files are the system's own: the handle is a kernel handle.
    platform::FileHandle opened;
    const bool open = file_.openInto(opened, lock.owned());
    // release() gives up ownership before reset() takes it, so the handle has one owner and is
    // closed once.
    handle->reset(opened.release());
    return open;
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
    WaitBudget budget(targets::kInitializeWaitMs, WaitBudget::Backoff::Ignore);
    targets::MutexOwnership lock;
    mutex_.tryAcquire(budget, lock);
    // `lock` lives to the end of the function, so the open and the size check below run under one
    // ownership of the mutex.
    if (!file_.open(lock.owned())) {
        return false;
    }
    writer_.start();
    if (lock.owned()) {
        rotation_.checkAtStart(lock);
    }
    isOpen_ = true;
    return true;
}

bool LogTargetDefault::uninitialize() {
    // The flush still needs the file and its mutex, so both are closed only after it.
    rotation_.stop();
    writer_.flush();
    file_.close();
    mutex_.close();
    isOpen_ = false;
    return true;
}

// Returns true for filtered, refused and dropped records alike, so the result does not tell
// whether anything was written. A level equal to the threshold passes.
template <typename Compose>
bool LogTargetDefault::submit(std::int32_t level, Compose&& compose) {
    if (level < level_.load(std::memory_order_relaxed)) {
        return true;
    }
    try {
        QueuedRecord record;
        // Admission comes before composing, so a refused record costs no formatting.
        if (writer_.admit(record)) {
            compose(record);
            writer_.write(std::move(record));
        }
    } catch (...) {
        writer_.countDropped();  // out of memory: the caller never sees it
    }
    return true;
}

template <typename Char>
void LogTargetDefault::compose(const targets::RecordFields& fields, const Char* message, QueuedRecord& record) {
    formatter_.appendLine(fields, message, record.line);
    // Taken from the stamped fields, not the caller's time, which may be 0 for "now". 1500 ms
    // gives second 1, matching a line stamped with :500.
    record.second = static_cast<std::int64_t>(fields.timeMs / 1000);
}

bool LogTargetDefault::writeWide(std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                                 const wchar_t* context3, const wchar_t* context4, const wchar_t* context5,
                                 const wchar_t* context6, const wchar_t* format, va_list* args,
                                 std::uint64_t timeMs) {
    return submit(level, [&](QueuedRecord& record) {
        wchar_t buffer[targets::kMessageBufferChars];
        const wchar_t* message = targets::formattedMessage(format, args, buffer);
        targets::RecordFields fields = targets::stampedFields(timeMs, level, clock_);
        fields.context1 = context1, fields.context2 = context2, fields.context3 = context3;
        fields.context4 = context4, fields.context5 = context5, fields.context6 = context6;
        compose(fields, message, record);
    });
}

bool LogTargetDefault::writeNarrow(std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                                   const wchar_t* context3, const wchar_t* context4, const char* context5,
                                   const char* context6, const char* format, va_list* args,
                                   std::uint64_t timeMs) {
    return submit(level, [&](QueuedRecord& record) {
        char buffer[targets::kMessageBufferChars];
        const char* message = targets::formattedMessage(format, args, buffer);
        // A text that cannot be converted stays empty; the record is still written.
        std::wstring wide5;
        // `fields` keeps bare pointers into these strings, so they must outlive the compose() call
        // below.
        std::wstring wide6;
        // A null context is passed on as empty text, since `std::string`-style parameters cannot
        // be built from null.
        platform::utf8ToWide(context5 != nullptr ? context5 : "", wide5);
        platform::utf8ToWide(context6 != nullptr ? context6 : "", wide6);
        targets::RecordFields fields = targets::stampedFields(timeMs, level, clock_);
        fields.context1 = context1, fields.context2 = context2, fields.context3 = context3;
        fields.context4 = context4, fields.context5 = wide5.c_str(), fields.context6 = wide6.c_str();
        compose(fields, message, record);
    });
}

void LogTargetDefault::afterRotation(void* self) {
    auto* target = static_cast<LogTargetDefault*>(self);
    std::wstring notice;
    // The notice passes through submit(), so the level filter applies to it too; the delayed
    // records are written whether or not there was one.
    if (target->rotation_.takeNotice(notice)) {
        target->submit(LevelWarn, [&](QueuedRecord& record) { target->writer_.composeNotice(record, notice.c_str()); });
    }
    target->writer_.writeDelayed();
}

}  // namespace yarv
