#pragma once

#include "FixtureLog.h"

#include <string>
#include <vector>

namespace trelm_test {

// The log folder every filter and output form is tried on: three dated
// backups whose names sort differently from their dates, a half-written
// backup under its temporary name, and the live log with non-ASCII and
// non-BMP texts, escaped line breaks, a line that is not a record and a
// last record without its line end. Records carry "record N" in their
// messages, N rising with their time.
void writeStandardFixture(const std::filesystem::path& folder);
inline void writeStandardFixture(const TempFolder& folder) { writeStandardFixture(folder.path()); }

// The lines of the live log and backups, oldest first, as written.
const std::vector<std::string>& standardFixtureLines();

constexpr char kForeignLine[] = "not a record at all";

// What each output line shows: "N" for record N, "X" for the foreign line,
// "?" for anything else.
std::vector<std::string> shownRecords(const std::vector<std::string>& outputLines);
std::string joined(const std::vector<std::string>& items);

}  // namespace trelm_test
