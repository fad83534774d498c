// Folder listings as the device gives them: Windows CE lists no "." and ".." entries, desktop Win32
// lists both in every folder. Code that walks folders (and may delete what it finds) relies on the
// device's listing, so the layer drops them.
#include <ce/ce.h>

namespace ce {

static bool IsDotEntry(const WIN32_FIND_DATAW& data)
{
    const wchar_t* n = data.cFileName;
    return n[0] == L'.' && (n[1] == L'\0' || (n[1] == L'.' && n[2] == L'\0'));
}

HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data)
{
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE search = ::FindFirstFileW(pattern, data);
    if (search == INVALID_HANDLE_VALUE || !IsDotEntry(*data))
        return search;
    if (ce::FindNextFileW(search, data))
        return search;
    // A folder that holds nothing but its dot entries: nothing found, as on the device.
    FindClose(search);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data)
{
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    while (::FindNextFileW(search, data))
        if (!IsDotEntry(*data))
            return TRUE;
    return FALSE;
}

}  // namespace ce
