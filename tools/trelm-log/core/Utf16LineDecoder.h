#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trelm {

// Receives each decoded line, without its line end.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void line(std::string_view utf8) = 0;
};

// Turns UTF-16LE bytes, fed in blocks of any size, into UTF-8 lines. A line
// ends at LF; a CR right before it belongs to the line end. Blocks may split a
// code unit or a surrogate pair anywhere; an unpaired surrogate becomes
// U+FFFD. The text after the last line end is held until more arrives or
// finish() gives it out.
class Utf16LineDecoder {
public:
    explicit Utf16LineDecoder(LineSink& sink) : sink_(sink) {}

    void feed(const unsigned char* data, std::size_t size);
    // Gives out the held text as a line of its own, if there is any.
    void finish();
    // Drops what is held, for a new file.
    void reset();
    bool holdsText() const { return !pending_.empty() || hasOddByte_ || highSurrogate_ != 0; }

private:
    void decodeUnits(const unsigned char* data, std::size_t units);
    void emitHeldLine();

    LineSink& sink_;
    std::string pending_;  // UTF-8 of the line begun, then the block being decoded
    bool hasOddByte_ = false;
    unsigned char oddByte_ = 0;
    std::uint16_t highSurrogate_ = 0;
};

}  // namespace trelm
