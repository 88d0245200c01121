/*
 * Reads the broker's command line into a BrokerOptions, from left to right, and stops at the first
 * error. Options read before the error stay set, so the result is meant for use only after true. A
 * repeated option replaces the earlier value, and --help does not end the parsing, so a bad option
 * behind it is still reported.
 */
#include "BrokerOptions.h"

#include <climits>

namespace ormik_broker {

bool parseWholeNumber(const std::wstring& text, unsigned long limit, unsigned long& value) {
    if (text.empty()) {
        return false;
    }
    unsigned long result = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            return false;
        }
        const unsigned long digit = static_cast<unsigned long>(c - L'0');
        // Tests result * 10 + digit against the limit without overflowing. With limit 4294966 and
        // result 429496, digit 6 passes, as (4294966 - 6) / 10 is 429496; digit 7 fails, as the
        // quotient drops to 429495.
        if (result > (limit - digit) / 10) {
            return false;
        }
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

bool parseBrokerOptions(const std::vector<std::wstring>& arguments, BrokerOptions& options, std::wstring& error) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& name = arguments[i];
        if (name == L"--help" || name == L"-h") {
            options.help = true;
            continue;
        }
        const bool known = name == L"--output" || name == L"--ready-file" || name == L"--count" || name == L"--seconds";
        if (!known) {
            error = L"unknown option '" + name + L"'";
            return false;
        }
        // In "--output --count 5" the file name is reported as missing instead of being read as
        // "--count".
        if (i + 1 >= arguments.size() || arguments[i + 1].compare(0, 2, L"--") == 0) {
            error = name + L" needs a value";
            return false;
        }
        const std::wstring& value = arguments[++i];
        if (name == L"--output") {
            options.outputFile = value;
        } else if (name == L"--ready-file") {
            options.readyFile = value;
        } else {
            const bool isCount = name == L"--count";
            unsigned long& target = isCount ? options.count : options.seconds;
            const unsigned long limit = isCount ? ULONG_MAX : kMaxSeconds;
            if (!parseWholeNumber(value, limit, target)) {
                error = name + L": '" + value + L"' is not a whole number from 0 to " + std::to_wstring(limit);
                return false;
            }
        }
    }
    return true;
}

}  // namespace ormik_broker
