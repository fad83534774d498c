// Closing and starting programs of the task list: the run/close button of a line and the memory
// page's close-all. Programs are closed by destroying their top-level window; nothing here ends a
// process. The suite's own companions are switched through the add-on control instead, so that
// their registry switches and startup shortcuts follow.
#include "closing.h"

#include <ce/ce.h>

#include <cmath>
#include <cwchar>

#include "addons.h"
#include "qk/debug_log.h"
#include "qk/system.h"
#include "qk/runtime.h"
#include "qk/text.h"

namespace {

// Matched as case-sensitive substrings of the executable name.
constexpr const wchar_t* kNeverClose[] = {L"Quikora.exe", L"Chargeline.exe", L"Tapquit.exe", L"Priowatch.exe",
                                          L"repllog.exe"};

struct AddOnName {
    const wchar_t* exeName;
    AddOn addOn;
};
constexpr AddOnName kAddOns[] = {
    {L"Chargeline.exe", AddOn::Chargeline},
    {L"Tapquit.exe", AddOn::Tapquit},
    {L"Priowatch.exe", AddOn::Priowatch},
};

bool Contains(const wchar_t* text, const wchar_t* part)
{
    return text && wcsstr(text, part) != nullptr;
}

void SwitchAddOn(AddOn addOn, bool on, CloseActions& actions)
{
    switch (addOn) {
    case AddOn::Chargeline:
        actions.SetBatteryMeter(on);
        break;
    case AddOn::Tapquit:
        actions.SetCloseButton(on);
        break;
    case AddOn::Priowatch:
        actions.SetMonitor(on);
        break;
    case AddOn::None:
        break;
    }
}

}  // namespace

AddOn AddOnOf(const wchar_t* exeName)
{
    for (const AddOnName& a : kAddOns)
        if (Contains(exeName, a.exeName))
            return a.addOn;
    return AddOn::None;
}

bool IsNeverClosed(const wchar_t* exeName)
{
    for (const wchar_t* entry : kNeverClose)
        if (Contains(exeName, entry))
            return true;
    return false;
}

double FreedMegabytes(double before, double after)
{
    const double freed = before - after;
    // A figure that grew, or one that is not a number, shows as nothing freed.
    return freed > 0 && std::isfinite(freed) ? freed : 0.0;
}

bool FormatFreedMessage(const wchar_t* lead, double freed, const wchar_t* tail, wchar_t* out, size_t outChars)
{
    if (!out || outChars == 0)
        return false;
    wchar_t figure[64];
    swprintf(figure, 64, L"%.3f", freed);
    out[0] = L'\0';
    const bool whole = AppendText(out, outChars, lead) && AppendText(out, outChars, L" ") &&
                       AppendText(out, outChars, figure) && AppendText(out, outChars, tail);
    return whole;
}

RunCloseResult RunCloseTaskRow(TaskTable& table, int row, CloseActions& actions)
{
    DebugLog(kLogMain, L"RunCloseTask");
    if (row < 0 || row >= table.rowCount || row >= kTaskRowCapacity) {
        DebugLog(kLogMain, L"RunCloseTask: no task at %d", row);
        return {RunCloseOutcome::NoRow, AddOn::None};
    }
    TaskRow& task = table.rows[row];
    DebugLog(kLogMain, L"RunCloseTask: name %s process 0x%X systemprocess %d running %d", task.exeName,
             static_cast<unsigned>(task.processId), task.isSystem, task.running);
    if (task.isSystem) {
        actions.Beep(0);
        actions.ShowMessage(GetString(L"String39QK"));
        return {RunCloseOutcome::SystemRefused, AddOn::None};
    }
    const AddOn addOn = AddOnOf(task.exeName);
    if (task.running) {
        task.running = 0;
        if (addOn != AddOn::None)
            SwitchAddOn(addOn, false, actions);
        else
            actions.CloseWindow(task.window);
        return {RunCloseOutcome::Closed, addOn};
    }
    DebugLog(kLogMain, L"execute file %s", task.path);
    if (addOn != AddOn::None)
        SwitchAddOn(addOn, true, actions);
    else
        actions.RunProgram(task.path);
    return {RunCloseOutcome::Started, addOn};
}

CloseAllResult CloseAllTaskRows(TaskTable& table, CloseActions& actions)
{
    CloseAllResult result{false, 0, 0.0};
    actions.Beep(1);
    if (!actions.AskYesNo(GetString(L"String43QK")))
        return result;
    result.confirmed = true;
    DebugLog(kLogMain, L"+CloseAllTasks call.");
    actions.ShowWaitCursor(true);

    const double before = actions.UsedMemory();
    DebugLog(kLogMain, L"memusage before closing all apps %f", before);
    actions.RebuildList(table);
    for (int i = 0; i < table.rowCount && i < kTaskRowCapacity; ++i) {
        const TaskRow& task = table.rows[i];
        const int kill = IsNeverClosed(task.exeName) ? 0 : 1;
        DebugLog(kLogMain, L"task susceptible for closing exename %s run %d issystem? %d haswind? %d kill %d",
                 task.exeName, task.running, task.isSystem, task.hasWindow, kill);
        if (kill && task.running && task.hasWindow && !task.isSystem) {
            DebugLog(kLogMain, L"this task will be closed title: %s UsedMem: %d", task.exeName,
                     static_cast<int>(actions.HeapUsage(table, task.processId)));
            actions.CloseWindow(task.window);
            ++result.closed;
        }
    }
    // Measured at once: a process may give its memory back only after this.
    const double after = actions.UsedMemory();
    DebugLog(kLogMain, L"memusage after closing all apps %f", after);
    DebugLog(kLogMain, L"mem freed %.3f", before - after);
    result.freed = FreedMegabytes(before, after);

    // Two string-table texts of at most 255 characters and the figure.
    wchar_t lead[kStringResultChars];
    CopyText(lead, kStringResultChars, GetString(L"String44QK"));
    wchar_t message[2 * kStringResultChars + 64];
    FormatFreedMessage(lead, result.freed, GetString(L"String45QK"), message, sizeof message / sizeof message[0]);
    actions.ShowMessage(message);

    actions.RebuildList(table);
    actions.ShowWaitCursor(false);
    DebugLog(kLogMain, L"-CloseAllTasks done.");
    return result;
}

void SystemCloseActions::Beep(UINT type)
{
    MessageBeep(type);
}

void SystemCloseActions::ShowMessage(const wchar_t* text)
{
    MessageBoxW(owner_, text, L"Quikora", MB_ICONEXCLAMATION);
}

bool SystemCloseActions::AskYesNo(const wchar_t* text)
{
    return MessageBoxW(owner_, text, L"Quikora", MB_YESNO) == IDYES;
}

void SystemCloseActions::ShowWaitCursor(bool on)
{
    if (on) {
        normalCursor_ = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        ShowCursor(TRUE);
    } else {
        ShowCursor(FALSE);
        SetCursor(normalCursor_);
    }
}

void SystemCloseActions::CloseWindow(HWND window)
{
    // A window that is gone already fails quietly; the line shows as not running until the next
    // refresh either way.
    if (window)
        ce::DestroyWindow(window);
}

void SystemCloseActions::RunProgram(const wchar_t* path)
{
    ::RunProgram(path, L"");
}

void SystemCloseActions::SetBatteryMeter(bool on)
{
    SetBatteryMeterEnabled(on);
}

void SystemCloseActions::SetCloseButton(bool on)
{
    SetCloseButtonEnabled(on);
}

void SystemCloseActions::SetMonitor(bool on)
{
    if (monitorRunning_)
        *monitorRunning_ = on;
    if (on)
        StartPriowatch();
    else
        StopPriowatch();
}

void SystemCloseActions::RebuildList(TaskTable& table)
{
    GetProcessList(table);
}

double SystemCloseActions::UsedMemory()
{
    return GetUsedStoreMemory() + GetUsedProgramMemory();
}

DWORD SystemCloseActions::HeapUsage(TaskTable& table, DWORD processId)
{
    return GetHeapUsage(table, processId);
}
