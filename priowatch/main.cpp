// Priowatch: program entry.
#include <windows.h>

#include "qk/debug_log.h"
#include "qk/runtime.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    ReadDebugSwitch(kLogMonitor);
    LogDeviceInfo(kLogMonitor);
    DebugLog(kLogMonitor, L"Priowatch start.");
    LogRuntimeState(kLogMonitor);
    return 0;
}
