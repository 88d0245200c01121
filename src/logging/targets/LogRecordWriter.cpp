// Turning one host call into one composed record in the process's queue.
#include "logging/targets/LogTargetDefault.h"

#include "logging/LogLevel.h"
#include "logging/targets/LocalTimeText.h"
#include "logging/targets/RecordText.h"
#include "logging/targets/WaitStopwatch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace yarv {
namespace {

// The first place in `text` where the ASCII `word` starts, or null; for wide
// and for UTF-8 texts alike. A plain scan for its first character: faster
// than the runtime's wcsstr on long messages.
template <typename Char>
const Char* findWord(const Char* text, const wchar_t* word) {
    for (const Char* at = text; *at != 0; ++at) {
        std::size_t matched = 0;
        while (word[matched] != L'\0' && at[matched] == static_cast<Char>(word[matched])) {
            ++matched;
        }
        if (word[matched] == L'\0') {
            return at;
        }
    }
    return nullptr;
}

template <typename Char>
bool carriesAccessToken(const Char* message) {
    const Char* first = findWord(message, targets::kTokenStart);
    return first != nullptr && findWord(first, targets::kTokenSecondPart) != nullptr;
}

std::size_t textLength(const wchar_t* text) { return text != nullptr ? std::wcslen(text) : 0; }

// The characters a record's line takes beyond its texts, with room to spare.
constexpr std::size_t kFixedFieldsChars = 96;

// Appends `text` with each carriage return and line feed written as \r and
// \n, so that a record stays one line whatever its texts hold. One pass,
// plain runs appended whole.
void appendOnOneLine(std::wstring& line, const wchar_t* text) {
    if (text == nullptr) {
        return;
    }
    const wchar_t* run = text;
    for (const wchar_t* at = text;; ++at) {
        const wchar_t c = *at;
        if (c > L'\r') {
            continue;  // most characters: one comparison
        }
        if (c == L'\0') {
            line.append(run, static_cast<std::size_t>(at - run));
            return;
        }
        if (c == L'\r' || c == L'\n') {
            line.append(run, static_cast<std::size_t>(at - run));
            line.append(c == L'\r' ? L"\\r" : L"\\n", 2);
            run = at + 1;
        }
    }
}

// The same for a UTF-8 text, as long as it is ASCII (each byte its own
// character): false at the first byte that is not, with part of the text
// appended.
bool appendAsciiOnOneLine(std::wstring& line, const char* text) {
    const char* run = text;
    for (const char* at = text;; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (c == 0 || c == '\r' || c == '\n' || c >= 0x80) {
            const std::size_t start = line.size();
            line.resize(start + static_cast<std::size_t>(at - run));
            std::copy(run, at, line.begin() + static_cast<std::ptrdiff_t>(start));
            if (c == 0 || c >= 0x80) {
                return c == 0;
            }
            line.append(c == '\r' ? L"\\r" : L"\\n", 2);
            run = at + 1;
        }
    }
}

// Bytes that end a plain ASCII run: the terminator, line breaks, anything
// above 0x7F, and the 'e' that may start a token.
struct PlainStops {
    bool stops[256] = {};
    constexpr PlainStops() {
        for (int c = 0x80; c < 0x100; ++c) {
            stops[c] = true;
        }
        stops[0] = stops['\r'] = stops['\n'] = stops['e'] = true;
    }
};
constexpr PlainStops kPlainStops;

// The length of `text` when it is plain ASCII that can be copied as it
// stands (no byte above 0x7F, no line break, nothing that starts a token);
// otherwise std::string::npos. One pass, one table look-up a byte: the usual
// message's only scan.
std::size_t plainAsciiLength(const char* text) {
    for (std::size_t i = 0;; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!kPlainStops.stops[c]) {
            continue;
        }
        if (c == 0) {
            return i;
        }
        if (c != 'e' || (text[i + 1] == 'y' && text[i + 2] == 'J')) {
            return std::string::npos;
        }
    }
}

}  // namespace

template <typename Compose>
bool LogTargetDefault::submit(std::int32_t level, Compose&& compose) {
    if (level < level_.load(std::memory_order_relaxed) || !usesMutex()) {
        return true;
    }
    try {
        QueuedRecord record;
        compose(record);
        WaitBudget budget{targets::kRecordWaitMs, true, {}};
        std::uint64_t sequence = 0;
        const RecordQueue::Turn turn = queue_.push(std::move(record), sequence);
        if (turn == RecordQueue::Turn::Return) {
            return true;
        }
        if (turn == RecordQueue::Turn::AwaitHandOff) {
            // Waiting for the writer to hand on counts as waiting for the file.
            budget.since.start();
            if (!queue_.awaitHandOff(targets::kRecordWaitMs)) {
                // The writer is still at work and writes this record too.
                return true;
            }
        }
        drainQueue(sequence, budget);
    } catch (...) {
        // Out of memory: the record is dropped, the caller never sees it.
    }
    return true;
}

bool LogTargetDefault::writeWide(std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                                 const wchar_t* context3, const wchar_t* context4, const wchar_t* context5,
                                 const wchar_t* context6, const wchar_t* format, va_list* args,
                                 std::uint64_t timeMs) {
    return submit(level, [&](QueuedRecord& record) {
        const wchar_t* message = format;
        wchar_t formatted[targets::kMessageBufferChars];
        if (args != nullptr && format != nullptr) {
            va_list copy;
            va_copy(copy, *args);
            _vsnwprintf_s(formatted, targets::kMessageBufferChars - 1, _TRUNCATE, format, copy);
            va_end(copy);
            message = formatted;
        }
        composeRecord(timeMs, level, context1, context2, context3, context4, context5, context6, message, record);
    });
}

bool LogTargetDefault::writeNarrow(std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                                   const wchar_t* context3, const wchar_t* context4, const char* context5,
                                   const char* context6, const char* format, va_list* args,
                                   std::uint64_t timeMs) {
    return submit(level, [&](QueuedRecord& record) {
        const char* message = format;
        char formatted[targets::kMessageBufferChars];
        if (args != nullptr && format != nullptr) {
            va_list copy;
            va_copy(copy, *args);
            _vsnprintf_s(formatted, targets::kMessageBufferChars - 1, _TRUNCATE, format, copy);
            va_end(copy);
            message = formatted;
        }
        composeNarrowRecord(timeMs, level, context1, context2, context3, context4, context5, context6, message,
                            record);
    });
}

void LogTargetDefault::composeNarrowRecord(std::uint64_t timeMs, std::int32_t level, const wchar_t* context1,
                                           const wchar_t* context2, const wchar_t* context3,
                                           const wchar_t* context4, const char* context5, const char* context6,
                                           const char* message, QueuedRecord& record) {
    // A text that cannot be converted stays empty; the record is still written.
    std::wstring wideContext5;
    std::wstring wideContext6;
    utf8ToWide(context5 != nullptr ? context5 : "", wideContext5);
    utf8ToWide(context6 != nullptr ? context6 : "", wideContext6);
    if (message == nullptr) {
        message = "";
    }
    const std::size_t plainLength = plainAsciiLength(message);
    std::wstring wideMessage;
    if (plainLength == std::string::npos && carriesAccessToken(message)) {
        // Rare: the wide path replaces the message and raises the level.
        utf8ToWide(message, wideMessage);
        composeRecord(timeMs, level, context1, context2, context3, context4, wideContext5.c_str(),
                      wideContext6.c_str(), wideMessage.c_str(), record);
        return;
    }
    const std::uint64_t ms = timeMs != 0 ? timeMs : clock_.nowMs();
    const std::size_t messageChars = plainLength != std::string::npos ? plainLength : std::strlen(message);
    record.line.reserve(kFixedFieldsChars + messageChars + textLength(context1) + textLength(context2) +
                        textLength(context3) + textLength(context4) + wideContext5.size() + wideContext6.size());
    appendRecordStart(ms, level, context1, context2, context3, context4, wideContext5.c_str(), wideContext6.c_str(),
                      record.line);
    // Plain ASCII, the usual case, is widened straight into the line; a
    // message with line breaks is escaped on the way; anything else is
    // converted first.
    const std::size_t messageStart = record.line.size();
    if (plainLength != std::string::npos) {
        record.line.resize(messageStart + plainLength);
        std::copy(message, message + plainLength, record.line.begin() + static_cast<std::ptrdiff_t>(messageStart));
    } else if (!appendAsciiOnOneLine(record.line, message)) {
        record.line.resize(messageStart);
        utf8ToWide(message, wideMessage);
        appendOnOneLine(record.line, wideMessage.c_str());
    }
    record.line.append(targets::kLineEnd);
    record.second = static_cast<std::int64_t>(ms / 1000);
}

void LogTargetDefault::composeRecord(std::uint64_t timeMs, std::int32_t level, const wchar_t* context1,
                                     const wchar_t* context2, const wchar_t* context3, const wchar_t* context4,
                                     const wchar_t* context5, const wchar_t* context6, const wchar_t* message,
                                     QueuedRecord& record) {
    // The time is taken at the call, however long the record then waits.
    const std::uint64_t ms = timeMs != 0 ? timeMs : clock_.nowMs();
    // One allocation for the whole line.
    record.line.reserve(kFixedFieldsChars + textLength(message) + textLength(context1) + textLength(context2) +
                        textLength(context3) + textLength(context4) + textLength(context5) + textLength(context6));
    formatRecord(ms, level, context1, context2, context3, context4, context5, context6, message, record.line);
    record.line.append(targets::kLineEnd);
    record.second = static_cast<std::int64_t>(ms / 1000);
}

void LogTargetDefault::formatRecord(std::uint64_t timeMs, std::int32_t level, const wchar_t* context1,
                                    const wchar_t* context2, const wchar_t* context3, const wchar_t* context4,
                                    const wchar_t* context5, const wchar_t* context6, const wchar_t* message,
                                    std::wstring& line) {
    if (message == nullptr) {
        message = L"";
    }
    std::int32_t shownLevel = level;
    if (carriesAccessToken(message)) {
        message = targets::kTokenReplacement;
        shownLevel = LevelWarn;
    }
    appendRecordStart(timeMs, shownLevel, context1, context2, context3, context4, context5, context6, line);
    appendOnOneLine(line, message);
}

void LogTargetDefault::appendRecordStart(std::uint64_t timeMs, std::int32_t shownLevel, const wchar_t* context1,
                                         const wchar_t* context2, const wchar_t* context3, const wchar_t* context4,
                                         const wchar_t* context5, const wchar_t* context6, std::wstring& line) {
    wchar_t timestamp[targets::kTimestampBufferChars];
    formatTimestamp(timeMs, timestamp);
    line.append(timestamp, targets::kTimestampChars);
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
}

void LogTargetDefault::formatTimestamp(std::uint64_t timeMs, wchar_t* buffer) {
    const std::uint64_t ms = timeMs != 0 ? timeMs : clock_.nowMs();
    const auto seconds = static_cast<std::int64_t>(ms / 1000);
    const auto millis = static_cast<unsigned>(ms % 1000);
    {
        // Local time and its text change once a second; they are made only then.
        platform::CriticalSectionLock lock(timeLock_);
        if (seconds != cachedSecond_) {
            if (!targets::formatLocalDateTime(seconds, cachedDateTime_)) {
                std::wmemcpy(cachedDateTime_, targets::kUnconvertibleTime, targets::kDateTimeChars + 1);
            }
            cachedSecond_ = seconds;
        }
        std::wmemcpy(buffer, cachedDateTime_, targets::kDateTimeChars);
    }
    // Date and time, a colon and exactly three digits of milliseconds.
    wchar_t* out = buffer + targets::kDateTimeChars;
    out[0] = L':';
    out[1] = static_cast<wchar_t>(L'0' + millis / 100);
    out[2] = static_cast<wchar_t>(L'0' + millis / 10 % 10);
    out[3] = static_cast<wchar_t>(L'0' + millis % 10);
    out[4] = L'\0';
}

}  // namespace yarv
