// Turning one record into one line at the end of the shared log file.
#include "logging/targets/LogTargetDefault.h"

#include "logging/LogLevel.h"
#include "logging/targets/RecordText.h"

#include <cstdio>
#include <ctime>
#include <cwchar>

namespace yarv {
namespace {

bool carriesAccessToken(const wchar_t* message) {
    const wchar_t* first = std::wcsstr(message, targets::kTokenStart);
    return first != nullptr && std::wcsstr(first, targets::kTokenSecondPart) != nullptr;
}

// Appends `text` with each carriage return and line feed written as \r and
// \n, so that a record stays one line whatever its texts hold.
void appendOnOneLine(std::wstring& line, const wchar_t* text) {
    if (text == nullptr) {
        return;
    }
    for (;;) {
        const std::size_t plain = std::wcscspn(text, L"\r\n");
        line.append(text, plain);
        text += plain;
        if (*text == L'\0') {
            return;
        }
        line.append(*text == L'\r' ? L"\\r" : L"\\n");
        ++text;
    }
}

// Messages that grew this large do not keep their buffer for later records.
constexpr std::size_t kRetainedLineChars = 64 * 1024;

}  // namespace

DWORD LogTargetDefault::recordWaitTimeoutMs() const {
    const std::uint64_t until = waitBackoffUntil_.load(std::memory_order_relaxed);
    return (until != 0 && clock_.tickMs() < until) ? 0 : targets::kRecordWaitMs;
}

void LogTargetDefault::startWaitBackoff() {
    waitBackoffUntil_.store(clock_.tickMs() + targets::kWaitBackoffMs, std::memory_order_relaxed);
}

MutexOwnership LogTargetDefault::lockForRecord() {
    NamedMutex* mutex = mutex_.get();
    if (mutex == nullptr || !usesMutex() || mutex->handle() == nullptr) {
        useMutex_ = false;
        return MutexOwnership();
    }
    const DWORD timeout = recordWaitTimeoutMs();
    const DWORD result = ::WaitForSingleObject(mutex->handle(), timeout);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
        return MutexOwnership(mutex->handle());
    }
    if (result == WAIT_TIMEOUT) {
        // The record is lost, not the target: for a second, records take the
        // mutex only when it is free at once, then waiting resumes. A peer
        // that hangs holding it costs the host one full wait a second.
        if (timeout != 0) {
            startWaitBackoff();
        }
    } else {
        useMutex_ = false;
    }
    return MutexOwnership();
}

void LogTargetDefault::runScheduledSizeCheck() {
    // lastRecordTime_ is still the previous record's second here.
    if (lastRecordTime_ - lastSizeCheckTime_ >= targets::kSizeCheckIntervalSeconds && checkSizeAndRotate()) {
        lastSizeCheckTime_ = lastRecordTime_;
    }
}

template <typename Compose>
bool LogTargetDefault::writeLocked(std::int32_t level, Compose&& compose) {
    if (level < level_.load(std::memory_order_relaxed)) {
        return true;
    }
    try {
        const MutexOwnership lock = lockForRecord();
        if (!lock.owned()) {
            return true;
        }
        runScheduledSizeCheck();
        compose();
    } catch (...) {
        // Out of memory: the record is dropped, the caller never sees it.
    }
    return true;
}

bool LogTargetDefault::writeWide(std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                                 const wchar_t* context3, const wchar_t* context4, const wchar_t* context5,
                                 const wchar_t* context6, const wchar_t* format, va_list* args,
                                 std::uint64_t timeMs) {
    return writeLocked(level, [&] {
        const wchar_t* message = format;
        wchar_t formatted[targets::kMessageBufferChars];
        if (args != nullptr && format != nullptr) {
            va_list copy;
            va_copy(copy, *args);
            _vsnwprintf_s(formatted, targets::kMessageBufferChars - 1, _TRUNCATE, format, copy);
            va_end(copy);
            message = formatted;
        }
        writeRecord(timeMs, level, context1, context2, context3, context4, context5, context6, message);
    });
}

bool LogTargetDefault::writeNarrow(std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                                   const wchar_t* context3, const wchar_t* context4, const char* context5,
                                   const char* context6, const char* format, va_list* args,
                                   std::uint64_t timeMs) {
    return writeLocked(level, [&] {
        const char* message = format;
        char formatted[targets::kMessageBufferChars];
        if (args != nullptr && format != nullptr) {
            va_list copy;
            va_copy(copy, *args);
            _vsnprintf_s(formatted, targets::kMessageBufferChars - 1, _TRUNCATE, format, copy);
            va_end(copy);
            message = formatted;
        }
        // A text that cannot be converted stays empty; the record is still written.
        std::wstring wideContext5;
        std::wstring wideContext6;
        std::wstring wideMessage;
        utf8ToWide(context5 != nullptr ? context5 : "", wideContext5);
        utf8ToWide(context6 != nullptr ? context6 : "", wideContext6);
        utf8ToWide(message != nullptr ? message : "", wideMessage);
        writeRecord(timeMs, level, context1, context2, context3, context4, wideContext5.c_str(),
                    wideContext6.c_str(), wideMessage.c_str());
    });
}

void LogTargetDefault::writeRecord(std::uint64_t timeMs, std::int32_t level, const wchar_t* context1,
                                   const wchar_t* context2, const wchar_t* context3, const wchar_t* context4,
                                   const wchar_t* context5, const wchar_t* context6, const wchar_t* message) {
    lineBuffer_.clear();
    formatRecord(timeMs, level, context1, context2, context3, context4, context5, context6, message, lineBuffer_);
    lineBuffer_.append(targets::kLineEnd);
    writeAtEnd(lineBuffer_.data(), lineBuffer_.size());
    if (lineBuffer_.capacity() > kRetainedLineChars) {
        std::wstring().swap(lineBuffer_);
    }
}

void LogTargetDefault::formatRecord(std::uint64_t timeMs, std::int32_t level, const wchar_t* context1,
                                    const wchar_t* context2, const wchar_t* context3, const wchar_t* context4,
                                    const wchar_t* context5, const wchar_t* context6, const wchar_t* message,
                                    std::wstring& line) {
    wchar_t timestamp[targets::kTimestampBufferChars];
    formatTimestamp(timeMs, timestamp);
    if (message == nullptr) {
        message = L"";
    }
    std::int32_t shownLevel = level;
    if (carriesAccessToken(message)) {
        message = targets::kTokenReplacement;
        shownLevel = LevelWarn;
    }
    line.append(timestamp);
    line.append(separator_);
    line.push_back(L'[');
    line.append(levelNameText(shownLevel));
    line.push_back(L']');
    line.append(separator_);
    for (const wchar_t* context : {context1, context2, context3, context4, context5, context6}) {
        appendOnOneLine(line, context);
        line.append(separator_);
    }
    wchar_t threadId[11];
    line.append(threadId, formatUnsignedDecimal(::GetCurrentThreadId(), threadId));
    line.append(separator_);
    appendOnOneLine(line, message);
}

void LogTargetDefault::refreshCachedDateTime(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local;
    std::size_t chars = 0;
    if (localtime_s(&local, &time) == 0) {
        chars = std::wcsftime(cachedDateTime_, targets::kTimestampBufferChars, targets::kTimestampPicture, &local);
    }
    if (chars == 0) {
        chars = std::wcslen(targets::kUnconvertibleTime);
        std::wmemcpy(cachedDateTime_, targets::kUnconvertibleTime, chars + 1);
    }
    cachedDateTimeChars_ = chars;
    cachedSecond_ = seconds;
}

void LogTargetDefault::formatTimestamp(std::uint64_t timeMs, wchar_t* buffer) {
    const std::uint64_t ms = timeMs != 0 ? timeMs : clock_.nowMs();
    const auto seconds = static_cast<std::int64_t>(ms / 1000);
    const auto millis = static_cast<unsigned>(ms % 1000);
    lastRecordTime_ = seconds;
    // Local time and its text change once a second; they are made only then.
    if (seconds != cachedSecond_) {
        refreshCachedDateTime(seconds);
    }
    // Date and time, a colon and exactly three digits of milliseconds.
    const std::size_t chars =
        cachedDateTimeChars_ < targets::kTimestampBufferChars - 5 ? cachedDateTimeChars_ : targets::kTimestampBufferChars - 5;
    std::wmemcpy(buffer, cachedDateTime_, chars);
    buffer[chars] = L':';
    buffer[chars + 1] = static_cast<wchar_t>(L'0' + millis / 100);
    buffer[chars + 2] = static_cast<wchar_t>(L'0' + millis / 10 % 10);
    buffer[chars + 3] = static_cast<wchar_t>(L'0' + millis % 10);
    buffer[chars + 4] = L'\0';
}

void LogTargetDefault::appendLine(const wchar_t* text) {
    std::wstring line(text);
    line.append(targets::kLineEnd);
    writeAtEnd(line.data(), line.size());
}

void LogTargetDefault::writeAtEnd(const wchar_t* text, std::size_t chars) {
    // One seek and one write: the line and its end go out together, so no
    // line is ever left without its end. Results are not examined; a lost
    // line shows only as missing output.
    ::SetFilePointer(fileHandle_.get(), 0, nullptr, FILE_END);
    DWORD written = 0;
    ::WriteFile(fileHandle_.get(), text, static_cast<DWORD>(chars * sizeof(wchar_t)), &written, nullptr);
}

}  // namespace yarv
