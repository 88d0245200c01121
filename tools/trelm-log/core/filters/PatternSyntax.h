#pragma once

#include <cstdint>
#include <vector>

// What the pattern parser makes of a --regex and the compiler into the
// matcher's code takes: the tree of a pattern and its classes.
namespace trelm::pattern_syntax {

// How deep groups may nest (the parser recurses once per group), and the
// largest count of a {n,m}.
constexpr int kMaxNesting = 100;
constexpr int kMaxRepeatCount = 1000;

struct Range {
    std::uint32_t low, high;
};
struct CharClass {
    std::vector<Range> ranges;
    bool negated = false;
};

// The parsed pattern: a tree of nodes, each the index of its children.
struct Node {
    enum Kind { kEmpty, kChar, kAny, kClass, kLineStart, kLineEnd, kWordEdge, kNotWordEdge, kConcat, kAlternation, kRepeat };
    explicit Node(Kind k) : kind(k) {}
    Kind kind;
    std::uint32_t value = 0;  // the character or class
    int min = 0, max = 0;     // a repetition's counts; max < 0: no upper bound
    std::vector<int> children;
};

}  // namespace trelm::pattern_syntax
