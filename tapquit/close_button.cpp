// The close button's placement, cells and tap decisions, the foreground tracking, and closing a
// program only after looking at it once more.
#include "close_button.h"

#include <ce/ce.h>

#include <cwchar>

#include "qk/debug_log.h"
#include "qk/display.h"
#include "qk/system.h"

namespace {

CloseButtonState gState{};

constexpr DWORD kCloseAnswerMs = 5000;

unsigned Hex(HWND window) { return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(window)); }

}  // namespace

CloseButtonState& ProgramState() { return gState; }

int ButtonCell(int tapAction, bool pressed)
{
    if (tapAction < kTapMinimise || tapAction > kTapMenu) return -1;
    return tapAction + (pressed ? 3 : 0);
}

RECT ButtonPlacement(const RECT& taskbar, int side)
{
    const int width = taskbar.right - taskbar.left;
    const int height = taskbar.bottom - taskbar.top;
    const int margin = (height - side) / 2;
    const int x = width - side - margin;
    return RECT{x, margin, x + side, margin + side};
}

POINT TaskbarClosePoint(const RECT& taskbar, int insetX, int insetY)
{
    return POINT{taskbar.right - insetX, taskbar.bottom - insetY};
}

TapOutcome DecideTap(bool held, int tapAction, bool foregroundIsShell, bool foregroundIsDesktop)
{
    if (held) return TapOutcome::OpenMenu;
    switch (tapAction) {
    case kTapMenu:
        return TapOutcome::OpenMenu;
    case kTapClose:
        if (!foregroundIsShell) return TapOutcome::CloseForeground;
        [[fallthrough]];  // a shell window in front is only minimised
    case kTapMinimise:
        return foregroundIsDesktop ? TapOutcome::Beep : TapOutcome::PressTaskbarClose;
    default:
        return TapOutcome::Nothing;
    }
}

CloseVerdict JudgeClose(const CloseFacts& f)
{
    if (!f.exists) return CloseVerdict::Gone;
    // The shell's windows first: the desktop and the taskbar are the shell's too.
    if (f.isDesktop) return CloseVerdict::Desktop;
    if (f.isTaskbar) return CloseVerdict::Taskbar;
    if (f.isShell) return CloseVerdict::Shell;
    if (f.isOurs) return CloseVerdict::Ourselves;
    if (!f.sameProcess) return CloseVerdict::Changed;
    if (f.mustBeInFront && !f.inFront) return CloseVerdict::NotInFront;
    return CloseVerdict::Allowed;
}

const wchar_t* CloseVerdictName(CloseVerdict verdict)
{
    switch (verdict) {
    case CloseVerdict::Allowed: return L"allowed";
    case CloseVerdict::Gone: return L"window gone";
    case CloseVerdict::Changed: return L"window changed owner";
    case CloseVerdict::NotInFront: return L"no longer in front";
    case CloseVerdict::Desktop: return L"the Today screen";
    case CloseVerdict::Taskbar: return L"the taskbar";
    case CloseVerdict::Shell: return L"a shell window";
    case CloseVerdict::Ourselves: return L"Tapquit itself";
    }
    return L"?";
}

void ProcessExeName(DWORD processId, wchar_t* out, size_t outChars)
{
    if (!out || outChars == 0) return;
    out[0] = L'\0';
    HANDLE snapshot = ce::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | ce::TH32CS_SNAPNOHEAPS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ce::Process32FirstW(snapshot, &entry); more; more = ce::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == processId) {
            wcsncpy(out, entry.szExeFile, outChars - 1);
            out[outChars - 1] = L'\0';
            break;
        }
    }
    ce::CloseToolhelp32Snapshot(snapshot);
}

CloseVerdict CheckBeforeClose(const CloseButtonState& state, HWND window, DWORD expectedProcessId,
                              bool mustBeInFront)
{
    CloseFacts f{};
    f.exists = window && IsWindow(window);
    if (f.exists) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        wchar_t exe[kPathChars];
        ProcessExeName(pid, exe, kPathChars);
        f.sameProcess = expectedProcessId == 0 || pid == expectedProcessId;
        f.mustBeInFront = mustBeInFront;
        HWND front = GetForegroundWindow();
        f.inFront = front == window || (front && GetAncestor(front, GA_ROOTOWNER) == window);
        f.isDesktop = window == state.desktop || window == ce::GetDesktopWindow() || window == GetDesktopWindow();
        f.isTaskbar = window == state.taskbar || window == FindTaskbar();
        f.isShell = wcscmp(exe, kShellExe) == 0;
        f.isOurs = pid == GetCurrentProcessId();
    }
    return JudgeClose(f);
}

void CloseWindowHard(HWND window)
{
    // A program that hangs must not take the close button with it: the wait for its answer is
    // bounded.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, kCloseAnswerMs, &ignored);
    Sleep(50);
    ce::DestroyWindow(window);
}

bool CloseCheckedWindow(const CloseButtonState& state, HWND window, DWORD expectedProcessId, bool mustBeInFront)
{
    const CloseVerdict verdict = CheckBeforeClose(state, window, expectedProcessId, mustBeInFront);
    if (verdict != CloseVerdict::Allowed) {
        DebugLog(kLogCloseButton, L"Not closing [0x%X]: %s.", Hex(window), CloseVerdictName(verdict));
        return false;
    }
    DebugLog(kLogCloseButton, L"Closing [0x%X].", Hex(window));
    CloseWindowHard(window);
    return true;
}

void PressTaskbarCloseButton(const CloseButtonState& state)
{
    const POINT p = TaskbarClosePoint(state.taskbarRect, ScaleX(10), ScaleY(10));
    const LPARAM at = MAKELPARAM(p.x, p.y);
    SendMessageW(state.taskbar, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(state.taskbar, WM_LBUTTONUP, MK_LBUTTON, at);
}

bool TrackForeground(CloseButtonState& state)
{
    HWND front = GetForegroundWindow();
    if (front == state.foreground) return false;
    state.foregroundIsDesktop = 0;
    state.foregroundIsShell = 0;
    state.foreground = front;
    DWORD pid = 0;
    if (front) GetWindowThreadProcessId(front, &pid);
    state.foregroundProcessId = pid;
    wchar_t exe[kPathChars];
    ProcessExeName(pid, exe, kPathChars);
    if (wcscmp(exe, kShellExe) == 0) state.foregroundIsShell = 1;
    if (front && front == state.desktop) state.foregroundIsDesktop = 1;
    return true;
}

void PlaceButton(CloseButtonState& state)
{
    if (!state.taskbar || !GetWindowRect(state.taskbar, &state.taskbarRect)) return;
    const RECT r = ButtonPlacement(state.taskbarRect, ScaleX(20));
    if (state.button) ce::MoveWindow(state.button, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
}
