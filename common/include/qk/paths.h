// Where the program and the suite are installed, and how file paths are formed from there.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr size_t kPathChars = 260;

// The suite's own registry key under HKEY_LOCAL_MACHINE.
inline constexpr wchar_t kProductKey[] = L"Software\\Torvane\\Quikora";

// One per program (see ProgramPaths()).
struct PathBlock {
    wchar_t moduleFolder[kPathChars];  // the executable's folder, with its final backslash
    wchar_t installPath[kPathChars];   // InstallPath once read (no final backslash); empty until then
    volatile LONG installState;        // 0 not read, 1 being filled, 2 filled: installPath is final
};

// Clears the block and fills the module folder from the running executable's path.
void InitModuleFolder(PathBlock& block);

// The folder part of a full path, up to and including its last backslash; empty when the path
// has no backslash. False (and an empty folder) when it does not fit.
bool ModuleFolderFromPath(const wchar_t* fullPath, wchar_t* folder, size_t folderChars);

// Reads InstallPath (REG_SZ) of productKey under HKEY_LOCAL_MACHINE, creating the key. False when
// the value is missing, empty, of another type or longer than outChars - 1.
bool ReadInstallPath(const wchar_t* productKey, wchar_t* out, size_t outChars);

// installFolder [+ "\" + subfolder], then "\" + fileName when the result so far is not empty.
// False (and an empty result) when it does not fit.
bool JoinInstallPath(const wchar_t* installFolder, const wchar_t* subfolder, const wchar_t* fileName,
                     wchar_t* out, size_t outChars);

// folder + subfolder + "\" + fileName. False (and an empty result) when it does not fit.
bool JoinModulePath(const wchar_t* folder, const wchar_t* subfolder, const wchar_t* fileName, wchar_t* out,
                    size_t outChars);

// The install folder joined as JoinInstallPath does; reads InstallPath on the first call that finds
// it. The result lives in a buffer of the calling thread, rewritten by its next call; a path that
// would not fit in 260 characters gives the empty string.
const wchar_t* MakeInstallPath(PathBlock& block, const wchar_t* productKey, const wchar_t* subfolder,
                               const wchar_t* fileName);

// folder + subfolder + "\" + fileName in a buffer of the calling thread, rewritten by its next
// call; a path that would not fit in 260 characters gives the empty string.
const wchar_t* MakeModulePath(const wchar_t* folder, const wchar_t* subfolder, const wchar_t* fileName);
