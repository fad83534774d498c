// Storage cards: the device mounts each card as a folder in the root of its file system and marks
// it with the temporary attribute, which no ordinary folder carries. Wine keeps only the hidden and
// system attributes of a folder, so the emulated device marks its cards system (device.h).
#include <ce/ce.h>
#include <ce/device.h>

#include "internal.h"

#include <string>

namespace ce {

static bool IsCard(const WIN32_FIND_DATAW& data) {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    if (!(data.dwFileAttributes & device::kStorageCardAttributes)) return false;
    return wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0;
}

namespace detail {

HANDLE FindFirstFlashCardIn(const std::wstring& root, WIN32_FIND_DATAW* data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring pattern = root;
    if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    HANDLE search = ::FindFirstFileW(pattern.c_str(), data);
    if (search == INVALID_HANDLE_VALUE) return search;
    do {
        if (IsCard(*data)) {
            data->dwFileAttributes |= FILE_ATTRIBUTE_TEMPORARY;  // as the device reports a card
            return search;  // the caller closes it with FindClose
        }
    } while (::FindNextFileW(search, data));
    FindClose(search);
    SetLastError(ERROR_NO_MORE_FILES);
    return INVALID_HANDLE_VALUE;
}

}  // namespace detail

HANDLE FindFirstFlashCard(WIN32_FIND_DATAW* data) {
    // The root of the current drive, where the device's rooted paths resolve.
    wchar_t current[MAX_PATH] = {};
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring root = L"\\";
    if (n >= 2 && n < MAX_PATH && current[1] == L':') root = std::wstring(current, 2) + L"\\";
    return detail::FindFirstFlashCardIn(root, data);
}

BOOL FindNextFlashCard(HANDLE search, WIN32_FIND_DATAW* data) {
    if (!data || search == INVALID_HANDLE_VALUE || !search) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    while (::FindNextFileW(search, data)) {
        if (IsCard(*data)) {
            data->dwFileAttributes |= FILE_ATTRIBUTE_TEMPORARY;
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace ce
