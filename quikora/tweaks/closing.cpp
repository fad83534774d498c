// Closing and starting programs of the task list: the run/close button of a line and the memory
// page's close-all. Programs are asked to close their top-level window; nothing here ends a
// process. A program counts as closed only once its window is gone or its process has ended: one
// that asks first ("Save changes?") or does not answer keeps running, and its line says so. The
// suite's own companions are switched through the add-on control instead, so that their registry
// switches and startup shortcuts follow.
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

bool AppendNotClosedLine(const wchar_t* label, int count, wchar_t* out, size_t outChars)
{
    if (!out || outChars == 0)
        return false;
    wchar_t figure[16];
    swprintf(figure, 16, L"%d", count);
    return AppendText(out, outChars, L"\n") && AppendText(out, outChars, label) && AppendText(out, outChars, L" ") &&
           AppendText(out, outChars, figure);
}

bool HasClosed(const ClosingProgram& program)
{
    return program.windowGone || program.processEnded;
}

bool StillClosing(const ClosingProgram& program)
{
    return !HasClosed(program) && !program.windowBlocked && !program.notAnswering;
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
        if (addOn != AddOn::None) {
            task.running = 0;
            ++table.edits;
            SwitchAddOn(addOn, false, actions);
            return {RunCloseOutcome::Closed, addOn};
        }
        bool closed = false;
        actions.ShowWaitCursor(true);
        actions.CloseWindows(&task.window, &task.processId, 1, &closed);
        actions.ShowWaitCursor(false);
        if (!closed) {
            // It asks first or does not answer: still running, and the button stays as it is, so
            // that a second tap asks it again instead of starting another copy.
            DebugLog(kLogMain, L"RunCloseTask: %s did not close.", task.exeName);
            return {RunCloseOutcome::NotClosed, addOn};
        }
        task.running = 0;
        ++table.edits;
        return {RunCloseOutcome::Closed, addOn};
    }
    DebugLog(kLogMain, L"execute file %s", task.path);
    ++table.edits;  // a read asked before the start would not show the program
    if (addOn != AddOn::None)
        SwitchAddOn(addOn, true, actions);
    else
        actions.RunProgram(task.path);
    return {RunCloseOutcome::Started, addOn};
}

CloseAllResult CloseAllTaskRows(TaskTable& table, CloseActions& actions)
{
    CloseAllResult result{false, 0, 0, 0.0};
    actions.Beep(1);
    if (!actions.AskYesNo(GetString(L"String43QK")))
        return result;
    result.confirmed = true;
    DebugLog(kLogMain, L"+CloseAllTasks call.");
    actions.ShowWaitCursor(true);

    const double before = actions.UsedMemory();
    DebugLog(kLogMain, L"memusage before closing all apps %f", before);
    actions.RebuildList(table);
    HWND windows[kTaskRowCapacity];
    DWORD processIds[kTaskRowCapacity];
    int rows[kTaskRowCapacity];
    int count = 0;
    for (int i = 0; i < table.rowCount && i < kTaskRowCapacity; ++i) {
        const TaskRow& task = table.rows[i];
        const int kill = IsNeverClosed(task.exeName) ? 0 : 1;
        DebugLog(kLogMain, L"task susceptible for closing exename %s run %d issystem? %d haswind? %d kill %d",
                 task.exeName, task.running, task.isSystem, task.hasWindow, kill);
        if (kill && task.running && task.hasWindow && !task.isSystem) {
            // The heap walk stops the program for a moment and feeds only this line.
            if (DebugSwitch())
                DebugLog(kLogMain, L"this task will be closed title: %s UsedMem: %d", task.exeName,
                         static_cast<int>(actions.HeapUsage(table, task.processId)));
            windows[count] = task.window;
            processIds[count] = task.processId;
            rows[count] = i;
            ++count;
        }
    }
    bool closed[kTaskRowCapacity] = {};
    if (count > 0)
        actions.CloseWindows(windows, processIds, count, closed);
    for (int k = 0; k < count; ++k) {
        if (closed[k]) {
            ++result.closed;
            continue;
        }
        ++result.notClosed;
        DebugLog(kLogMain, L"task did not close: %s", table.rows[rows[k]].exeName);
    }
    // Measured once the closed programs have ended: what the others still hold is not counted.
    const double after = actions.UsedMemory();
    DebugLog(kLogMain, L"memusage after closing all apps %f", after);
    DebugLog(kLogMain, L"mem freed %.3f", before - after);
    result.freed = FreedMegabytes(before, after);

    // Two string-table texts of at most 255 characters and the figure, and the line of the
    // programs that did not close.
    wchar_t lead[kStringResultChars];
    CopyText(lead, kStringResultChars, GetString(L"String44QK"));
    wchar_t message[3 * kStringResultChars + 64];
    FormatFreedMessage(lead, result.freed, GetString(L"String45QK"), message, sizeof message / sizeof message[0]);
    if (result.notClosed > 0)
        AppendNotClosedLine(GetString(L"String60QK"), result.notClosed, message, sizeof message / sizeof message[0]);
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

namespace {

// A window whose owner is asked to close it, and its process.
struct Closing {
    HWND window;
    HANDLE process;  // nullptr when it cannot be waited on
    ClosingProgram state;
    HungWatch hung;
};

void LookAt(Closing& c, DWORD now)
{
    // Each question is a separate look at another program's window, which can go between two of
    // them; a gone window answers "disabled". So the window is asked about first and whether it
    // still exists last: a window that went meanwhile counts as gone, never as blocked.
    // A program asking before it closes has put up a modal box, which disables its window.
    const bool disabled = c.window && !IsWindowEnabled(c.window);
    const bool hung = c.window && c.hung.Look(c.window, now);
    c.state.windowGone = !c.window || !IsWindow(c.window);
    c.state.processEnded = c.process && WaitForSingleObject(c.process, 0) == WAIT_OBJECT_0;
    c.state.windowBlocked = !c.state.windowGone && disabled;
    c.state.notAnswering = !c.state.windowGone && hung;
}

// Lets messages sent to this thread through (a closing program may send one and wait for the
// answer) while the thread waits; input stays queued.
void WaitAWhile(const HANDLE* handles, DWORD count, DWORD ms)
{
    MsgWaitForMultipleObjects(count, handles, FALSE, ms, QS_SENDMESSAGE);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

}  // namespace

void SystemCloseActions::CloseWindows(const HWND* windows, const DWORD* processIds, int count, bool* closed)
{
    // The windows are asked all at once, so that the wait is one limit for all of them, whatever
    // each program does with the request.
    static Closing programs[kTaskRowCapacity];
    if (count > kTaskRowCapacity)
        count = kTaskRowCapacity;
    for (int i = 0; i < count; ++i) {
        Closing& c = programs[i];
        c = Closing{windows[i], OpenProcess(SYNCHRONIZE, FALSE, processIds[i]), {}, {}};
        if (!c.window || !IsWindow(c.window))
            continue;  // gone already
        if (GetWindowThreadProcessId(c.window, nullptr) == GetCurrentThreadId()) {
            ::DestroyWindow(c.window);  // the main program's own window
        } else {
            c.hung.Asking(c.window);
            PostMessageW(c.window, WM_CLOSE, 0, 0);
        }
    }
    const DWORD start = GetTickCount();
    constexpr DWORD kLookEveryMs = 20;
    // After its window has gone, a program is given a moment to end, so that the memory it gives
    // back is counted.
    constexpr DWORD kEndingMs = 1000;
    DWORD windowsGoneAt = 0;
    for (;;) {
        HANDLE waitOn[MAXIMUM_WAIT_OBJECTS];
        DWORD waitCount = 0;
        bool closing = false, ending = false;
        const DWORD now = GetTickCount();
        for (int i = 0; i < count; ++i) {
            Closing& c = programs[i];
            LookAt(c, now);
            closing = closing || StillClosing(c.state);
            if (c.state.windowGone && !c.state.processEnded && c.process) {
                ending = true;
                if (waitCount < MAXIMUM_WAIT_OBJECTS)
                    waitOn[waitCount++] = c.process;
            }
        }
        const DWORD elapsed = GetTickCount() - start;
        if (!closing && !windowsGoneAt)
            windowsGoneAt = elapsed ? elapsed : 1;
        const bool endingOver = windowsGoneAt && elapsed - windowsGoneAt >= kEndingMs;
        if (elapsed >= kCloseWaitLimitMs || (!closing && (!ending || endingOver)))
            break;
        WaitAWhile(waitOn, closing ? 0 : waitCount, kLookEveryMs);
    }
    const DWORD waited = GetTickCount() - start;
    for (int i = 0; i < count; ++i) {
        closed[i] = HasClosed(programs[i].state);
        if (!closed[i])
            DebugLog(kLogMain, L"close request [0x%X] not met after %u ms: blocked %d notanswering %d",
                     static_cast<unsigned>(reinterpret_cast<UINT_PTR>(programs[i].window)),
                     static_cast<unsigned>(waited), programs[i].state.windowBlocked, programs[i].state.notAnswering);
        if (programs[i].process)
            CloseHandle(programs[i].process);
        programs[i].process = nullptr;
    }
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
