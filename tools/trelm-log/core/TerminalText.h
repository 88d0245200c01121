#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A customer's log is shown, never obeyed: the controls a terminal acts on
// are written as text. C0 controls but TAB, DEL and ESC are written \xHH
// (ESC as \x1b), C1 controls (U+0080 to U+009F) \u0080 to \u009f; every other
// character, a backslash included, stands as it is.
namespace trelm {

void appendShown(std::string& out, std::string_view utf8);
std::string shown(std::string_view utf8);
// Whether appendShown may have anything to escape in the text (false: it
// would copy it as it is).
bool needsShowing(std::string_view utf8);

// The length of the longest start of `text` of at most `limit` bytes that
// ends at a whole UTF-8 character.
std::size_t cutAtCharacter(std::string_view text, std::size_t limit);

}  // namespace trelm
