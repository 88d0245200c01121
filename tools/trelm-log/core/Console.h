#pragma once

#include <string>
#include <string_view>

namespace trelm {

// Where the reader's UTF-8 output and its messages go.
class Console {
public:
    virtual ~Console() = default;
    virtual void writeOut(std::string_view utf8) = 0;
    virtual void writeError(std::string_view utf8) = 0;
};

// Gathers output and hands it on in large pieces, always ending with a
// whole line.
class OutputBuffer {
public:
    explicit OutputBuffer(Console& console) : console_(console) { text_.reserve(kFlushBytes * 2); }
    // A console may end the run by throwing (its reader went away): never out of a destructor.
    ~OutputBuffer() {
        try {
            flush();
        } catch (...) {
        }
    }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    std::string& text() { return text_; }
    // Called after each line.
    void lineDone() {
        if (text_.size() >= kFlushBytes) {
            flush();
        }
    }
    void flush() {
        if (!text_.empty()) {
            console_.writeOut(text_);
            text_.clear();
        }
    }

private:
    static constexpr std::size_t kFlushBytes = 128 * 1024;
    Console& console_;
    std::string text_;
};

}  // namespace trelm
