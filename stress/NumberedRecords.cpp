/*
 * Builds the self-checking text of numbered records, parses it back, and tallies the numbers per
 * writer tag. The parser accepts a text only if its stated letter count matches the letters that
 * follow. `see` must get the numbers in file order; `result` then adds what is absent at the end.
 */
#include "NumberedRecords.h"

#include <cwchar>

namespace stress {

std::wstring numberedMessage(const std::wstring& tag, unsigned n, unsigned maxLetters) {
    // The 64-bit factor keeps the product from wrapping, and a `maxLetters` of 0 counts as 1. For
    // n = 3 and 300, 23757 % 300 = 57 gives 58 letters.
    const unsigned letters = 1 + static_cast<unsigned>((n * 7919ull) % (maxLetters == 0 ? 1 : maxLetters));
    return tag + L" #" + std::to_wstring(n) + L" " + std::to_wstring(letters) + L" " + std::wstring(letters, L'x');
}

bool parseNumberedMessage(const std::wstring& message, std::wstring& tag, unsigned& n) {
    const std::size_t hash = message.find(L" #");
    if (hash == std::wstring::npos || hash == 0) {
        return false;
    }
    wchar_t* end = nullptr;
    const wchar_t* number = message.c_str() + hash + 2;
    const unsigned long value = std::wcstoul(number, &end, 10);
    if (end == number || *end != L' ') {
        return false;
    }
    const wchar_t* count = end + 1;
    const unsigned long letters = std::wcstoul(count, &end, 10);
    if (end == count || *end != L' ') {
        return false;
    }
    const std::size_t lettersAt = static_cast<std::size_t>(end + 1 - message.c_str());
    // `end` stands on a space inside the message, so `lettersAt` is at most its size and the
    // subtraction cannot wrap.
    if (message.size() - lettersAt != letters || message.find_first_not_of(L'x', lettersAt) != std::wstring::npos) {
        return false;
    }
    tag = message.substr(0, hash);
    n = static_cast<unsigned>(value);
    return true;
}

void SequenceTally::see(const std::wstring& tag, unsigned n) {
    Writer& writer = writers_[tag];
    ++writer.found;
    if (n < writer.next) {
        ++writer.repeated;
        return;
    }
    // After 0 and 1, seeing 4 adds 2 to `missing`; a late 2 then counts as repeated, and `missing`
    // stays at 2.
    writer.missing += n - writer.next;
    writer.next = n + 1;
}

SequenceTally::Writer SequenceTally::result(const std::wstring& tag, unsigned written) const {
    const auto found = writers_.find(tag);
    Writer writer = found == writers_.end() ? Writer() : found->second;
    if (written > writer.next) {
        writer.missing += written - writer.next;
    }
    return writer;
}

}  // namespace stress
