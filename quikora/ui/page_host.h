// What the page input logic needs from the program around it: repainting, beeps, questions, the
// page layout, and the operations the page items start. The program wires the real ones (the main
// window, the registry, the task list); tests wire recording fakes, so taps and keys are tested
// without a window.
#pragma once

#include "page_model.h"

class PageHost {
public:
    virtual ~PageHost() = default;

    // Repaint requests: the whole window, or one rectangle of it.
    virtual void InvalidateAll() = 0;
    virtual void Invalidate(const RECT& rect) = 0;
    // MessageBeep(type).
    virtual void Beep(UINT type) = 0;
    // A Yes/No question with the program's caption and the text of a string key; true on Yes.
    virtual bool AskYesNo(const wchar_t* stringKey) = 0;

    virtual void InitPage(int page) = 0;
    virtual void LayoutPage(int page, bool rowsOnly) = 0;
    // A setting changed that needs a device reset to take effect.
    virtual void SetResetNeeded() = 0;

    // The operations of the page items. Each acts for the item (and list line) it is given and
    // returns true when the whole window must be repainted.
    virtual bool AddDeleteTaskFromDataBase(PageItem& item, int line) = 0;
    virtual bool ChangeTaskPriority(PageItem& item, int part, int line) = 0;
    virtual bool RunCloseTask(PageItem& item, int line) = 0;
    virtual bool ToggleMonitor(PageItem& item) = 0;
    virtual bool AddProgramToList(PageItem& item) = 0;
    virtual bool RefreshProcessList(PageItem& item) = 0;
    virtual bool CloseAllTasks(PageItem& item) = 0;
    virtual bool StepGlyphCacheLimit(PageItem& item, bool up) = 0;
    virtual bool ToggleAnimation(PageItem& item) = 0;
    virtual bool ToggleStorageSetting(PageItem& item, int entry) = 0;
    virtual void CleanBrowserData() = 0;
    virtual bool ToggleAddonSetting(PageItem& item, int line) = 0;
    virtual bool LaunchBenchmark(PageItem& item, int line) = 0;
    virtual void RevertToDefaultRegistryKeys() = 0;
};
