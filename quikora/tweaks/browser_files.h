// The browser's temporary folders: where the cache goes on a storage card, and the clean-up that
// deletes the files of the cache, history and cookie folders while keeping the folders.
#pragma once

#include <windows.h>

#include <cstddef>

// The last component of a folder path, by the rule the cache folder's move has always used: the
// final unit is always taken (even a backslash), the scan stops at the next backslash towards the
// front and never looks at the first unit ("abc" gives "bc"). False (out empty) when it does not
// fit out.
bool LastPathComponent(const wchar_t* path, wchar_t* out, size_t outChars);

// The cache folder on the card: the card's name, a backslash unless the name ends with one or the
// component begins with one, then the component. NoFolder when the component names no folder
// (empty, or backslashes only: the card's root, whose files the clean-up would delete), TooLong
// when the whole does not fit out; out is then empty.
enum class CardFolder { Made, NoFolder, TooLong };
CardFolder StorageCacheFolder(const wchar_t* card, const wchar_t* component, wchar_t* out, size_t outChars);

// A flash card whose folder name contains "storage" or "Storage" (case-sensitive).
bool IsStorageCardName(const wchar_t* name);

// The first storage card the platform's flash-card enumeration lists, logging every card it
// passes. False (card empty) when there is none.
bool FindStorageCard(wchar_t* card, size_t cardChars);

// The folder listing a walk uses: the platform's (no "." and ".."), or another for tests.
struct FolderLister {
    HANDLE (*first)(const wchar_t* pattern, WIN32_FIND_DATAW* data);
    BOOL (*next)(HANDLE search, WIN32_FIND_DATAW* data);
};
const FolderLister& PlatformLister();

// Deletes every file below folder (no final backslash), recursively, keeping every folder and
// every file whose name begins with ".". Never enters "." or "..", nor a folder that is a link
// (junction, symbolic link, mount point), and never deletes a file that is a link or reached
// through one: what a link leads to is not the browser's. Every call uses the exact names the
// listing gave (a long "\\?\" path with the drive), so "name." and "name " are themselves. A path
// past the device's 259 units is skipped and logged, never cut. Files that cannot be deleted stay.
void DeleteFilesInFolder(const wchar_t* folder);
void DeleteFilesInFolder(const wchar_t* folder, const FolderLister& lister);
