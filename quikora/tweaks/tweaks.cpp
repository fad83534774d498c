// The registry side of the tweaks: the first-run copy of the device's values, and the clean-up of
// the browser's folders. The page operations are in tweak_pages.cpp.
#include "tweaks.h"

#include "browser_files.h"
#include "qk/debug_log.h"
#include "qk/paths.h"
#include "qk/registry.h"
#include "tweak_settings.h"

void LoadDefaultRegistryInfo()
{
    DebugLog(kLogMain, L"+LoadDefaultRegistryInfo call.");
    SaveDefaultSettings();
    DebugLog(kLogMain, L"-LoadDefaultRegistryInfo done.");
}

void CleanBrowserData()
{
    DebugLog(kLogMain, L"+CleanBrowserData call.");
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const wchar_t* const names[] = {kBrowserCacheFolderValue, kBrowserHistoryFolderValue, kBrowserCookiesFolderValue};
    wchar_t folders[3][kPathChars] = {};
    for (int i = 0; i < 3; ++i)
        if (!RegReadValue(HKEY_CURRENT_USER, kShellFoldersKey, names[i], REG_SZ, folders[i], sizeof folders[i]))
            DebugLog(kLogMain, L"no %s folder", names[i]);
    for (int i = 0; i < 3; ++i)
        DeleteFilesInFolder(folders[i]);
    SetCursor(previous);
    DebugLog(kLogMain, L"-CleanBrowserData done.");
}
