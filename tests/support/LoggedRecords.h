#pragma once

#include <string>
#include <vector>

namespace testing_support {

// A record line as the suites compare it: "LEVEL channel | message", with
// the time, process, thread and empty contexts left out. A line that is not
// a record comes back whole, so that a comparison shows it.
std::wstring recordSummary(const std::wstring& line);
std::vector<std::wstring> recordSummaries(const std::vector<std::wstring>& lines, std::size_t from = 0);

// The two records every configure of `channel` writes, as summaries, with
// the pinned version.
std::vector<std::wstring> bannerSummaries(const std::wstring& channel);

// "Build Version - <the pinned version>".
std::wstring buildVersionMessage();

}  // namespace testing_support
