#pragma once

// The records that log_peer writes, and checks on a log full of them.
#include "FileContents.h"
#include "ScopedTempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

inline const wchar_t kPeer[] = L"log_peer.exe";

// A name for one of the events a test and its peers meet at, unique to this run.
inline std::wstring peerEvent(const wchar_t* role) {
    return testing_support::uniqueName(std::wstring(L"halvex-") + role);
}

// A whole record of log_peer: timestamp, level, contexts, thread, message.
inline const std::wregex kPeerRecord(
    LR"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d\d\d \| \[INFO\] \| \d+ \| QEL \| peer \|  \|  \|  \| \d+ \| (\w+) #(\d+) (x+))");

struct PeerRecord {
    std::wstring tag;
    unsigned number;
};

// Every line must be a whole peer record; returns them in file order.
inline std::vector<PeerRecord> parsePeerRecords(const std::vector<std::wstring>& lines,
                                                const wchar_t* skipPrefix = nullptr) {
    std::vector<PeerRecord> records;
    for (const auto& line : lines) {
        if (skipPrefix != nullptr && line.rfind(skipPrefix, 0) == 0) {
            continue;
        }
        std::wsmatch match;
        if (!std::regex_match(line, match, kPeerRecord)) {
            ADD_FAILURE() << "not a whole record: " << testing_support::toUtf8(line.substr(0, 200));
            continue;
        }
        const auto number = static_cast<unsigned>(std::stoul(match[2].str()));
        EXPECT_EQ(match[3].length(), static_cast<long>(number % 50 + 1));
        records.push_back({match[1].str(), number});
    }
    return records;
}

// Each writer's records appear once each, in the order written.
inline void expectOrderedPerWriter(const std::vector<PeerRecord>& records, std::map<std::wstring, unsigned>& counts) {
    std::map<std::wstring, long> last;
    for (const auto& record : records) {
        auto found = last.find(record.tag);
        const long previous = found == last.end() ? -1 : found->second;
        EXPECT_GT(static_cast<long>(record.number), previous) << testing_support::toUtf8(record.tag);
        last[record.tag] = record.number;
        ++counts[record.tag];
    }
}

