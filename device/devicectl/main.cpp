// devicectl: drives the emulated device from outside (battery, rotation, reset, suspend,
// screenshots, taps, keys, the window list). Runs under Wine in the device's prefix.
#include <windows.h>
#include <strsafe.h>
#include <cstdio>
#include <cwchar>

#include "capture.h"
#include "control.h"
#include "device_logic.h"
#include "device_state.h"

// Formats at most 2047 characters, converts them to UTF-8 and writes them without the terminating
// null; flushing after each call keeps the output in order when stdout and stderr share a console
// or pipe.
static void Out(FILE* stream, const wchar_t* format, ...)
{
    wchar_t text[2048];
    va_list args;
    va_start(args, format);
    StringCchVPrintfW(text, ARRAYSIZE(text), format, args);
    va_end(args);
    char utf8[3 * ARRAYSIZE(text)];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    if (n > 1)
        fwrite(utf8, 1, static_cast<size_t>(n - 1), stream);
    fflush(stream);
}

// Exit code 2 marks a usage error, apart from the code 1 of a command that failed.
static int Usage()
{
    Out(stderr,
        L"usage: devicectl COMMAND\n"
        L"  battery PERCENT [FLAG [AC]]   set the simulated battery (percent 0..100 or 255)\n"
        L"  rotate portrait|landscape     turn the screen\n"
        L"  reset                         soft reset; waits until the startup folder ran again\n"
        L"  suspend                       blank the screen until a tap or key\n"
        L"  new-taskbar                   destroy the taskbar window and make a new one (as a shell\n"
        L"                                does after its taskbar failed)\n"
        L"  shot FILE.png                 save the device screen (host paths /x/y.png accepted)\n"
        L"  tap X Y [HOLD_MS]             pen tap at device screen coordinates\n"
        L"  key NAME|NUMBER               key press (F1, F2, LEFT, RIGHT, UP, DOWN, RETURN, ESCAPE, ...)\n"
        L"  windows                       list top-level windows: class, title, pid, rect, visible\n"
        L"  start PROGRAM [ARGS...]       start a program as the shell does (current directory C:\\);\n"
        L"                                prints PID, then ready, ended CODE or started, and the time taken\n"
        L"  wait-boot [SECONDS]           wait until the shell has booted\n"
        L"  wait-window CLASS [TITLE] [SECONDS]\n"
        L"  info                          the device key's values\n"
        L"  mark-card FOLDER              mark a root folder as a storage card\n");
    return 2;
}

// Base 0 takes decimal, "0x" hex and leading-zero octal, e.g. "0x10" gives 16. An empty string or
// anything left after the number, as in "12a", fails; *value is set only on success.
static bool ToNumber(const wchar_t* text, long* value)
{
    wchar_t* end = nullptr;
    long v = wcstol(text, &end, 0);
    if (!text[0] || !end || *end)
        return false;
    *value = v;
    return true;
}

// Waits up to 30 s for the shell. Only an answer of exactly 1 counts as success, since the shell's
// HandleCommand answers 0 for anything it refuses or cannot do. The return value is the process
// exit code, 0 or 1.
static int SendCommand(const wchar_t* command)
{
    LRESULT result = 0;
    if (!device::SendShellCommand(command, 30000, &result)) {
        Out(stderr, L"devicectl: no device shell answers (is the device booted?)\n");
        return 1;
    }
    if (result != 1) {
        Out(stderr, L"devicectl: the shell refused '%s' (see \\Windows\\QKDevice.log)\n", command);
        return 1;
    }
    return 0;
}

// Joins argv[from..] with blanks into out.
static bool Join(int argc, wchar_t** argv, int from, const wchar_t* verb, wchar_t* out, size_t chars)
{
    if (FAILED(StringCchCopyW(out, chars, verb)))
        return false;
    for (int i = from; i < argc; ++i)
        if (FAILED(StringCchCatW(out, chars, L" ")) || FAILED(StringCchCatW(out, chars, argv[i])))
            return false;
    return true;
}

// Prints one tab-separated line per window; returning TRUE keeps EnumWindows going through every
// top-level window. A call that fails leaves the empty strings, zero pid or zero rectangle in
// place.
static BOOL CALLBACK ListWindow(HWND hwnd, LPARAM)
{
    wchar_t cls[128] = L"", title[256] = L"";
    GetClassNameW(hwnd, cls, ARRAYSIZE(cls));
    GetWindowTextW(hwnd, title, ARRAYSIZE(title));
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    RECT r{};
    GetWindowRect(hwnd, &r);
    Out(stdout, L"%s\t%s\t%lu\t%ld,%ld,%ld,%ld\t%s\n", cls, title, pid, r.left, r.top, r.right, r.bottom,
        IsWindowVisible(hwnd) ? L"visible" : L"hidden");
    return TRUE;
}

// Tries in order: a name from the table, compared without regard to case, so "enter" and "back"
// work; a number in 1..255 taken as the virtual key itself; a single letter, upper-cased. 0 means
// no key and makes the caller print the usage.
static WORD KeyFromName(const wchar_t* name)
{
    static const struct {
        const wchar_t* name;
        WORD vk;
    } kKeys[] = {{L"F1", VK_F1},         {L"F2", VK_F2},         {L"LEFT", VK_LEFT},    {L"RIGHT", VK_RIGHT},
                 {L"UP", VK_UP},         {L"DOWN", VK_DOWN},     {L"RETURN", VK_RETURN}, {L"ENTER", VK_RETURN},
                 {L"ESCAPE", VK_ESCAPE}, {L"BACK", VK_ESCAPE},   {L"TAB", VK_TAB},      {L"SPACE", VK_SPACE},
                 {L"HOME", VK_HOME},     {L"END", VK_END},       {L"PRIOR", VK_PRIOR},  {L"NEXT", VK_NEXT}};
    for (const auto& k : kKeys)
        if (_wcsicmp(k.name, name) == 0)
            return k.vk;
    long v = 0;
    if (ToNumber(name, &v) && v > 0 && v < 256)
        return static_cast<WORD>(v);
    if (name[0] && !name[1] && iswalnum(name[0]))
        return static_cast<WORD>(towupper(name[0]));
    return 0;
}

// Strings are printed first, then the DWORDs; a value that is absent or of another type is left
// out rather than shown as empty or zero.
static int Info()
{
    static const wchar_t* const kDwords[] = {
        device::kLanguageValue,   device::kScreenWidthValue, device::kScreenHeightValue, device::kBatteryPercentValue,
        device::kBatteryFlagValue, device::kACLineValue,     device::kBootCountValue,    device::kBootedValue,
        device::kSuspendedValue,  device::kShellPidValue};
    static const wchar_t* const kStrings[] = {device::kPlatformValue, device::kOemInfoValue, device::kOwnerNameValue};
    for (const wchar_t* name : kStrings) {
        wchar_t text[256];
        if (device::ReadDeviceString(name, text, ARRAYSIZE(text)))
            Out(stdout, L"%s=%s\n", name, text);
    }
    for (const wchar_t* name : kDwords) {
        DWORD v;
        if (device::ReadDeviceDword(name, &v))
            Out(stdout, L"%s=%lu\n", name, v);
    }
    Out(stdout, L"Shell=%s\n", device::FindShellWindow() ? L"running" : L"not running");
    return 0;
}

// A root folder becomes a storage card: listed in the device key, and given the temporary
// attribute as the device would (Wine does not keep that attribute, hence the list).
static int MarkCard(const wchar_t* folder)
{
    // One leading backslash is optional, so "\Storage Card" and "Storage Card" name the same
    // folder.
    const wchar_t* name = folder[0] == L'\\' ? folder + 1 : folder;
    // Only a direct child of the root is accepted. The length limit leaves room for the "C:\"
    // prefix and the terminator within MAX_PATH.
    if (!name[0] || wcschr(name, L'\\') || wcslen(name) >= MAX_PATH - 3) {
        Out(stderr, L"devicectl: a storage card is a folder in the root, like \\Storage Card\n");
        return 2;
    }
    wchar_t path[MAX_PATH];
    StringCchPrintfW(path, MAX_PATH, L"C:\\%s", name);
    DWORD attrs = GetFileAttributesW(path);
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        Out(stderr, L"devicectl: %s is not a folder\n", path);
        return 1;
    }
    // The device marks a card temporary; Wine keeps only the system bit of the two, which the
    // platform layer reads as the same mark.
    if (!SetFileAttributesW(path, (attrs & ~FILE_ATTRIBUTE_NORMAL) | device::kStorageCardAttributes) ||
        !(GetFileAttributesW(path) & device::kStorageCardAttributes)) {
        Out(stderr, L"devicectl: cannot mark %s as a storage card\n", path);
        return 1;
    }
    return 0;
}

// Accepts 1..3599 seconds from argv[index] and returns milliseconds, e.g. "5" gives 5000; a
// missing, malformed or out-of-range argument gives fallback seconds instead.
static DWORD Seconds(int argc, wchar_t** argv, int index, DWORD fallback)
{
    long v = 0;
    if (index < argc && ToNumber(argv[index], &v) && v > 0 && v < 3600)
        return static_cast<DWORD>(v) * 1000;
    return fallback * 1000;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return Usage();
    const wchar_t* verb = argv[1];
    // One more than the shell's limit, for the terminator; Join refuses anything longer, so the
    // shell is never sent an oversized command.
    wchar_t command[device::kMaxCommandChars + 1];

    // These verbs go to the shell as they are, with their arguments; the shell parses and checks
    // them.
    if (!wcscmp(verb, L"battery") || !wcscmp(verb, L"rotate") || !wcscmp(verb, L"suspend") ||
        !wcscmp(verb, L"new-taskbar")) {
        if (!Join(argc, argv, 2, verb, command, ARRAYSIZE(command)))
            return Usage();
        return SendCommand(command);
    }
    if (!wcscmp(verb, L"reset")) {
        // The boot count from before the reset is what WaitForBoot is given; the shell raises
        // BootCount only after its startup folder has run. A missing value leaves 0.
        DWORD before = 0;
        device::ReadDeviceDword(device::kBootCountValue, &before);
        int rc = SendCommand(L"reset");
        if (rc)
            return rc;
        if (!device::WaitForBoot(before, 60000)) {
            Out(stderr, L"devicectl: the device did not come back from the reset within 60 s\n");
            return 1;
        }
        return 0;
    }
    if (!wcscmp(verb, L"shot")) {
        if (argc != 3)
            return Usage();
        // The capture area comes from the device key, so it follows the current orientation, e.g.
        // 240x320 in portrait.
        device::ScreenSize s = device::ReadScreenSize();
        RECT area{0, 0, s.width, s.height};
        wchar_t reason[160];
        if (!device::SaveScreenPng(area, argv[2], reason, ARRAYSIZE(reason))) {
            Out(stderr, L"devicectl: shot failed: %s\n", reason);
            return 1;
        }
        Out(stdout, L"%s (%dx%d)\n", argv[2], s.width, s.height);
        return 0;
    }
    if (!wcscmp(verb, L"tap")) {
        long x, y, hold = 0;
        // The coordinates may be any integers at this point; a hold time, when given, must lie in
        // 0..10000 ms.
        if (argc < 4 || argc > 5 || !ToNumber(argv[2], &x) || !ToNumber(argv[3], &y) ||
            (argc == 5 && (!ToNumber(argv[4], &hold) || hold < 0 || hold > 10000)))
            return Usage();
        device::ScreenSize s = device::ReadScreenSize();
        // Checked against the device screen, not the desktop, which can be larger.
        if (x < 0 || y < 0 || x >= s.width || y >= s.height) {
            Out(stderr, L"devicectl: %ld,%ld lies outside the %dx%d screen\n", x, y, s.width, s.height);
            return 1;
        }
        return device::Tap(x, y, static_cast<DWORD>(hold)) ? 0 : 1;
    }
    if (!wcscmp(verb, L"key")) {
        WORD vk = argc == 3 ? KeyFromName(argv[2]) : 0;
        if (!vk)
            return Usage();
        return device::PressKey(vk) ? 0 : 1;
    }
    if (!wcscmp(verb, L"windows")) {
        EnumWindows(ListWindow, 0);
        return 0;
    }
    if (!wcscmp(verb, L"start")) {
        if (argc < 3)
            return Usage();
        // The arguments after the program are joined with single blanks; a list that does not fit
        // gives the usage.
        wchar_t args[device::kMaxCommandChars + 1] = L"";
        for (int i = 3; i < argc; ++i) {
            if (i > 3 && FAILED(StringCchCatW(args, ARRAYSIZE(args), L" ")))
                return Usage();
            if (FAILED(StringCchCatW(args, ARRAYSIZE(args), argv[i])))
                return Usage();
        }
        PROCESS_INFORMATION pi;
        if (!device::StartDeviceProgram(argv[2], args, &pi)) {
            Out(stderr, L"devicectl: cannot start %s (error %lu)\n", argv[2], GetLastError());
            return 1;
        }
        // Report once the program waits for input (its window is up) or has ended, within 10 s.
        const wchar_t* state = L"started";
        DWORD code = 0;
        // Polls until 10 s have passed: first whether the process has ended, then up to 50 ms for
        // it to start waiting for input.
        ULONGLONG begin = GetTickCount64(), end = begin + 10000;
        while (GetTickCount64() < end) {
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
                GetExitCodeProcess(pi.hProcess, &code);
                state = L"ended";
                break;
            }
            // 0 means the program now waits for input and WAIT_TIMEOUT that it is still busy;
            // WAIT_FAILED ends the loop with the state left as "started".
            DWORD idle = WaitForInputIdle(pi.hProcess, 50);
            if (idle == 0) {
                state = L"ready";
                break;
            }
            if (idle == WAIT_FAILED)
                break;
        }
        // The time covers the whole wait, e.g. "1234 ready after 180 ms" or "1234 ended 0 after 40
        // ms"; a program still busy after 10 s is reported as started.
        unsigned long ms = static_cast<unsigned long>(GetTickCount64() - begin);
        if (wcscmp(state, L"ended") == 0)
            Out(stdout, L"%lu ended %lu after %lu ms\n", pi.dwProcessId, code, ms);
        else
            Out(stdout, L"%lu %s after %lu ms\n", pi.dwProcessId, state, ms);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return 0;
    }
    if (!wcscmp(verb, L"wait-boot")) {
        // A previous boot count of 0, and a timeout of 60 s unless a number of seconds follows the
        // verb.
        if (!device::WaitForBoot(0, Seconds(argc, argv, 2, 60))) {
            Out(stderr, L"devicectl: the device did not boot in time\n");
            return 1;
        }
        return 0;
    }
    if (!wcscmp(verb, L"wait-window")) {
        if (argc < 3)
            return Usage();
        // An empty title counts as none, so a timeout can be given without a title, as in
        // wait-window CLASS "" 10.
        const wchar_t* title = argc >= 4 && argv[3][0] ? argv[3] : nullptr;
        if (!device::WaitForWindow(argv[2], title, Seconds(argc, argv, 4, 30))) {
            Out(stderr, L"devicectl: no window of class %s appeared in time\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (!wcscmp(verb, L"info"))
        return Info();
    if (!wcscmp(verb, L"mark-card"))
        return argc == 3 ? MarkCard(argv[2]) : Usage();
    return Usage();
}
