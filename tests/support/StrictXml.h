#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// One element of a parsed document: its name, its attributes, the character
// data directly inside it (joined, references resolved, line ends
// normalised as an XML parser does) and its child elements.
struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<XmlElement> children;
};

// A strict, non-validating XML 1.0 parser for documents of one element tree
// in UTF-8: elements, attributes, character data, the five predefined
// entities and character references. Anything not well-formed is refused
// with a reason: ill-formed UTF-8, characters XML cannot carry, "]]>" in
// character data, mismatched tags, unknown entities. Prologs, comments,
// processing instructions and CDATA sections are refused too; our payloads
// use none of them.
//
// With kMarkupOnly, ill-formed bytes and characters XML cannot carry are
// read as U+FFFD, so that only the markup is judged. On failure `root`
// keeps what was read before the fault: at least the root element's name,
// once its start tag was read.
enum class XmlCharacters { kStrict, kMarkupOnly };
bool parseXml(const std::string& document, XmlElement& root, std::string& error,
              XmlCharacters characters = XmlCharacters::kStrict);

// True when `text` is well-formed UTF-8 of characters XML 1.0 allows.
bool holdsOnlyXmlCharacters(const std::string& text);

}  // namespace testing_support
