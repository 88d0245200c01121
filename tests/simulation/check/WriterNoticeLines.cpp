/*
 * Writes and reads back the mark by which a host's own notices are known in a log. The channel
 * text made here goes into the host's lines, and the readers find it again by text search, so the
 * separator, the channel mark and the count's wording must match what the writers put out.
 */
#include "check/WriterNoticeLines.h"

#include "platform/TextConversion.h"


namespace sim {

namespace {

constexpr wchar_t kChannelStart[] = L"host:";
// What every notice of dropped records says after its count.
constexpr wchar_t kDroppedCountEnd[] = L" records of this process";

}  // namespace

std::wstring noticeChannelOf(const std::string& host) { return kChannelStart + platform::utf8ToWide(host); }

namespace {

// Where a host's channel field starts in a line: its separator, then kChannelStart.
const std::wstring& channelMark() {
    static const std::wstring mark = std::wstring(kHostFieldSeparator) + kChannelStart;
    return mark;
}

}  // namespace

bool isWriterNotice(const std::wstring& line) { return line.find(channelMark()) != std::wstring::npos; }

bool droppedCountIn(const std::wstring& line, std::string& host, std::uint64_t& count) {
    const std::size_t channel = line.find(channelMark());
    const std::size_t end = line.find(kDroppedCountEnd);
    // Both marks are needed: a notice without a count, such as a held-up rotation's, ends here
    // with the outputs untouched.
    if (channel == std::wstring::npos || end == std::wstring::npos) {
        return false;
    }
    const std::size_t hostFrom = channel + channelMark().size();
    const std::size_t hostEnd = line.find(kHostFieldSeparator, hostFrom);
    // Walks back over the digits before the fixed text: in "x 12 records of this process" it stops
    // behind the space, giving 12.
    std::size_t digits = end;
    while (digits > 0 && line[digits - 1] >= L'0' && line[digits - 1] <= L'9') {
        --digits;
    }
    if (hostEnd == std::wstring::npos || digits == end) {
        return false;
    }
    host = platform::wideToUtf8(line.substr(hostFrom, hostEnd - hostFrom));
    count = std::stoull(line.substr(digits, end - digits));
    return true;
}

}  // namespace sim
