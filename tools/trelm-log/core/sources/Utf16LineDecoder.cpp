#include "sources/Utf16LineDecoder.h"

#include "ReaderConstants.h"

#include <algorithm>
#include <cstring>

namespace trelm {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

inline bool isHigh(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool isLow(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

inline char* putUtf8(char* out, std::uint32_t c) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Plain ASCII eight units at a time, as two words of four: every unit's high
// byte zero and its low byte from 0x0E to 0x7F (adding 0x72 sets bit 7 of
// such a byte alone, and carries into nothing). The words are read in the
// host's order, on little-endian hosts of 64-bit words; elsewhere, and in the
// 32-bit Windows program (measured faster a unit at a time, as it splits
// each step of a word in two), the loop of four units below does it all.
#if defined(_WIN32) || (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
constexpr bool kWordsOfUnits = sizeof(void*) == 8;
#else
constexpr bool kWordsOfUnits = false;
#endif
constexpr std::uint64_t kHighBitsOfUnits = 0xFF80FF80FF80FF80ull;
constexpr std::uint64_t kAboveCr = 0x0072007200720072ull;
constexpr std::uint64_t kLowBitSevens = 0x0080008000800080ull;

inline std::uint64_t wordAt(const unsigned char* data) {
    std::uint64_t word;
    std::memcpy(&word, data, sizeof word);
    return word;
}

inline bool plainAscii(std::uint64_t word) {
    return (word & kHighBitsOfUnits) == 0 && ((word + kAboveCr) & kLowBitSevens) == kLowBitSevens;
}

// The four low bytes of a word of plain ASCII units, as four characters.
inline void putAscii(char* out, std::uint64_t word) {
    const auto chars = static_cast<std::uint32_t>((word & 0xFF) | ((word >> 8) & 0xFF00) | ((word >> 16) & 0xFF0000) |
                                                  ((word >> 24) & 0xFF000000));
    std::memcpy(out, &chars, sizeof chars);
}

}  // namespace

bool beginsUtf8Line(const unsigned char* data, std::size_t size) {
    return size >= 3 && ((isDigit(data[0]) && isDigit(data[1]) && data[2] == '/') ||
                         (data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF));
}

bool beginsUtf16Line(const unsigned char* data, std::size_t size) {
    return (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) ||
           (size >= 4 && isDigit(data[0]) && data[1] == 0 && isDigit(data[2]) && data[3] == 0);
}

std::size_t Utf16LineDecoder::feed(const unsigned char* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t whole = size;
    if (atLineStart_ && stopAtUtf8_ && !hasOddByte_ && beginsUtf8Line(data, size)) {
        atLineStart_ = false;
        return 0;
    }
    atLineStart_ = false;
    std::size_t taken = 0;
    if (hasOddByte_) {
        const unsigned char unit[2] = {oddByte_, data[0]};
        hasOddByte_ = false;
        decodeUnits(unit, 1);
        ++data;
        --size;
        taken = 1;
    }
    stopped_ = false;
    decodeUnits(data, size / 2);
    if (stopped_) {
        return taken + 2 * stoppedAt_;
    }
    if (size % 2 != 0) {
        oddByte_ = data[size - 1];
        hasOddByte_ = true;
    }
    return whole;
}

void Utf16LineDecoder::decodeUnits(const unsigned char* data, std::size_t units) {
    // Decoded in place after the held text: at most three UTF-8 bytes per
    // unit, and one more replacement for a surrogate left over from before.
    reserve(units * 3 + 4);
    char* const base = text_.get();
    char* out = base + held_;
    std::size_t lineStart = 0;
    std::uint32_t high = highSurrogate_;
    bool afterCr = afterCr_;

    for (std::size_t i = 0; i < units; ++i) {
        if (high == 0) {
            // Most of a log is ASCII: runs of it, eight or four units at a
            // time, up to the next line end or other character.
            if (kWordsOfUnits) {
                while (i + 8 <= units) {
                    const std::uint64_t first = wordAt(data + 2 * i);
                    const std::uint64_t second = wordAt(data + 2 * i + 8);
                    if (!plainAscii(first) || !plainAscii(second)) {
                        break;
                    }
                    afterCr = false;
                    putAscii(out, first);
                    putAscii(out + 4, second);
                    out += 8;
                    i += 8;
                }
            }
            while (i + 4 <= units) {
                const unsigned char* unitBytes = data + 2 * i;
                if ((unitBytes[1] | unitBytes[3] | unitBytes[5] | unitBytes[7]) != 0 ||
                    ((unitBytes[0] | unitBytes[2] | unitBytes[4] | unitBytes[6]) & 0x80) != 0 ||
                    unitBytes[0] <= '\r' || unitBytes[2] <= '\r' || unitBytes[4] <= '\r' || unitBytes[6] <= '\r') {
                    break;
                }
                afterCr = false;
                out[0] = static_cast<char>(unitBytes[0]);
                out[1] = static_cast<char>(unitBytes[2]);
                out[2] = static_cast<char>(unitBytes[4]);
                out[3] = static_cast<char>(unitBytes[6]);
                out += 4;
                i += 4;
            }
            if (i >= units) {
                break;
            }
        }
        const std::uint32_t unit = data[2 * i] | (static_cast<std::uint32_t>(data[2 * i + 1]) << 8);
        if (high != 0) {
            if (isLow(unit)) {
                out = putUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                high = 0;
                continue;
            }
            out = putUtf8(out, kReplacement);
            high = 0;
        }
        const bool lf = unit == '\n';
        if (lf && afterCr) {
            afterCr = false;  // the second half of a CR LF, whose line is already out
            continue;
        }
        afterCr = unit == '\r';
        if (lf || unit == '\r') {
            const std::size_t end = static_cast<std::size_t>(out - base);
            sink_.line(std::string_view(base + lineStart, end - lineStart));
            lineStart = end;
            if (stopAtUtf8_) {
                // The next line may be in UTF-8 (a log re-saved so, then appended to).
                std::size_t next = i + 1;
                if (afterCr && next < units && data[2 * next] == '\n' && data[2 * next + 1] == 0) {
                    ++next;
                }
                if (next + 2 <= units) {
                    if (beginsUtf8Line(data + 2 * next, 2 * (units - next))) {
                        afterCr = false;
                        stoppedAt_ = next;
                        stopped_ = true;
                        break;
                    }
                } else if (next == units) {
                    atLineStart_ = true;
                }
            }
        } else if (unit == 0xFEFF) {
            // A mark inside the text: another file's start, a section of its own.
            const std::size_t end = static_cast<std::size_t>(out - base);
            if (end > lineStart) {
                sink_.line(std::string_view(base + lineStart, end - lineStart));
                lineStart = end;
            }
        } else if (unit < 0x80) {
            *out++ = static_cast<char>(unit);
        } else if (isHigh(unit)) {
            high = unit;
        } else if (isLow(unit)) {
            out = putUtf8(out, kReplacement);
        } else {
            out = putUtf8(out, unit);
        }
    }
    if (static_cast<std::size_t>(out - base) - lineStart > kMaxLineBytes) {
        // A line that never ends is cut rather than held without bound.
        sink_.line(std::string_view(base + lineStart, static_cast<std::size_t>(out - base) - lineStart));
        lineStart = static_cast<std::size_t>(out - base);
    }
    highSurrogate_ = static_cast<std::uint16_t>(high);
    afterCr_ = afterCr;
    const std::size_t end = static_cast<std::size_t>(out - base);
    held_ = end - lineStart;
    if (lineStart != 0 && held_ != 0) {
        std::memmove(base, base + lineStart, held_);
    }
}

void Utf16LineDecoder::reserve(std::size_t bytes) {
    if (held_ + bytes <= capacity_) {
        return;
    }
    const std::size_t capacity = std::max(held_ + bytes, 2 * capacity_);
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (held_ != 0) {
        std::memcpy(grown.get(), text_.get(), held_);
    }
    text_ = std::move(grown);
    capacity_ = capacity;
}

void Utf16LineDecoder::appendHeld(const char* data, std::size_t size) {
    reserve(size);
    std::memcpy(text_.get() + held_, data, size);
    held_ += size;
}

void Utf16LineDecoder::finish() {
    if (hasOddByte_) {
        hasOddByte_ = false;
        char buffer[4];
        appendHeld(buffer, static_cast<std::size_t>(putUtf8(buffer, kReplacement) - buffer));
    }
    if (highSurrogate_ != 0) {
        highSurrogate_ = 0;
        char buffer[4];
        appendHeld(buffer, static_cast<std::size_t>(putUtf8(buffer, kReplacement) - buffer));
    }
    emitHeldLine();
}

void Utf16LineDecoder::emitHeldLine() {
    if (held_ == 0) {
        return;
    }
    sink_.line(std::string_view(text_.get(), held_));
    held_ = 0;
}

void Utf16LineDecoder::reset() {
    held_ = 0;
    hasOddByte_ = false;
    highSurrogate_ = 0;
    afterCr_ = false;
    atLineStart_ = false;
}

}  // namespace trelm
