/*
 * Decodes each block straight into pending_, behind the text held from the block before, and hands
 * finished lines to the sink as views of that buffer. feed() pairs up bytes split between blocks
 * and decodeUnits() does the rest. An unfinished line, a lone byte and a waiting high surrogate
 * carry over to the next call. At the end of a file finish() must be called to get the last line,
 * and reset() drops it instead.
 */
#include "Utf16LineDecoder.h"

#include "ReaderConstants.h"

namespace trelm {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

inline bool isHigh(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool isLow(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Writes one to four bytes and returns the place after them; the caller provides the room.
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

}  // namespace

void Utf16LineDecoder::feed(const unsigned char* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    // The byte left over is the low half of a unit whose high half comes first in this block.
    if (hasOddByte_) {
        const unsigned char unit[2] = {oddByte_, data[0]};
        hasOddByte_ = false;
        decodeUnits(unit, 1);
        ++data;
        --size;
    }
    decodeUnits(data, size / 2);
    if (size % 2 != 0) {
        oddByte_ = data[size - 1];
        hasOddByte_ = true;
    }
}

void Utf16LineDecoder::decodeUnits(const unsigned char* data, std::size_t units) {
    // Decoded in place after the held text: at most three UTF-8 bytes per
    // unit, and one more replacement for a surrogate left over from before.
    const std::size_t held = pending_.size();
    // Resizing can move the buffer, so it comes before base is taken.
    pending_.resize(held + units * 3 + 4);
    char* const base = &pending_[0];
    char* out = base + held;
    std::size_t lineStart = 0;
    std::uint32_t high = highSurrogate_;

    for (std::size_t i = 0; i < units; ++i) {
        // A waiting high surrogate has to be settled by the next unit first, so the fast path
        // stays out of its way.
        if (high == 0) {
            // Most of a log is ASCII: runs of it, four units at a time, up to
            // the next line end or other character.
            while (i + 4 <= units) {
                const unsigned char* unitBytes = data + 2 * i;
                if ((unitBytes[1] | unitBytes[3] | unitBytes[5] | unitBytes[7]) != 0 ||
                    ((unitBytes[0] | unitBytes[2] | unitBytes[4] | unitBytes[6]) & 0x80) != 0 ||
                    unitBytes[0] == '\n' || unitBytes[2] == '\n' || unitBytes[4] == '\n' || unitBytes[6] == '\n') {
                    break;
                }
                out[0] = static_cast<char>(unitBytes[0]);
                out[1] = static_cast<char>(unitBytes[2]);
                out[2] = static_cast<char>(unitBytes[4]);
                out[3] = static_cast<char>(unitBytes[6]);
                out += 4;
                i += 4;
            }
            // The run may have used up the block; reading on would pass its end.
            if (i >= units) {
                break;
            }
        }
        const std::uint32_t unit = data[2 * i] | (static_cast<std::uint32_t>(data[2 * i + 1]) << 8);
        if (high != 0) {
            if (isLow(unit)) {
                // D83D DE00 gives 10000 + F400 + 200 = 1F600, all in hex.
                out = putUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                high = 0;
                continue;
            }
            // Only the unpaired surrogate is replaced; the current unit is still handled below and
            // may itself be a high one.
            out = putUtf8(out, kReplacement);
            high = 0;
        }
        if (unit < 0x80) {
            if (unit == '\n') {
                std::size_t end = static_cast<std::size_t>(out - base);
                // The CR may have come in an earlier block, as it is looked for in the held text.
                if (end > lineStart && base[end - 1] == '\r') {
                    --end;
                }
                // The view is good only during the call, since pending_ is changed afterwards.
                sink_.line(std::string_view(base + lineStart, end - lineStart));
                lineStart = static_cast<std::size_t>(out - base);
            } else {
                *out++ = static_cast<char>(unit);
            }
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
    const std::size_t end = static_cast<std::size_t>(out - base);
    // The tail goes first, because end is counted from the old start of the buffer.
    pending_.erase(end);
    pending_.erase(0, lineStart);
}

void Utf16LineDecoder::finish() {
    // A cut unit and a waiting surrogate can both be held; each gives one U+FFFD.
    if (hasOddByte_) {
        hasOddByte_ = false;
        char buffer[4];
        pending_.append(buffer, putUtf8(buffer, kReplacement));
    }
    if (highSurrogate_ != 0) {
        highSurrogate_ = 0;
        char buffer[4];
        pending_.append(buffer, putUtf8(buffer, kReplacement));
    }
    emitHeldLine();
}

void Utf16LineDecoder::emitHeldLine() {
    if (pending_.empty()) {
        return;
    }
    std::string_view text(pending_);
    // A held CR alone still gives a line, an empty one.
    if (text.back() == '\r') {
        text.remove_suffix(1);
    }
    sink_.line(text);
    pending_.clear();
}

void Utf16LineDecoder::reset() {
    pending_.clear();
    hasOddByte_ = false;
    highSurrogate_ = 0;
}

}  // namespace trelm
