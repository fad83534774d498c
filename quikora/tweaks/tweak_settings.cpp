// Reading the tweakable settings for display.
#include "tweak_settings.h"

#include <cwchar>

#include "qk/debug_log.h"
#include "qk/registry.h"
#include "qk/text.h"

TweakSettings& ProgramTweakSettings()
{
    static TweakSettings settings{};
    return settings;
}

bool CabCommandKeepsFiles(const wchar_t* command)
{
    return command && wcsstr(command, kCabKeepFilesSwitch) != nullptr;
}

static void ReadDword(HKEY root, const wchar_t* key, const wchar_t* value, DWORD* out)
{
    DWORD v = *out;
    if (RegReadValue(root, key, value, REG_DWORD, &v, sizeof v))
        *out = v;
}

void ReadDisplaySettings(TweakSettings& s)
{
    ReadDword(HKEY_LOCAL_MACHINE, kGlyphCacheKey, kGlyphCacheValue, &s.glyphCacheLimit);
    ReadDword(HKEY_LOCAL_MACHINE, kGweKey, kAnimateValue, &s.animate);
}

void ReadStorageSettings(TweakSettings& s)
{
    ReadDword(HKEY_LOCAL_MACHINE, kFatfsKey, kFatfsCacheSizeValue, &s.fatCacheSize);
    ReadDword(HKEY_LOCAL_MACHINE, kReplFilterKey, kReplStoreCacheSizeValue, &s.replStoreCacheSize);
    ReadDword(HKEY_CURRENT_USER, kBrowserCacheKey, kBrowserCacheLimitValue, &s.browserCacheLimit);
    ReadDword(HKEY_LOCAL_MACHINE, kProductKey, kIeTmpToStorageValue, &s.ieTmpToStorage);
    wchar_t command[kPathChars] = L"";
    if (RegReadValue(HKEY_CLASSES_ROOT, kCabCommandKey, nullptr, REG_SZ, command, sizeof command))
        CopyText(s.cabCommand, kPathChars, command);
    DebugLog(kLogMain, L"lstv %s", s.cabCommand);
}

void ReadAddonSettings(TweakSettings& s)
{
    ReadDword(HKEY_LOCAL_MACHINE, kProductKey, kRealCloseButtonValue, &s.realCloseButton);
    ReadDword(HKEY_LOCAL_MACHINE, kProductKey, kBatteryMeterValue, &s.batteryMeter);
    ReadDword(HKEY_LOCAL_MACHINE, kAsyncMacParmsKey, kDisablePowerManagementValue, &s.asyncMacDisablePowerManagement);
}
