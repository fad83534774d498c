// Tweak operations. The pages already call them by these names; their registry work comes with
// the tweak settings, the default snapshot and the browser clean-up.
#include "tweaks.h"

#include "qk/debug_log.h"

void LoadDefaultRegistryInfo()
{
    // Not built yet: no snapshot is taken, the registry is left as it is.
    DebugLog(kLogMain, L"+LoadDefaultRegistryInfo call.");
    DebugLog(kLogMain, L"-LoadDefaultRegistryInfo done.");
}

void RevertToDefaultRegistryKeys()
{
    // Not built yet: nothing is reverted.
    DebugLog(kLogMain, L"+RevertToDefaultRegistryKeys call.");
    DebugLog(kLogMain, L"-RevertToDefaultRegistryKeys done.");
}

bool StepGlyphCacheLimit(PageItem&, bool)
{
    return false;  // Not built yet: the limit and the knob stay.
}

bool ToggleAnimation(PageItem&)
{
    return false;  // Not built yet: the animation value and the switch stay.
}

bool ToggleStorageSetting(PageItem&, int)
{
    return false;  // Not built yet: the setting and its indicator stay.
}

bool ToggleAddonSetting(PageItem&, int)
{
    return false;  // Not built yet: the switch, the add-on and the power setting stay.
}

void MoveIETempFilesToStorage(bool)
{
    // Not built yet: the browser's cache folder stays where it is.
}

void CleanBrowserData()
{
    // Not built yet: no file is deleted.
}

void DeleteFilesInFolder(const wchar_t*)
{
    // Not built yet: no file is deleted.
}
