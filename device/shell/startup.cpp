// The startup folder (\Windows\StartUp): every shortcut and program in it starts at boot and
// after each soft reset, in name order, with the current directory on the device drive.
#include <windows.h>
#include <strsafe.h>
#include <shellapi.h>
#include <algorithm>
#include <cwchar>

#include "control.h"
#include "device_state.h"
#include "shell.h"

namespace shell {

// Items past 64 are skipped in the order FindNextFileW returns them, before sorting. So which
// items are dropped does not follow name order.
static constexpr size_t kMaxStartupItems = 64;
static constexpr DWORD kMaxShortcutBytes = 4096;

// Compares without regard to case, so "A.LNK" ends with ".lnk". The a >= b test keeps text + a - b
// inside the string.
static bool EndsWith(const wchar_t* text, const wchar_t* suffix)
{
    size_t a = wcslen(text), b = wcslen(suffix);
    return a >= b && _wcsicmp(text + a - b, suffix) == 0;
}

// Reads a shortcut file's target; false (and logged) for a file that is not one.
static bool ReadShortcut(const wchar_t* path, wchar_t* target, size_t chars)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        device::DeviceLog(L"startup: cannot open '%s' (error %lu)", path, GetLastError());
        return false;
    }
    BYTE bytes[kMaxShortcutBytes];
    DWORD size = GetFileSize(file, nullptr);
    DWORD got = 0;
    // The size is checked against the buffer before ReadFile. A short read (got != size) is
    // treated like an unreadable file.
    bool ok = size != INVALID_FILE_SIZE && size <= sizeof bytes && ReadFile(file, bytes, size, &got, nullptr) &&
              got == size;
    CloseHandle(file);
    if (!ok) {
        device::DeviceLog(L"startup: '%s' unreadable or larger than %lu bytes; skipped", path, kMaxShortcutBytes);
        return false;
    }
    // Sized to kMaxShortcutBytes + 1 characters.
    wchar_t text[kMaxShortcutBytes + 1];
    if (!device::DecodeShortcutBytes(bytes, got, text, ARRAYSIZE(text)) ||
        !device::ParseShortcutText(text, target, chars)) {
        device::DeviceLog(L"startup: '%s' is not a shortcut (<length>#<target>); skipped", path);
        return false;
    }
    return true;
}

static bool StartTarget(const wchar_t* target)
{
    wchar_t program[MAX_PATH], args[MAX_PATH];
    // The target is split into the program part and its arguments, each limited to MAX_PATH
    // characters.
    if (!device::SplitTarget(target, program, MAX_PATH, args, MAX_PATH)) {
        device::DeviceLog(L"startup: cannot split target '%s'", target);
        return false;
    }
    // Only names ending in .exe are started as programs. Anything else is opened through its file
    // association.
    if (EndsWith(program, L".exe")) {
        if (device::StartDeviceProgram(program, args, nullptr))
            return true;
        device::DeviceLog(L"startup: cannot start '%s' (error %lu)", program, GetLastError());
        return false;
    }
    // A document: open it with its registered program.
    wchar_t file[MAX_PATH];
    // A path that cannot be converted returns false without its own log line.
    if (!device::DeviceToHostPath(program, file, MAX_PATH))
        return false;
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    // SEE_MASK_FLAG_NO_UI keeps ShellExecuteExW from showing error dialogs. A failure only reaches
    // the log below.
    sei.fMask = SEE_MASK_FLAG_NO_UI;
    sei.lpFile = file;
    sei.lpParameters = args[0] ? args : nullptr;
    sei.lpDirectory = L"C:\\";
    sei.nShow = SW_SHOW;
    if (ShellExecuteExW(&sei))
        return true;
    device::DeviceLog(L"startup: cannot open '%s' (error %lu)", file, GetLastError());
    return false;
}

struct Item {
    wchar_t name[MAX_PATH];
};

int RunStartupFolder()
{
    wchar_t folder[MAX_PATH];
    // The folder is the Windows directory plus \StartUp. If the path cannot be formed, nothing
    // starts and 0 is returned.
    if (!GetWindowsDirectoryW(folder, MAX_PATH) || FAILED(StringCchCatW(folder, MAX_PATH, L"\\StartUp")))
        return 0;
    // Creates the folder when it is missing. The error when it already exists is ignored.
    CreateDirectoryW(folder, nullptr);
    wchar_t pattern[MAX_PATH];
    if (FAILED(StringCchPrintfW(pattern, MAX_PATH, L"%s\\*", folder)))
        return 0;
    static Item items[kMaxStartupItems];
    size_t count = 0;
    WIN32_FIND_DATAW fd;
    HANDLE search = FindFirstFileW(pattern, &fd);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Subdirectories, "." and ".." included, are never started.
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            if (count == kMaxStartupItems) {
                device::DeviceLog(L"startup: more than %u items; '%s' and later ones skipped",
                                  unsigned(kMaxStartupItems), fd.cFileName);
                break;
            }
            StringCchCopyW(items[count++].name, MAX_PATH, fd.cFileName);
        } while (FindNextFileW(search, &fd));
        FindClose(search);
    }
    // Case-insensitive name order, so "b.exe" starts before "C.lnk".
    std::sort(items, items + count, [](const Item& a, const Item& b) { return _wcsicmp(a.name, b.name) < 0; });

    int started = 0;
    for (size_t i = 0; i < count; ++i) {
        wchar_t path[MAX_PATH];
        if (FAILED(StringCchPrintfW(path, MAX_PATH, L"%s\\%s", folder, items[i].name)))
            continue;
        wchar_t target[MAX_PATH];
        // Only .lnk and .exe files are started. Any other file is logged and skipped.
        if (EndsWith(items[i].name, L".lnk")) {
            if (!ReadShortcut(path, target, MAX_PATH))
                continue;
        } else if (EndsWith(items[i].name, L".exe")) {
            // The program path is quoted so that SplitTarget keeps spaces in it as part of the
            // program, not as arguments.
            StringCchPrintfW(target, MAX_PATH, L"\"%s\"", path);
        } else {
            device::DeviceLog(L"startup: '%s' is neither a shortcut nor a program; skipped", items[i].name);
            continue;
        }
        device::DeviceLog(L"startup: %s -> %s", items[i].name, target);
        // Only successful starts are counted, and SoftReset logs that count.
        if (StartTarget(target))
            ++started;
    }
    return started;
}

}  // namespace shell
