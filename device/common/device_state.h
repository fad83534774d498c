// The device's state in its registry key, as the shell owns it and the control tool and tests
// read it. The values shared with the platform layer are named in ce/device.h; the ones below are
// the device's own bookkeeping, which programs of the suite never look at.
#pragma once

#include <windows.h>
#include <ce/device.h>
#include <cstddef>

namespace device {

inline constexpr wchar_t kBootCountValue[] = L"BootCount";      // REG_DWORD: +1 per finished boot or reset
inline constexpr wchar_t kBootedValue[] = L"Booted";            // REG_DWORD: 0 while booting/resetting, 1 after
inline constexpr wchar_t kSuspendedValue[] = L"Suspended";      // REG_DWORD: 1 while the screen is blanked
inline constexpr wchar_t kOwnerNameValue[] = L"OwnerName";      // REG_SZ: shown on the Today screen
inline constexpr wchar_t kShellPidValue[] = L"ShellProcessId";  // REG_DWORD: the running shell's process id
// REG_MULTI_SZ: processes a soft reset spares, each a decimal process id or an image name
// (test runners and helpers that drive the device from outside mark themselves here).
inline constexpr wchar_t kKeepOnResetValue[] = L"KeepOnReset";
// REG_MULTI_SZ: the root folders that are storage cards ("Storage Card"). On the device a card's
// folder carries FILE_ATTRIBUTE_TEMPORARY; Wine keeps only the hidden and system attributes of a
// file, so the device also lists its cards here for the flash-card enumeration.

bool ReadDeviceDword(const wchar_t* name, DWORD* value);
// The DWORD value, or 0 when it is missing or of another type.
DWORD DeviceValue(const wchar_t* name);
bool WriteDeviceDword(const wchar_t* name, DWORD value);
bool ReadDeviceString(const wchar_t* name, wchar_t* buffer, size_t chars);
bool WriteDeviceString(const wchar_t* name, const wchar_t* text);
// The whole REG_MULTI_SZ (double-terminated) or an empty list; false when absent or of another type.
bool ReadDeviceMultiString(const wchar_t* name, wchar_t* buffer, size_t chars);
bool WriteDeviceMultiString(const wchar_t* name, const wchar_t* list, size_t chars);

struct ScreenSize {
    int width;
    int height;
};

// The device screen in its current orientation; the desktop's size when the key has none.
ScreenSize ReadScreenSize();

// Appends one line to the device log (\Windows\QKDevice.log) and the debugger output.
void DeviceLog(const wchar_t* format, ...);

}  // namespace device
