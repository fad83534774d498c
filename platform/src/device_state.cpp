// The device's state as the platform layer reads it: the device key that the device shell keeps,
// the screen, the shell's control window, device paths, and the platform's log.
#include "internal.h"

#include <ce/device.h>

#include <cstdarg>
#include <cwchar>

namespace ce::detail {

void Log(const wchar_t* format, ...) {
    wchar_t line[512] = L"qk_platform: ";
    const size_t prefix = wcslen(line);
    va_list args;
    va_start(args, format);
    _vsnwprintf(line + prefix, 512 - prefix - 2, format, args);
    va_end(args);
    line[510] = L'\0';
    wcscat(line, L"\n");
    OutputDebugStringW(line);
}

bool CopyBounded(wchar_t* dst, size_t dstChars, const wchar_t* src) {
    if (!dst || dstChars == 0) return false;
    if (!src) src = L"";
    size_t n = 0;
    while (n + 1 < dstChars && src[n]) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = L'\0';
    return src[n] == L'\0';
}

static bool OpenDeviceKey(HKEY* key) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, device::kDeviceKey, 0, KEY_READ, key) == ERROR_SUCCESS;
}

// One value of an open device key; false when missing or of another type.
static bool QueryDeviceDword(HKEY key, const wchar_t* name, DWORD* value) {
    DWORD type = 0, data = 0, size = sizeof(data);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_DWORD || size != sizeof(DWORD)) {
        Log(L"device value %ls is not a REG_DWORD (type %lu), ignored", name, type);
        return false;
    }
    *value = data;
    return true;
}

bool ReadDeviceDword(const wchar_t* name, DWORD* value) {
    return ReadDeviceDwords(&name, value, nullptr, 1) == 1;
}

size_t ReadDeviceDwords(const wchar_t* const* names, DWORD* values, bool* found, size_t count) {
    for (size_t i = 0; found && i < count; ++i) found[i] = false;
    HKEY key;
    if (!OpenDeviceKey(&key)) return 0;
    size_t read = 0;
    for (size_t i = 0; i < count; ++i) {
        const bool ok = QueryDeviceDword(key, names[i], &values[i]);
        if (found) found[i] = ok;
        read += ok ? 1 : 0;
    }
    RegCloseKey(key);
    return read;
}

bool ReadDeviceString(const wchar_t* name, std::wstring* value) {
    HKEY key;
    if (!OpenDeviceKey(&key)) return false;
    wchar_t data[260] = {};
    DWORD type = 0, size = sizeof(data) - sizeof(wchar_t);
    LSTATUS rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (rc == ERROR_MORE_DATA) {
        Log(L"device value %ls is longer than 259 characters, ignored", name);
        return false;
    }
    if (rc != ERROR_SUCCESS) return false;
    if (type != REG_SZ) {
        Log(L"device value %ls is not a REG_SZ (type %lu), ignored", name, type);
        return false;
    }
    data[size / sizeof(wchar_t)] = L'\0';  // stored strings need not carry their terminator
    *value = data;
    return true;
}

static int DeviceScreenValue(const wchar_t* name, int fallback) {
    DWORD v = 0;
    if (ReadDeviceDword(name, &v) && v > 0 && v <= 16384) return static_cast<int>(v);
    return fallback;
}

SIZE ScreenSize() {
    SIZE s;
    s.cx = DeviceScreenValue(device::kScreenWidthValue, GetSystemMetrics(SM_CXSCREEN));
    s.cy = DeviceScreenValue(device::kScreenHeightValue, GetSystemMetrics(SM_CYSCREEN));
    return s;
}

// The suite's rule for its design units (240, 320, 400 -> 1; 480, 640, 800 and more -> 2). The
// layer never answers 0: a screen of another size is drawn at factor 1.
int ScaleFactorFor(int pixels) {
    if (pixels == 480 || pixels == 640 || pixels >= 800) return 2;
    return 1;
}

int ScaleY(int designUnits) { return designUnits * ScaleFactorFor(ScreenSize().cy); }

HWND FindDeviceShell() { return FindWindowW(device::kShellClass, nullptr); }

bool SendShellCommand(const wchar_t* command) {
    HWND shell = FindDeviceShell();
    if (!shell) {
        Log(L"no device shell for command \"%ls\"", command);
        SetLastError(ERROR_NOT_READY);
        return false;
    }
    COPYDATASTRUCT cds = {};
    cds.dwData = device::kCommandTag;
    cds.cbData = static_cast<DWORD>(wcslen(command) * sizeof(wchar_t));
    cds.lpData = const_cast<wchar_t*>(command);
    DWORD_PTR result = 0;
    // The shell may end this process while carrying the command out (a reset): a time limit keeps
    // a hung shell from hanging the caller as well.
    if (!SendMessageTimeoutW(shell, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL,
                             10000, &result)) {
        Log(L"device shell did not answer command \"%ls\"", command);
        return false;
    }
    if (!result) Log(L"device shell refused command \"%ls\"", command);
    return result != 0;
}

static bool OnDeviceDrive(const std::wstring& path) {
    return path.size() >= 3 && (path[0] == L'C' || path[0] == L'c') && path[1] == L':' &&
           path[2] == L'\\';
}

std::wstring DevicePathFromWin32(const std::wstring& path) {
    if (OnDeviceDrive(path)) return path.substr(2);
    return path;
}

std::wstring Win32PathFromDevice(const std::wstring& path) {
    if (path.size() >= 1 && path[0] == L'\\' && !(path.size() >= 2 && path[1] == L'\\'))
        return L"C:" + path;
    return path;
}

}  // namespace ce::detail
