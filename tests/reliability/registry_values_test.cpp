// Every registry value the suite reads, stored wrong: of another type, too short, too long, or
// missing. Each reader must give what it gives when the value is missing (its fallback), and a
// good value must change what it gives (so that the row really reads that value).
//
// The test runs on private copies of HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and HKEY_CLASSES_ROOT
// (RegOverridePredefKey), so tests running beside it never see its values.
#include <windows.h>

#include <gtest/gtest.h>

#include <ce/ce.h>
#include <ce/device.h>

#include <functional>
#include <string>
#include <vector>

#include "qk/debug_log.h"
#include "qk/paths.h"
#include "qk/registry.h"
#include "tweaks/tweak_settings.h"

namespace {

// Each run creates its own subkey, named by the process id, under this path in the real
// HKEY_CURRENT_USER. Concurrent test processes therefore never share a tree.
constexpr wchar_t kPrivateRoot[] = L"Software\\QuikoraReliabilityTest";

// Gives the test private copies of HKLM, HKCU and HKCR. The constructor creates three subkeys and
// maps each predefined root onto one of them with RegOverridePredefKey. The destructor removes the
// mappings, then deletes the whole tree. Ok() is false if any create or override failed.
class PrivateRegistry {
public:
    PrivateRegistry()
    {
        // For process 1234 this gives kPrivateRoot followed by "\1234", with subkeys "HKLM",
        // "HKCU" and "HKCR" below it.
        name_ = std::wstring(kPrivateRoot) + L"\\" + std::to_wstring(GetCurrentProcessId());
        const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT};
        const wchar_t* names[] = {L"HKLM", L"HKCU", L"HKCR"};
        HKEY keys[3] = {};
        // All three subkeys are created under the real HKCU before any override. If HKCU were
        // overridden first, the later creates would land inside the private HKCU copy. After a
        // failure the && stops further creates, and those handles stay null.
        for (int i = 0; i < 3; ++i)
            ok_ = ok_ && RegCreateKeyExW(HKEY_CURRENT_USER, (name_ + L"\\" + names[i]).c_str(), 0, nullptr, 0,
                                         KEY_ALL_ACCESS, nullptr, &keys[i], nullptr) == ERROR_SUCCESS;
        // Overrides stop at the first failure. Any roots already remapped stay remapped until the
        // destructor resets them.
        for (int i = 0; i < 3 && ok_; ++i) ok_ = RegOverridePredefKey(roots[i], keys[i]) == ERROR_SUCCESS;
        // Handles left null by a failed create are skipped.
        for (HKEY k : keys)
            if (k) RegCloseKey(k);
    }
    ~PrivateRegistry()
    {
        // A null key restores a root's normal mapping. This must run before the delete so that
        // HKEY_CURRENT_USER names the real hive where name_ lives, not the private copy.
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) RegOverridePredefKey(root, nullptr);
        RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
    }
    bool Ok() const { return ok_; }

private:
    std::wstring name_;
    bool ok_ = true;
};

// One registry value the suite reads: where it lives, its expected type, a good value, and a
// reader. The reader turns what the suite makes of the value into text, so every row is compared
// the same way.
struct ValueRow {
    const char* what;
    HKEY root;
    const wchar_t* key;
    const wchar_t* name;  // nullptr: the default value
    DWORD type;           // REG_DWORD or REG_SZ
    const wchar_t* good;  // a good value (decimal for a DWORD)
    // Must give different text for the good value than when the value is missing; the test checks
    // this.
    std::function<std::wstring()> read;  // what the suite makes of the value
};

std::wstring Number(DWORD v) { return std::to_wstring(v); }

// Readers that keep their earlier value when a read fails start from this one.
constexpr DWORD kEarlier = 0x5EED;

// Presets every field the rows read to kEarlier, and cabCommand to "earlier". A reader that leaves
// a field alone then yields a known value that differs from every good value in the table.
TweakSettings Earlier()
{
    TweakSettings s{};
    s.glyphCacheLimit = s.animate = s.fatCacheSize = s.replStoreCacheSize = s.browserCacheLimit = kEarlier;
    s.ieTmpToStorage = s.realCloseButton = s.batteryMeter = s.asyncMacDisablePowerManagement = kEarlier;
    wcscpy(s.cabCommand, L"earlier");
    return s;
}

// Fixed rows cover the direct readers, the tweak readers and the device values seen back through
// ce:: calls. Then one row is added for each saved setting.
std::vector<ValueRow> Rows()
{
    using ce::SystemParametersInfoW;
    std::vector<ValueRow> rows = {
        {"EnableDebug", HKEY_LOCAL_MACHINE, kProductKey, L"EnableDebug", REG_DWORD, L"1",
         [] { return Number(ReadEnableDebug()); }},
        {"InstallPath", HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", REG_SZ, L"\\Program Files\\Quikora",
         [] {
             wchar_t out[kPathChars];
             const bool ok = ReadInstallPath(kProductKey, out, kPathChars);
             // The success flag goes into the compared text. A failed read therefore never equals
             // a good one, even if out happens to hold the same characters.
             return std::wstring(ok ? L"read " : L"none ") + out;
         }},
        {"glyph cache limit", HKEY_LOCAL_MACHINE, kGlyphCacheKey, kGlyphCacheValue, REG_DWORD, L"16384",
         [] { TweakSettings s = Earlier(); ReadDisplaySettings(s); return Number(s.glyphCacheLimit); }},
        {"Animate", HKEY_LOCAL_MACHINE, kGweKey, kAnimateValue, REG_DWORD, L"1",
         [] { TweakSettings s = Earlier(); ReadDisplaySettings(s); return Number(s.animate); }},
        {"FATFS CacheSize", HKEY_LOCAL_MACHINE, kFatfsKey, kFatfsCacheSizeValue, REG_DWORD, L"4096",
         [] { TweakSettings s = Earlier(); ReadStorageSettings(s); return Number(s.fatCacheSize); }},
        {"ReplStoreCacheSize", HKEY_LOCAL_MACHINE, kReplFilterKey, kReplStoreCacheSizeValue, REG_DWORD, L"4096",
         [] { TweakSettings s = Earlier(); ReadStorageSettings(s); return Number(s.replStoreCacheSize); }},
        {"browser CacheLimit", HKEY_CURRENT_USER, kBrowserCacheKey, kBrowserCacheLimitValue, REG_DWORD, L"8192",
         [] { TweakSettings s = Earlier(); ReadStorageSettings(s); return Number(s.browserCacheLimit); }},
        {"IE files to storage", HKEY_LOCAL_MACHINE, kProductKey, kIeTmpToStorageValue, REG_DWORD, L"1",
         [] { TweakSettings s = Earlier(); ReadStorageSettings(s); return Number(s.ieTmpToStorage); }},
        {"CAB command", HKEY_CLASSES_ROOT, kCabCommandKey, nullptr, REG_SZ, kCabCommandOn,
         [] { TweakSettings s = Earlier(); ReadStorageSettings(s); return std::wstring(s.cabCommand); }},
        {"RealCloseButton", HKEY_LOCAL_MACHINE, kProductKey, kRealCloseButtonValue, REG_DWORD, L"1",
         [] { TweakSettings s = Earlier(); ReadAddonSettings(s); return Number(s.realCloseButton); }},
        {"BatteryMeter", HKEY_LOCAL_MACHINE, kProductKey, kBatteryMeterValue, REG_DWORD, L"1",
         [] { TweakSettings s = Earlier(); ReadAddonSettings(s); return Number(s.batteryMeter); }},
        {"AsyncMac power management", HKEY_LOCAL_MACHINE, kAsyncMacParmsKey, kDisablePowerManagementValue, REG_DWORD,
         L"1", [] { TweakSettings s = Earlier(); ReadAddonSettings(s); return Number(s.asyncMacDisablePowerManagement); }},
        {"device Platform", HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kPlatformValue, REG_SZ, L"SmartPhone",
         [] {
             // Zero-filled, so a call that writes nothing gives an empty string. The size is
             // passed in bytes: 64 units, 128 bytes.
             wchar_t text[64] = L"";
             SystemParametersInfoW(ce::SPI_GETPLATFORMTYPE, 64 * sizeof(wchar_t), text, 0);
             return std::wstring(text);
         }},
        {"device OemInfo", HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kOemInfoValue, REG_SZ, L"Some handheld",
         [] {
             wchar_t text[128] = L"";
             SystemParametersInfoW(ce::SPI_GETOEMINFO, 128 * sizeof(wchar_t), text, 0);
             return std::wstring(text);
         }},
        {"device Language", HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kLanguageValue, REG_DWORD, L"1043",
         [] { return Number(ce::GetUserDefaultLangID()); }},
        {"device BatteryPercent", HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kBatteryPercentValue, REG_DWORD,
         L"37", [] {
             // Zero-initialised, so a call that fills nothing reports 0.
             ce::SYSTEM_POWER_STATUS_EX s{};
             ce::GetSystemPowerStatusEx(&s, TRUE);
             return Number(s.BatteryLifePercent);
         }},
        // Memory of the profile; without it the platform reports the host's figures.
        {"device ProgramMemoryKB", HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kProgramMemoryValue, REG_DWORD,
         L"65536", [] {
             // dwLength must be set before the call, as the MEMORYSTATUS structure requires.
             MEMORYSTATUS m{};
             m.dwLength = sizeof m;
             ce::GlobalMemoryStatus(&m);
             return std::to_wstring(m.dwTotalPhys);
         }},
        {"device StoreKB", HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kStoreValue, REG_DWORD, L"32768", [] {
             ce::STORE_INFORMATION store{};
             // A failed call gives "none", which differs from any stored size.
             return ce::GetStoreInformation(&store) ? Number(store.dwStoreSize) : std::wstring(L"none");
         }},
    };
    // The saved copies the revert writes back: a copy that cannot be read writes the fallback, as
    // a missing one does (the empty cache folder is never written: the device's folder stays).
    for (const SavedSetting& saved : kSavedSettings) {
        // The row's value is the stored copy under kProductKey, with a good value of "\Storage
        // Card\cache" or 4242. The reader first writes a known device value to the setting's own
        // place, then restores, then reads that place back. Only a good copy makes the result
        // depend on what the row stored.
        rows.push_back({"saved copy", HKEY_LOCAL_MACHINE, kProductKey, saved.saved, saved.type,
                        saved.type == REG_SZ ? L"\\Storage Card\\cache" : L"4242", [saved] {
                            // The device value starts as a known one; only a good copy replaces it.
                            const wchar_t device[] = L"device value";
                            // Written as exactly 4 bytes, matching REG_DWORD.
                            const DWORD deviceNumber = 77;
                            if (saved.type == REG_SZ)
                                RegWriteValue(saved.root, saved.key, saved.name, REG_SZ, device, sizeof device);
                            else
                                RegWriteValue(saved.root, saved.key, saved.name, REG_DWORD, &deviceNumber, 4);
                            // Whatever this writes to the setting's own place is what the reader
                            // reports. If it writes nothing there, "device value" or 77 remains.
                            RestoreSavedSettings();
                            wchar_t text[kPathChars] = L"";
                            DWORD number = 0;
                            if (saved.type == REG_SZ) {
                                // The buffer size is given in bytes (sizeof text), not in
                                // characters.
                                RegReadValue(saved.root, saved.key, saved.name, REG_SZ, text, sizeof text);
                                return std::wstring(text);
                            }
                            // number stays 0 if the read fails.
                            RegReadValue(saved.root, saved.key, saved.name, REG_DWORD, &number, sizeof number);
                            return Number(number);
                        }});
    }
    return rows;
}

// A missing key means there is nothing to delete, so nothing is reported. A null row.name targets
// the key's default value.
void Delete(const ValueRow& row)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(row.root, row.key, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, row.name);
        RegCloseKey(key);
    }
}

// Deleting first ensures the new value fully replaces one of another type or size. ASSERT_TRUE in
// a helper returns only from Store; the calling test carries on.
void Store(const ValueRow& row, DWORD type, const void* data, DWORD size)
{
    Delete(row);
    ASSERT_TRUE(RegWriteValue(row.root, row.key, row.name, type, data, size)) << row.what;
}

// A wrong way to store a value: a label for the failure message, the registry type written, and
// the raw bytes.
struct Corruption {
    const char* what;
    DWORD type;
    std::vector<BYTE> bytes;
};

std::vector<Corruption> CorruptionsFor(DWORD type)
{
    // Holds 70001 wide units with the terminator, so hugeBytes is 140002 bytes.
    const std::wstring huge(70000, L'x');  // past every buffer of ours, and past 64 KB
    std::vector<BYTE> hugeBytes(reinterpret_cast<const BYTE*>(huge.c_str()),
                                reinterpret_cast<const BYTE*>(huge.c_str()) + (huge.size() + 1) * 2);
    // 1200 bytes, each 0x79, with no zero pair anywhere.
    std::vector<BYTE> longText(600 * 2, 'y');  // 600 units of U+7979, no terminator
    // Each wrong-type case carries bytes that read as 1 if the type were ignored. Each REG_DWORD
    // case has the right type but 2, 0, 8 or 140002 bytes instead of 4.
    if (type == REG_DWORD) {
        return {
            {"a text", REG_SZ, {'1', 0, 0, 0}},
            {"binary of four bytes", REG_BINARY, {1, 0, 0, 0}},
            {"a QWORD", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}},
            {"a DWORD of two bytes", REG_DWORD, {1, 0}},
            {"a DWORD of no bytes", REG_DWORD, {}},
            {"a DWORD of eight bytes", REG_DWORD, {1, 0, 0, 0, 1, 0, 0, 0}},
            {"a huge DWORD", REG_DWORD, hugeBytes},
        };
    }
    // The first three cases store the wrong type with short valid-looking data. The last two keep
    // REG_SZ but make the text too long.
    return {
        {"a DWORD", REG_DWORD, {1, 0, 0, 0}},
        {"binary text", REG_BINARY, {'a', 0, 'b', 0, 0, 0}},
        {"a multi-string", REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0}},
        {"a text of 600 units", REG_SZ, longText},
        {"a text of 35000 units", REG_SZ, hugeBytes},
    };
}

// For each row: record the reader's output with the value missing, check that a good value changes
// it, check that each corruption brings back that same output, then check that deleting brings it
// back again.
TEST(RegistryValues, EveryValueStoredWrongGivesItsFallback)
{
    PrivateRegistry registry;
    ASSERT_TRUE(registry.Ok()) << "no private registry";
    // Runs inside the private registry, so every row's root resolves to the overridden copy.
    for (const ValueRow& row : Rows()) {
        SCOPED_TRACE(row.what);
        Delete(row);
        // The fallback is taken with the value absent, before anything is stored.
        const std::wstring fallback = row.read();

        if (row.type == REG_DWORD) {
            // Parsed as decimal, so "16384" becomes 16384.
            const DWORD good = wcstoul(row.good, nullptr, 10);
            Store(row, REG_DWORD, &good, sizeof good);
        } else {
            // The size includes the terminator: "SmartPhone" is 10 units, so 22 bytes.
            Store(row, REG_SZ, row.good, static_cast<DWORD>((wcslen(row.good) + 1) * sizeof(wchar_t)));
        }
        EXPECT_NE(row.read(), fallback) << "a good value changes nothing: the row does not read it";

        for (const Corruption& c : CorruptionsFor(row.type)) {
            // Store deletes first, so each corruption is seen alone, not on top of the good value.
            Store(row, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
            EXPECT_EQ(row.read(), fallback) << "stored as " << c.what;
        }
        // Leaves the row missing, so later rows start without it.
        Delete(row);
        EXPECT_EQ(row.read(), fallback) << "missing";
    }
}

// A text stored without its terminator or with an odd byte count is still the text.
TEST(RegistryValues, TextWithoutTerminatorOrWithAnOddByteReadsWhole)
{
    PrivateRegistry registry;
    ASSERT_TRUE(registry.Ok());
    const wchar_t text[] = L"\\Program Files\\Quikora";
    // The text is 22 units, so the sizes tried are 44 bytes (no terminator) and 45 bytes (one byte
    // of the terminator added).
    const DWORD units = static_cast<DWORD>(wcslen(text));
    for (DWORD size : {units * 2, units * 2 + 1}) {
        RegWriteValue(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", REG_SZ, text, size);
        wchar_t out[kPathChars];
        ASSERT_TRUE(ReadInstallPath(kProductKey, out, kPathChars)) << size;
        EXPECT_STREQ(out, text) << size;
        wchar_t direct[kPathChars];
        // The suite's plain value reader must also give the whole text, not only ReadInstallPath.
        ASSERT_TRUE(RegReadValue(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", REG_SZ, direct, sizeof direct));
        EXPECT_STREQ(direct, text) << size;
    }
}

}  // namespace

namespace {

// The setting's value under root\key as the suite reads it with its own type, or "(unreadable)".
std::wstring ReadTyped(HKEY root, const wchar_t* key, const wchar_t* name, DWORD type)
{
    // Quoting a text result keeps an empty string ("") distinct from "(unreadable)" and from any
    // number.
    if (type == REG_SZ) {
        wchar_t text[kPathChars] = L"";
        return RegReadValue(root, key, name, REG_SZ, text, sizeof text) ? L"\"" + std::wstring(text) + L"\""
                                                                        : L"(unreadable)";
    }
    DWORD number = 0;
    return RegReadValue(root, key, name, REG_DWORD, &number, sizeof number) ? Number(number) : L"(unreadable)";
}

// Formatted exactly as ReadTyped formats a readable value, so the two compare directly.
std::wstring FallbackOf(const SavedSetting& s)
{
    return s.type == REG_SZ ? L"\"" + std::wstring(s.fallbackText) + L"\"" : Number(s.fallbackNumber);
}

}  // namespace

// A device value the first start cannot read (missing, of another type, too long) is saved as its
// fallback, and "Restore defaults" writes that back with the setting's own type, so that no tweak
// outlives it. The one value never written back is an empty cache folder: the device keeps its own.
TEST(RegistryValues, FirstStartSavesTheFallbackOfEveryDeviceValueItCannotRead)
{
    PrivateRegistry registry;
    ASSERT_TRUE(registry.Ok());
    for (const SavedSetting& s : kSavedSettings) {
        // Used only for Delete and Store. It has no reader and no good value.
        const ValueRow row{"device value", s.root, s.key, s.name, s.type, L"", nullptr};
        std::vector<Corruption> cases = CorruptionsFor(s.type);
        // REG_NONE here only marks the "missing" case; it is never written.
        cases.push_back({"missing", REG_NONE, {}});
        if (s.type == REG_SZ) {
            const wchar_t expand[] = L"wceload.exe \"%1\"";
            cases.push_back({"a REG_EXPAND_SZ", REG_EXPAND_SZ,
                             std::vector<BYTE>(reinterpret_cast<const BYTE*>(expand),
                                               reinterpret_cast<const BYTE*>(expand) + sizeof expand)});
        }
        for (const Corruption& c : cases) {
            // Each wide character of the name is cut down to a char for the trace label.
            SCOPED_TRACE(std::string(s.saved, s.saved + wcslen(s.saved)) + " from " + c.what);
            // Wiping kProductKey removes the saved copies and the saved flag from the previous
            // case. SaveDefaultSettings then runs as on a first start.
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProductKey);
            if (c.type == REG_NONE)
                Delete(row);
            else
                Store(row, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
            SaveDefaultSettings();
            EXPECT_EQ(ReadTyped(HKEY_LOCAL_MACHINE, kProductKey, s.saved, s.type), FallbackOf(s)) << "saved";
            // The flag value must read as the DWORD 1 after saving.
            EXPECT_EQ(ReadTyped(HKEY_LOCAL_MACHINE, kProductKey, kDefaultRegistrySavedValue, REG_DWORD), L"1");

            // A tweak, then the revert.
            const DWORD tweaked = 4096;
            // Writes a tweak with the setting's own type: the DWORD 4096, or the text "tweak"
            // including its terminator.
            RegWriteValue(s.root, s.key, s.name, s.type == REG_SZ ? REG_SZ : REG_DWORD,
                          s.type == REG_SZ ? static_cast<const void*>(L"tweak") : &tweaked,
                          s.type == REG_SZ ? sizeof L"tweak" : sizeof tweaked);
            RestoreSavedSettings();
            // An empty text fallback marks the cache folder, which is never written back. The
            // tweak stays in that case.
            const bool emptyFolder = s.type == REG_SZ && s.fallbackText[0] == L'\0';
            EXPECT_EQ(ReadTyped(s.root, s.key, s.name, s.type), emptyFolder ? L"\"tweak\"" : FallbackOf(s))
                << "restored";
        }
        // Removes the device value so the next setting starts from a clean state.
        Delete(row);
    }
}
