#include "XmlCheck.h"

#include "StrictXml.h"

namespace stress {

// The markup and the characters are judged apart, so that a run can leave
// the character check out and still learn whether every payload parses.
XmlVerdict checkXml(const std::string& text) {
    XmlVerdict verdict;
    testing_support::XmlElement root;
    std::string error;
    verdict.wellFormedMarkup =
        testing_support::parseXml(text, root, error, testing_support::XmlCharacters::kMarkupOnly);
    verdict.root = root.name;
    verdict.allowedCharacters = testing_support::holdsOnlyXmlCharacters(text);
    return verdict;
}

}  // namespace stress
