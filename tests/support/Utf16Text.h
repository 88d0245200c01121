#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The log's encoding as bytes in a std::string: UTF-16LE behind its mark,
// every line ended by CR LF.
constexpr char kUtf16Mark[] = "\xFF\xFE";
constexpr char kUtf16LineEnd[] = "\r\0\n\0";
constexpr std::size_t kUtf16MarkBytes = 2;
constexpr std::size_t kUtf16LineEndBytes = 4;

// Well-formed UTF-8 to UTF-16LE bytes.
std::string utf16le(std::string_view utf8);
// One UTF-16 code unit as two bytes, for texts no UTF-8 can hold (unpaired surrogates).
std::string codeUnit(unsigned unit);
// A log of these lines: each as UTF-16LE with its line end, behind the mark.
std::string utf16Log(const std::vector<std::string>& lines, bool withMark = true);

}  // namespace testing_support
