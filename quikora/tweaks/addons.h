// Starting and stopping the companion programs (close button, battery meter, priority monitor) and
// launching the benchmark.
#pragma once

#include "ui/page_model.h"

void SetCloseButtonEnabled(bool on);
void SetBatteryMeterEnabled(bool on);
void StartTapquit();
void StartChargeline();
void StartPriowatch();
void StopTapquit();
void StopChargeline();
void StopPriowatch();

// Tasks page's monitor button: starts or stops the priority monitor. Returns true: repaint.
bool ToggleMonitor(PageItem& item);
// Benchmark page: starts Benchmark.exe with the option of the line. Returns true: repaint.
bool LaunchBenchmark(PageItem& item, int line);
