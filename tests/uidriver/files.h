// Reading what programs leave behind: whole files and text lines (the debug logs, Settings.db).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace uidriver {

// The whole file as bytes; empty when it is missing or unreadable.
std::string ReadFileBytes(const std::wstring& path);
// The file's lines without their line ends (LF or CR LF); empty when it is missing.
std::vector<std::string> ReadTextLines(const std::wstring& path);
// How many lines of the file begin with prefix.
int CountLinesStartingWith(const std::wstring& path, const std::string& prefix);
// The text in 8 bits for messages and comparisons: ASCII as it is, any other character '?'.
std::string Narrow(std::wstring_view text);

}  // namespace uidriver
