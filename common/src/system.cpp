// Window lookups by class and title, the refresh message, and the system actions.
#include "qk/system.h"

#include <ce/ce.h>
#include <shlobj.h>

#include "qk/debug_log.h"
#include "qk/paths.h"
#include "qk/text.h"

HWND FindWindowOf(const WindowIdentity& identity)
{
    return FindWindowW(identity.className, identity.title);
}

HWND FindTaskbar()
{
    // Tries the taskbar identity first and falls back to the tray window identity only when no
    // taskbar window is found.
    if (HWND taskbar = FindWindowOf(kTaskbarWindow)) return taskbar;
    return FindWindowOf(kTrayWindow);
}

HWND FindTapquitWindow() { return FindWindowOf(kTapquitWindow); }
HWND FindChargelineWindow() { return FindWindowOf(kChargelineWindow); }
HWND FindPriowatchWindow() { return FindWindowOf(kPriowatchWindow); }
HWND FindQuikoraWindow() { return FindWindowOf(kQuikoraWindow); }
HWND FindBenchmarkWindow() { return FindWindowOf(kBenchmarkWindow); }

// Waits up to limitMs for the handle, or with a null handle just for the limit, while dispatching
// messages sent to this thread in the meantime; returns true only when the handle was seen
// signalled.
bool WaitAnsweringSent(HANDLE handle, DWORD limitMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        // Unsigned subtraction keeps the elapsed time right across a tick-count wrap, and left is
        // clamped at 0 once the limit has passed.
        const DWORD spent = GetTickCount() - start;
        const DWORD left = spent >= limitMs ? 0 : limitMs - spent;
        const DWORD got = MsgWaitForMultipleObjects(handle ? 1 : 0, handle ? &handle : nullptr, FALSE, left,
                                                    QS_SENDMESSAGE);
        if (handle && got == WAIT_OBJECT_0) return true;
        // With a handle, WAIT_OBJECT_0 + 1 means sent messages are waiting; without one there are
        // no objects, so WAIT_OBJECT_0 itself means that.
        if (got != WAIT_OBJECT_0 + (handle ? 1 : 0)) return false;  // the limit, or a failed wait
        // Only the sent ones: PeekMessage hands them to their window procedures itself.
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        // Once a zero-left wait has been made the loop ends, and one last non-blocking check of
        // the handle decides the result.
        if (left == 0) return handle && WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    }
}

void HungWatch::Asking(HWND window) { Asking(window && IsHungAppWindow(window)); }

bool HungWatch::Look(HWND window, DWORD now) { return Look(window && IsHungAppWindow(window), now); }

// Records whether the window looked hung when it was asked and drops any stretch begun for an
// earlier ask.
void HungWatch::Asking(bool looksHung)
{
    hungWhenAsked_ = looksHung;
    inStretch_ = false;
}

// Gives true only when the window looked hung at the ask and at every look since the stretch
// began, for at least kHungForMs; a single not-hung look restarts the stretch at the next hung
// look.
bool HungWatch::Look(bool looksHung, DWORD now)
{
    if (!hungWhenAsked_ || !looksHung) {
        inStretch_ = false;
        return false;
    }
    if (!inStretch_) {
        inStretch_ = true;
        since_ = now;
    }
    // Unsigned subtraction, so a tick-count wrap between since_ and now still gives the right
    // span.
    return now - since_ >= kHungForMs;
}

UINT RegisterRefreshMessage() { return RegisterWindowMessageW(kRefreshMessageName); }

bool RunProgram(const wchar_t* file, const wchar_t* parameters)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = 0;
    info.hwnd = nullptr;
    info.lpVerb = nullptr;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOW;
    return ce::ShellExecuteEx(&info) != FALSE;
}

bool SoftReset()
{
    return ce::KernelIoControl(ce::IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr) != FALSE;
}

// On every failure path is left empty: no buffer, a failed or empty folder lookup, or a joined
// path that does not fit.
bool StartupShortcutPath(const wchar_t* linkName, wchar_t* path, size_t pathChars)
{
    if (!path || pathChars == 0) return false;
    path[0] = L'\0';
    wchar_t folder[kPathChars] = {};
    // The platform fills at most MAX_PATH characters, which is our buffer.
    if (!ce::SHGetSpecialFolderPath(nullptr, folder, CSIDL_STARTUP, FALSE)) return false;
    // Forces a terminator in case the platform filled the whole buffer.
    folder[kPathChars - 1] = L'\0';
    if (!folder[0]) return false;
    return JoinText(path, pathChars, {folder, L"\\", linkName});
}

void SetStartupShortcut(bool create, const wchar_t* target, const wchar_t* linkName)
{
    wchar_t path[kPathChars];
    if (!StartupShortcutPath(linkName, path, kPathChars)) {
        RuntimeLog(L"no startup folder path for %s", linkName ? linkName : L"");
        return;
    }
    // Delete first, so that the shortcut is always rewritten with the current target.
    DeleteFileW(path);
    // With create false the call only removes an existing shortcut; a null target is passed as the
    // empty string.
    if (create) ce::SHCreateShortcut(path, target ? target : L"");
}
