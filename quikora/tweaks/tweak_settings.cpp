// Reading the tweakable settings for display.
#include "tweak_settings.h"

#include <cwchar>

#include "qk/debug_log.h"
#include "qk/registry.h"
#include "qk/text.h"
#include "ui/layout.h"

// The one copy of the settings that every page reads and writes; it is zeroed on first use and
// lives until the program ends, so a value no read has yet filled shows as 0.
TweakSettings& ProgramTweakSettings()
{
    static TweakSettings settings{};
    return settings;
}

bool CabCommandKeepsFiles(const wchar_t* command)
{
    // A null command gives false. Any occurrence of the switch counts, so kCabCommandOn gives true
    // and kCabCommandOff false.
    return command && wcsstr(command, kCabKeepFilesSwitch) != nullptr;
}

static void ReadDword(HKEY root, const wchar_t* key, const wchar_t* value, DWORD* out)
{
    // Seeding v with the current value means a failed read leaves *out exactly as it was, which
    // the header promises for every page read.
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
    // The text is read into a local buffer and copied only on success, so a missing or failed
    // default value keeps the previous cabCommand.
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

// --- what the switches write ----------------------------------------------------------------------

static RegistryWrite Dword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD number)
{
    return RegistryWrite{root, key, name, REG_DWORD, number, nullptr};
}

int StorageSwitchWrites(int entry, bool on, RegistryWrite (&out)[kMaxTweakWrites])
{
    // Each size is multiplied by state, so off writes 0 and on writes the full size. For example,
    // entry 0 on writes EnableCache = 1, then CacheSize = 4096. ToggleStorageSetting mirrors these
    // same numbers into the settings copy, so the two must change together.
    const DWORD state = on ? 1 : 0;
    switch (entry) {
    case 0:
        out[0] = Dword(HKEY_LOCAL_MACHINE, kFatfsKey, kFatfsEnableCacheValue, state);
        out[1] = Dword(HKEY_LOCAL_MACHINE, kFatfsKey, kFatfsCacheSizeValue, 4096 * state);
        return 2;
    case 1:
        out[0] = Dword(HKEY_LOCAL_MACHINE, kReplFilterKey, kReplStoreCacheSizeValue, 4096 * state);
        return 1;
    case 2:
        out[0] = Dword(HKEY_CURRENT_USER, kBrowserCacheKey, kBrowserCacheLimitValue, 8192 * state);
        return 1;
    case 4:
        out[0] = Dword(HKEY_LOCAL_MACHINE, kProductKey, kIeTmpToStorageValue, state);
        return 1;
    case 5:
        out[0] = RegistryWrite{HKEY_CLASSES_ROOT, kCabCommandKey, nullptr, REG_SZ, 0,
                               on ? kCabCommandOn : kCabCommandOff};
        return 1;
    // Entry 3 and any other entry have no switch; returning 0 makes the caller's ApplyWrites write
    // nothing.
    default:
        return 0;
    }
}

int PowerManagementWrites(bool on, RegistryWrite (&out)[kMaxTweakWrites])
{
    // The registry value disables, so it is the inverse of the switch: on writes 0 and off writes
    // 1.
    const DWORD disable = on ? 0 : 1;
    const wchar_t* const keys[] = {kAsyncMacParmsKey, kIrsirParmsKey, kPptpParmsKey, kL2tpParmsKey};
    // The four writes fill kMaxTweakWrites exactly, so adding a fifth driver needs a larger array.
    for (int i = 0; i < 4; ++i)
        out[i] = Dword(HKEY_LOCAL_MACHINE, keys[i], kDisablePowerManagementValue, disable);
    return 4;
}

bool ApplyWrite(const RegistryWrite& w)
{
    bool ok;
    if (w.type == REG_SZ) {
        // A null text is written as an empty string. The byte count includes the terminator, so
        // "abc" is written as 4 units, 8 bytes.
        const wchar_t* text = w.text ? w.text : L"";
        const DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
        ok = RegWriteValue(w.root, w.key, w.name, REG_SZ, text, bytes);
    } else {
        // Every type other than REG_SZ is written as a DWORD from number.
        ok = RegWriteValue(w.root, w.key, w.name, REG_DWORD, &w.number, sizeof w.number);
    }
    if (!ok)
        DebugLog(kLogMain, L"cannot write %s%s", w.key, w.name ? w.name : L"(default)");
    return ok;
}

GlyphCacheStep NextGlyphCacheStep(DWORD limit, bool up)
{
    // The limit's position among the four steps, 0 to 3. Moving one step means adding 1 for up and
    // -1 for down.
    const int index = GlyphCacheStepIndex(limit);
    const int next = index + (up ? 1 : -1);
    // Past either end, the current index and limit come back unchanged, so the knob stays put. For
    // example, index 3 with up gives next 4, which is atEnd.
    if (next < 0 || next > 3)
        return GlyphCacheStep{true, index, limit};
    return GlyphCacheStep{false, next, kGlyphCacheSteps[next]};
}

// --- the first-run copy and its revert -------------------------------------------------------------

const SavedSetting kSavedSettings[12] = {
    {HKEY_LOCAL_MACHINE, kGlyphCacheKey, kGlyphCacheValue, REG_DWORD, L"videolimit", 8192, nullptr},
    {HKEY_LOCAL_MACHINE, kGweKey, kAnimateValue, REG_DWORD, L"videoAnimate", 0, nullptr},
    {HKEY_LOCAL_MACHINE, kFatfsKey, kFatfsEnableCacheValue, REG_DWORD, L"storperfEnableCache", 0, nullptr},
    {HKEY_LOCAL_MACHINE, kFatfsKey, kFatfsCacheSizeValue, REG_DWORD, L"storperfCacheSize", 0, nullptr},
    {HKEY_LOCAL_MACHINE, kReplFilterKey, kReplStoreCacheSizeValue, REG_DWORD, L"storperfReplStoreCacheSize", 0,
     nullptr},
    {HKEY_CURRENT_USER, kBrowserCacheKey, kBrowserCacheLimitValue, REG_DWORD, L"storperfCacheLimit", 0, nullptr},
    {HKEY_CURRENT_USER, kShellFoldersKey, kBrowserCacheFolderValue, REG_SZ, kSavedCacheFolderValue, 0, L""},
    {HKEY_CLASSES_ROOT, kCabCommandKey, nullptr, REG_SZ, L"storperfCommand", 0, kCabCommandOff},
    {HKEY_LOCAL_MACHINE, kAsyncMacParmsKey, kDisablePowerManagementValue, REG_DWORD, L"asyncMac1DisPwrMngmt", 1,
     nullptr},
    {HKEY_LOCAL_MACHINE, kIrsirParmsKey, kDisablePowerManagementValue, REG_DWORD, L"Irsir1DisPwrMngmt", 1, nullptr},
    {HKEY_LOCAL_MACHINE, kPptpParmsKey, kDisablePowerManagementValue, REG_DWORD, L"PPTP1DisPwrMngmt", 1, nullptr},
    {HKEY_LOCAL_MACHINE, kL2tpParmsKey, kDisablePowerManagementValue, REG_DWORD, L"L2TP1DisPwrMngmt", 1, nullptr},
};

namespace {

// A value as read: a DWORD or a text of at most 259 units.
struct SettingValue {
    // Fallbacks are put in number and text before a read, so whatever the read does not replace
    // stays as the fallback.
    DWORD number;
    wchar_t text[kPathChars];
};

enum class ReadOutcome { Read, Missing, Unreadable };

// Unreadable: the value exists but is of another type, or a text too long for its buffer.
ReadOutcome ReadSetting(HKEY root, const wchar_t* key, const wchar_t* name, DWORD type, SettingValue& v)
{
    const bool ok = type == REG_SZ ? RegReadValue(root, key, name, REG_SZ, v.text, sizeof v.text)
                                   : RegReadValue(root, key, name, REG_DWORD, &v.number, sizeof v.number);
    if (ok)
        return ReadOutcome::Read;
    // The read failed, so the key is opened to tell an absent key or value (Missing) from a value
    // that exists but could not be read as asked (Unreadable).
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return ReadOutcome::Missing;
    // With null type and data pointers, the query only checks that the named value exists.
    const LONG status = RegQueryValueExW(opened, name, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(opened);
    return status == ERROR_SUCCESS ? ReadOutcome::Unreadable : ReadOutcome::Missing;
}

bool WriteSetting(HKEY root, const wchar_t* key, const wchar_t* name, DWORD type, const SettingValue& v)
{
    // Both number and text are passed; ApplyWrite uses only the one that matches type.
    RegistryWrite w{root, key, name, type, v.number, v.text};
    return ApplyWrite(w);
}

void WriteSwitch(const wchar_t* name, DWORD value)
{
    ApplyWrite(RegistryWrite{HKEY_LOCAL_MACHINE, kProductKey, name, REG_DWORD, value, nullptr});
}

void WriteFirstRunSwitches()
{
    // First-run state of the add-on switches: the close button off, the battery meter on.
    WriteSwitch(kRealCloseButtonValue, 0);
    WriteSwitch(kBatteryMeterValue, 1);
}

const wchar_t* NameOf(const SavedSetting& s)
{
    return s.name ? s.name : L"(default)";
}

bool IsCacheFolder(const SavedSetting& s)
{
    // The cache-folder entry is found by its saved name, not by its place in the table.
    return wcscmp(s.saved, kSavedCacheFolderValue) == 0;
}

}  // namespace

void SaveDefaultSettings()
{
    SettingValue flag{};
    switch (ReadSetting(HKEY_LOCAL_MACHINE, kProductKey, kDefaultRegistrySavedValue, REG_DWORD, flag)) {
    case ReadOutcome::Read:
        // Any nonzero flag means the copy was already taken; a flag of 0 is treated like a missing
        // one, and the copy is taken.
        if (flag.number != 0)
            return;
        break;
    case ReadOutcome::Unreadable:
        // Taking the copy again would replace the device's first values with today's.
        DebugLog(kLogMain, L"%s is no DWORD: the saved copies are kept", kDefaultRegistrySavedValue);
        return;
    case ReadOutcome::Missing: break;
    }
    DebugLog(kLogMain, L"write default");
    for (int i = 0; i < 12; ++i) {
        // When i reaches 8, the switches are written just before the four power-management copies.
        if (i == kSavedBeforeSwitches)
            WriteFirstRunSwitches();
        const SavedSetting& s = kSavedSettings[i];
        SettingValue v{};
        v.number = s.fallbackNumber;
        if (s.fallbackText)
            CopyText(v.text, kPathChars, s.fallbackText);
        // A value of another type, or a text too long for its buffer, is kept as the fallback: the
        // revert then writes that back, so that no tweak outlives "Restore defaults".
        if (ReadSetting(s.root, s.key, s.name, s.type, v) == ReadOutcome::Unreadable)
            DebugLog(kLogMain, L"%s%s cannot be read: %s saved as the fallback", s.key, NameOf(s), s.saved);
        // The copy is always written, so a missing device value stores its fallback; for example,
        // the glyph-cache limit stores 8192.
        WriteSetting(HKEY_LOCAL_MACHINE, kProductKey, s.saved, s.type, v);
    }
    // The flag is written only after all twelve copies, so a run that stops part-way takes the
    // whole copy again on the next start.
    const DWORD saved = 1;
    RegWriteHklm(kProductKey, kDefaultRegistrySavedValue, REG_DWORD, &saved, sizeof saved);
}

void RestoreSavedSettings()
{
    for (int i = 0; i < 12; ++i) {
        if (i == kSavedBeforeSwitches)
            WriteFirstRunSwitches();
        const SavedSetting& s = kSavedSettings[i];
        SettingValue v{};
        v.number = s.fallbackNumber;
        if (s.fallbackText)
            CopyText(v.text, kPathChars, s.fallbackText);
        // The saved copy is read from the product key into v, which already holds the fallback.
        const ReadOutcome got = ReadSetting(HKEY_LOCAL_MACHINE, kProductKey, s.saved, s.type, v);
        if (got != ReadOutcome::Read)
            DebugLog(kLogMain, L"saved %s %s: the fallback written", s.saved,
                     got == ReadOutcome::Missing ? L"missing" : L"of the wrong type");
        // This entry's fallback text is empty, so a missing saved folder also ends here and no
        // empty path is ever written.
        if (IsCacheFolder(s) && v.text[0] == L'\0') {
            // An empty folder would send the browser's cache nowhere: the folder it has stays.
            DebugLog(kLogMain, L"no saved cache folder: %s%s left as it is", s.key, NameOf(s));
            continue;
        }
        // The value goes back to its original root, key and name, with the setting's own type.
        WriteSetting(s.root, s.key, s.name, s.type, v);
    }
}
