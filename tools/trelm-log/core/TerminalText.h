#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A customer's log is shown, never obeyed: the controls a terminal acts on
// are written as text. C0 controls but TAB, DEL and ESC are written \xHH
// (ESC as \x1b), C1 controls (U+0080 to U+009F) \u0080 to \u009f, and the
// invisible format controls (Unicode's category Cf: the direction marks,
// overrides and isolates that reorder what is shown, zero-width characters,
// the byte-order mark, tags) \u202e, or \U000e0001 past U+FFFF; every other
// character, a backslash included, stands as it is.
namespace trelm {

void appendShown(std::string& out, std::string_view utf8);
std::string shown(std::string_view utf8);
// Whether appendShown may have anything to escape in the text (false: it
// would copy it as it is).
bool needsShowing(std::string_view utf8);

// Whether the code point is a format control (category Cf).
bool isFormatControl(std::uint32_t c);
// The format control whose UTF-8 begins at `at`: its length, or 0 for none.
std::size_t formatControlAt(std::string_view utf8, std::size_t at, std::uint32_t& c);
// Whether the text may hold a byte that begins a format control (false: it holds none).
bool mayHoldFormatControls(std::string_view utf8);

// The length of the longest start of `text` of at most `limit` bytes that
// ends at a whole UTF-8 character.
std::size_t cutAtCharacter(std::string_view text, std::size_t limit);

}  // namespace trelm
