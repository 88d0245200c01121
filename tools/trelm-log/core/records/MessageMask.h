#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trelm {

// The constant part of a message: what varies from one record of the same
// kind to the next is replaced, so that records of one kind share one text.
//   numbers, hex ids and versions  -> kMaskNumber ("10.0.0.362" is "#.#.#.#")
//   a markup payload ("<Status>...")  -> kMaskPayload, to the last '>'
//   quoted text, long tokens         -> kMaskText
//   paths ("C:\...", "/a/b")         -> kMaskPath
// An error code stays: each code means something else ("error code 3").
void maskMessage(std::string_view message, std::string& masked);
std::string maskMessage(std::string_view message);

// A kind's short name, the same in every run: eight hex digits of the
// masked text's FNV-1a hash.
std::uint32_t kindIdOf(std::string_view masked);
std::string kindIdText(std::uint32_t id);
// Reads eight hex digits (any case); false for anything else.
bool parseKindId(std::string_view text, std::uint32_t& id);

}  // namespace trelm
