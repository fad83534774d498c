// System queries as the device answers them: platform type and device name, language, screen
// size, module paths in device form, reset and suspend through the device shell, permissions.
#include <ce/ce.h>
#include <ce/device.h>

#include "internal.h"

#include <string>

namespace ce {

using detail::Log;

static constexpr wchar_t kDefaultPlatform[] = L"PocketPC";
static constexpr wchar_t kDefaultOemInfo[] = L"Quikora Device Emulator";

// Text answers of SystemParametersInfoW: size is the buffer's size in bytes, as on the device.
// A text that does not fit fails with ERROR_INSUFFICIENT_BUFFER and leaves the buffer alone.
static BOOL AnswerText(const std::wstring& text, UINT sizeBytes, PVOID buffer) {
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const size_t chars = sizeBytes / sizeof(wchar_t);
    if (text.size() + 1 > chars) {
        Log(L"SystemParametersInfoW: %u bytes cannot hold \"%ls\"", sizeBytes, text.c_str());
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    detail::CopyBounded(static_cast<wchar_t*>(buffer), chars, text.c_str());
    return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT size, PVOID buffer, UINT winIni) {
    std::wstring text;
    switch (action) {
    case SPI_GETPLATFORMTYPE:
        if (!detail::ReadDeviceString(device::kPlatformValue, &text) || text.empty())
            text = kDefaultPlatform;
        return AnswerText(text, size, buffer);
    case SPI_GETOEMINFO:
        if (!detail::ReadDeviceString(device::kOemInfoValue, &text) || text.empty())
            text = kDefaultOemInfo;
        return AnswerText(text, size, buffer);
    default:
        return ::SystemParametersInfoW(action, size, buffer, winIni);
    }
}

LANGID GetUserDefaultLangID() {
    DWORD value = 0;
    if (detail::ReadDeviceDword(device::kLanguageValue, &value)) {
        if (value != 0 && value <= 0xFFFF) return static_cast<LANGID>(value);
        Log(L"device Language 0x%lX is not a LANGID, ignored", value);
    }
    return ::GetUserDefaultLangID();
}

LCID GetUserDefaultLCID() { return MAKELCID(GetUserDefaultLangID(), SORT_DEFAULT); }

// The device's default locales are its language's; the host's would give its own formats.
static LCID DeviceLocale(LCID locale) {
    return locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT ? GetUserDefaultLCID() : locale;
}

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out, int chars) {
    return ::GetDateFormatW(DeviceLocale(locale), flags, time, format, out, chars);
}

int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out, int chars) {
    return ::GetTimeFormatW(DeviceLocale(locale), flags, time, format, out, chars);
}

int GetDeviceCaps(HDC dc, int index) {
    if ((index == HORZRES || index == VERTRES) && ::GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY) {
        const SIZE screen = detail::ScreenSize();
        return index == HORZRES ? screen.cx : screen.cy;
    }
    // A VGA device's screen is twice as dense as a QVGA one; the desktop reports 96 for both.
    if ((index == LOGPIXELSX || index == LOGPIXELSY) && ::GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY)
        return detail::ScaleY(96);
    return ::GetDeviceCaps(dc, index);
}

// Tells a process handle from a module handle: a module handle is a load address that the
// loader knows; anything else that names a process is taken as a process handle.
static bool Win32ModulePath(HANDLE moduleOrProcess, std::wstring* path) {
    std::wstring buffer(32768, L'\0');
    DWORD n = 0;
    if (moduleOrProcess != GetCurrentProcess()) {
        n = ::GetModuleFileNameW(static_cast<HMODULE>(moduleOrProcess), buffer.data(),
                                 static_cast<DWORD>(buffer.size()));
    }
    const DWORD processId = n == 0 && moduleOrProcess ? GetProcessId(moduleOrProcess) : 0;
    // A process that a snapshot listed has its path kept with its verdict (host_processes.cpp).
    if (processId != 0 && detail::KeptImagePath(processId, path)) return !path->empty();
    if (processId != 0) {
        DWORD size = static_cast<DWORD>(buffer.size());
        if (QueryFullProcessImageNameW(moduleOrProcess, 0, buffer.data(), &size)) n = size;
    }
    if (n == 0 || n >= buffer.size()) return false;
    buffer.resize(n);
    *path = std::move(buffer);
    return true;
}

// A desktop path handed out in device form, as GetModuleFileNameW gives it.
static DWORD GiveDevicePath(const std::wstring& full, LPWSTR path, DWORD maxChars) {
    const std::wstring device = detail::DevicePathFromWin32(full);
    if (!detail::CopyBounded(path, maxChars, device.c_str())) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return maxChars;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(device.size());
}

DWORD GetModuleFileNameW(HANDLE moduleOrProcess, LPWSTR path, DWORD maxChars) {
    if (!path || maxChars == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::wstring full;
    if (!Win32ModulePath(moduleOrProcess, &full)) {
        path[0] = L'\0';
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return GiveDevicePath(full, path, maxChars);
}

DWORD GetListedProcessPath(DWORD processId, LPWSTR path, DWORD maxChars) {
    if (!path || maxChars == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::wstring full;
    if (!detail::KeptImagePath(processId, &full) || full.empty()) {
        path[0] = L'\0';
        SetLastError(ERROR_NOT_FOUND);
        return 0;
    }
    return GiveDevicePath(full, path, maxChars);
}

BOOL KernelIoControl(DWORD code, void*, DWORD, void*, DWORD, DWORD* returned) {
    if (returned) *returned = 0;
    if (code != IOCTL_HAL_REBOOT) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // The device shell resets the device: it ends the programs and runs the start-up folder again.
    // Desktop shutdown calls would end the whole Wine session instead.
    return detail::SendShellCommand(L"reset") ? TRUE : FALSE;
}

BOOL MessageBeep(UINT type) {
    const BOOL sounded = ::MessageBeep(type);
    // Counted in the device key, which the device makes at its first boot; a process of another
    // device's prefix (a test without one) finds no key and counts nothing.
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, device::kDeviceKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
        Log(L"MessageBeep(%u): no device key, not counted", type);
        return sounded;
    }
    DWORD count = 0;
    detail::ReadDeviceDword(device::kBeepCountValue, &count);
    ++count;
    RegSetValueExW(key, device::kBeepCountValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    RegSetValueExW(key, device::kLastBeepTypeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof type);
    RegCloseKey(key);
    return sounded;
}

void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra) {
    if (vk == VK_OFF) {
        // The power key suspends on its press; its release has nothing left to do.
        if (!(flags & KEYEVENTF_KEYUP)) detail::SendShellCommand(L"suspend");
        return;
    }
    ::keybd_event(vk, scan, flags, extra);
}

// The device restricts which processes' memory a thread may reach; desktop Win32 checks access on
// OpenProcess/OpenThread instead. The mask is kept per thread so that the programs' save, widen and
// restore round-trips; it grants or denies nothing here.
static thread_local DWORD tPermissions = 0x00000001;

DWORD GetCurrentPermissions() { return tPermissions; }

DWORD SetProcPermissions(DWORD permissions) {
    const DWORD old = tPermissions;
    tPermissions = permissions;
    return old;
}

}  // namespace ce
