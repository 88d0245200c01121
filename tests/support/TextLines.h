#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The lines of a text, without their line ends. A line ends at LF; a CR
// right before it belongs to the line end, as for every reader of our
// outputs. A last line without its line end is returned as well, so that a
// test sees it.
std::vector<std::string> textLines(std::string_view text);

}  // namespace testing_support
