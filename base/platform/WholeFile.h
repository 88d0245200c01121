#pragma once

#include <string>
#include <vector>

namespace platform {

// Reads a whole file into `bytes`, sharing it with writers and with renames
// and deletes, as the shared log must be shared. False, with `bytes` empty,
// when the file cannot be opened or a read fails: a reader never mistakes
// half a file for all of it.
bool readWholeFile(const std::wstring& path, std::vector<unsigned char>& bytes);

}  // namespace platform
