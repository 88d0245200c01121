#pragma once

#include "Console.h"
#include "sources/ReaderPlatform.h"

#include <string>
#include <vector>

namespace trelm {

// The whole program: reads the arguments after the program name, reads,
// filters and writes the log, and returns the exit code.
int runReader(const std::vector<std::string>& arguments, Console& console, ReaderPlatform& platform);

}  // namespace trelm
