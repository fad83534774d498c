// The close button's placement, cells and tap decisions, the foreground tracking, and closing a
// program only after looking at it once more, and telling afterwards what became of it.
#include "close_button.h"

#include <ce/ce.h>

#include <cwchar>

#include "qk/debug_log.h"
#include "qk/display.h"
#include "qk/system.h"

namespace {

CloseButtonState gState{};

// After a program's window procedure came back from WM_CLOSE, its window has this long to go.
constexpr DWORD kSettleMs = 500;
constexpr DWORD kWatchStepMs = 50;
// An ended process has this long to be gone.
constexpr DWORD kEndLimitMs = 2000;

unsigned Hex(HWND window) { return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(window)); }

// The close request goes with a callback instead of a send with a time limit: a send that times
// out before the program gets to it is withdrawn, and a program busy for a moment would never
// hear the request. The callback comes once its window procedure is back from WM_CLOSE; each
// request has a number, so that a late answer to an earlier one is not taken for this one's.
ULONG_PTR gCloseRequests = 0;
ULONG_PTR gCloseAnswered = 0;

void CALLBACK NoteCloseAnswered(HWND, UINT, ULONG_PTR request, LRESULT)
{
    if (request > gCloseAnswered) gCloseAnswered = request;
}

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
    // Its question waits for the user; a close now would ask again or answer in the user's place.
    if (f.asking) return CloseVerdict::Asking;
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
    case CloseVerdict::Asking: return L"the program is asking the user";
    }
    return L"?";
}

CloseStep NextCloseStep(const CloseWatch& w)
{
    if (w.gone) return CloseStep::Closed;
    // It handled the close and kept its window: its own decision (the user said no, or it ignores
    // WM_CLOSE). The window gets a moment to go first.
    if (w.closeAnswered) return w.settleOver ? CloseStep::Refused : CloseStep::Wait;
    if (w.asking) return CloseStep::Asking;
    if (w.hung) return CloseStep::EndHard;
    if (!w.limitReached) return CloseStep::Wait;
    return w.answers ? CloseStep::TimedOut : CloseStep::EndHard;
}

const wchar_t* CloseOutcomeName(CloseOutcome outcome)
{
    switch (outcome) {
    case CloseOutcome::Closed: return L"closed";
    case CloseOutcome::Refused: return L"refused: the program kept its window";
    case CloseOutcome::Asking: return L"timed out: the program is asking the user";
    case CloseOutcome::TimedOut: return L"timed out: the program answers but kept its window";
    case CloseOutcome::EndedHard: return L"ended hard: no answer";
    case CloseOutcome::EndFailed: return L"timed out: no answer, and the process could not be ended";
    }
    return L"?";
}

HWND ProgramWindowOf(HWND front)
{
    if (!front) return nullptr;
    HWND root = GetAncestor(front, GA_ROOTOWNER);
    return root ? root : front;
}

bool TaskIsInFront(DWORD taskProcessId, HWND taskWindow, HWND front, DWORD frontProcessId)
{
    if (!front) return false;
    if (front == taskWindow) return true;
    return taskProcessId != 0 && taskProcessId == frontProcessId;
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
        // Disabled under a box or dialog of its own that is shown and enabled: it waits for the user.
        HWND popup = GetLastActivePopup(window);
        f.asking = !IsWindowEnabled(window) && popup && popup != window && IsWindowVisible(popup) &&
                   IsWindowEnabled(popup);
    }
    return JudgeClose(f);
}

namespace {

bool SendLimited(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendLimitMs, &ignored) != 0;
}

// A box or dialog of the program (not the window being closed) is enabled and in front.
bool OwnBoxInFront(HWND window, DWORD processId)
{
    HWND front = GetForegroundWindow();
    if (!front || front == window) return false;
    DWORD frontProcess = 0;
    GetWindowThreadProcessId(front, &frontProcess);
    return frontProcess == processId && IsWindowVisible(front) && IsWindowEnabled(front);
}

bool ProcessEnded(HANDLE process) { return process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

CloseOutcome EndProcess(HANDLE process)
{
    if (!process || !TerminateProcess(process, 1)) return CloseOutcome::EndFailed;
    return WaitAnsweringSent(process, kEndLimitMs) ? CloseOutcome::EndedHard : CloseOutcome::EndFailed;
}

CloseOutcome WatchClose(HWND window, DWORD processId, HANDLE process)
{
    const DWORD start = GetTickCount();
    CloseWatch w{};
    HungWatch hung;
    hung.Asking(window);
    const ULONG_PTR request = ++gCloseRequests;
    SendMessageCallbackW(window, WM_CLOSE, 0, 0, NoteCloseAnswered, request);
    DWORD answeredAt = 0;
    for (;;) {
        const DWORD now = GetTickCount();
        if (!w.closeAnswered && gCloseAnswered >= request) {
            w.closeAnswered = true;
            answeredAt = now;
        }
        w.gone = !IsWindow(window) || ProcessEnded(process);
        w.settleOver = w.closeAnswered && now - answeredAt >= kSettleMs;
        w.asking = !w.gone && OwnBoxInFront(window, processId);
        w.hung = !w.gone && hung.Look(window, now);
        w.limitReached = now - start >= kCloseAnswerMs;
        // Asked once, at the limit: does it still answer messages at all?
        w.answers = !w.gone && w.limitReached && SendLimited(window, WM_NULL, 0, 0);
        switch (NextCloseStep(w)) {
        case CloseStep::Wait:
            WaitAnsweringSent(process, kWatchStepMs);
            continue;
        case CloseStep::Closed: return CloseOutcome::Closed;
        case CloseStep::Refused: return CloseOutcome::Refused;
        case CloseStep::Asking: return CloseOutcome::Asking;
        case CloseStep::TimedOut: return CloseOutcome::TimedOut;
        case CloseStep::EndHard: return EndProcess(process);
        }
    }
}

}  // namespace

CloseOutcome CloseWindowHard(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = processId ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                                             FALSE, processId)
                               : nullptr;
    const CloseOutcome outcome = WatchClose(window, processId, process);
    if (process) CloseHandle(process);
    DebugLog(kLogCloseButton, L"%s [0x%X]: %s.", ClosedForGood(outcome) ? L"Closed" : L"Not closed", Hex(window),
             CloseOutcomeName(outcome));
    return outcome;
}

bool CloseCheckedWindow(const CloseButtonState& state, HWND window, DWORD expectedProcessId, bool mustBeInFront)
{
    const CloseVerdict verdict = CheckBeforeClose(state, window, expectedProcessId, mustBeInFront);
    if (verdict != CloseVerdict::Allowed) {
        DebugLog(kLogCloseButton, L"Not closing [0x%X]: %s.", Hex(window), CloseVerdictName(verdict));
        return false;
    }
    DebugLog(kLogCloseButton, L"Closing [0x%X].", Hex(window));
    return ClosedForGood(CloseWindowHard(window));
}

void PressTaskbarCloseButton(const CloseButtonState& state)
{
    const POINT p = TaskbarClosePoint(state.taskbarRect, ScaleX(10), ScaleY(10));
    const LPARAM at = MAKELPARAM(p.x, p.y);
    // The shell hides the program in front while it handles the pen-up; a hung program can hold
    // the shell there, and must not hold the close button too.
    const bool down = SendLimited(state.taskbar, WM_LBUTTONDOWN, MK_LBUTTON, at);
    const bool up = SendLimited(state.taskbar, WM_LBUTTONUP, MK_LBUTTON, at);
    if (down && up)
        DebugLog(kLogCloseButton, L"Taskbar close button pressed.");
    else
        DebugLog(kLogCloseButton, L"Taskbar close button: no answer within %u ms.", static_cast<unsigned>(kSendLimitMs));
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
