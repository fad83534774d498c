// The system settings the tweak pages show: where each lives in the registry, and the program's
// copy of the values last read (a value that cannot be read leaves its copy as it was, 0 at start).
#pragma once

#include <windows.h>

#include "qk/paths.h"

inline constexpr wchar_t kGlyphCacheKey[] = L"SYSTEM\\GDI\\GLYPHCACHE\\";
inline constexpr wchar_t kGlyphCacheValue[] = L"limit";
inline constexpr wchar_t kGweKey[] = L"SYSTEM\\GWE\\";
inline constexpr wchar_t kAnimateValue[] = L"Animate";
inline constexpr wchar_t kFatfsKey[] = L"System\\StorageManager\\FATFS\\";
inline constexpr wchar_t kFatfsEnableCacheValue[] = L"EnableCache";
inline constexpr wchar_t kFatfsCacheSizeValue[] = L"CacheSize";
inline constexpr wchar_t kReplFilterKey[] = L"System\\StorageManager\\Filters\\fsreplxfilt\\";
inline constexpr wchar_t kReplStoreCacheSizeValue[] = L"ReplStoreCacheSize";
// Under HKEY_CURRENT_USER.
inline constexpr wchar_t kBrowserCacheKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\Current Version\\Internet Settings\\5.0\\Cache\\Content\\";
inline constexpr wchar_t kBrowserCacheLimitValue[] = L"CacheLimit";
// Under HKEY_CLASSES_ROOT; the default (unnamed) value.
inline constexpr wchar_t kCabCommandKey[] = L"cabfile\\Shell\\open\\command";
inline constexpr wchar_t kCabKeepFilesSwitch[] = L"/nodelete";
inline constexpr wchar_t kAsyncMacParmsKey[] = L"Comm\\AsyncMac1\\Parms\\";
inline constexpr wchar_t kDisablePowerManagementValue[] = L"DisablePowerManagement";
// Switches of the product key.
inline constexpr wchar_t kIeTmpToStorageValue[] = L"storperfIETmpToStorage";
inline constexpr wchar_t kRealCloseButtonValue[] = L"RealCloseButton";
inline constexpr wchar_t kBatteryMeterValue[] = L"BatteryMeter";

struct TweakSettings {
    DWORD glyphCacheLimit;
    DWORD animate;
    DWORD fatCacheSize;
    DWORD replStoreCacheSize;
    DWORD browserCacheLimit;
    DWORD ieTmpToStorage;
    wchar_t cabCommand[kPathChars];
    DWORD realCloseButton;
    DWORD batteryMeter;
    DWORD asyncMacDisablePowerManagement;
};

TweakSettings& ProgramTweakSettings();

// The CAB install command keeps the installed files.
bool CabCommandKeepsFiles(const wchar_t* command);

// Reads the values each page shows into settings (failed reads keep the old values).
void ReadDisplaySettings(TweakSettings& settings);
void ReadStorageSettings(TweakSettings& settings);
void ReadAddonSettings(TweakSettings& settings);
