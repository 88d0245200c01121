#pragma once

#include <cstdint>
#include <string>

namespace sim {

// The WARN lines our writer writes of its own (what it dropped and why, the
// mutex, a held-up rotation): a host's formatter separates fields with
// kHostFieldSeparator and the host names itself as the channel, so that what
// each host said it dropped can be read back from what it wrote.
constexpr wchar_t kHostFieldSeparator[] = L" | ";
std::wstring noticeChannelOf(const std::string& host);
// Whether `line` is a notice of one of our hosts.
bool isWriterNotice(const std::wstring& line);

// A notice of dropped records (a busy file, a full disk, an unusable
// mutex): which host said it, and how many.
bool droppedCountIn(const std::wstring& line, std::string& host, std::uint64_t& count);

}  // namespace sim
