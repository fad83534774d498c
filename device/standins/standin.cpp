// Stand-ins for the device's own programs in \Windows (iexplore.exe, ctlpnl.exe, fexplore.exe,
// wceload.exe). Each records its command line in \Windows\<name>.log and shows what it was asked
// to open: the browser shows a page as readable text, the file explorer lists a folder, the
// control panel and the installer name the applet or the CAB file. One source, built once per
// program with QK_STANDIN set to its index in kPrograms.
//
// Each is left as the device's own are on a phone without a pen: the Back key or the left soft
// key ("Done" on its soft-key bar, F1) closes it and the program beneath comes back; a tap on
// "Done" does the same on a Pocket PC.
#include <windows.h>
#include <strsafe.h>
#include <cwchar>

#include "device_logic.h"
#include "device_state.h"

#ifndef QK_STANDIN
#error "QK_STANDIN selects the program"
#endif

namespace {

struct Program {
    const wchar_t* name;    // log file name and the exe's base name
    const wchar_t* cls;
    const wchar_t* title;
};

// QK_STANDIN indexes this table, and Open's switch uses the same numbers: 0 browser, 1 control
// panel, 2 file explorer, and any other value the installer.
constexpr Program kPrograms[] = {
    {L"iexplore", L"QKIExplore", L"Internet Explorer"},
    {L"ctlpnl", L"QKCtlPnl", L"Settings"},
    {L"fexplore", L"QKFExplore", L"File Explorer"},
    {L"wceload", L"QKWceload", L"Installation"},
};
constexpr const Program& kThis = kPrograms[QK_STANDIN];
constexpr ULONG_PTR kOpenTag = 0x51535449;  // 'QSTI': a second start hands its arguments over
// The limit is compared with the file's size in bytes, so it caps what is read from disk and, with
// it, the wide buffer made from those bytes.
constexpr size_t kMaxPageChars = 256 * 1024;

// The header and body controls are made in WM_CREATE and reached only through these handles, since
// they have no control ids.
HWND g_header, g_body;

// The command line after the program's own name.
const wchar_t* Arguments()
{
    // A quoted first token ends at the next quote, and an unclosed quote leaves no arguments; an
    // unquoted one ends at the first blank. Leading blanks are then skipped, so
    // "\"\\Windows\\iexplore.exe\"  \\a.html" gives "\\a.html".
    const wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        p = wcschr(p + 1, L'"');
        p = p ? p + 1 : L"";
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

void Record(const wchar_t* args)
{
    wchar_t path[MAX_PATH];
    // Builds the path in the Windows folder, for example ...\\iexplore.log; if the folder cannot
    // be read or the name does not fit, nothing is recorded.
    if (!GetWindowsDirectoryW(path, MAX_PATH) ||
        FAILED(StringCchPrintfW(path + wcslen(path), MAX_PATH - wcslen(path), L"\\%s.log", kThis.name)))
        return;
    wchar_t line[2 * MAX_PATH];
    StringCchPrintfW(line, ARRAYSIZE(line), L"%s\r\n", args);
    char utf8[6 * MAX_PATH];
    // With a length of -1 the count includes the terminating zero, so n - 1 bytes are written; n
    // is 0 only when the conversion fails.
    int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof utf8, nullptr, nullptr);
    // FILE_APPEND_DATA with OPEN_ALWAYS creates the log on first use and otherwise adds each start
    // as a new line; the sharing flags let the log be read while it is being written.
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || n <= 1) {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        return;
    }
    DWORD written;
    WriteFile(file, utf8, static_cast<DWORD>(n - 1), &written, nullptr);
    CloseHandle(file);
}

// Strips surrounding quotes and a file: prefix; device paths land on C:.
void ArgumentPath(const wchar_t* args, wchar_t* out, size_t chars)
{
    wchar_t copy[MAX_PATH];
    // The copy lets the quotes be cut in place; an argument longer than MAX_PATH is truncated
    // here.
    StringCchCopyW(copy, MAX_PATH, args);
    wchar_t* p = copy;
    size_t len = wcslen(p);
    // Quotes are stripped only as a matching pair around the whole argument; a lone quote stays.
    if (len >= 2 && p[0] == L'"' && p[len - 1] == L'"') {
        p[len - 1] = 0;
        ++p;
    }
    if (_wcsnicmp(p, L"file://", 7) == 0)
        p += 7;
    device::DeviceToHostPath(p, out, chars);
}

// Reads a text file (UTF-16 with mark, UTF-8, or the ANSI page) into a new wide buffer.
wchar_t* ReadTextFile(const wchar_t* path, size_t* length, wchar_t* reason, size_t reasonChars)
{
    // Every failure that reaches a return fills reason for the caller to show. A returned buffer
    // comes from the process heap, and the caller frees it with HeapFree.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        StringCchPrintfW(reason, reasonChars, L"Cannot open %s (error %lu).", path, GetLastError());
        return nullptr;
    }
    LARGE_INTEGER size{};
    // The size is checked before it is cast to DWORD, so the cast cannot lose bits.
    if (!GetFileSizeEx(file, &size) || size.QuadPart > static_cast<LONGLONG>(kMaxPageChars)) {
        CloseHandle(file);
        StringCchPrintfW(reason, reasonChars, L"%s is too large to show.", path);
        return nullptr;
    }
    DWORD bytes = static_cast<DWORD>(size.QuadPart);
    BYTE* raw = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, bytes + 2));
    DWORD got = 0;
    // A short read counts as a failure, just as a failed allocation or ReadFile does.
    bool ok = raw && ReadFile(file, raw, bytes, &got, nullptr) && got == bytes;
    CloseHandle(file);
    if (!ok) {
        if (raw)
            HeapFree(GetProcessHeap(), 0, raw);
        StringCchPrintfW(reason, reasonChars, L"Cannot read %s.", path);
        return nullptr;
    }
    // bytes + 1 wide characters suffice for every branch: UTF-16 yields at most bytes / 2
    // characters, and UTF-8 or ANSI at most one per byte, plus the terminator.
    wchar_t* text = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, (bytes + 1) * sizeof(wchar_t)));
    size_t n = 0;
    if (text) {
        // FF FE marks little-endian UTF-16. An odd trailing byte is dropped by the division, so 7
        // bytes give (7 - 2) / 2 = 2 characters.
        if (bytes >= 2 && raw[0] == 0xFF && raw[1] == 0xFE) {
            n = (bytes - 2) / 2;
            memcpy(text, raw + 2, n * sizeof(wchar_t));
        } else {
            // A UTF-8 mark is skipped. Strict UTF-8 is tried first, and if any sequence is invalid
            // the same bytes are read again in the ANSI code page.
            DWORD start = (bytes >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF) ? 3 : 0;
            const char* src = reinterpret_cast<const char*>(raw + start);
            int srcLen = static_cast<int>(bytes - start);
            int w = srcLen ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, src, srcLen, text, bytes) : 0;
            if (srcLen && w <= 0)
                w = MultiByteToWideChar(CP_ACP, 0, src, srcLen, text, bytes);
            // An empty file, or one after its mark, gives length 0 and an empty string.
            n = w > 0 ? static_cast<size_t>(w) : 0;
        }
        text[n] = 0;
    }
    HeapFree(GetProcessHeap(), 0, raw);
    *length = n;
    return text;
}

void SetBody(const wchar_t* text)
{
    SetWindowTextW(g_body, text);
}

// There are three outcomes: no argument at all, an address with a scheme other than file, which is
// only named and never fetched, or a local file that is read and turned into text.
void OpenBrowser(HWND hwnd, const wchar_t* args)
{
    wchar_t header[2 * MAX_PATH];
    if (!args[0]) {
        SetWindowTextW(hwnd, kThis.title);
        SetWindowTextW(g_header, L"Internet Explorer");
        SetBody(L"No page was given.");
        return;
    }
    if (wcsstr(args, L"://") && _wcsnicmp(args, L"file://", 7) != 0) {
        StringCchPrintfW(header, ARRAYSIZE(header), L"Address: %s", args);
        SetWindowTextW(hwnd, kThis.title);
        SetWindowTextW(g_header, header);
        SetBody(L"This device has no network connection, so the page cannot be shown.\r\n\r\n"
                L"The address was recorded in \\Windows\\iexplore.log.");
        return;
    }
    wchar_t path[MAX_PATH];
    ArgumentPath(args, path, MAX_PATH);
    StringCchPrintfW(header, ARRAYSIZE(header), L"File: %s", args);
    SetWindowTextW(g_header, header);
    wchar_t reason[2 * MAX_PATH];
    size_t length = 0;
    wchar_t* html = ReadTextFile(path, &length, reason, ARRAYSIZE(reason));
    if (!html) {
        SetWindowTextW(hwnd, kThis.title);
        SetBody(reason);
        return;
    }
    wchar_t* page = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, (length + 1) * sizeof(wchar_t) * 2));
    wchar_t title[128];
    if (page) {
        device::HtmlToText(html, length, page, length * 2 + 1, title, ARRAYSIZE(title));
        wchar_t caption[200];
        // With no page title, "%.0s" consumes the title while printing nothing, leaving just the
        // program's title; otherwise the caption reads "Test Page - Internet Explorer".
        StringCchPrintfW(caption, ARRAYSIZE(caption), title[0] ? L"%s - %s" : L"%.0s%s", title, kThis.title);
        SetWindowTextW(hwnd, caption);
        SetBody(page);
        HeapFree(GetProcessHeap(), 0, page);
    }
    HeapFree(GetProcessHeap(), 0, html);
}

void OpenFolder(const wchar_t* args)
{
    wchar_t folder[MAX_PATH];
    ArgumentPath(args[0] ? args : L"\\My Documents", folder, MAX_PATH);
    wchar_t header[2 * MAX_PATH];
    StringCchPrintfW(header, ARRAYSIZE(header), L"Folder: %s", args[0] ? args : L"\\My Documents");
    SetWindowTextW(g_header, header);
    wchar_t pattern[MAX_PATH];
    // The static buffer keeps 32 KB off the stack and is cleared on each call. Once an entry no
    // longer fits the listing stops, and StringCchCatW leaves that last line cut short.
    static wchar_t listing[16384];
    listing[0] = 0;
    if (SUCCEEDED(StringCchPrintfW(pattern, MAX_PATH, L"%s\\*", folder))) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(pattern, &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L".."))
                    continue;
                wchar_t line[MAX_PATH + 8];
                // Folders are marked with a trailing backslash, for example "Templates\\".
                StringCchPrintfW(line, ARRAYSIZE(line), L"%s%s\r\n", fd.cFileName,
                                 (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? L"\\" : L"");
                if (FAILED(StringCchCatW(listing, ARRAYSIZE(listing), line)))
                    break;
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
    }
    // A folder that cannot be opened and one with no entries both show "(empty)".
    SetBody(listing[0] ? listing : L"(empty)");
}

// Runs once at start and again for each hand-over through WM_COPYDATA, so each case must overwrite
// both the header and the body.
void Open(HWND hwnd, const wchar_t* args)
{
    wchar_t text[3 * MAX_PATH];
    switch (QK_STANDIN) {
    case 0:
        OpenBrowser(hwnd, args);
        break;
    case 1: {
        // "cplmain.cpl,4,2": applet file, page, tab.
        wchar_t copy[MAX_PATH];
        StringCchCopyW(copy, MAX_PATH, args);
        wchar_t* context = nullptr;
        // wcstok_s skips empty fields, so "a,,2" gives page "2" and tab "-". Empty arguments show
        // "-" for all three fields.
        wchar_t* applet = wcstok_s(copy, L",", &context);
        wchar_t* page = applet ? wcstok_s(nullptr, L",", &context) : nullptr;
        wchar_t* tab = page ? wcstok_s(nullptr, L",", &context) : nullptr;
        StringCchPrintfW(text, ARRAYSIZE(text), L"Control panel: %s", args[0] ? args : L"(all settings)");
        SetWindowTextW(g_header, text);
        StringCchPrintfW(text, ARRAYSIZE(text), L"Applet: %s\r\nPage: %s\r\nTab: %s", applet ? applet : L"-",
                         page ? page : L"-", tab ? tab : L"-");
        SetBody(text);
        break;
    }
    case 2:
        OpenFolder(args);
        break;
    default:
        StringCchPrintfW(text, ARRAYSIZE(text), L"Install: %s", args);
        SetWindowTextW(g_header, text);
        // "/nodelete" is found anywhere in the arguments, and the match is case-sensitive.
        SetBody(wcsstr(args, L"/nodelete") ? L"The CAB file is kept after installing."
                                           : L"The CAB file is deleted after installing.");
        break;
    }
}

// The soft-key bar along the bottom, as high as the taskbar (as the device's menu bar is).
RECT SoftKeyBar(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    // The bar's height is taken from the device layout's taskbar height, so it follows the screen
    // size.
    const int bar = device::ComputeLayout(device::ReadScreenSize()).taskbarHeight;
    return RECT{0, r.bottom - bar, r.right, r.bottom};
}

void Layout(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    // The header is a fixed 20 pixels high, and the body fills the space from there down to the
    // top of the bar.
    int line = 20;
    const RECT bar = SoftKeyBar(hwnd);
    MoveWindow(g_header, 0, 0, r.right, line, TRUE);
    MoveWindow(g_body, 0, line, r.right, bar.top - line, TRUE);
    // Invalidating the bar makes WM_PAINT draw "Done" again at its new place after a resize.
    InvalidateRect(hwnd, &bar, TRUE);
}

void PaintSoftKeys(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT bar = SoftKeyBar(hwnd);
    HBRUSH back = CreateSolidBrush(RGB(28, 44, 92));
    FillRect(dc, &bar, back);
    DeleteObject(back);
    RECT left = bar;
    // The left half is the left soft key, and WM_LBUTTONUP tests the same half; the right half
    // stays blank.
    left.right = bar.right / 2;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, L"Done", -1, &left, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

// Back (Escape) and the left soft key (F1) leave, whichever of the window's controls has the
// focus; the right soft key has nothing to offer here.
bool LeavesByKey(const MSG& msg)
{
    // wWinMain tests each message before it is dispatched, so a key sent to the edit control
    // closes the window instead of reaching the control.
    return msg.message == WM_KEYDOWN && (msg.wParam == VK_ESCAPE || msg.wParam == VK_F1);
}

// From below the taskbar to the bottom of the screen: the window carries its own soft-key bar.
RECT ProgramArea()
{
    // Recomputed on WM_SETTINGCHANGE, so after a rotation the window is moved and resized, and the
    // resulting WM_SIZE runs Layout.
    device::DeviceLayout l = device::ComputeLayout(device::ReadScreenSize());
    return RECT{0, l.taskbarHeight, l.screen.right, l.screen.bottom};
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        g_header = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 0,
                                   0, 0, hwnd, nullptr, nullptr, nullptr);
        g_body = CreateWindowExW(0, L"EDIT", L"",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0,
                                 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
        // A limit of 0 raises the edit control's limit to its maximum, so long pages are not cut
        // at the default size.
        SendMessageW(g_body, EM_SETLIMITTEXT, 0, 0);
        return 0;
    case WM_SIZE:
        Layout(hwnd);
        return 0;
    case WM_PAINT:
        PaintSoftKeys(hwnd);
        return 0;
    case WM_LBUTTONUP: {
        const RECT bar = SoftKeyBar(hwnd);
        // The casts to short keep coordinates outside the client area negative. The close is
        // posted so it runs after this message returns.
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (PtInRect(&bar, at) && at.x < bar.right / 2)
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return 0;
    }
    case WM_SETTINGCHANGE: {
        RECT a = ProgramArea();
        MoveWindow(hwnd, a.left, a.top, a.right - a.left, a.bottom - a.top, TRUE);
        return 0;
    }
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // The data must carry kOpenTag and an even byte count of fewer than MAX_PATH characters,
        // so the terminator fits; 20 bytes give 10 characters, and args[10] = 0.
        if (!cds || cds->dwData != kOpenTag || cds->cbData % 2 || cds->cbData >= MAX_PATH * sizeof(wchar_t))
            return 0;
        wchar_t args[MAX_PATH] = L"";
        memcpy(args, cds->lpData, cds->cbData);
        args[cds->cbData / 2] = 0;
        Open(hwnd, args);
        ShowWindow(hwnd, SW_SHOW);
        SetForegroundWindow(hwnd);
        // Returning 1 tells the second start that its arguments were taken, and that start then
        // exits.
        return 1;
    }
    case WM_DESTROY:
        // Ends the message loop in wWinMain; a WM_CLOSE from a key or a tap on "Done" reaches here
        // through DefWindowProc destroying the window.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    // Keeps the system from scaling the window, so its coordinates are the screen's own pixels, as
    // ComputeLayout's are.
    SetProcessDPIAware();
    wchar_t args[MAX_PATH];
    // Arguments of MAX_PATH characters or more are not shown: only a note is recorded, and the
    // program exits with 1.
    if (FAILED(StringCchCopyW(args, MAX_PATH, Arguments()))) {
        Record(L"(command line too long)");
        return 1;
    }
    size_t len = wcslen(args);
    // Trailing blanks are trimmed, so "cplmain.cpl,4,2 " is recorded and handed over as
    // "cplmain.cpl,4,2".
    while (len > 0 && (args[len - 1] == L' ' || args[len - 1] == L'\t'))
        args[--len] = 0;
    // Recording comes before the hand-over check, so every start is logged, including one that
    // only passes its arguments on.
    Record(args);

    // Like the device's own, a second start hands over to the window that is already open.
    if (HWND running = FindWindowW(kThis.cls, nullptr)) {
        // cbData leaves out the terminator, and the receiver adds it. If the window is hung, the 5
        // s timeout ends, or the reply is not 1, this process opens its own window instead.
        COPYDATASTRUCT cds{kOpenTag, static_cast<DWORD>(len * sizeof(wchar_t)), args};
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, 5000,
                                &result) &&
            result == 1)
            return 0;
    }

    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kThis.cls;
    if (!RegisterClassW(&wc))
        return 1;
    RECT a = ProgramArea();
    HWND hwnd = CreateWindowExW(0, kThis.cls, kThis.title, WS_POPUP | WS_CLIPCHILDREN, a.left, a.top,
                                a.right - a.left, a.bottom - a.top, nullptr, nullptr, instance, nullptr);
    if (!hwnd)
        return 1;
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // The stock font is set after CreateWindowExW has made the controls and before Open fills
    // them; FALSE skips a redraw while the window is still hidden.
    SendMessageW(g_header, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(g_body, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    Open(hwnd, args);
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    MSG msg;
    // GetMessageW returns -1 on error, so testing for > 0 ends the loop on an error as well as on
    // WM_QUIT.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (LeavesByKey(msg)) {
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
