#pragma once

#include <string>

namespace stress {

// What a payload at the broker looks like as XML.
struct XmlVerdict {
    // Well-formed XML of one element tree (see testing_support::parseXml),
    // whatever its characters.
    bool wellFormedMarkup = false;
    // The root element's name.
    std::string root;
    // Every character one that XML 1.0 allows, in well-formed UTF-8.
    bool allowedCharacters = false;
};

XmlVerdict checkXml(const std::string& text);

}  // namespace stress
