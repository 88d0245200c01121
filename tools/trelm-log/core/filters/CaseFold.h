#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// -i, for --grep and --regex alike: Unicode's simple case folding (one code
// point to one), for the scripts with case that logs hold: Latin (with its
// extensions), Greek and Coptic, Cyrillic, Armenian, Georgian, Glagolitic,
// the letterlike symbols (Kelvin, Ångström, ohm), Roman numerals, circled
// and fullwidth letters, Deseret. So σ, ς and Σ are one letter, as ά and Ά.
namespace trelm {

std::uint32_t simpleFold(std::uint32_t c);

// The characters whose folding is `folded` (it among them), at most kMaxCaseVariants.
constexpr std::size_t kMaxCaseVariants = 4;
std::size_t caseVariants(std::uint32_t folded, std::uint32_t (&variants)[kMaxCaseVariants]);

// The UTF-8 text with every character folded; an ill-formed byte stays as it is.
void appendFolded(std::string& out, std::string_view utf8);

// Whether `text` holds `foldedPart` (folded already by appendFolded), in any case.
bool containsFolded(std::string_view text, std::string_view foldedPart);

}  // namespace trelm
