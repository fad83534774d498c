// Companion programs. The pages and the start-up already call these by name; starting, stopping
// and their startup shortcuts come with the add-on control.
#include "addons.h"

void SetCloseButtonEnabled(bool)
{
    // Not built yet: the switch is not written and Tapquit is neither started nor stopped.
}

void SetBatteryMeterEnabled(bool)
{
    // Not built yet: the switch is not written and Chargeline is neither started nor stopped.
}

void StartTapquit()
{
    // Not built yet: Tapquit is not started.
}

void StartChargeline()
{
    // Not built yet: Chargeline is not started.
}

void StartPriowatch()
{
    // Not built yet: Priowatch is not started.
}

void StopTapquit()
{
    // Not built yet: Tapquit is not stopped.
}

void StopChargeline()
{
    // Not built yet: Chargeline is not stopped.
}

void StopPriowatch()
{
    // Not built yet: Priowatch is not stopped.
}

bool ToggleMonitor(PageItem&)
{
    return false;  // Not built yet: the monitor keeps running or not.
}

bool LaunchBenchmark(PageItem&, int)
{
    return false;  // Not built yet: Benchmark is not started.
}
