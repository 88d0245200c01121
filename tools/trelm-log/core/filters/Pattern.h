#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trelm {

// The regular expressions of --grep --regex: the part of ECMAScript's syntax
// that needs no backtracking (literals, ., classes, \d \w \s \b and their
// negations, ^ $, groups, |, * + ? {n,m} and their lazy forms), matched by a
// simulation of all states at once. A search costs at most the pattern's
// size times the line's length, whatever the line holds, and recurses
// nowhere, so a customer's log can neither crash it nor make it run away.
// Back-references and look-arounds, which need backtracking, are refused
// when the pattern is compiled.
class Pattern {
public:
    Pattern();
    ~Pattern();
    Pattern(Pattern&&) noexcept;
    Pattern& operator=(Pattern&&) noexcept;

    // False with a one-line `message` (what is wrong, and where) when `text`
    // is not a pattern this engine takes.
    static bool compile(std::string_view text, bool ignoreCase, Pattern& pattern, std::string& message);

    // Whether some part of the UTF-8 `text` matches. Not for use by two
    // threads at once: the state sets are kept between searches.
    bool search(std::string_view text) const;

    struct Program;

private:
    std::unique_ptr<Program> program_;
};

}  // namespace trelm
