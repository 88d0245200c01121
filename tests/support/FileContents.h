#pragma once

#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<unsigned char>;

bool fileExists(const std::wstring& path);
Bytes readBytes(const std::wstring& path);
// The bytes of a file as a string; empty when there is no such file.
std::string readText(const std::wstring& path);
void writeBytes(const std::wstring& path, const Bytes& bytes);
// Grows or cuts a file to exactly `size` bytes (new bytes are zero).
void setFileSize(const std::wstring& path, long long size);
long long fileSize(const std::wstring& path);

// The lines of a UTF-16LE log: the bytes after the byte-order mark, split at
// each CR LF. A last line without its line end is returned as well, so
// that a test sees it.
std::vector<std::wstring> logLines(const Bytes& bytes);
std::vector<std::wstring> logLines(const std::wstring& path);

// Names (not paths) of the files in a folder that match a wildcard pattern.
std::vector<std::wstring> filesMatching(const std::wstring& folder, const std::wstring& pattern);

std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

}  // namespace testing_support
