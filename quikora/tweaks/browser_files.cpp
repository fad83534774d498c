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

CardFolder StorageCacheFolder(const wchar_t* card, const wchar_t* component, wchar_t* out, size_t outChars)
{
    if (outChars > 0)
        out[0] = L'\0';
    if (!card || !component || wcsspn(component, L"\\") == wcslen(component))
        return CardFolder::NoFolder;
    const size_t cardLength = wcslen(card);
    const bool separator = !(cardLength > 0 && card[cardLength - 1] == L'\\') && component[0] != L'\\';
    return JoinText(out, outChars, {card, separator ? L"\\" : L"", component}) ? CardFolder::Made
                                                                                : CardFolder::TooLong;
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

// The walk names every entry twice: in the device's form (the folder as given, then the names the
// listing found), which is what the log shows and what must fit the device's 259 units; and in the
// long form for the calls ("\\?\" and the full folder with its drive, then the same names), which
// no call rewrites: "name." and "name " stay themselves instead of becoming "name", and a path of
// 259 device units keeps working once the drive is added.
constexpr size_t kLongPathChars = kPathChars + 16;

struct WalkPath {
    wchar_t device[kPathChars];
    wchar_t longForm[kLongPathChars];
};

// The long form of the folder the walk starts in. A path without a drive is on the device drive (the
// current one); one without a root counts from the root, as on the device, which has no current folder.
bool StartPath(const wchar_t* folder, WalkPath& out)
{
    if (!CopyText(out.device, kPathChars, folder))
        return false;
    wchar_t rooted[kPathChars + 1];
    const bool hasRoot = folder[0] == L'\\' || (folder[0] != L'\0' && folder[1] == L':');
    if (!JoinText(rooted, kPathChars + 1, {hasRoot ? L"" : L"\\", folder}))
        return false;
    wchar_t full[kLongPathChars];
    const DWORD length = GetFullPathNameW(rooted, kLongPathChars, full, nullptr);
    if (length == 0 || length >= kLongPathChars)
        return false;
    // A UNC path has its own long form; the device has none.
    if (wcsncmp(full, L"\\\\", 2) == 0)
        return false;
    return JoinText(out.longForm, kLongPathChars, {L"\\\\?\\", full});
}

// The path of an entry the listing found in folder: false, out untouched, when it does not fit.
bool ChildPath(const WalkPath& folder, const wchar_t* name, WalkPath& out)
{
    return JoinText(out.device, kPathChars, {folder.device, L"\\", name}) &&
           JoinText(out.longForm, kLongPathChars, {folder.longForm, L"\\", name});
}

// Whether two paths name the same place, name by name and ignoring case. The path Wine reports for
// an open file drops the dots and spaces at the end of each name ("name." is reported as "name"),
// so those are not compared; a path that differs in anything else is another place.
bool SamePlace(const wchar_t* a, const wchar_t* b)
{
    for (;;) {
        const size_t an = wcscspn(a, L"\\");
        const size_t bn = wcscspn(b, L"\\");
        size_t at = an, bt = bn;
        while (at > 0 && (a[at - 1] == L'.' || a[at - 1] == L' '))
            --at;
        while (bt > 0 && (b[bt - 1] == L'.' || b[bt - 1] == L' '))
            --bt;
        if (at != bt || (at > 0 && _wcsnicmp(a, b, at) != 0))
            return false;
        if (a[an] == L'\0' || b[bn] == L'\0')
            return a[an] == b[bn];
        a += an + 1;
        b += bn + 1;
    }
}

// Whether a file leads somewhere else than where it is named: a symbolic link to a file. Desktop
// Win32 under Wine lists one as a plain file, opens what it points at even when asked for the link
// itself, and DeleteFileW on it deletes the file it points at; the path the opened file really has
// tells them apart. A link that passes differs from its own path only by the dots and spaces at
// the ends of names (SamePlace): it points into the same folder, whose files go anyway. A path
// that cannot be checked counts as a link.
bool LeadsElsewhere(const wchar_t* longPath)
{
    HANDLE file = CreateFileW(longPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return true;
    wchar_t real[kLongPathChars];
    const DWORD realLength = GetFinalPathNameByHandleW(file, real, kLongPathChars, FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (realLength == 0 || realLength >= kLongPathChars)
        return true;
    return !SamePlace(real, longPath);
}

void DeleteFilesIn(const WalkPath& folder, const FolderLister& lister)
{
    wchar_t pattern[kLongPathChars];
    if (!JoinText(pattern, kLongPathChars, {folder.longForm, L"\\*"})) {
        DebugLog(kLogMain, L"folder path too long, skipped: %s", folder.device);
        return;
    }
    DebugLog(kLogMain, L"delete from %s\\*", folder.device);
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
        WalkPath path;
        const bool fits = ChildPath(folder, name, path);
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                DebugLog(kLogMain, L"link, not entered: %s", name);
                continue;
            }
            if (!fits) {
                DebugLog(kLogMain, L"path too long, skipped: %s\\%s", folder.device, name);
                continue;
            }
            DebugLog(kLogMain, L"szDirName %s", path.device);
            DeleteFilesIn(path, lister);
            continue;
        }
        if (name[0] == L'.') {
            DebugLog(kLogMain, L"file..");
            continue;
        }
        DebugLog(kLogMain, L"file name to delete %s", name);
        if (!fits) {
            DebugLog(kLogMain, L"path too long, skipped: %s\\%s", folder.device, name);
            continue;
        }
        if (LeadsElsewhere(path.longForm)) {
            DebugLog(kLogMain, L"link, not deleted: %s", path.device);
            continue;
        }
        DebugLog(kLogMain, L"delete %s", path.device);
        if (!DeleteFileW(path.longForm))
            DebugLog(kLogMain, L"not deleted (error %lu)", GetLastError());
    } while (lister.next(search, &data));
    FindClose(search);
}

}  // namespace

void DeleteFilesInFolder(const wchar_t* folder, const FolderLister& lister)
{
    if (!folder || !folder[0])
        return;
    WalkPath start;
    if (!StartPath(folder, start)) {
        DebugLog(kLogMain, L"folder path too long, skipped: %s", folder);
        return;
    }
    // The folder the registry names may itself be a link; what it leads to is not the browser's.
    const DWORD attributes = GetFileAttributesW(start.longForm);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        DebugLog(kLogMain, L"link, not entered: %s", folder);
        return;
    }
    DeleteFilesIn(start, lister);
}

void DeleteFilesInFolder(const wchar_t* folder)
{
    DeleteFilesInFolder(folder, PlatformLister());
}
