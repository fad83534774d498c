// The module folder, the install folder from the registry, and the paths formed from them.
//
// The result buffers are per thread: Benchmark forms paths on its worker thread while its
// user-interface thread may form others, and neither may overwrite the other's result.
#include "qk/paths.h"

#include <ce/ce.h>

#include "qk/debug_log.h"
#include "qk/registry.h"
#include "qk/text.h"

bool ModuleFolderFromPath(const wchar_t* fullPath, wchar_t* folder, size_t folderChars)
{
    if (!folder || folderChars == 0) return false;
    folder[0] = L'\0';
    if (!fullPath) return true;
    size_t n = BoundedLength(fullPath, kPathChars);
    if (n == kPathChars) return false;  // not a path we can hold
    size_t cut = n;
    while (cut > 0 && fullPath[cut - 1] != L'\\') --cut;
    if (cut >= folderChars) return false;
    for (size_t i = 0; i < cut; ++i) folder[i] = fullPath[i];
    folder[cut] = L'\0';
    return true;
}

void InitModuleFolder(PathBlock& block)
{
    block.moduleFolder[0] = L'\0';
    block.installPath[0] = L'\0';
    block.installState = 0;

    wchar_t exePath[kPathChars] = {};
    DWORD n = ce::GetModuleFileNameW(nullptr, exePath, kPathChars);
    // A path that filled the buffer was cut by the platform: its folder would be wrong.
    if (n == 0 || n >= kPathChars) return;
    exePath[kPathChars - 1] = L'\0';
    ModuleFolderFromPath(exePath, block.moduleFolder, kPathChars);
}

bool ReadInstallPath(const wchar_t* productKey, wchar_t* out, size_t outChars)
{
    if (!out || outChars == 0) return false;
    out[0] = L'\0';
    HKEY key = nullptr;
    // Create semantics: the product key exists from the first run on, whatever else fails.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, productKey, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    wchar_t value[kPathChars + 1] = {};
    DWORD type = REG_NONE;
    DWORD size = kPathChars * sizeof(wchar_t);
    LONG rc = RegQueryValueExW(key, L"InstallPath", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        if (rc == ERROR_MORE_DATA) RuntimeLog(L"InstallPath is longer than %d characters", int(kPathChars - 1));
        return false;
    }
    if (type != REG_SZ) {
        RuntimeLog(L"InstallPath has type %d, not REG_SZ", static_cast<int>(type));
        return false;
    }
    value[size / sizeof(wchar_t)] = L'\0';  // the stored text need not carry its terminator
    if (value[0] == L'\0') return false;
    if (!CopyText(out, outChars, value)) {
        out[0] = L'\0';
        RuntimeLog(L"InstallPath is longer than %d characters", static_cast<int>(outChars - 1));
        return false;
    }
    return true;
}

bool JoinInstallPath(const wchar_t* installFolder, const wchar_t* subfolder, const wchar_t* fileName,
                     wchar_t* out, size_t outChars)
{
    bool hasSub = subfolder && subfolder[0];
    if (!JoinText(out, outChars, {installFolder, hasSub ? L"\\" : nullptr, subfolder})) return false;
    if (out[0] == L'\0') return true;
    if (!AppendText(out, outChars, L"\\") || !AppendText(out, outChars, fileName)) {
        out[0] = L'\0';
        return false;
    }
    return true;
}

bool JoinModulePath(const wchar_t* folder, const wchar_t* subfolder, const wchar_t* fileName, wchar_t* out,
                    size_t outChars)
{
    return JoinText(out, outChars, {folder, subfolder, L"\\", fileName});
}

const wchar_t* MakeInstallPath(PathBlock& block, const wchar_t* productKey, const wchar_t* subfolder,
                               const wchar_t* fileName)
{
    thread_local wchar_t result[kPathChars];
    result[0] = L'\0';

    // The cache is filled by one thread only (the one that moves the state from 0 to 1); the
    // others use what they read themselves until it is final.
    const wchar_t* folder = L"";
    wchar_t local[kPathChars];
    if (InterlockedCompareExchange(&block.installState, 0, 0) == 2) {
        folder = block.installPath;
    } else if (ReadInstallPath(productKey, local, kPathChars)) {
        folder = local;
        if (InterlockedCompareExchange(&block.installState, 1, 0) == 0) {
            CopyText(block.installPath, kPathChars, local);
            InterlockedExchange(&block.installState, 2);
        }
    }
    if (!JoinInstallPath(folder, subfolder, fileName, result, kPathChars))
        RuntimeLog(L"install path for %s is longer than %d characters", fileName ? fileName : L"",
                   static_cast<int>(kPathChars - 1));
    return result;
}

const wchar_t* MakeModulePath(const wchar_t* folder, const wchar_t* subfolder, const wchar_t* fileName)
{
    thread_local wchar_t result[kPathChars];
    if (!JoinModulePath(folder, subfolder, fileName, result, kPathChars))
        RuntimeLog(L"module path for %s is longer than %d characters", fileName ? fileName : L"",
                   static_cast<int>(kPathChars - 1));
    return result;
}
