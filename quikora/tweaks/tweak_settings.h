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
inline constexpr wchar_t kCabCommandOff[] = L"wceload.exe \"%1\"";
inline constexpr wchar_t kCabCommandOn[] = L"wceload.exe \"%1\" /nodelete";
// The communication drivers whose power management the add-ons page switches, in the order written.
inline constexpr wchar_t kAsyncMacParmsKey[] = L"Comm\\AsyncMac1\\Parms\\";
inline constexpr wchar_t kIrsirParmsKey[] = L"Comm\\Irsir1\\Parms\\";
inline constexpr wchar_t kPptpParmsKey[] = L"Comm\\PPTP1\\Parms\\";
inline constexpr wchar_t kL2tpParmsKey[] = L"Comm\\L2TP1\\Parms\\";
inline constexpr wchar_t kDisablePowerManagementValue[] = L"DisablePowerManagement";
// Under HKEY_CURRENT_USER: the browser's folders.
inline constexpr wchar_t kShellFoldersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\shell Folders\\";
inline constexpr wchar_t kBrowserCacheFolderValue[] = L"Cache";
inline constexpr wchar_t kBrowserHistoryFolderValue[] = L"History";
inline constexpr wchar_t kBrowserCookiesFolderValue[] = L"Cookies";
// Switches of the product key.
inline constexpr wchar_t kIeTmpToStorageValue[] = L"storperfIETmpToStorage";
inline constexpr wchar_t kRealCloseButtonValue[] = L"RealCloseButton";
inline constexpr wchar_t kBatteryMeterValue[] = L"BatteryMeter";
inline constexpr wchar_t kDefaultRegistrySavedValue[] = L"DefaultRegistrySaved";
inline constexpr wchar_t kSavedCacheFolderValue[] = L"storperfCache";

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

// One registry value a tweak writes: a DWORD, or (REG_SZ) a text written with its terminator.
struct RegistryWrite {
    HKEY root;
    const wchar_t* key;
    const wchar_t* name;  // nullptr: the key's default value
    DWORD type;           // REG_DWORD or REG_SZ
    DWORD number;
    const wchar_t* text;
};
constexpr int kMaxTweakWrites = 4;

// What a switch of the storage page (entry 0, 1, 2, 4 or 5) writes for its new state, in order;
// the count (0 for an entry without a switch).
int StorageSwitchWrites(int entry, bool on, RegistryWrite (&out)[kMaxTweakWrites]);
// The power management switch of the add-ons page: DisablePowerManagement = 1 - on under the four
// drivers, AsyncMac1 first.
int PowerManagementWrites(bool on, RegistryWrite (&out)[kMaxTweakWrites]);
// Sets the value (creating its key); false, logged, when it cannot.
bool ApplyWrite(const RegistryWrite& write);

// The glyph-cache slider: the step a "-" (up = false) or "+" tap leads to from the limit the
// device has. A limit that is none of the steps counts as its nearest step.
struct GlyphCacheStep {
    bool atEnd;    // no step that way: beep, write nothing
    int index;     // the knob's step afterwards
    DWORD limit;   // the value to write (one of the four steps) unless atEnd
};
GlyphCacheStep NextGlyphCacheStep(DWORD limit, bool up);

// A device value that the first run copies into the product key and the revert writes back.
struct SavedSetting {
    HKEY root;
    const wchar_t* key;
    const wchar_t* name;   // nullptr: the default value
    DWORD type;            // REG_DWORD or REG_SZ
    const wchar_t* saved;  // its copy under the product key
    DWORD fallbackNumber;  // the copy when the device has no value
    const wchar_t* fallbackText;
};
// In the order the copies are taken and written back. The add-on switches of the product key are
// set after the first kSavedBeforeSwitches of them.
extern const SavedSetting kSavedSettings[12];
constexpr int kSavedBeforeSwitches = 8;

// The first run's copy of every setting: once per device (DefaultRegistrySaved). A device value
// that is missing, of another type or too long gives the fallback (logged). Logs as the main
// program does.
void SaveDefaultSettings();
// Writes every saved copy back to the device value with the setting's type, and sets the add-on
// switches to their first-run state. A copy that is missing or cannot be read writes the fallback
// (logged); an empty cache folder is never written (logged), the browser keeps the one it has.
void RestoreSavedSettings();
