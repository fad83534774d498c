// How the programs find each other and the taskbar, the refresh message they share, and a few
// one-line system actions.
#pragma once

#include <windows.h>

// A window's class and title, both matched exactly.
struct WindowIdentity {
    const wchar_t* className;
    const wchar_t* title;
};

inline constexpr WindowIdentity kTaskbarWindow{L"HHTaskbar", L""};
inline constexpr WindowIdentity kTrayWindow{L"Tray", L"Tray"};  // the taskbar on devices without HHTaskbar
inline constexpr WindowIdentity kTapquitWindow{L"TAPQUIT", L"Tapquit"};
inline constexpr WindowIdentity kChargelineWindow{L"CHARGELINETOPLVL", L"ChargelineTopLvl"};
inline constexpr WindowIdentity kPriowatchWindow{L"PRIOWATCH", L"Priowatch"};
inline constexpr WindowIdentity kQuikoraWindow{L"QUIKORA", L"Quikora"};
inline constexpr WindowIdentity kBenchmarkWindow{L"BENCHMARK", L"Benchmark"};

// The text registered for the refresh message.
inline constexpr wchar_t kRefreshMessageName[] = L"Quikora Refresh";

// Startup-folder shortcut names of the add-ons and the monitor.
inline constexpr wchar_t kTapquitShortcut[] = L"Tapquit.lnk";
inline constexpr wchar_t kChargelineShortcut[] = L"Chargeline.lnk";
inline constexpr wchar_t kPriowatchShortcut[] = L"Priowatch.lnk";

HWND FindWindowOf(const WindowIdentity& identity);
// The taskbar: HHTaskbar with an empty title, else Tray/Tray; nullptr when neither exists.
HWND FindTaskbar();
// Non-null when the program runs.
HWND FindTapquitWindow();
HWND FindChargelineWindow();
HWND FindPriowatchWindow();
HWND FindQuikoraWindow();
HWND FindBenchmarkWindow();

// Waits up to limitMs for handle (null: only the time) to be signalled, meanwhile handling the
// messages other threads send to this one, so that a program sending to us while we wait for it
// cannot deadlock; posted messages and input stay queued, so no tap is handled in the middle.
// True when the handle was signalled.
bool WaitAnsweringSent(HANDLE handle, DWORD limitMs);

// Whether another program's window is hung, judged look after look while it is asked to close.
// The platform's test ("has not asked for a message for 5 s and is not waiting for one") also
// matches an idle program from the moment a message wakes it until it asks for its next one, which
// on a busy device can take a long while; and a program that answered just before it was asked
// cannot match it again for 5 s. So only a window that already looked hung when it was asked can
// count as hung, and only once every look for kHungForMs has found it so. Any other window is
// waited on up to the caller's own limit.
class HungWatch {
public:
    static constexpr DWORD kHungForMs = 250;
    // Just before the window is asked (a message posted or sent to it).
    void Asking(HWND window);
    // One look at the window at tick now; true when it counts as hung.
    bool Look(HWND window, DWORD now);

    // The same, given what the platform's test says of the window.
    void Asking(bool looksHung);
    bool Look(bool looksHung, DWORD now);

private:
    bool hungWhenAsked_ = false;
    bool inStretch_ = false;  // the last look found it hung
    DWORD since_ = 0;         // tick of the first look of the current hung stretch
};

// RegisterWindowMessageW("Quikora Refresh").
UINT RegisterRefreshMessage();

// Starts a program or opens a document through the shell (show command SW_SHOW) without waiting
// for it. True when the platform reports success.
bool RunProgram(const wchar_t* file, const wchar_t* parameters);

// Asks the platform for a soft reset (IOCTL_HAL_REBOOT). On the device the call does not come
// back; false when the platform refused.
bool SoftReset();

// The shortcut path of linkName in the startup folder; false (and empty) when it does not fit or
// the platform has no startup folder.
bool StartupShortcutPath(const wchar_t* linkName, wchar_t* path, size_t pathChars);
// Deletes linkName in the startup folder (a missing file is no error) and, when create is true,
// makes a new shortcut there to target (already quoted by the caller). Failures are ignored.
void SetStartupShortcut(bool create, const wchar_t* target, const wchar_t* linkName);
