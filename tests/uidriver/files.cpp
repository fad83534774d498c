// Reading files that programs under test write.
#include "files.h"

#include <cstdio>

namespace uidriver {

std::string ReadFileBytes(const std::wstring& path)
{
    std::string bytes;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return bytes;
    char buf[4096];
    size_t n;
    // Reads 4096-byte chunks until fread returns 0, at end of file or on a read error alike; bytes
    // read before an error stay in the result.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    fclose(f);
    return bytes;
}

std::vector<std::string> ReadTextLines(const std::wstring& path)
{
    std::vector<std::string> lines;
    const std::string text = ReadFileBytes(path);
    size_t start = 0;
    // Splits on LF only, then drops one CR before it, so LF and CR LF both work: "a\r\nb\n" gives
    // "a", "b", and the final newline adds no empty line because start then equals the size.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

int CountLinesStartingWith(const std::wstring& path, const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : ReadTextLines(path))
        n += line.rfind(prefix, 0) == 0;
    return n;
}

std::string Narrow(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace uidriver
