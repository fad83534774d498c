// The page side of the tweaks: the display, storage and add-ons pages' switches and slider, the
// revert of every tweak, and the cache folder's move with its message. Each operation writes the
// registry as the settings table says, then shows the new state in the page table.
#include <windows.h>

#include <ce/ce.h>

#include "ui/app_state.h"
#include "browser_files.h"
#include "qk/debug_log.h"
#include "qk/display.h"
#include "qk/paths.h"
#include "qk/registry.h"
#include "qk/runtime.h"
#include "qk/text.h"
#include "task_table.h"
#include "tweaks/addons.h"
#include "tweaks/tweak_settings.h"
#include "tweaks/tweaks.h"

namespace {

int ItemIndex(const Page& page, const PageItem& item)
{
    return static_cast<int>(&item - page.items);
}

int SwitchImage(bool on)
{
    return on ? kImgToggleOn : kImgToggleOff;
}

void ApplyWrites(const RegistryWrite* writes, int count)
{
    for (int i = 0; i < count; ++i)
        ApplyWrite(writes[i]);
}

// The page's switch of entry shows its new state; false when the entry has no switch.
bool FlipEntry(Page& page, PageItem& item, int entry, bool* on)
{
    PageList& list = page.list;
    if (entry < 0 || entry >= kEntrySlots || !list.entryIsToggle[entry] || item.partCount < kToggleRowParts)
        return false;
    list.entryOn[entry] = list.entryOn[entry] ? 0 : 1;
    *on = list.entryOn[entry] != 0;
    item.parts[0].image = SwitchImage(*on);
    return true;
}

void UnflipEntry(Page& page, PageItem& item, int entry)
{
    page.list.entryOn[entry] = 0;
    item.parts[0].image = SwitchImage(false);
}

}  // namespace

bool StepGlyphCacheLimit(PageItem& item, bool up)
{
    Page& page = ProgramPages().pages[kDisplayPage];
    page.focusItem = ItemIndex(page, item);
    item.image = kImgButtonSmall;
    TweakSettings& settings = ProgramTweakSettings();
    ReadDisplaySettings(settings);
    const GlyphCacheStep step = NextGlyphCacheStep(settings.glyphCacheLimit, up);
    if (step.atEnd) {
        ce::MessageBeep(1);
        return true;
    }
    ApplyWrite(RegistryWrite{HKEY_LOCAL_MACHINE, kGlyphCacheKey, kGlyphCacheValue, REG_DWORD, step.limit, nullptr});
    settings.glyphCacheLimit = step.limit;
    MoveGlyphCacheKnob(page, step.index);
    App().resetNeeded = true;
    return true;
}

bool ToggleAnimation(PageItem& item)
{
    Page& page = ProgramPages().pages[kDisplayPage];
    page.focusItem = ItemIndex(page, item);
    TweakSettings& settings = ProgramTweakSettings();
    ReadDisplaySettings(settings);
    // Any value but 0 counts as on; the switch writes 1 - value, so only 0 and 1 are ever written.
    const DWORD next = settings.animate == 0 ? 1 : 0;
    ApplyWrite(RegistryWrite{HKEY_LOCAL_MACHINE, kGweKey, kAnimateValue, REG_DWORD, next, nullptr});
    settings.animate = next;
    item.image = next != 0 ? kImgToggleOff : kImgToggleOn;
    App().resetNeeded = true;
    return true;
}

bool ToggleStorageSetting(PageItem& item, int entry)
{
    Page& page = ProgramPages().pages[kStoragePage];
    bool on = false;
    if (!FlipEntry(page, item, entry, &on))
        return false;
    RegistryWrite writes[kMaxTweakWrites];
    ApplyWrites(writes, StorageSwitchWrites(entry, on, writes));
    TweakSettings& settings = ProgramTweakSettings();
    switch (entry) {
    case 0: settings.fatCacheSize = on ? 4096 : 0; break;
    case 1: settings.replStoreCacheSize = on ? 4096 : 0; break;
    case 2: settings.browserCacheLimit = on ? 8192 : 0; break;
    case 4:
        settings.ieTmpToStorage = on ? 1 : 0;
        if (!MoveIETempFilesToStorage(on)) {
            // Refused, and told: the switch goes back off, and nothing changed that needs a reset.
            UnflipEntry(page, item, entry);
            ApplyWrite(RegistryWrite{HKEY_LOCAL_MACHINE, kProductKey, kIeTmpToStorageValue, REG_DWORD, 0, nullptr});
            settings.ieTmpToStorage = 0;
            return true;
        }
        break;
    case 5: CopyText(settings.cabCommand, kPathChars, on ? kCabCommandOn : kCabCommandOff); break;
    default: break;
    }
    App().resetNeeded = true;
    return true;
}

bool ToggleAddonSetting(PageItem& item, int line)
{
    Page& page = ProgramPages().pages[kAddonsPage];
    const int entry = page.list.firstVisible + line;
    page.focusItem = ItemIndex(page, item);
    page.list.selectedEntry = entry;
    page.list.savedPart = 0;
    item.selectedPart = 0;
    // The close button is worked with the pen alone: on a device with keys only its line says so,
    // and the switch can be turned off but not on.
    if (entry == 0 && !IsPocketPC() && !page.list.entryOn[0]) {
        DebugLog(kLogMain, L"Close button needs a pen: not turned on without a touch screen.");
        MessageBeep(0);
        return true;
    }
    bool on = false;
    if (!FlipEntry(page, item, entry, &on))
        return true;
    switch (entry) {
    case 0: SetCloseButtonEnabled(on); break;
    case 1: SetBatteryMeterEnabled(on); break;
    case 2: {
        RegistryWrite writes[kMaxTweakWrites];
        ApplyWrites(writes, PowerManagementWrites(on, writes));
        ProgramTweakSettings().asyncMacDisablePowerManagement = on ? 0 : 1;
        App().resetNeeded = true;
        break;
    }
    default: break;
    }
    return true;
}

namespace {

// The move to a card cannot be made: the owner hears and reads it, the log says why.
bool RefuseMove(const wchar_t* reason, const wchar_t* detail)
{
    DebugLog(kLogMain, L"%s%s: Cache left as it is", reason, detail);
    ce::MessageBeep(0);
    MessageBoxW(App().mainWindow, GetString(L"String37QK"), L"Quikora", MB_OK | MB_ICONEXCLAMATION);
    DebugLog(kLogMain, L"-MoveIETempFilesToStorage done.");
    return false;
}

bool WriteCacheFolder(const wchar_t* folder)
{
    return ApplyWrite(RegistryWrite{HKEY_CURRENT_USER, kShellFoldersKey, kBrowserCacheFolderValue, REG_SZ, 0, folder});
}

}  // namespace

bool MoveIETempFilesToStorage(bool on)
{
    DebugLog(kLogMain, L"+MoveIETempFilesToStorage call.");
    wchar_t saved[kPathChars] = L"";
    const bool haveSaved = RegReadHklm(kProductKey, kSavedCacheFolderValue, REG_SZ, saved, sizeof saved) && saved[0];
    if (!on) {
        if (haveSaved) {
            DebugLog(kLogMain, L"default loc %s", saved);
            WriteCacheFolder(saved);
        } else {
            // Writing an empty folder would lose where the cache was; the card's folder stays.
            DebugLog(kLogMain, L"no saved default cache folder: Cache left as it is");
        }
        DebugLog(kLogMain, L"-MoveIETempFilesToStorage done.");
        return true;
    }
    wchar_t card[kPathChars];
    if (!FindStorageCard(card, kPathChars))
        return RefuseMove(L"no storage card", L"");
    DebugLog(kLogMain, L"p1 %s", saved);
    if (!haveSaved)
        return RefuseMove(L"no saved default cache folder", L"");
    wchar_t component[kPathChars];
    LastPathComponent(saved, component, kPathChars);
    wchar_t reversed[kPathChars];
    CopyText(reversed, kPathChars, component);
    _wcsrev(reversed);
    DebugLog(kLogMain, L"p2 %s", reversed);
    DebugLog(kLogMain, L"p3 %s", component);
    DebugLog(kLogMain, L"p4 %s", card);
    wchar_t folder[kPathChars];
    switch (StorageCacheFolder(card, component, folder, kPathChars)) {
    case CardFolder::NoFolder: return RefuseMove(L"the saved folder names no folder for the card: ", saved);
    case CardFolder::TooLong: return RefuseMove(L"the folder on the card would pass 259 units: ", card);
    case CardFolder::Made: break;
    }
    DebugLog(kLogMain, L"tmpstorageloc %s", folder);
    WriteCacheFolder(folder);
    DebugLog(kLogMain, L"-MoveIETempFilesToStorage done.");
    return true;
}

void RevertToDefaultRegistryKeys()
{
    DebugLog(kLogMain, L"+RevertToDefaultRegistryKeys call.");
    RestoreSavedSettings();
    DebugLog(kLogMain, L"Delete QKMon settings.");
    DeleteFileW(SettingsFilePath());
    ProgramTaskTable().databaseCount = 0;
    GetProcessList();
    InitPage(kTasksPage);
    DebugLog(kLogMain, L"-RevertToDefaultRegistryKeys done.");
}
