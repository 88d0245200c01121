#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace trelm {

// The lines of a UTF-16LE log, from byte `from` on (behind the byte-order mark
// when `from` is at the start), without their line ends; a last line that
// has no line end yet is kept, so that a reader sees what a writer left. Each
// UTF-16 code unit is one wide character, as Windows holds wide text.
std::vector<std::wstring> wideLogLines(const std::vector<unsigned char>& bytes, std::size_t from = 0);

}  // namespace trelm
