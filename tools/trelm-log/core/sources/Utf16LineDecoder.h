#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace trelm {

// Receives each decoded line, without its line end.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void line(std::string_view utf8) = 0;
};

// Turns UTF-16LE bytes, fed in blocks of any size, into UTF-8 lines. A line
// ends at CR LF, LF or a CR alone (a file saved with old Mac line ends, or
// line ends of both kinds). Blocks may split a code unit or a surrogate pair
// anywhere; an unpaired surrogate becomes U+FFFD. A byte-order mark within
// the text begins a section of its own (two logs joined by `cat`): it ends
// the line before it and is dropped. The text after the last line end is
// held until more arrives or finish() gives it out.
class Utf16LineDecoder {
public:
    explicit Utf16LineDecoder(LineSink& sink) : sink_(sink) {}

    // The bytes it took: all of them, or, with stopAtUtf8(), fewer where a
    // line begins in UTF-8 (a record's "MM/" or a UTF-8 mark as bytes), so
    // that the caller reads on from there as UTF-8.
    std::size_t feed(const unsigned char* data, std::size_t size);
    void stopAtUtf8(bool stop) { stopAtUtf8_ = stop; }
    // Gives out the held text as a line of its own, if there is any.
    void finish();
    // Drops what is held, for a new file.
    void reset();
    bool holdsText() const { return held_ != 0 || hasOddByte_ || highSurrogate_ != 0; }

private:
    void decodeUnits(const unsigned char* data, std::size_t units);
    void emitHeldLine();
    // Room for `bytes` after the held text, the held text kept.
    void reserve(std::size_t bytes);
    void appendHeld(const char* data, std::size_t size);

    LineSink& sink_;
    // UTF-8 of the line begun (its first `held_` bytes), then the block being
    // decoded. Grown without being filled first: every block is decoded into
    // it, and clearing room that is written over at once costs as much as
    // the decoding of plain text does.
    std::unique_ptr<char[]> text_;
    std::size_t capacity_ = 0;
    std::size_t held_ = 0;
    bool hasOddByte_ = false;
    unsigned char oddByte_ = 0;
    std::uint16_t highSurrogate_ = 0;
    bool afterCr_ = false;      // the last unit was a CR: an LF right after it belongs to it
    bool stopAtUtf8_ = false;
    bool atLineStart_ = false;  // a line ended right at the end of the last block
    std::size_t stoppedAt_ = 0; // units taken of the block being decoded, when it stopped
    bool stopped_ = false;
};

// Whether these bytes begin a line written in UTF-8, not UTF-16LE: a
// record's "MM/" or the UTF-8 byte-order mark.
bool beginsUtf8Line(const unsigned char* data, std::size_t size);
// Whether they begin a UTF-16LE line: the mark FF FE or a record's "M" "M" as UTF-16LE.
bool beginsUtf16Line(const unsigned char* data, std::size_t size);

}  // namespace trelm
