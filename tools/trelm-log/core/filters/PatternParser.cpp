/*
 * Turns the text of a regular expression into a flat vector of nodes that refer to each other by
 * index, plus the character classes they use. It is a recursive descent: alternation splits on
 * '|', concatenation gathers items, repetition reads one atom with its quantifier, and a group
 * goes back to alternation one level deeper. The methods share one read place and one failure
 * flag; the first failure fixes the message, and the loops stop on it as the calls unwind.
 * Children are added before their parent, so after a successful parse the root is the last node.
 */
#include "filters/PatternParser.h"

#include "filters/CaseFold.h"
#include "filters/PatternText.h"

namespace trelm::pattern_syntax {
namespace {

using namespace pattern_text;

// Keeps a view of the pattern and a reference to the caller's classes, so both must outlive it.
// One parser serves one parse, since its place, nodes and failure flag are not reset.
class Parser {
public:
    Parser(std::string_view text, bool ignoreCase, std::vector<CharClass>& classes)
        : text_(text), ignoreCase_(ignoreCase), classes_(classes) {}

    bool parse(int& root, std::string& message) {
        root = alternation(0);
        if (failed_) {
            message = error_;
            return false;
        }
        // At the top level alternation stops at the end of the text or at a ')' that no group has
        // opened: "a)b" leaves at_ at 1 and is reported at character 2.
        if (at_ < text_.size()) {
            message = "unmatched ')' at character " + std::to_string(position());
            return false;
        }
        return true;
    }
    std::vector<Node>& nodes() { return nodes_; }

private:
    // Gives an index and not a reference, because a later push_back may move the nodes in memory.
    int add(Node node) {
        nodes_.push_back(std::move(node));
        return static_cast<int>(nodes_.size() - 1);
    }
    // Records only the first failure, since outer methods may fail again while they unwind: for
    // "\q" the message from escapedChar stands and "a bad escape" from escape() is dropped. The
    // position comes from at_ at the moment of the call, so at_ must be right before it. The
    // kEmpty node gives callers a valid index to return.
    int fail(const std::string& what) {
        if (!failed_) {
            failed_ = true;
            error_ = what + " at character " + std::to_string(position());
        }
        return add(Node{Node::kEmpty});
    }
    // Characters (not bytes) before the parser's place, counted from 1.
    std::size_t position() const {
        std::size_t chars = 0;
        for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) {
            // UTF-8 continuation bytes (10xxxxxx) are not counted: in "é)" the ')' is at byte 2
            // but is reported as character 2, counted from 1.
            chars += (static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80;
        }
        return chars + 1;
    }
    bool done() const { return at_ >= text_.size(); }
    // Has no bounds check, so done() must be false here.
    char peek() const { return text_[at_]; }
    // The decoded length is at least 1, even for a malformed byte (read as U+FFFD), so the loops
    // that read characters always move on.
    std::uint32_t nextChar() {
        std::size_t length = 0;
        const std::uint32_t c = decodeUtf8(text_.substr(at_), length);
        at_ += length;
        return c;
    }

    int alternation(int depth) {
        // The whole pattern is depth 0 and each open group adds one, so 100 nested groups pass and
        // the 101st fails. This bounds the recursion on the call stack.
        if (depth > kMaxNesting) {
            return fail("groups nested more than " + std::to_string(kMaxNesting) + " deep");
        }
        std::vector<int> branches{concatenation(depth)};
        while (!failed_ && !done() && peek() == '|') {
            ++at_;
            branches.push_back(concatenation(depth));
        }
        if (branches.size() == 1) {
            return branches[0];
        }
        Node node{Node::kAlternation};
        node.children = std::move(branches);
        return add(std::move(node));
    }

    // An empty stretch still gives a node: the second branch of "a|" is a kConcat without
    // children. A ')' is left unread for group() or parse() to judge.
    int concatenation(int depth) {
        Node node{Node::kConcat};
        while (!failed_ && !done() && peek() != '|' && peek() != ')') {
            const int item = repetition(depth);
            node.children.push_back(item);
        }
        return add(std::move(node));
    }

    bool readCount(int& value) {
        const std::size_t start = at_;
        long long n = 0;
        while (!done() && peek() >= '0' && peek() <= '9') {
            // The cap at each digit keeps a long run of digits from overflowing n.
            n = std::min<long long>(n * 10 + (peek() - '0'), 1LL << 40);
            ++at_;
        }
        // Cut to 1001, one above the limit: it fits an int, and repetition() still sees that the
        // count is too large.
        value = static_cast<int>(std::min<long long>(n, kMaxRepeatCount + 1LL));
        return at_ > start;
    }

    // "{n}", "{n,}" or "{n,m}" at the parser's place; anything else leaves
    // the brace a character, as ECMAScript does.
    bool braces(int& min, int& max) {
        const std::size_t start = at_;
        ++at_;
        if (!readCount(min)) {
            at_ = start;
            return false;
        }
        // "{3}" leaves max at 3, "{3,}" makes it -1 (no bound) and "{3,5}" makes it 5. "{,5}" has
        // already been turned down for want of a first number.
        max = min;
        if (!done() && peek() == ',') {
            ++at_;
            if (!readCount(max)) {
                max = -1;
            }
        }
        if (done() || peek() != '}') {
            at_ = start;
            return false;
        }
        ++at_;
        return true;
    }

    int repetition(int depth) {
        const int item = atom(depth);
        if (failed_ || done()) {
            return item;
        }
        // With both at 0, '*' and '?' need only set max: 0 to -1 (no bound) and 0 to 1.
        int min = 0, max = 0;
        const char c = peek();
        if (c == '*') {
            max = -1, ++at_;
        } else if (c == '+') {
            min = 1, max = -1, ++at_;
        } else if (c == '?') {
            max = 1, ++at_;
        } else if (c != '{' || !braces(min, max)) {
            // at_ is still just after the atom, as braces() puts it back when it fails, so in
            // "a{x" the '{' becomes the next item of the concatenation.
            return item;
        }
        // Only a bare assertion is refused: "^*" fails, but a group arrives here as a kConcat, so
        // "(^)*" passes.
        const Node::Kind kind = nodes_[static_cast<std::size_t>(item)].kind;
        if (kind == Node::kLineStart || kind == Node::kLineEnd || kind == Node::kWordEdge ||
            kind == Node::kNotWordEdge) {
            return fail("nothing to repeat");
        }
        // Tested before the order of the counts, because readCount cuts large ones to the same
        // value: "{5000,2000}" is reported as too large, not as out of order.
        if (min > kMaxRepeatCount || max > kMaxRepeatCount) {
            return fail("a count above " + std::to_string(kMaxRepeatCount));
        }
        if (max >= 0 && max < min) {
            return fail("numbers out of order in {}");
        }
        if (!done() && peek() == '?') {
            ++at_;  // lazy: the same lines match
        }
        if (!done() && (peek() == '*' || peek() == '+' || peek() == '?' ||
                        (peek() == '{' && [&] {
                            int a = 0, b = 0;
                            const std::size_t here = at_;
                            const bool is = braces(a, b);
                            at_ = here;
                            return is;
                        }()))) {
            return fail("nothing to repeat");
        }
        Node node{Node::kRepeat};
        node.min = min;
        node.max = max;
        node.children.push_back(item);
        return add(std::move(node));
    }

    int charNode(std::uint32_t c) {
        Node node{Node::kChar};
        // A folded pattern character can only equal text that has been folded the same way.
        node.value = ignoreCase_ ? simpleFold(c) : c;
        return add(std::move(node));
    }

    // The node holds the class's index in classes_, read after the push_back: the first class in
    // an empty vector gets 0. The ranges go in as written, without the folding of charNode.
    int classNode(CharClass cls) {
        classes_.push_back(std::move(cls));
        Node node{Node::kClass};
        node.value = static_cast<std::uint32_t>(classes_.size() - 1);
        return add(std::move(node));
    }

    int atom(int depth) {
        const char c = peek();
        switch (c) {
        case '(': return group(depth);
        case '[': return charClass();
        case '.': ++at_; return add(Node{Node::kAny});
        case '^': ++at_; return add(Node{Node::kLineStart});
        case '$': ++at_; return add(Node{Node::kLineEnd});
        case '\\': return escape();
        case '*':
        case '+':
        case '?': return fail("nothing to repeat");
        default: break;
        }
        if (c == '{') {
            int a = 0, b = 0;
            // A trial read, after which at_ is put back: "{2}" with nothing before it is an error,
            // while in "{x}" the brace is an ordinary character.
            const std::size_t here = at_;
            const bool quantifier = braces(a, b);
            at_ = here;
            if (quantifier) {
                return fail("nothing to repeat");
            }
        }
        return charNode(nextChar());
    }

    int group(int depth) {
        ++at_;
        if (!done() && peek() == '?') {
            // The look-behinds "?<=" and "?<!" must be tested before "?<", which would otherwise
            // take them for named groups.
            const std::string_view rest = text_.substr(at_);
            if (rest.substr(0, 2) == "?:") {
                at_ += 2;
            } else if (rest.substr(0, 2) == "?=" || rest.substr(0, 2) == "?!" || rest.substr(0, 3) == "?<=" ||
                       rest.substr(0, 3) == "?<!") {
                return fail("look-arounds are not supported (they need backtracking)");
            } else if (rest.substr(0, 2) == "?<") {
                // Counted from the '?', so close == 2 is the empty name of "?<>". For "?<id>"
                // close is 4 and at_ moves by 5, to the first character of the group's contents;
                // the name is dropped.
                const std::size_t close = rest.find('>');
                if (close == std::string_view::npos || close == 2) {
                    return fail("a group name without its '>'");
                }
                at_ += close + 1;
            } else {
                return fail("an unknown group kind '(?'");
            }
        }
        const int inner = alternation(depth + 1);
        if (failed_) {
            return inner;
        }
        if (done() || peek() != ')') {
            return fail("a '(' without its ')'");
        }
        ++at_;
        Node node{Node::kConcat};  // a group is its contents (nothing is captured)
        node.children.push_back(inner);
        return add(std::move(node));
    }

    // An escape's class (\d \w \s and the negations), or false.
    static bool classEscape(char c, CharClass& cls) {
        switch (c) {
        case 'd': cls = digitClass(); return true;
        case 'D': cls = digitClass(); cls.negated = true; return true;
        case 'w': cls = wordClass(); return true;
        case 'W': cls = wordClass(); cls.negated = true; return true;
        case 's': cls = spaceClass(); return true;
        case 'S': cls = spaceClass(); cls.negated = true; return true;
        default: return false;
        }
    }
    // The ranges of this class and the next two must stay in rising order without overlap, as
    // classMember walks them in that order to build a complement.
    static CharClass digitClass() { return CharClass{{{'0', '9'}}, false}; }
    static CharClass wordClass() { return CharClass{{{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}}, false}; }
    static CharClass spaceClass() {
        return CharClass{{{0x09, 0x0D}, {0x20, 0x20}, {0xA0, 0xA0}, {0x1680, 0x1680}, {0x2000, 0x200A},
                          {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF}},
                         false};
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Moves at_ only when all the digits are there. "41" gives 4 * 16 + 1 = 65, the letter A.
    bool hexDigits(std::size_t count, std::uint32_t& value) {
        if (at_ + count > text_.size()) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const int digit = hexValue(text_[at_ + i]);
            if (digit < 0) {
                return false;
            }
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        at_ += count;
        return true;
    }

    // The character an escape stands for, after the backslash; false with
    // the failure set when it stands for none. \b is a backspace in a class.
    bool escapedChar(bool inClass, std::uint32_t& c) {
        // Checked before at_ moves, so that the message points at the digit.
        const char e = peek();
        if (e >= '1' && e <= '9') {
            fail("back-references are not supported (they need backtracking)");
            return false;
        }
        ++at_;
        switch (e) {
        case 't': c = '\t'; return true;
        case 'n': c = '\n'; return true;
        case 'r': c = '\r'; return true;
        case 'f': c = '\f'; return true;
        case 'v': c = '\v'; return true;
        case '0':
            // \0 is the NUL character only when no digit follows; "\01" is refused.
            if (!done() && peek() >= '0' && peek() <= '9') {
                fail("octal escapes are not supported");
                return false;
            }
            c = 0;
            return true;
        case 'x':
            if (!hexDigits(2, c)) {
                fail("\\x needs two hexadecimal digits");
                return false;
            }
            return true;
        case 'u':
            if (!hexDigits(4, c)) {
                fail("\\u needs four hexadecimal digits");
                return false;
            }
            return true;
        // Outside a class, escape() has already taken \b as a word edge.
        case 'b':
            if (inClass) {
                c = 8;
                return true;
            }
            break;
        default: break;
        }
        const bool letterOrDigit = (e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z') || (e >= '0' && e <= '9');
        if (letterOrDigit) {
            // Steps back so that the message names the letter's own place: 2 for the pattern "\q".
            --at_;
            fail(std::string("the escape \\") + e + " is not supported");
            return false;
        }
        // e is only one byte, while the escaped character may have several, so it is read again
        // from its first byte.
        --at_;
        c = nextChar();  // \ before any other character stands for that character
        return true;
    }

    int escape() {
        ++at_;
        if (done()) {
            return fail("a '\\' at the end");
        }
        const char e = peek();
        CharClass cls;
        // Class escapes and word edges come first, because escapedChar would refuse their letters.
        if (classEscape(e, cls)) {
            ++at_;
            return classNode(std::move(cls));
        }
        if (e == 'b' || e == 'B') {
            ++at_;
            return add(Node{e == 'b' ? Node::kWordEdge : Node::kNotWordEdge});
        }
        std::uint32_t c = 0;
        if (!escapedChar(false, c)) {
            return fail("a bad escape");
        }
        return charNode(c);
    }

    // One member of a class: a character (false for a class escape, whose
    // ranges go straight into `cls`).
    bool classMember(CharClass& cls, std::uint32_t& c) {
        if (peek() != '\\') {
            c = nextChar();
            return true;
        }
        ++at_;
        if (done()) {
            fail("a '\\' at the end");
            return false;
        }
        CharClass escaped;
        if (classEscape(peek(), escaped)) {
            ++at_;
            // cls.negated would turn the whole class round, so one negated member has to be
            // spelled out as ranges. For \D, with its single range 0x30 to 0x39, that gives 0 to
            // 0x2F and then 0x3A to 0x10FFFF.
            if (escaped.negated) {
                // A negated escape inside a class: its complement's ranges.
                std::uint32_t next = 0;
                for (const Range& r : escaped.ranges) {
                    if (r.low > next) cls.ranges.push_back({next, r.low - 1});
                    next = r.high + 1;
                }
                cls.ranges.push_back({next, 0x10FFFF});
            } else {
                cls.ranges.insert(cls.ranges.end(), escaped.ranges.begin(), escaped.ranges.end());
            }
            return false;
        }
        escapedChar(true, c);
        return !failed_;
    }

    int charClass() {
        ++at_;
        CharClass cls;
        if (!done() && peek() == '^') {
            cls.negated = true;
            ++at_;
        }
        // A ']' ends the class even as its first character, so "[]" gives a class without ranges.
        while (!failed_ && !done() && peek() != ']') {
            std::uint32_t low = 0;
            if (!classMember(cls, low)) {
                // [\d-a]: after a class escape the dash is a character and
                // the next one a character of its own, as ECMAScript has it.
                if (!failed_ && at_ + 1 < text_.size() && peek() == '-' && text_[at_ + 1] != ']') {
                    ++at_;
                    cls.ranges.push_back({'-', '-'});
                    std::uint32_t single = 0;
                    // In "[\d-\w]" the second member is a class escape too, and classMember has
                    // then added its ranges itself.
                    if (classMember(cls, single)) {
                        cls.ranges.push_back({single, single});
                    }
                }
                continue;
            }
            // A dash makes a range only between two members; in "[a-]" and "[-a]" it is a
            // character.
            if (at_ + 1 < text_.size() && peek() == '-' && text_[at_ + 1] != ']') {
                ++at_;
                std::uint32_t high = 0;
                if (!classMember(cls, high)) {
                    // [a-\d]: the dash is a character, as ECMAScript has it.
                    cls.ranges.push_back({low, low});
                    cls.ranges.push_back({'-', '-'});
                    continue;
                }
                // Compares code points: "[z-a]" fails as 0x61 < 0x7A, while "[a-a]" is a range of
                // one.
                if (high < low) {
                    return fail("a class range out of order");
                }
                cls.ranges.push_back({low, high});
            } else {
                cls.ranges.push_back({low, low});
            }
        }
        // The message is already set, so this only supplies an index to return.
        if (failed_) {
            return add(Node{Node::kEmpty});
        }
        if (done()) {
            return fail("a '[' without its ']'");
        }
        ++at_;
        return classNode(std::move(cls));
    }

    std::string_view text_;
    bool ignoreCase_;
    // Grows while parsing, so entries can remain in it after a failure.
    std::vector<CharClass>& classes_;
    std::vector<Node> nodes_;
    // An offset in bytes; position() turns it into characters for messages.
    std::size_t at_ = 0;
    bool failed_ = false;
    std::string error_;
};

}  // namespace

// On failure `nodes` keeps what it held, though `root` and `classes` may have changed. `classes`
// is not cleared first, and class indexes count from its start.
bool parsePattern(std::string_view text, bool ignoreCase, std::vector<Node>& nodes, std::vector<CharClass>& classes,
                  int& root, std::string& message) {
    Parser parser(text, ignoreCase, classes);
    if (!parser.parse(root, message)) {
        return false;
    }
    nodes = std::move(parser.nodes());
    return true;
}

}  // namespace trelm::pattern_syntax
