#pragma once

// The other processes at the shared log while the benchmark's threads log
// through rotations, each a child of log_bench:
//
//   peer: only takes and releases the log's mutex, in a loop, waiting as
//   long as it takes, and times each wait on the performance counter; a
//   thread of its own polls the log's size to see each truncation, so that
//   every wait falls to the rotation nearest to it.
//   older-rule writer: appends a line about once a millisecond, waiting at
//   most 5 ms for the mutex and otherwise dropping the line (FloorWriter).
//
//   log_bench peer <mutex> <log> <ready event> <stop event> <rotation semaphore> <result file>
//   log_bench older-rule <mutex> <log> <line chars> <ready event> <stop event> <result file>
#include "platform/UniqueHandle.h"

#include <string>
#include <vector>

namespace bench {

// The child's side; `argv` as wmain has it.
int mutexPeerMain(int argc, wchar_t** argv);
int olderRuleWriterMain(int argc, wchar_t** argv);

// What the peer saw, one entry per truncation it saw.
struct PeerWaits {
    std::vector<double> longestMs;
    // Where the longest wait ended, from the moment the truncation was seen
    // (polled about every millisecond): positive when the peer was still
    // kept out after the file was emptied.
    std::vector<double> endAfterTruncationMs;
    // The log's size when it was emptied, as last polled before.
    std::vector<double> emptiedAtBytes;
};

struct OlderRuleLines {
    unsigned long tried = 0;
    unsigned long dropped = 0;  // of them, not written: the mutex was not had within 5 ms
};

// The parent's side: both children, started before the logging begins and
// stopped once it is over.
class LogPeers {
public:
    LogPeers(const std::wstring& mutexName, const std::wstring& logPath, std::size_t olderRuleLineChars);
    ~LogPeers();
    LogPeers(const LogPeers&) = delete;
    LogPeers& operator=(const LogPeers&) = delete;

    // Both started and ready.
    bool ready() const { return ready_; }
    // Waits until the peer has seen `count` truncations since it started, or
    // `timeoutMs` has passed; how many it saw.
    unsigned awaitRotations(unsigned count, unsigned long timeoutMs);
    // Stops both and reads what they found; false when either did not report.
    bool stop(PeerWaits& waits, OlderRuleLines& olderRule);

private:
    std::wstring stopName_, peerResult_, olderRuleResult_;
    platform::UniqueHandle stop_, rotations_;
    platform::UniqueHandle peer_, olderRule_;
    unsigned seen_ = 0;
    bool ready_ = false;
};

}  // namespace bench
