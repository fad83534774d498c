// Host paths handed in by ctest, as the programs under Wine must be given them.
#include "uidriver.h"

#include <atomic>

namespace uidriver {

static bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

std::wstring WindowsPathFromHost(std::wstring_view hostPath) {
    const bool hasDrive = hostPath.size() >= 2 && hostPath[1] == L':';
    if (hasDrive || hostPath.starts_with(L"\\")) return std::wstring(hostPath);
    std::wstring path;
    // Wine maps the host's root directory to drive Z:.
    if (hostPath.starts_with(L"/")) path = L"Z:";
    path.reserve(path.size() + hostPath.size());
    for (wchar_t c : hostPath) path.push_back(c == L'/' ? L'\\' : c);
    // "/a/b/" and "/a/b" are the same folder; the root keeps its separator.
    const size_t keep = path.starts_with(L"Z:\\") ? 3 : 1;
    while (path.size() > keep && path.back() == L'\\') path.pop_back();
    return path;
}

std::wstring WindowsPathFromEnv(const wchar_t* variable) {
    std::wstring value;
    DWORD size = GetEnvironmentVariableW(variable, nullptr, 0);
    // The value may change between the two calls; retry with the size the second call reports.
    while (size > 0) {
        value.resize(size);
        const DWORD got = GetEnvironmentVariableW(variable, value.data(), size);
        if (got < size) {
            value.resize(got);
            return WindowsPathFromHost(value);
        }
        size = got;
    }
    return {};
}

std::wstring JoinPath(std::wstring_view directory, std::wstring_view name) {
    std::wstring path(directory);
    while (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
    if (!path.empty() && !IsSeparator(path.back())) path.push_back(L'\\');
    path.append(name);
    return path;
}

std::wstring UniqueTempPath(std::wstring_view stem, std::wstring_view extension) {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(ARRAYSIZE(folder), folder);
    if (length == 0 || length >= ARRAYSIZE(folder)) return {};
    static std::atomic<unsigned> counter{0};
    for (;;) {
        std::wstring name(stem);
        name += L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter.fetch_add(1));
        name.append(extension);
        std::wstring path = JoinPath(folder, name);
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return path;
    }
}

}  // namespace uidriver
