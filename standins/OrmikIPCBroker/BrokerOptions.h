#pragma once

#include <string>
#include <vector>

namespace ormik_broker {

constexpr char kUsage[] =
    "usage: OrmikIPCBroker [--output FILE] [--count N] [--seconds S] [--ready-file FILE]\n"
    "  --output FILE      also append every message line to FILE\n"
    "  --count N          stop after N messages (0: no limit)\n"
    "  --seconds S        stop after S seconds (0: no limit)\n"
    "  --ready-file FILE  create FILE once the pipe is served\n"
    "Each message is written as one JSON line {\"type\":...,\"payload\":...} in UTF-8.\n"
    "Exit codes: 0 stopped normally, 1 failed to serve (another broker runs, output lost), 2 usage error.\n";

// The longest wait in seconds that still fits a Win32 time-out in
// milliseconds below INFINITE.
constexpr unsigned long kMaxSeconds = 4294966;

struct BrokerOptions {
    std::wstring outputFile;
    std::wstring readyFile;
    unsigned long count = 0;    // 0: no limit
    unsigned long seconds = 0;  // 0: no limit
    bool help = false;
};

// Parses the arguments after the program name. On an error returns false
// and says in `error` (one line, no line end) which option or value was at
// fault.
bool parseBrokerOptions(const std::vector<std::wstring>& arguments, BrokerOptions& options, std::wstring& error);

// A whole decimal number of digits only, from 0 to `limit`: no sign, no
// blanks, nothing behind it.
bool parseWholeNumber(const std::wstring& text, unsigned long limit, unsigned long& value);

}  // namespace ormik_broker
