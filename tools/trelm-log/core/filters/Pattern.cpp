/*
 * Compiles a pattern into a short list of instructions and tests text against it by following all
 * alternatives at once, one character at a time, so there is no backtracking. compile parses the
 * text into nodes, checks their size, has Emitter turn them into code, and derives two shortcuts:
 * whether the match is anchored and a literal it must hold. search first looks for that literal,
 * then moves between two state lists, which addState fills and consumes tests. The lists belong to
 * the compiled program, and a compile must have succeeded before search is called.
 */
#include "filters/Pattern.h"

#include "filters/CaseFold.h"
#include "filters/PatternParser.h"
#include "filters/PatternText.h"

#include <algorithm>
#include <cstring>

namespace trelm {
namespace {

// The instructions a pattern may become (counted repetitions multiply):
// compiling and matching stay small whatever the pattern (the parser bounds
// nesting and counts: PatternSyntax.h).
constexpr std::size_t kMaxInstructions = 20000;
constexpr std::int32_t kTextEnd = -1;  // the "character" before the start and after the end

using namespace pattern_text;
using namespace pattern_syntax;

// kChar, kAny and kClass take one character and go on to the next instruction. The others take
// none and are resolved inside addState.
enum class Op : std::uint8_t { kChar, kAny, kClass, kSplit, kJump, kLineStart, kLineEnd, kWordEdge, kNotWordEdge, kMatch };

struct Instruction {
    Op op;
    std::uint32_t a = 0;  // the character, the class, the target
    std::uint32_t b = 0;  // a split's second target
};

}  // namespace

struct Pattern::Program {
    std::vector<Instruction> code;
    std::vector<CharClass> classes;
    bool ignoreCase = false;
    bool anchored = false;  // every match begins at the line's start
    std::string literal;    // a text every match holds, searched for first
    // The state sets of one search, kept so that a search allocates nothing.
    mutable std::vector<std::uint32_t> dense[2], sparse[2], stack;
    // How many entries of each dense list are in use; setting it to 0 empties the set without
    // touching the vectors. Since a const search writes here, two threads must not search one
    // Pattern at the same time.
    mutable std::size_t count[2] = {0, 0};

    bool inClass(const CharClass& cls, std::uint32_t c) const;
    bool consumes(const Instruction& in, std::uint32_t c) const;
    bool addState(int list, std::uint32_t pc, std::int32_t before, std::int32_t after) const;
};

namespace {

// Emits the code of a parsed pattern, after checking its size.
class Emitter {
public:
    Emitter(const std::vector<Node>& nodes, std::vector<Instruction>& code) : nodes_(nodes), code_(code) {}

    // The instructions a node becomes, saturating at the bound (depth is
    // bounded by the parser's nesting bound).
    std::size_t size(int index) const {
        const Node& node = nodes_[static_cast<std::size_t>(index)];
        std::size_t total = 0;
        switch (node.kind) {
        case Node::kEmpty: return 0;
        case Node::kConcat:
            for (int child : node.children) total = std::min(total + size(child), kMaxInstructions + 1);
            return total;
        case Node::kAlternation:
            // The 2 stands for a split and a jump per branch. The last branch needs neither, so
            // a|b|c counts as 9 and becomes 7 instructions.
            for (int child : node.children) total = std::min(total + size(child) + 2, kMaxInstructions + 1);
            return total;
        case Node::kRepeat: {
            const std::size_t inner = size(node.children[0]);
            const std::size_t copies =
                static_cast<std::size_t>(node.max < 0 ? std::max(node.min, 1) : std::max(node.max, 1));
            // Clipping at one past the limit keeps nested products small while still reading as
            // too large. An inner size of 302 repeated 200 times gives 200 * 304 + 2 = 60802,
            // returned as 20001.
            return std::min(copies * (inner + 2) + 2, kMaxInstructions + 1);
        }
        default: return 1;
        }
    }

    void emit(int index) {
        // The code of each node ends by running on into whatever is emitted next, which is why a
        // concatenation needs no linking. Targets are absolute indexes into code_.
        const Node& node = nodes_[static_cast<std::size_t>(index)];
        switch (node.kind) {
        case Node::kEmpty: return;
        case Node::kChar: code_.push_back({Op::kChar, node.value}); return;
        case Node::kAny: code_.push_back({Op::kAny}); return;
        case Node::kClass: code_.push_back({Op::kClass, node.value}); return;
        case Node::kLineStart: code_.push_back({Op::kLineStart}); return;
        case Node::kLineEnd: code_.push_back({Op::kLineEnd}); return;
        case Node::kWordEdge: code_.push_back({Op::kWordEdge}); return;
        case Node::kNotWordEdge: code_.push_back({Op::kNotWordEdge}); return;
        case Node::kConcat:
            for (int child : node.children) emit(child);
            return;
        case Node::kAlternation: {
            // a|b becomes 0: split(1, 3), 1: a, 2: jump 4, 3: b. The jumps all lead past the last
            // branch, whose end is known only after the loop, so they are filled in then.
            std::vector<std::size_t> jumps;
            for (std::size_t i = 0; i < node.children.size(); ++i) {
                if (i + 1 < node.children.size()) {
                    // Kept as an index, because emit may grow code_ and move its elements.
                    const std::size_t split = code_.size();
                    code_.push_back({Op::kSplit, static_cast<std::uint32_t>(split + 1)});
                    emit(node.children[i]);
                    jumps.push_back(code_.size());
                    code_.push_back({Op::kJump});
                    code_[split].b = static_cast<std::uint32_t>(code_.size());
                } else {
                    emit(node.children[i]);
                }
            }
            for (std::size_t jump : jumps) code_[jump].a = static_cast<std::uint32_t>(code_.size());
            return;
        }
        case Node::kRepeat: emitRepeat(node); return;
        }
    }

private:
    void emitRepeat(const Node& node) {
        const int child = node.children[0];
        // The required copies are written out one after another; only what may follow them needs
        // splits.
        for (int i = 0; i < node.min; ++i) {
            emit(child);
        }
        // A negative max means no upper limit. a* becomes 0: split(1, 3), 1: a, 2: jump 0. A body
        // that can match nothing would circle here without taking a character; addState ends that
        // by refusing a state it already holds.
        if (node.max < 0) {
            // L: split(body, out); body; jump L
            const std::size_t loop = code_.size();
            code_.push_back({Op::kSplit, static_cast<std::uint32_t>(loop + 1)});
            emit(child);
            code_.push_back({Op::kJump, static_cast<std::uint32_t>(loop)});
            code_[loop].b = static_cast<std::uint32_t>(code_.size());
            return;
        }
        // Each optional copy has a split before it that can leave for the common end. a{2,4}
        // becomes 0: a, 1: a, 2: split(3, 6), 3: a, 4: split(5, 6), 5: a. With min equal to max
        // nothing is added.
        std::vector<std::size_t> splits;
        for (int i = node.min; i < node.max; ++i) {
            splits.push_back(code_.size());
            code_.push_back({Op::kSplit, static_cast<std::uint32_t>(code_.size() + 1)});
            emit(child);
        }
        for (std::size_t split : splits) code_[split].b = static_cast<std::uint32_t>(code_.size());
    }

    const std::vector<Node>& nodes_;
    std::vector<Instruction>& code_;
};

// The longest run of plain characters at the top level of the pattern,
// which every match holds: a line without it is passed over at once.
std::string requiredLiteral(const std::vector<Node>& nodes, int root, bool ignoreCase) {
    const Node* top = &nodes[static_cast<std::size_t>(root)];
    while (top->kind == Node::kConcat && top->children.size() == 1 &&
           nodes[static_cast<std::size_t>(top->children[0])].kind == Node::kConcat) {
        top = &nodes[static_cast<std::size_t>(top->children[0])];
    }
    // Any other top node, such as an alternation, promises no fixed text; the empty result turns
    // the shortcut off.
    if (top->kind != Node::kConcat) {
        return std::string();
    }
    std::string best, run;
    for (int child : top->children) {
        const Node& node = nodes[static_cast<std::size_t>(child)];
        // Folding beyond ASCII is left to the full match.
        if (node.kind == Node::kChar && (!ignoreCase || node.value < 0x80)) {
            appendUtf8(run, node.value);
        } else {
            // Anything but a plain character breaks the run, since the text on its two sides need
            // not be adjacent in a match. ab*cd gives the runs a and cd, and cd is kept.
            run.clear();
        }
        if (run.size() > best.size()) best = run;
    }
    return best;
}

bool startsAnchored(const std::vector<Instruction>& code) {
    // Every match starts at instruction 0, so looking at that one is enough. ^a|^b begins with a
    // split and counts as not anchored, which costs only speed.
    return !code.empty() && code[0].op == Op::kLineStart;
}

}  // namespace

bool Pattern::Program::inClass(const CharClass& cls, std::uint32_t c) const {
    const auto contains = [&](std::uint32_t x) {
        return std::any_of(cls.ranges.begin(), cls.ranges.end(), [x](const Range& r) { return x >= r.low && x <= r.high; });
    };
    bool found = contains(c);
    if (!found && ignoreCase) {
        // Any character of the same folding: [Α-Ω] takes ς as it takes σ.
        std::uint32_t variants[kMaxCaseVariants];
        const std::size_t count = caseVariants(simpleFold(c), variants);
        for (std::size_t i = 0; i < count && !found; ++i) {
            found = variants[i] != c && contains(variants[i]);
        }
    }
    // Negation comes last, after the case variants have been tried: with case ignored, [^k]
    // refuses K as well as k.
    return found != cls.negated;
}

bool Pattern::Program::consumes(const Instruction& in, std::uint32_t c) const {
    switch (in.op) {
    // Only the text's character is folded here, so the pattern's must have been stored folded;
    // parsePattern is given ignoreCase too.
    case Op::kChar: return (ignoreCase ? simpleFold(c) : c) == in.a;
    case Op::kAny: return c != '\n' && c != '\r' && c != 0x2028 && c != 0x2029;
    case Op::kClass: return inClass(classes[in.a], c);
    default: return false;
    }
}

// Adds `pc` and every state it reaches without a character to the list;
// true when one of them is the match. `before` and `after` are the
// characters around the place (kTextEnd at either end).
bool Pattern::Program::addState(int list, std::uint32_t pc, std::int32_t before, std::int32_t after) const {
    std::vector<std::uint32_t>& d = dense[list];
    std::vector<std::uint32_t>& s = sparse[list];
    std::size_t& n = count[list];
    stack.clear();
    stack.push_back(pc);
    while (!stack.empty()) {
        const std::uint32_t at = stack.back();
        stack.pop_back();
        // s[at] may be left over from earlier use, so it counts only if it points into the used
        // part of d and that entry points back to at. Each instruction thus enters a list at most
        // once, which ends empty loops and keeps n within the vectors. A failed condition is not
        // tried again either, so all calls filling one list must pass the same before and after.
        if (s[at] < n && d[s[at]] == at) {
            continue;
        }
        s[at] = static_cast<std::uint32_t>(n);
        d[n++] = at;
        const Instruction& in = code[at];
        switch (in.op) {
        case Op::kMatch: return true;
        case Op::kJump: stack.push_back(in.a); break;
        case Op::kSplit:
            stack.push_back(in.b);
            // The second target goes in first so that the first is followed first. The answer
            // doesn't depend on this, as search only asks whether there is a match.
            stack.push_back(in.a);
            break;
        case Op::kLineStart:
            if (before == kTextEnd) stack.push_back(at + 1);
            break;
        case Op::kLineEnd:
            if (after == kTextEnd) stack.push_back(at + 1);
            break;
        case Op::kWordEdge:
        case Op::kNotWordEdge: {
            // An edge lies where exactly one of the two neighbours is a word character.
            const bool edge = isWordChar(before) != isWordChar(after);
            if (edge == (in.op == Op::kWordEdge)) stack.push_back(at + 1);
            break;
        }
        // Instructions that take a character simply stay in the list until search tests them
        // against the next one.
        default: break;
        }
    }
    return false;
}

// These are defaulted here because Program is a complete type only in this file, and destroying it
// needs that.
Pattern::Pattern() = default;
Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

bool Pattern::compile(std::string_view text, bool ignoreCase, Pattern& pattern, std::string& message) {
    // Built apart and handed over only at the end, so a failed compile leaves the caller's pattern
    // as it was.
    auto program = std::make_unique<Program>();
    program->ignoreCase = ignoreCase;
    std::vector<Node> nodes;
    int root = 0;
    if (!parsePattern(text, ignoreCase, nodes, program->classes, root, message)) {
        return false;
    }
    Emitter emitter(nodes, program->code);
    // Checked before emitting, since emit writes out a copy of the body for each counted
    // repetition.
    if (emitter.size(root) > kMaxInstructions) {
        message = "too large: its repetitions come to more than " + std::to_string(kMaxInstructions) + " states";
        return false;
    }
    emitter.emit(root);
    program->code.push_back({Op::kMatch});
    program->anchored = startsAnchored(program->code);
    program->literal = requiredLiteral(nodes, root, ignoreCase);
    // One slot per instruction, the final kMatch included, as addState indexes these vectors by
    // instruction without a bounds check. This must therefore follow the last push to code.
    for (int list = 0; list < 2; ++list) {
        program->dense[list].assign(program->code.size(), 0);
        program->sparse[list].assign(program->code.size(), 0);
    }
    pattern.program_ = std::move(program);
    return true;
}

bool Pattern::search(std::string_view text) const {
    const Program& p = *program_;
    if (!p.literal.empty() && !(p.ignoreCase ? trelm::containsFolded(text, p.literal) : text.find(p.literal) != std::string_view::npos)) {
        return false;
    }
    std::size_t length = 0;
    std::size_t at = 0;
    std::int32_t before = kTextEnd;
    std::int32_t current = text.empty() ? kTextEnd : static_cast<std::int32_t>(decodeUtf8(text, length));
    int list = 0;
    // An earlier search may have returned in the middle and left its states behind.
    p.count[0] = p.count[1] = 0;
    for (;;) {
        // Adding instruction 0 at each place starts a new attempt there beside those still
        // running. This comes before the test for the end, so that $ or an empty pattern can still
        // match after the last character.
        if ((!p.anchored || at == 0) && p.addState(list, 0, before, current)) {
            return true;
        }
        // An anchored pattern gets no new attempts after the start, so once its list is empty it
        // cannot match.
        if (current == kTextEnd || (p.count[list] == 0 && p.anchored)) {
            return false;
        }
        const std::size_t next = at + length;
        std::size_t nextLength = 0;
        // Decoded one character ahead, because line ends and word edges depend on both neighbours
        // of a place.
        const std::int32_t after =
            next >= text.size() ? kTextEnd : static_cast<std::int32_t>(decodeUtf8(text.substr(next), nextLength));
        const int other = 1 - list;
        p.count[other] = 0;
        for (std::size_t i = 0; i < p.count[list]; ++i) {
            const std::uint32_t pc = p.dense[list][i];
            const Instruction& in = p.code[pc];
            // For ab in xab, x leaves nothing in the other list, a puts instruction 1 there, and b
            // leads from it to 2, the match. Only the other list grows here, so the loop's bound
            // holds still.
            if (p.consumes(in, static_cast<std::uint32_t>(current)) && p.addState(other, pc + 1, current, after)) {
                return true;
            }
        }
        list = other;
        before = current;
        current = after;
        at = next;
        length = nextLength;
    }
}

}  // namespace trelm
