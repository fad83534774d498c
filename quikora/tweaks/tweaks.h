// The tweak operations the pages start: the glyph cache, the animation switch, the storage and
// add-on switches, the browser folders, and the first-run snapshot with its revert. Each page
// operation acts for the item (and list line or entry) it is given and returns true when the whole
// window must be repainted.
#pragma once

#include "ui/page_model.h"

// First-run copy of the device's values of every tweak into the product key.
void LoadDefaultRegistryInfo();
// Writes the saved copies back, empties the task database and builds the task list again.
void RevertToDefaultRegistryKeys();

// Display page: one step of the glyph-cache limit ("-" down, "+" up); the animation switch.
bool StepGlyphCacheLimit(PageItem& item, bool up);
bool ToggleAnimation(PageItem& item);
// Storage page: switch of entry 0, 1, 2, 4 or 5.
bool ToggleStorageSetting(PageItem& item, int entry);
// Add-ons page: switch of line 0, 1 or 2.
bool ToggleAddonSetting(PageItem& item, int line);

// The browser's cache folder on a storage card (on) or back in its saved place (off). False when
// the move to a card is refused (no storage card, no saved folder, a folder that would not fit):
// the owner has been told with a beep and String37QK, the log says why, the registry is unchanged.
bool MoveIETempFilesToStorage(bool on);
// Deletes the files of the browser's cache, history and cookie folders (DeleteFilesInFolder).
void CleanBrowserData();
