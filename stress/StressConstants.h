#pragma once

#include "logformat/LogFormat.h"

// The fixed names, texts and sizes of the stress runs.
namespace stress {

constexpr wchar_t kSelf[] = L"halvex-stress.exe";
// A record count no writer reaches: it writes until it is stopped or killed.
constexpr wchar_t kEndless[] = L"4000000000";
constexpr wchar_t kLogName[] = L"Trelm.log";
// A rotation copies the log under its name with this added first.
constexpr const wchar_t* kRotationCopySuffix = trelm::kWideRotationCopySuffix.text;
// With this marker file in the temporary folder the DLL logs its traces too.
constexpr wchar_t kTraceMarker[] = L"Trelm.trace";
constexpr wchar_t kRegistryKey[] = L"QEL";
constexpr wchar_t kWriterChannel[] = L"stress";
constexpr int kInfoLevel = 30;
using trelm::kRotationSizeBytes;  // the log's own limit
// A writing process checks the size after this much of its own writing, and
// one batch of this size may still follow the check.
constexpr long long kSizeCheckBytes = 1024 * 1024;
constexpr long long kBatchBytes = 256 * 1024;

// Numbered records carry up to this many letters unless a run says otherwise.
constexpr unsigned kDefaultLetters = 300;

// Waits of the parent and its children. None is a measurement: each only
// bounds how long a hung child can keep a run from ending.
constexpr unsigned long kChildStartWaitMs = 60000;
constexpr unsigned long kChildRunWaitMs = 900000;
// The others must take over an abandoned mutex within this.
constexpr unsigned long kTakeOverBoundMs = 1000;

// Exit codes of the child roles.
constexpr int kChildCannotOpenLog = 2;
constexpr int kChildWrongResults = 3;
constexpr int kChildCannotLoad = 4;
constexpr int kUsage = 64;

}  // namespace stress
