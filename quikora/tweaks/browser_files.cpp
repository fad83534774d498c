// The browser's temporary folders: the storage card for the cache, and the clean-up walk.
#include "browser_files.h"

#include <ce/ce.h>

#include <cwchar>

#include "qk/debug_log.h"
#include "qk/paths.h"
#include "qk/text.h"

bool LastPathComponent(const wchar_t* path, wchar_t* out, size_t outChars)
{
    const size_t n = path ? wcslen(path) : 0;
    size_t start = 0;
    if (n > 1) {
        start = 1;
        for (size_t i = n - 2; i >= 1; --i) {
            if (path[i] == L'\\') {
                start = i + 1;
                break;
            }
        }
    }
    if (n - start >= outChars) {
        if (outChars > 0)
            out[0] = L'\0';
        return false;
    }
    wmemcpy(out, path + start, n - start);
    out[n - start] = L'\0';
    return true;
}

bool StorageCacheFolder(const wchar_t* card, const wchar_t* component, wchar_t* out, size_t outChars)
{
    if (outChars > 0)
        out[0] = L'\0';
    if (!card || !component || wcsspn(component, L"\\") == wcslen(component))
        return false;
    const size_t cardLength = wcslen(card);
    const bool separator = !(cardLength > 0 && card[cardLength - 1] == L'\\') && component[0] != L'\\';
    return JoinText(out, outChars, {card, separator ? L"\\" : L"", component});
}

bool IsStorageCardName(const wchar_t* name)
{
    return name && (wcsstr(name, L"storage") || wcsstr(name, L"Storage"));
}

bool FindStorageCard(wchar_t* card, size_t cardChars)
{
    if (cardChars > 0)
        card[0] = L'\0';
    WIN32_FIND_DATAW data;
    HANDLE search = ce::FindFirstFlashCard(&data);
    if (search == INVALID_HANDLE_VALUE) {
        DebugLog(kLogMain, L"INVALID_HANDLE_VALUE");
        return false;
    }
    bool found = false;
    do {
        data.cFileName[MAX_PATH - 1] = L'\0';
        if (IsStorageCardName(data.cFileName)) {
            DebugLog(kLogMain, L"storage path: %s", data.cFileName);
            found = CopyText(card, cardChars, data.cFileName);
            break;
        }
        DebugLog(kLogMain, L"non storage path: %s", data.cFileName);
    } while (ce::FindNextFlashCard(search, &data));
    // The enumeration is a folder search of the platform's.
    FindClose(search);
    return found;
}

const FolderLister& PlatformLister()
{
    static const FolderLister lister{ce::FindFirstFileW, ce::FindNextFileW};
    return lister;
}

namespace {

bool IsDotEntry(const wchar_t* name)
{
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Whether path leads somewhere else than where it names: a symbolic link to a file, or a path
// through a linked folder. Desktop Win32 under Wine lists a link to a file as a plain file, and
// DeleteFileW on it deletes the file it points at; comparing the path with the one the opened
// file really has tells them apart. A path that cannot be checked counts as a link.
bool LeadsElsewhere(const wchar_t* path)
{
    wchar_t full[kPathChars];
    const DWORD fullLength = GetFullPathNameW(path, kPathChars, full, nullptr);
    if (fullLength == 0 || fullLength >= kPathChars)
        return true;
    HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return true;
    wchar_t real[kPathChars + 8];
    const DWORD realLength = GetFinalPathNameByHandleW(file, real, kPathChars + 8, FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (realLength == 0 || realLength >= kPathChars + 8)
        return true;
    const wchar_t* r = real;
    if (wcsncmp(r, L"\\\\?\\", 4) == 0)
        r += 4;
    return _wcsicmp(r, full) != 0;
}

void DeleteFilesIn(const wchar_t* folder, const FolderLister& lister)
{
    wchar_t pattern[kPathChars];
    if (!JoinText(pattern, kPathChars, {folder, L"\\*"})) {
        DebugLog(kLogMain, L"folder path too long, skipped: %s", folder);
        return;
    }
    DebugLog(kLogMain, L"delete from %s", pattern);
    WIN32_FIND_DATAW data;
    HANDLE search = lister.first(pattern, &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        data.cFileName[MAX_PATH - 1] = L'\0';
        const wchar_t* name = data.cFileName;
        const DWORD attributes = data.dwFileAttributes;
        DebugLog(kLogMain, L"name %s %x %d", name, attributes, static_cast<int>(attributes));
        if (IsDotEntry(name))
            continue;
        wchar_t path[kPathChars];
        const bool fits = JoinText(path, kPathChars, {folder, L"\\", name});
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                DebugLog(kLogMain, L"link, not entered: %s", name);
                continue;
            }
            if (!fits) {
                DebugLog(kLogMain, L"path too long, skipped: %s\\%s", folder, name);
                continue;
            }
            DebugLog(kLogMain, L"szDirName %s", path);
            DeleteFilesIn(path, lister);
            continue;
        }
        if (name[0] == L'.') {
            DebugLog(kLogMain, L"file..");
            continue;
        }
        DebugLog(kLogMain, L"file name to delete %s", name);
        if (!fits) {
            DebugLog(kLogMain, L"path too long, skipped: %s\\%s", folder, name);
            continue;
        }
        if (LeadsElsewhere(path)) {
            DebugLog(kLogMain, L"link, not deleted: %s", path);
            continue;
        }
        DebugLog(kLogMain, L"delete %s", path);
        if (!DeleteFileW(path))
            DebugLog(kLogMain, L"not deleted (error %lu)", GetLastError());
    } while (lister.next(search, &data));
    FindClose(search);
}

}  // namespace

void DeleteFilesInFolder(const wchar_t* folder, const FolderLister& lister)
{
    if (!folder || !folder[0])
        return;
    // The folder the registry names may itself be a link; what it leads to is not the browser's.
    const DWORD attributes = GetFileAttributesW(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        DebugLog(kLogMain, L"link, not entered: %s", folder);
        return;
    }
    DeleteFilesIn(folder, lister);
}

void DeleteFilesInFolder(const wchar_t* folder)
{
    DeleteFilesInFolder(folder, PlatformLister());
}
