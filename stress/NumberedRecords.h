#pragma once

#include <map>
#include <string>

namespace stress {

// The messages of numbered records: "<tag> #<n> <k> " and k letters, with k
// from 1 to `maxLetters` varying with n, so that a torn or merged line
// cannot pass for a whole one.
std::wstring numberedMessage(const std::wstring& tag, unsigned n, unsigned maxLetters);
bool parseNumberedMessage(const std::wstring& message, std::wstring& tag, unsigned& n);

// Counts what each writer's records look like in file order: every number
// from 0 on exactly once and in order, or where not, how.
class SequenceTally {
public:
    struct Writer {
        unsigned next = 0;       // the number expected next
        unsigned found = 0;
        unsigned missing = 0;    // numbers skipped over
        unsigned repeated = 0;   // numbers seen again or out of order
    };

    void see(const std::wstring& tag, unsigned n);
    // After the last line: numbers below `written` that never came count as missing.
    Writer result(const std::wstring& tag, unsigned written) const;
    const std::map<std::wstring, Writer>& writers() const { return writers_; }

private:
    std::map<std::wstring, Writer> writers_;
};

}  // namespace stress
