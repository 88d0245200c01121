#include "FollowerBeside.h"

#include "FileContents.h"

#include <windows.h>


#include <fstream>
#include <string_view>
#include <vector>

namespace stress {
namespace {

constexpr wchar_t kReader[] = L"trelm-log.exe";
constexpr wchar_t kFollowPollMs[] = L"50";
// The follower is done when its output has not grown for this long: more
// than its longest wait for a rotation's backup to get its name.
constexpr unsigned long kQuietMs = 6000;
constexpr unsigned long kLongestCatchUpMs = 120000;

std::wstring withoutTrailingSeparator(std::wstring path) {
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

}  // namespace

FollowerBeside::FollowerBeside(const std::wstring& folder)
    : folder_(withoutTrailingSeparator(folder)), followed_(folder_ + L"\\followed.txt") {
    follower_ = std::make_unique<testing_support::ChildProcess>(
        kReader, std::vector<std::wstring>{L"--follow", L"--raw", L"--poll-ms", kFollowPollMs, folder_}, followed_);
}

bool FollowerBeside::started() const { return follower_ && follower_->started(); }

void FollowerBeside::finish(StressReport& report) {
    long long size = -1;
    unsigned long quiet = 0;
    for (unsigned long waited = 0; waited < kLongestCatchUpMs && quiet < kQuietMs; waited += 500) {
        ::Sleep(500);
        const long long now = testing_support::fileSize(followed_);
        quiet = now == size ? quiet + 500 : 0;
        size = now;
    }
    follower_->kill();
    const std::wstring whole = folder_ + L"\\whole.txt";
    testing_support::ChildProcess reader(kReader, {L"--raw", folder_}, whole);
    const bool read = reader.started() && reader.wait() == 0;
    // Line by line, never whole: at full speed the two outputs take
    // hundreds of megabytes each. The follower's own messages (to the same
    // file) are not records.
    std::ifstream followed(followed_.c_str(), std::ios::binary);
    std::ifstream files(whole.c_str(), std::ios::binary);
    std::string shownLine, fileLine, messages;
    std::size_t shownCount = 0, fileCount = 0, same = 0;
    bool alike = true;
    for (;;) {
        bool haveShown = false;
        while (std::getline(followed, shownLine)) {
            if (shownLine.rfind("trelm-log: ", 0) == 0) {
                if (messages.size() < 2000) messages += shownLine + "; ";
                continue;
            }
            haveShown = true;
            ++shownCount;
            break;
        }
        const bool haveFile = static_cast<bool>(std::getline(files, fileLine));
        fileCount += haveFile;
        if (!haveShown && !haveFile) break;
        if (alike && haveShown && haveFile && shownLine == fileLine) {
            ++same;
        } else {
            alike = false;
        }
    }
    report.figure("lines the follower showed", shownCount);
    report.figure("lines in the files afterwards", fileCount);
    std::string detail = std::to_string(same) + " alike from the start";
    if (same < fileCount) {
        detail += "; first unlike: line " + std::to_string(same + 1);
    }
    if (!messages.empty()) {
        detail += "; it said: " + messages;
    }
    report.check("the follower showed every record once, in order", read && same == fileCount && shownCount == fileCount,
                 detail);
}

}  // namespace stress
