// The device's rules as plain functions over plain records: control commands, battery flags, the
// screen layout in both orientations, shortcut files, device paths, which processes a soft reset
// ends, and the text of a help page. No windows here, so the unit tests call them directly.
#pragma once

#include <windows.h>
#include <cstddef>

#include "device_state.h"

namespace device {

// ---- control commands ("reset", "suspend", "rotate portrait|landscape",
//      "battery PERCENT [FLAG [AC]]", "shot PATH.png", "new-taskbar") ----
enum class CommandKind { Reset, Suspend, Rotate, Battery, Shot, NewTaskbar };

struct Command {
    CommandKind kind;
    bool landscape;        // Rotate
    int percent;           // Battery: 0..100, or 255 for unknown
    int flag;              // Battery: BATTERY_FLAG_* bits, -1 when not given
    int ac;                // Battery: 0, 1 or 255, -1 when not given
    wchar_t path[MAX_PATH];  // Shot
};

inline constexpr size_t kMaxCommandChars = 512;

// text need not be terminated. On failure reason says why (for the log and the caller).
bool ParseCommand(const wchar_t* text, size_t length, Command* out, wchar_t* reason, size_t reasonChars);

// ---- battery ----
inline constexpr int kBatteryFlagHigh = 0x01;
inline constexpr int kBatteryFlagLow = 0x02;
inline constexpr int kBatteryFlagCritical = 0x04;
inline constexpr int kBatteryFlagCharging = 0x08;
inline constexpr int kBatteryFlagNoBattery = 0x80;
inline constexpr int kBatteryFlagUnknown = 0xFF;

struct BatteryState {
    int percent;
    int flag;
    int ac;
};

// The flag the battery driver reports for a charge level: high above 66 %, low below 33 %,
// critical below 5 %, plus charging while on AC power and not full.
int BatteryFlagFor(int percent, int ac);
// A battery command's values with the omitted ones filled in as the driver would.
BatteryState ResolveBattery(const Command& command);

// ---- screen layout ----
struct DeviceLayout {
    int scale;          // 1, or 2 on screens of 480 pixels and more
    int taskbarHeight;
    RECT screen;        // the device screen, at the desktop's top-left
    RECT taskbar;
    RECT closeButton;   // in taskbar client coordinates (= screen coordinates)
    RECT title;
    RECT clock;
    RECT menuBar;       // the bottom band where programs put their soft-key bars
};

// keysOnly: the Smartphone edition, whose taskbar has no close button (closeButton is empty, at
// the right edge; the clock moves there).
DeviceLayout ComputeLayout(ScreenSize screen, bool keysOnly = false);
// The screen turned to the asked orientation (portrait: height >= width).
ScreenSize RotatedScreen(ScreenSize screen, bool landscape);
// The square desktop that holds the device screen in both orientations.
int SquareDesktopSide(ScreenSize screen);

// ---- shortcut files and paths ----
// Shortcut file bytes (UTF-16LE with or without byte-order mark, or UTF-8/ASCII) to text.
bool DecodeShortcutBytes(const BYTE* bytes, size_t size, wchar_t* text, size_t chars);
// "<length>#<target>": the target (rest of the first line, trimmed). The length is not trusted:
// shortcuts written by hand often miscount it.
bool ParseShortcutText(const wchar_t* text, wchar_t* target, size_t chars);
// A target is a program, quoted or not, and its arguments.
bool SplitTarget(const wchar_t* target, wchar_t* program, size_t programChars, wchar_t* args, size_t argsChars);
// Device paths have no drive: "\X" lies on C:. Paths with a drive, UNC paths and relative
// names pass unchanged.
bool DeviceToHostPath(const wchar_t* path, wchar_t* out, size_t chars);

// ---- soft reset ----
struct ProcessRecord {
    DWORD pid;
    const wchar_t* exeName;    // e.g. L"Quikora.exe"
    const wchar_t* imagePath;  // full path, may be empty when unknown
};

// True for processes a soft reset leaves alone: the shell, Wine's own processes (anything from
// the system folder, and the few Wine programs that live elsewhere), the control tool, and the
// processes named (by id or image name) in keepList, a double-terminated list.
bool IsKeptOnReset(const ProcessRecord& process, DWORD shellPid, const wchar_t* systemDir,
                   const wchar_t* keepList);

// ---- help page ----
// The readable text of an HTML page: tags dropped, block elements as line breaks (CRLF), the
// common entities decoded, script/style/head content left out. title receives <title>.
// Returns the characters written; out is always terminated.
size_t HtmlToText(const wchar_t* html, size_t length, wchar_t* out, size_t chars, wchar_t* title,
                  size_t titleChars);

}  // namespace device
