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
bool parseXml(const std::string& document, XmlElement& root, std::string& error);

}  // namespace testing_support
