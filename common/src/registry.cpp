// Single registry values: read with type and size checked, write with the key created on demand.
#include "qk/registry.h"

#include <cstdlib>
#include <cstring>

#include "qk/debug_log.h"
#include "qk/text.h"

// The subkey in a buffer of kSubkeyChars. A longer name is refused rather than cut: a cut name
// would open another key. Trailing backslashes ("System\GWE\") are dropped: some callers write
// key names that way.
static bool CopySubkey(const wchar_t* subkey, wchar_t (&out)[kSubkeyChars])
{
    if (!CopyText(out, kSubkeyChars, subkey)) {
        out[0] = L'\0';
        RuntimeLog(L"registry: subkey longer than %d characters refused", static_cast<int>(kSubkeyChars - 1));
        return false;
    }
    size_t n = BoundedLength(out, kSubkeyChars);
    while (n > 0 && out[n - 1] == L'\\') out[--n] = L'\0';
    return true;
}

static bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

bool RegReadValue(HKEY root, const wchar_t* subkey, const wchar_t* valueName, DWORD expectedType, void* buffer,
                  DWORD bufferSize)
{
    wchar_t name[kSubkeyChars];
    if (!CopySubkey(subkey, name) || !buffer) return false;

    HKEY key = nullptr;
    if (RegOpenKeyExW(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;

    // Read into a scratch copy so that a value of the wrong type or size never reaches the
    // caller's buffer: callers rely on their default staying in place when we return false.
    BYTE local[256];
    BYTE* scratch = bufferSize <= sizeof(local) ? local : static_cast<BYTE*>(malloc(bufferSize));
    bool ok = false;
    if (scratch) {
        DWORD type = REG_NONE;
        DWORD size = bufferSize;
        LONG rc = RegQueryValueExW(key, valueName, nullptr, &type, scratch, &size);
        // A DWORD of another size than four bytes is no DWORD: half of one would mix its bytes
        // with the caller's default.
        const bool sizeFits = expectedType == REG_DWORD ? size == sizeof(DWORD) : size <= bufferSize;
        if (rc == ERROR_SUCCESS && type == expectedType && sizeFits) {
            ok = true;
            if (IsStringType(type)) {
                // A stored string need not carry its terminator; it must fit with one.
                size_t chars = size / sizeof(wchar_t);
                size_t room = bufferSize / sizeof(wchar_t);
                const wchar_t* text = reinterpret_cast<const wchar_t*>(scratch);
                bool terminated = chars > 0 && text[chars - 1] == L'\0';
                if (!terminated && chars >= room) ok = false;
                if (ok) {
                    memcpy(buffer, scratch, chars * sizeof(wchar_t));
                    if (!terminated) static_cast<wchar_t*>(buffer)[chars] = L'\0';
                }
            } else {
                memcpy(buffer, scratch, size);
            }
        } else if (rc == ERROR_SUCCESS && type != expectedType) {
            RuntimeLog(L"registry: %s\\%s has type %d, expected %d", name, valueName ? valueName : L"",
                       static_cast<int>(type), static_cast<int>(expectedType));
        } else if (rc == ERROR_SUCCESS && expectedType == REG_DWORD && size < sizeof(DWORD)) {
            RuntimeLog(L"registry: %s\\%s is a DWORD of %d bytes", name, valueName ? valueName : L"",
                       static_cast<int>(size));
        } else if (rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && size > bufferSize)) {
            RuntimeLog(L"registry: %s\\%s is larger than %d bytes", name, valueName ? valueName : L"",
                       static_cast<int>(bufferSize));
        }
        if (scratch != local) free(scratch);
    }
    RegCloseKey(key);
    return ok;
}

bool RegReadHklm(const wchar_t* subkey, const wchar_t* valueName, DWORD expectedType, void* buffer,
                 DWORD bufferSize)
{
    return RegReadValue(HKEY_LOCAL_MACHINE, subkey, valueName, expectedType, buffer, bufferSize);
}

bool RegWriteValue(HKEY root, const wchar_t* subkey, const wchar_t* valueName, DWORD type, const void* data,
                   DWORD size)
{
    wchar_t name[kSubkeyChars];
    if (!CopySubkey(subkey, name)) return false;

    HKEY key = nullptr;
    if (RegCreateKeyExW(root, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        RuntimeLog(L"registry: cannot create %s", name);
        return false;
    }
    LONG rc = RegSetValueExW(key, valueName, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        RuntimeLog(L"registry: cannot set %s\\%s (error %d)", name, valueName ? valueName : L"", static_cast<int>(rc));
        return false;
    }
    return true;
}

bool RegWriteHklm(const wchar_t* subkey, const wchar_t* valueName, DWORD type, const void* data, DWORD size)
{
    return RegWriteValue(HKEY_LOCAL_MACHINE, subkey, valueName, type, data, size);
}
