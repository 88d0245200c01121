#pragma once

#include <random>
#include <string>

namespace stress {

// One call of an export with its arguments; absent ones are null pointers.
struct ExportCall {
    bool signout = false;
    std::string texts[5];
    bool present[5] = {};

    const char* text(int position) const { return present[position] ? texts[position].c_str() : nullptr; }
};

// Bad input for both exports: random bytes, ill-formed UTF-8, texts from 1
// byte to 1 MiB, XML metacharacters, CR and LF, control characters, printf
// sequences and texts that look like tokens, with null pointers taking every
// position in turn.
class InputGenerator {
public:
    // Without `large`, no text is longer than 64 KiB.
    InputGenerator(std::mt19937& random, bool large) : random_(random), large_(large) {}

    ExportCall next();
    // A text of one of the kinds above, chosen at random.
    std::string text();

private:
    std::mt19937& random_;
    bool large_;
    unsigned calls_ = 0;
};

// How many kinds of text there are, for the report.
unsigned inputKinds();

}  // namespace stress
