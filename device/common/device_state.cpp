// Registry access to the device key and the device log.
#include <windows.h>
#include "device_state.h"

#include <strsafe.h>
#include <cstdarg>
#include <cstdio>

namespace device {

// Opens the device key under HKEY_LOCAL_MACHINE for reading on each call and closes it again. size
// is the buffer's capacity in bytes and, through bytes, receives the length the registry reports;
// a value larger than size fails the query. *got is written only on success, and a value whose
// type differs from wantType counts as a failure.
static bool QueryValue(const wchar_t* name, DWORD wantType, void* data, DWORD size, DWORD* got)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDeviceKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD bytes = size;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, static_cast<BYTE*>(data), &bytes);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != wantType)
        return false;
    *got = bytes;
    return true;
}

// RegCreateKeyExW creates the device key when it is missing, so the first write on a fresh device
// succeeds; the key is closed again before returning.
static bool SetValue(const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDeviceKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool ReadDeviceDword(const wchar_t* name, DWORD* value)
{
    DWORD v = 0, got = 0;
    // A REG_DWORD whose reported length is not four bytes is refused, so *value stays untouched on
    // every failure.
    if (!QueryValue(name, REG_DWORD, &v, sizeof v, &got) || got != sizeof v)
        return false;
    *value = v;
    return true;
}

DWORD DeviceValue(const wchar_t* name)
{
    // Starts at 0 and ignores the result, which is how a missing or mistyped value reads as 0.
    DWORD value = 0;
    ReadDeviceDword(name, &value);
    return value;
}

bool WriteDeviceDword(const wchar_t* name, DWORD value)
{
    return SetValue(name, REG_DWORD, &value, sizeof value);
}

// Registry strings need not be terminated; the buffer always ends up terminated.
static bool ReadText(const wchar_t* name, DWORD type, wchar_t* buffer, size_t chars, size_t terminators)
{
    // At least one character must be left after the reserved terminators, e.g. a multi-string
    // needs chars of 3 or more.
    if (chars < terminators + 1)
        return false;
    // Zeroing first supplies the terminators: the registry is given room for only chars -
    // terminators characters, so the last one or two stay zero. With chars 256 and one terminator,
    // up to 255 characters may arrive and buffer[255] remains 0.
    ZeroMemory(buffer, chars * sizeof(wchar_t));
    DWORD room = static_cast<DWORD>((chars - terminators) * sizeof(wchar_t));
    DWORD got = 0;
    if (!QueryValue(name, type, buffer, room, &got)) {
        // A failed or oversized read may have left partial data, so the buffer is cleared to an
        // empty string or empty list.
        ZeroMemory(buffer, chars * sizeof(wchar_t));
        return false;
    }
    return true;
}

bool ReadDeviceString(const wchar_t* name, wchar_t* buffer, size_t chars)
{
    return ReadText(name, REG_SZ, buffer, chars, 1);
}

bool WriteDeviceString(const wchar_t* name, const wchar_t* text)
{
    size_t len = 0;
    // The stored size includes the terminating null, e.g. "abc" is written as 4 characters, 8
    // bytes.
    if (FAILED(StringCchLengthW(text, STRSAFE_MAX_CCH, &len)))
        return false;
    return SetValue(name, REG_SZ, text, static_cast<DWORD>((len + 1) * sizeof(wchar_t)));
}

bool ReadDeviceMultiString(const wchar_t* name, wchar_t* buffer, size_t chars)
{
    return ReadText(name, REG_MULTI_SZ, buffer, chars, 2);
}

bool WriteDeviceMultiString(const wchar_t* name, const wchar_t* list, size_t chars)
{
    // Length of the list up to and including its final empty string.
    size_t n = 0;
    // Stops at the first null that follows another null or stands at index 0. For L"a\0b\0\0", n
    // ends at 4 and 5 characters are written; an empty list L"\0" writes 1; with no double null, n
    // stops at chars - 1.
    while (n + 1 < chars && !(list[n] == 0 && (n == 0 || list[n - 1] == 0)))
        ++n;
    return SetValue(name, REG_MULTI_SZ, list, static_cast<DWORD>((n + 1) * sizeof(wchar_t)));
}

ScreenSize ReadScreenSize()
{
    DWORD w = 0, h = 0;
    // Both values must be present and each in 1..4096; otherwise the desktop's size is used.
    if (ReadDeviceDword(kScreenWidthValue, &w) && ReadDeviceDword(kScreenHeightValue, &h) && w > 0 && h > 0 &&
        w <= 4096 && h <= 4096)
        return {static_cast<int>(w), static_cast<int>(h)};
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void DeviceLog(const wchar_t* format, ...)
{
    wchar_t line[1024];
    SYSTEMTIME t;
    GetLocalTime(&t);
    size_t used = 0;
    // A prefix such as "09:05:03.042 [1234] " with local time and process id; StringCchPrintfW and
    // the calls after it truncate rather than overflow line.
    StringCchPrintfW(line, ARRAYSIZE(line), L"%02u:%02u:%02u.%03u [%lu] ", t.wHour, t.wMinute, t.wSecond,
                     t.wMilliseconds, GetCurrentProcessId());
    StringCchLengthW(line, ARRAYSIZE(line), &used);
    va_list args;
    va_start(args, format);
    StringCchVPrintfW(line + used, ARRAYSIZE(line) - used, format, args);
    va_end(args);
    StringCchCatW(line, ARRAYSIZE(line), L"\r\n");
    OutputDebugStringW(line);

    // Each UTF-16 unit becomes at most three UTF-8 bytes, so three bytes per character hold the
    // whole line.
    char utf8[3 * ARRAYSIZE(line)];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof utf8, nullptr, nullptr);
    // bytes counts the terminating null; 0 means the conversion failed, and neither that nor an
    // empty result writes anything.
    if (bytes <= 1)
        return;
    wchar_t path[MAX_PATH];
    if (!GetWindowsDirectoryW(path, MAX_PATH) || FAILED(StringCchCatW(path, MAX_PATH, L"\\QKDevice.log")))
        return;
    // FILE_APPEND_DATA makes every write land at the end, OPEN_ALWAYS creates the log on first
    // use, and the sharing flags let other processes log to it or read it at the same time.
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written;
    // The null counted in bytes is left out of the file.
    WriteFile(file, utf8, static_cast<DWORD>(bytes - 1), &written, nullptr);
    CloseHandle(file);
}

}  // namespace device
