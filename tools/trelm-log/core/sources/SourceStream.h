#pragma once

#include <istream>
#include <memory>
#include <string>

namespace trelm {

// The bytes of a file that come other than from a file of its name: the
// log in a single file's .gz, decompressed as it is read, so that nothing
// of it is written anywhere.
class SourceStream {
public:
    virtual ~SourceStream() = default;
    // The bytes from their start; null with a one-line `message` when they cannot be had.
    virtual std::unique_ptr<std::istream> open(std::string& message) = 0;
};

}  // namespace trelm
