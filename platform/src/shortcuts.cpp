// Folders, shortcut files and shell execution as the device has them. The device's folders are
// fixed rooted paths on the device drive; its shortcut files are one line of text
// "<length>#<target>", which the device shell also reads when it runs the start-up folder.
#include <ce/ce.h>

#include "internal.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <string>

namespace ce {

using detail::Log;

struct SpecialFolder {
    int csidl;
    const wchar_t* path;
};

static constexpr SpecialFolder kSpecialFolders[] = {
    {CSIDL_PERSONAL, L"\\My Documents"},
    {CSIDL_STARTUP, L"\\Windows\\StartUp"},
    {CSIDL_WINDOWS, L"\\Windows"},
    {CSIDL_PROGRAM_FILES, L"\\Program Files"},
    {CSIDL_PROGRAMS, L"\\Windows\\Start Menu\\Programs"},
    {CSIDL_STARTMENU, L"\\Windows\\Start Menu"},
    {CSIDL_DESKTOPDIRECTORY, L"\\Windows\\Desktop"},
    {CSIDL_FAVORITES, L"\\Windows\\Favorites"},
    {CSIDL_FONTS, L"\\Windows\\Fonts"},
    {CSIDL_RECENT, L"\\Windows\\Recent"},
    {CSIDL_APPDATA, L"\\Application Data"},
};

// Creates every missing folder of a device path on the device drive.
static bool CreateDeviceFolders(const std::wstring& devicePath) {
    const std::wstring full = detail::Win32PathFromDevice(devicePath);
    for (size_t i = 3; i <= full.size(); ++i) {
        if (i == full.size() || full[i] == L'\\') {
            const std::wstring part = full.substr(0, i);
            if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return false;
        }
    }
    return true;
}

BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int csidl, BOOL create) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int id = csidl & ~CSIDL_FLAG_MASK;
    for (const SpecialFolder& f : kSpecialFolders) {
        if (f.csidl != id) continue;
        if ((create || (csidl & CSIDL_FLAG_CREATE)) && !CreateDeviceFolders(f.path)) {
            Log(L"SHGetSpecialFolderPath: cannot create %ls (error %lu)", f.path, GetLastError());
            return FALSE;
        }
        // Callers hand buffers of MAX_PATH characters, as the device's call requires.
        detail::CopyBounded(path, MAX_PATH, f.path);
        return TRUE;
    }
    Log(L"SHGetSpecialFolderPath: folder %d is not on the device", csidl);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
}

// A shortcut file is small: anything larger is not one of ours.
static constexpr DWORD kMaxShortcutBytes = 4096;

namespace detail {

std::wstring FormatShortcutText(const std::wstring& target) {
    return std::to_wstring(target.size()) + L"#" + target;
}

bool ParseShortcutText(const std::wstring& text, size_t maxChars, std::wstring* target) {
    // The device shell's reading: blanks, up to five digits, '#', blanks, then the target to the
    // end of its line, trailing blanks dropped. The count is not checked against the target:
    // shortcuts written by hand or by other tools often miscount it, and the shell runs them.
    size_t at = text.find_first_not_of(L" \t");
    if (at == std::wstring::npos) return false;
    const size_t digits = at;
    while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') ++at;
    if (at == digits || at - digits > 5 || at == text.size() || text[at] != L'#') return false;
    const size_t start = text.find_first_not_of(L" \t", at + 1);
    if (start == std::wstring::npos) return false;
    size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    // The line ends at a NUL as well: what follows it is not part of the target.
    end = std::min(end, text.find(L'\0', start));
    while (end > start && (text[end - 1] == L' ' || text[end - 1] == L'\t')) --end;
    if (end == start || end - start + 1 > maxChars) return false;
    *target = text.substr(start, end - start);
    return true;
}

}  // namespace detail

BOOL SHCreateShortcut(LPCWSTR shortcutPath, LPCWSTR target) {
    if (!shortcutPath || !target || !*target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::wstring text = detail::FormatShortcutText(target);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
    if (bytes <= 0 || static_cast<DWORD>(bytes) > kMaxShortcutBytes) {
        Log(L"SHCreateShortcut: target of %zu characters is too long", wcslen(target));
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes,
                        nullptr, nullptr);
    HANDLE file = CreateFileW(shortcutPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;  // an existing file is kept, as on the device
    DWORD written = 0;
    const BOOL ok = WriteFile(file, utf8.data(), static_cast<DWORD>(bytes), &written, nullptr) &&
                    written == static_cast<DWORD>(bytes);
    CloseHandle(file);
    if (!ok) {
        Log(L"SHCreateShortcut: could not write %ls", shortcutPath);
        DeleteFileW(shortcutPath);
    }
    return ok;
}

namespace detail {

bool ShortcutTargetFromBytes(const char* bytes, size_t size, wchar_t* target, size_t maxChars) {
    if (!target || maxChars == 0) return false;
    target[0] = L'\0';
    if (!bytes || size == 0 || size > kMaxShortcutBytes) return false;
    std::wstring text;
    if ((size >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) ||
        (size >= 4 && bytes[1] == 0 && bytes[3] == 0)) {
        // UTF-16LE, with or without its mark, as the device shell also accepts.
        const size_t skip = bytes[1] == 0 ? 0 : 2;
        for (size_t i = skip; i + 1 < size; i += 2)
            text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    } else {
        if (size >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
            static_cast<unsigned char>(bytes[2]) == 0xBF) {
            bytes += 3;
            size -= 3;
            if (size == 0) return false;
        }
        // UTF-8 as this layer writes it; files from elsewhere may be in the ANSI code page.
        UINT codePage = CP_UTF8;
        int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(size), nullptr, 0);
        if (chars <= 0) {
            codePage = CP_ACP;
            chars = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(size), nullptr, 0);
        }
        if (chars <= 0) return false;
        text.assign(static_cast<size_t>(chars), L'\0');
        MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(size), text.data(), chars);
    }
    std::wstring result;
    if (!ParseShortcutText(text, maxChars, &result)) return false;
    CopyBounded(target, maxChars, result.c_str());
    return true;
}

}  // namespace detail

BOOL SHGetShortcutTarget(LPCWSTR shortcutPath, LPWSTR target, int maxChars) {
    if (!shortcutPath || !target || maxChars <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    target[0] = L'\0';
    HANDLE file = CreateFileW(shortcutPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    char bytes[kMaxShortcutBytes + 1];
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes, sizeof(bytes), &read, nullptr);
    CloseHandle(file);
    if (!ok || read == 0 || read > kMaxShortcutBytes) {
        Log(L"SHGetShortcutTarget: %ls is empty, unreadable or too large", shortcutPath);
        SetLastError(ERROR_BAD_FORMAT);
        return FALSE;
    }
    if (!detail::ShortcutTargetFromBytes(bytes, read, target, static_cast<size_t>(maxChars))) {
        Log(L"SHGetShortcutTarget: %ls is not a shortcut of %d characters at most", shortcutPath,
            maxChars - 1);
        SetLastError(ERROR_BAD_FORMAT);
        return FALSE;
    }
    return TRUE;
}

// The device's own programs live in \Windows and are named bare.
static const wchar_t* const kDevicePrograms[] = {L"iexplore.exe", L"ctlpnl.exe", L"fexplore.exe",
                                                 L"wceload.exe"};

static std::wstring Unquoted(const wchar_t* text) {
    std::wstring s = text ? text : L"";
    if (s.size() >= 2 && s.front() == L'"' && s.back() == L'"') s = s.substr(1, s.size() - 2);
    return s;
}

static std::wstring ResolveProgram(const std::wstring& file) {
    if (file.find_first_of(L"\\/:") == std::wstring::npos) {
        for (const wchar_t* name : kDevicePrograms) {
            if (_wcsicmp(file.c_str(), name) == 0) return L"C:\\Windows\\" + file;
        }
    }
    return detail::Win32PathFromDevice(file);
}

BOOL ShellExecuteEx(SHELLEXECUTEINFOW* info) {
    if (!info || !info->lpFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The device's structure is 60 bytes; the caller's record is the desktop one either way.
    SHELLEXECUTEINFOW sei = *info;
    sei.cbSize = sizeof(sei);
    sei.fMask |= SEE_MASK_FLAG_NO_UI;  // a failure is the caller's to report, never a dialog
    const std::wstring file = ResolveProgram(Unquoted(info->lpFile));
    const std::wstring directory = info->lpDirectory ? detail::Win32PathFromDevice(info->lpDirectory)
                                                     : std::wstring();
    sei.lpFile = file.c_str();
    sei.lpDirectory = info->lpDirectory ? directory.c_str() : nullptr;
    const BOOL ok = ::ShellExecuteExW(&sei);
    if (!ok) Log(L"ShellExecuteEx: %ls failed (error %lu)", file.c_str(), GetLastError());
    info->hInstApp = sei.hInstApp;
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = sei.hProcess;
    return ok;
}

static bool IsExecutable(const std::wstring& path) {
    return path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".exe") == 0;
}

DWORD_PTR SHGetFileInfo(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags) {
    if (!path || !info || size < sizeof(SHFILEINFOW)) return ::SHGetFileInfoW(path, attributes, info, size, flags);
    const std::wstring file = detail::Win32PathFromDevice(path);
    const bool wantIcon = (flags & SHGFI_ICON) && !(flags & SHGFI_SYSICONINDEX);
    if (wantIcon && IsExecutable(file)) {
        // Desktop shells give every .exe one generic icon; the device shows the program's own.
        HICON icon = nullptr;
        const bool small = (flags & SHGFI_SMALLICON) != 0;
        if (ExtractIconExW(file.c_str(), 0, small ? nullptr : &icon, small ? &icon : nullptr, 1) >= 1 &&
            icon) {
            const UINT rest = flags & ~(SHGFI_ICON | SHGFI_SMALLICON | SHGFI_LARGEICON |
                                        SHGFI_USEFILEATTRIBUTES | SHGFI_OPENICON |
                                        SHGFI_SHELLICONSIZE);
            DWORD_PTR result = 1;
            if (rest) result = ::SHGetFileInfoW(file.c_str(), attributes, info, size, flags & ~SHGFI_ICON);
            info->hIcon = icon;
            info->iIcon = 0;
            return result ? result : 1;
        }
    }
    return ::SHGetFileInfoW(file.c_str(), attributes, info, size, flags);
}

// Under Wine, loading comctl32 costs a start-up about 60 ms, and only the program picker uses it,
// so no program imports it: it loads, from the system folder, when a window first needs it.
static CommonControls LoadCommonControlsOnce() {
    CommonControls controls{};
    wchar_t path[MAX_PATH];
    const UINT chars = GetSystemDirectoryW(path, MAX_PATH);
    if (chars == 0 || chars + 14 >= MAX_PATH) {
        Log(L"common controls: no system folder (error %lu)", GetLastError());
        return controls;
    }
    wcscpy(path + chars, L"\\comctl32.dll");
    HMODULE library = LoadLibraryW(path);
    if (!library) {
        Log(L"common controls: %s cannot be loaded (error %lu)", path, GetLastError());
        return controls;
    }
    const auto init = reinterpret_cast<BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*)>(
        reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")));
    controls.imageListCreate = reinterpret_cast<decltype(controls.imageListCreate)>(
        reinterpret_cast<void*>(GetProcAddress(library, "ImageList_Create")));
    controls.imageListAdd = reinterpret_cast<decltype(controls.imageListAdd)>(
        reinterpret_cast<void*>(GetProcAddress(library, "ImageList_Add")));
    controls.imageListGetImageCount = reinterpret_cast<decltype(controls.imageListGetImageCount)>(
        reinterpret_cast<void*>(GetProcAddress(library, "ImageList_GetImageCount")));
    controls.imageListDestroy = reinterpret_cast<decltype(controls.imageListDestroy)>(
        reinterpret_cast<void*>(GetProcAddress(library, "ImageList_Destroy")));
    const INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    if (!init || !controls.imageListCreate || !controls.imageListAdd || !controls.imageListGetImageCount ||
        !controls.imageListDestroy || !init(&icc)) {
        Log(L"common controls: %s lacks an entry point or cannot register its classes", path);
        // The library stays loaded: a window class it registered may be in use.
        return CommonControls{};
    }
    controls.loaded = true;
    return controls;
}

const CommonControls* LoadCommonControls() {
    // Once per process; a failure is not tried again (the same library would fail the same way).
    static const CommonControls controls = LoadCommonControlsOnce();
    return controls.loaded ? &controls : nullptr;
}

BOOL SHInitExtraControls() {
    return LoadCommonControls() != nullptr;
}

}  // namespace ce
