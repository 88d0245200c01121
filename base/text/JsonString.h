#pragma once

#include <string>
#include <string_view>

namespace text {

// How a JSON string writes a UTF-8 sequence that is ill-formed (one for each
// maximal ill-formed subpart, as Unicode recommends). Both forms read back as
// the same U+FFFD; the choice is what the bytes of the output look like.
enum class IllFormedUtf8 {
    kReplacementCharacter,  // the three bytes of U+FFFD, as a reader of the text sees it
    kEscaped,               // "\ufffd": the output stays plain ASCII where the input was
};

// Appends `text` as the inside of a JSON string (no quotes): quote and
// backslash escaped, every control character escaped (\n and the like, or
// \u00XX), so that the string stays on one line; the rest kept as it came.
void appendJsonEscaped(std::string& out, std::string_view text,
                       IllFormedUtf8 illFormed = IllFormedUtf8::kReplacementCharacter);

// `text` as a whole JSON string, quotes included.
std::string jsonQuoted(std::string_view text, IllFormedUtf8 illFormed = IllFormedUtf8::kReplacementCharacter);

}  // namespace text
