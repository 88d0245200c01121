#include "logging/targets/RecordFormatter.h"

#include "logformat/LogLevels.h"
#include "logging/LogLevel.h"
#include "logging/targets/RecordDateTime.h"
#include "logging/targets/RecordText.h"
#include "platform/TextConversion.h"

#include <windows.h>

#include <emmintrin.h>

#include <cstring>
#include <cwchar>

namespace yarv::targets {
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
    const Char* first = findWord(message, kTokenStart);
    return first != nullptr && findWord(first, kTokenSecondPart) != nullptr;
}

std::size_t textLength(const wchar_t* text) { return text != nullptr ? std::wcslen(text) : 0; }

// The characters a record's line takes beyond its texts, with room to spare.
constexpr std::size_t kFixedFieldsChars = 96;

// Appends `text` with each carriage return and line feed written as \r and
// \n. One pass, plain runs appended whole.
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

// Plain ASCII is found and widened sixteen bytes at a time: a long message's
// scan and copy then cost a fraction of a microsecond. Every processor that
// runs a supported Windows has SSE2.
#if defined(__GNUC__)
#define HALVEX_SSE2 __attribute__((target("sse2")))
#else
#define HALVEX_SSE2
#endif

// The scan below stops at the token's first character and then compares the
// rest: it must be a plain ASCII character that is no other stop.
static_assert(kTokenStart[0] > L'\r' && kTokenStart[0] < 0x80 && kTokenStart[1] != L'\0',
              "the plain ASCII scan stops at the token's first character");

// The bytes of the aligned block at `block` that end a plain run: the
// terminator, line breaks, anything above 0x7F, and the first character of
// a token; one bit a byte.
HALVEX_SSE2 unsigned stopsIn(const char* block) {
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i tokenStart = _mm_set1_epi8(static_cast<char>(kTokenStart[0]));
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(bytes, tokenStart)));
    // Bytes above 0x7F have their top bit set, which is what movemask gathers.
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(stops, bytes)));
}

// Whether the token starts at `at`, which holds its first character. Reads
// no further than the first character that differs, so never past the
// terminator.
bool startsToken(const char* at) {
    std::size_t matched = 1;
    while (kTokenStart[matched] != L'\0' && at[matched] == static_cast<char>(kTokenStart[matched])) {
        ++matched;
    }
    return kTokenStart[matched] == L'\0';
}

unsigned lowestBit(unsigned bits) {
#if defined(__GNUC__)
    return static_cast<unsigned>(__builtin_ctz(bits));
#else
    unsigned long index;
    _BitScanForward(&index, bits);
    return static_cast<unsigned>(index);
#endif
}

// The length of `text` when it is plain ASCII that can be copied as it
// stands (no byte above 0x7F, no line break, no token); otherwise
// std::string::npos. Reads aligned blocks only, which never cross into a
// page the text does not reach.
std::size_t plainAsciiLength(const char* text) {
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    const char* block = reinterpret_cast<const char*>(address & ~std::uintptr_t{15});
    // Bytes before the text in its first block are no stops.
    unsigned stops = stopsIn(block) & (~0u << (address & 15));
    for (;; block += 16, stops = stopsIn(block)) {
        while (stops != 0) {
            const char* at = block + lowestBit(stops);
            const auto c = static_cast<unsigned char>(*at);
            if (c == 0) {
                return static_cast<std::size_t>(at - text);
            }
            if (c != kTokenStart[0] || startsToken(at)) {
                return std::string::npos;
            }
            stops &= stops - 1;
        }
    }
}

// Widens `count` ASCII bytes onto the end of `line`.
HALVEX_SSE2 void appendAscii(std::wstring& line, const char* text, std::size_t count) {
    const std::size_t start = line.size();
    line.resize(start + count);
    wchar_t* out = &line[start];
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
    }
    for (; i < count; ++i) {
        out[i] = static_cast<wchar_t>(text[i]);
    }
}

}  // namespace

RecordFields stampedFields(std::uint64_t timeMs, std::int32_t level, const platform::Clock& clock) {
    RecordFields fields;
    fields.timeMs = timeMs != 0 ? timeMs : clock.nowMs();
    fields.level = level;
    fields.threadId = ::GetCurrentThreadId();
    return fields;
}

RecordFormatter::RecordFormatter(const std::wstring& separator) : separator_(separator) {}

void RecordFormatter::appendLine(const RecordFields& fields, const wchar_t* message, std::wstring& line) {
    if (message == nullptr) {
        message = L"";
    }
    std::int32_t shownLevel = fields.level;
    if (carriesAccessToken(message)) {
        message = kTokenReplacement;
        shownLevel = LevelWarn;
    }
    appendStart(fields, shownLevel, textLength(message), line);
    appendOnOneLine(line, message);
    line.append(trelm::kWideLineEnd.text);
}

void RecordFormatter::appendLine(const RecordFields& fields, const char* message, std::wstring& line) {
    if (message == nullptr) {
        message = "";
    }
    // Plain ASCII, the usual case, is widened straight into the line;
    // anything else takes the wide path, token guard and escapes included.
    const std::size_t plain = plainAsciiLength(message);
    if (plain == std::string::npos) {
        std::wstring wide;
        platform::utf8ToWide(message, wide);
        appendLine(fields, wide.c_str(), line);
        return;
    }
    appendStart(fields, fields.level, plain, line);
    appendAscii(line, message, plain);
    line.append(trelm::kWideLineEnd.text);
}

void RecordFormatter::appendStart(const RecordFields& fields, std::int32_t shownLevel, std::size_t messageChars,
                                  std::wstring& line) {
    // One allocation for the whole line.
    line.reserve(line.size() + kFixedFieldsChars + messageChars + textLength(fields.context1) +
                 textLength(fields.context2) + textLength(fields.context3) + textLength(fields.context4) +
                 textLength(fields.context5) + textLength(fields.context6));
    appendTimestamp(fields.timeMs, line);
    line.append(separator_);
    line.push_back(L'[');
    line.append(trelm::wideLevelName(shownLevel));
    line.push_back(L']');
    line.append(separator_);
    for (const wchar_t* context : {fields.context1, fields.context2, fields.context3, fields.context4,
                                   fields.context5, fields.context6}) {
        appendOnOneLine(line, context);
        line.append(separator_);
    }
    wchar_t threadId[11];
    line.append(threadId, formatUnsignedDecimal(fields.threadId, threadId));
    line.append(separator_);
}

void RecordFormatter::appendTimestamp(std::uint64_t timeMs, std::wstring& line) {
    const auto seconds = static_cast<std::int64_t>(timeMs / 1000);
    const auto millis = static_cast<unsigned>(timeMs % 1000);
    wchar_t stamp[trelm::kTimestampChars];
    {
        // Local time and its text change once a second; they are made only
        // then. At process exit a thread ended while making them leaves the
        // cache to itself: the text is made afresh.
        platform::LockUnlessOrphaned lock(timeLock_);
        wchar_t fresh[trelm::kTimestampDateTimeChars + 1];
        wchar_t(&dateTime)[trelm::kTimestampDateTimeChars + 1] = lock.held() ? cachedDateTime_ : fresh;
        if (seconds != cachedSecond_ || !lock.held()) {
            if (!formatRecordDateTime(seconds, dateTime)) {
                std::wmemcpy(dateTime, kUnconvertibleTime, trelm::kTimestampDateTimeChars + 1);
            }
            if (lock.held()) {
                cachedSecond_ = seconds;
            }
        }
        std::wmemcpy(stamp, dateTime, trelm::kTimestampDateTimeChars);
    }
    // Date and time, a colon and exactly three digits of milliseconds.
    stamp[trelm::kTimestampDateTimeChars] = L':';
    stamp[trelm::kTimestampDateTimeChars + 1] = static_cast<wchar_t>(L'0' + millis / 100);
    stamp[trelm::kTimestampDateTimeChars + 2] = static_cast<wchar_t>(L'0' + millis / 10 % 10);
    stamp[trelm::kTimestampDateTimeChars + 3] = static_cast<wchar_t>(L'0' + millis % 10);
    line.append(stamp, trelm::kTimestampChars);
}

}  // namespace yarv::targets
