#pragma once

#include "filters/PatternSyntax.h"

#include <string>
#include <string_view>
#include <vector>

namespace trelm::pattern_syntax {

// Parses a pattern in ECMAScript's syntax, the part that needs no
// backtracking, into `nodes` (the root's index in `root`) and `classes`;
// with `ignoreCase` its characters are folded (CaseFold.h). False with a
// one-line `message` (what is wrong, and at which character) for anything
// else: back-references and look-arounds are named as such.
bool parsePattern(std::string_view text, bool ignoreCase, std::vector<Node>& nodes, std::vector<CharClass>& classes,
                  int& root, std::string& message);

}  // namespace trelm::pattern_syntax
