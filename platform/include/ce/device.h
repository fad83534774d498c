// The emulated device's own state, shared by the platform layer (which reports it to programs)
// and the device shell (which owns it). Programs of the suite never include this.
#pragma once

#include <windows.h>

namespace device {

// HKEY_LOCAL_MACHINE\Software\QuikoraDevice: what the device's hardware and profile report.
inline constexpr wchar_t kDeviceKey[] = L"Software\\QuikoraDevice";
inline constexpr wchar_t kPlatformValue[] = L"Platform";        // REG_SZ "PocketPC" | "SmartPhone"
inline constexpr wchar_t kOemInfoValue[] = L"OemInfo";          // REG_SZ device name
inline constexpr wchar_t kLanguageValue[] = L"Language";        // REG_DWORD LANGID
inline constexpr wchar_t kScreenWidthValue[] = L"ScreenWidth";  // REG_DWORD, current orientation
inline constexpr wchar_t kScreenHeightValue[] = L"ScreenHeight";
inline constexpr wchar_t kBatteryPercentValue[] = L"BatteryPercent";  // REG_DWORD 0..100, 255 unknown
inline constexpr wchar_t kBatteryFlagValue[] = L"BatteryFlag";        // REG_DWORD BATTERY_FLAG_*
inline constexpr wchar_t kACLineValue[] = L"ACLineStatus";            // REG_DWORD 0, 1, 255
// Memory of the profile, REG_DWORD in KB: program memory and the object store (together the
// device's RAM), each with the share the operating system itself takes.
inline constexpr wchar_t kProgramMemoryValue[] = L"ProgramMemoryKB";
inline constexpr wchar_t kProgramMemorySystemValue[] = L"ProgramMemorySystemKB";
inline constexpr wchar_t kStoreValue[] = L"StoreKB";
inline constexpr wchar_t kStoreSystemValue[] = L"StoreSystemKB";

// The device's speaker, REG_DWORD: beeps sounded so far (+1 each), and the type of the last one.
inline constexpr wchar_t kBeepCountValue[] = L"BeepCount";
inline constexpr wchar_t kLastBeepTypeValue[] = L"LastBeepType";

// The device shell's hidden control window. Commands arrive as WM_COPYDATA with dwData =
// kCommandTag and a UTF-16 command line (no terminator needed): "reset", "suspend",
// "rotate portrait|landscape", "battery PERCENT [FLAG [AC]]", "shot PATH.png". The shell answers
// TRUE when it accepted the command (a reset or suspend may then still be under way), FALSE else.
// "new-taskbar" destroys the taskbar window and makes a new one, as a shell does after its taskbar
// failed.
inline constexpr wchar_t kShellClass[] = L"QKDeviceShell";
inline constexpr wchar_t kShellTitle[] = L"Device";
inline constexpr ULONG_PTR kCommandTag = 0x51444556;  // 'QDEV'

// A storage card is a folder in the root of the device drive carrying one of these attributes.
// The device marks its cards temporary; Wine's file systems keep only the hidden and system
// attributes of a folder, so the emulated device marks its cards with the system attribute.
inline constexpr DWORD kStorageCardAttributes = FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_SYSTEM;

// A window inside the taskbar is made by the platform layer as a window owned by the taskbar (Wine
// draws no child of another process's window). The shell sends this registered message to each such
// window when its taskbar has gone; the window's thread then looks at the taskbar at once and
// destroys the window, as a child goes with its parent, instead of finding out at its next look.
inline constexpr wchar_t kTaskbarGoneMessage[] = L"QK.FollowTaskbarNow";

// The Today screen behind every program.
inline constexpr wchar_t kTodayClass[] = L"DesktopExplorerWindow";
inline constexpr wchar_t kTodayTitle[] = L"Desktop";

}  // namespace device
