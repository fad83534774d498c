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
// Appends a line break, label, a blank and the count to out (cut to fit). False when cut.
bool AppendNotClosedLine(const wchar_t* label, int count, wchar_t* out, size_t outChars);

// One program being closed, as the wait sees it now.
struct ClosingProgram {
    bool windowGone;     // the window no longer exists
    bool processEnded;   // its process has ended
    bool windowBlocked;  // its window is disabled: a question of the program stands in front of it
    bool notAnswering;   // its window's thread has not looked at its messages for seconds (hung)
};
// Closed when its window is gone or its process ended.
bool HasClosed(const ClosingProgram& program);
// Still worth waiting for: not closed, not held by a question of its own, not hung.
bool StillClosing(const ClosingProgram& program);

// The longest the main program waits for programs to close, for all of them together.
constexpr DWORD kCloseWaitLimitMs = 5000;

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
    // Asks the programs of the windows to close them, all at once, and waits until each window is
    // gone or its process has ended, or its program shows that it will not close now (it asks a
    // question first, or does not answer), never longer than kCloseWaitLimitMs for all of them
    // together. closed[i] tells whether windows[i] closed.
    virtual void CloseWindows(const HWND* windows, const DWORD* processIds, int count, bool* closed) = 0;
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
    NotClosed,      // the program asks or does not answer: it keeps running and its line says so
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
    int closed;      // programs whose window is gone or whose process ended
    int notClosed;   // programs asked to close that still run (they ask first, or hang)
    double freed;    // megabytes, never negative
};
// Asks, closes every ordinary running program with a window, reports the memory freed (and how
// many programs did not close) and leaves the table rebuilt. The heap of each program is walked
// for its log line only while the debug log is on.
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
    void CloseWindows(const HWND* windows, const DWORD* processIds, int count, bool* closed) override;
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
