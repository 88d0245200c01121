#pragma once

// What hosts, other writers and readers of the log rely on, written out once
// for the suites instead of taken from the code under test: a change to one
// of these in the code then fails the tests that use it, rather than
// passing along with it.
namespace testing_support {

// The version the log's banner and the DLL's version resource give.
inline constexpr wchar_t kPinnedVersion[] = L"10.0.0.362";

// A log of this many bytes or more is copied to a dated backup and emptied;
// one byte less is left alone.
inline constexpr long long kPinnedLogLimitBytes = 10485760;

// What the broker check returns: found, not found, and the check itself
// failed (it threw, for example for want of memory).
inline constexpr int kPinnedBrokerFound = 0;
inline constexpr int kPinnedBrokerNotFound = 6;
inline constexpr int kPinnedBrokerCheckFailed = 7;

}  // namespace testing_support
