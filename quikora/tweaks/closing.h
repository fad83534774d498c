// Closing and starting the programs of the task list, over a task table: which programs are the
// suite's own, which are never closed, the freed-memory figure and its message, and the two
// operations with everything they do to the world behind one interface, so that they are tested
// with a recording stand-in and run in the program with the real calls.
#pragma once

#include <windows.h>

#include <cstddef>

#include "task_table.h"

// The suite's companions as RunCloseTask recognises them (substring of exeName, in this order).
enum class AddOn { None, Chargeline, Tapquit, Priowatch };
AddOn AddOnOf(const wchar_t* exeName);

// exeName holds an entry of the never-close list (the suite's programs and repllog.exe).
bool IsNeverClosed(const wchar_t* exeName);

// before - after in megabytes, never negative (and 0 for figures that are not numbers).
double FreedMegabytes(double before, double after);

// lead, a blank and the figure with three decimals, then tail, cut to fit out. False when cut.
bool FormatFreedMessage(const wchar_t* lead, double freed, const wchar_t* tail, wchar_t* out, size_t outChars);

// What the two operations do outside the task table.
class CloseActions {
public:
    virtual ~CloseActions() = default;
    virtual void Beep(UINT type) = 0;
    // A message box with the caption "Quikora" and an exclamation icon.
    virtual void ShowMessage(const wchar_t* text) = 0;
    // A Yes/No question with the caption "Quikora"; true on Yes.
    virtual bool AskYesNo(const wchar_t* text) = 0;
    virtual void ShowWaitCursor(bool on) = 0;
    // Destroys a program's top-level window.
    virtual void CloseWindow(HWND window) = 0;
    // Starts a program with empty parameters.
    virtual void RunProgram(const wchar_t* path) = 0;
    // The add-on control, with what the pages show of it.
    virtual void SetBatteryMeter(bool on) = 0;
    virtual void SetCloseButton(bool on) = 0;
    virtual void SetMonitor(bool on) = 0;
    // Rebuilds the table from the running processes (GetProcessList).
    virtual void RebuildList(TaskTable& table) = 0;
    // Used store plus used program memory, in megabytes.
    virtual double UsedMemory() = 0;
    virtual DWORD HeapUsage(TaskTable& table, DWORD processId) = 0;
};

enum class RunCloseOutcome {
    NoRow,          // the line shows no row
    SystemRefused,  // a system process: String39QK was shown
    Closed,         // running is now clear
    Started,        // the caller rebuilds the list
};
struct RunCloseResult {
    RunCloseOutcome outcome;
    AddOn addOn;
};
// The run/close button of the row.
RunCloseResult RunCloseTaskRow(TaskTable& table, int row, CloseActions& actions);

struct CloseAllResult {
    bool confirmed;  // Yes was answered; nothing else happened otherwise
    int closed;      // windows destroyed
    double freed;    // megabytes, never negative
};
// Asks, closes every ordinary running program with a window, reports the memory freed and leaves
// the table rebuilt.
CloseAllResult CloseAllTaskRows(TaskTable& table, CloseActions& actions);

// The real calls: message boxes owned by owner, ce::DestroyWindow, RunProgram, the add-on control
// (the monitor's flag kept in *monitorRunning), GetProcessList and the memory figures.
class SystemCloseActions : public CloseActions {
public:
    SystemCloseActions(HWND owner, bool* monitorRunning) : owner_(owner), monitorRunning_(monitorRunning) {}
    void Beep(UINT type) override;
    void ShowMessage(const wchar_t* text) override;
    bool AskYesNo(const wchar_t* text) override;
    void ShowWaitCursor(bool on) override;
    void CloseWindow(HWND window) override;
    void RunProgram(const wchar_t* path) override;
    void SetBatteryMeter(bool on) override;
    void SetCloseButton(bool on) override;
    void SetMonitor(bool on) override;
    void RebuildList(TaskTable& table) override;
    double UsedMemory() override;
    DWORD HeapUsage(TaskTable& table, DWORD processId) override;

private:
    HWND owner_;
    bool* monitorRunning_;
    HCURSOR normalCursor_ = nullptr;
};
