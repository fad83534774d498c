// Starting and stopping the companion programs (close button, battery meter, priority monitor) and
// launching the benchmark.
#pragma once

#include <windows.h>

#include <cstddef>

#include "ui/page_model.h"

enum class Companion { Tapquit, Chargeline, Priowatch };

struct CompanionInfo {
    const wchar_t* exeName;         // in the install folder
    const wchar_t* shortcut;        // in the startup folder
    const wchar_t* registrySwitch;  // REG_DWORD of the product key; nullptr for the monitor
    HWND (*find)();                 // its window by class and title
};
const CompanionInfo& CompanionOf(Companion companion);

// The command text of a companion: its path enclosed in double quotes. False (and out "") when it
// does not fit out.
bool QuotedCommand(const wchar_t* path, wchar_t* out, size_t outChars);

// Starts the companion from the install folder, unless a copy runs or is still starting, and
// rewrites its startup shortcut to the quoted path.
void StartCompanion(Companion companion);
// Destroys the companion's window (when it runs), waits (bounded) for a copy still starting to show
// its window and destroys that too, or ends such a copy by its process at the limit; returns once
// every copy has ended, and deletes the startup shortcut.
void StopCompanion(Companion companion);

// Writes RealCloseButton / BatteryMeter, then starts or stops the add-on.
void SetCloseButtonEnabled(bool on);
void SetBatteryMeterEnabled(bool on);
void StartTapquit();
void StartChargeline();
void StartPriowatch();
void StopTapquit();
void StopChargeline();
void StopPriowatch();

// The main program's start: the taskbar add-ons whose switches are on and which do not run.
void StartAddOnsAtStartup();

// Benchmark.exe's option for an entry of the benchmark page; nullptr for any other entry.
const wchar_t* BenchmarkOption(int entry);

// Tasks page's monitor button: starts or stops the priority monitor. Returns true: repaint.
bool ToggleMonitor(PageItem& item);
// Benchmark page: starts Benchmark.exe with the option of the line. Returns true: repaint.
bool LaunchBenchmark(PageItem& item, int line);
