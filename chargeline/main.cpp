// Chargeline: program entry.
#include <windows.h>

#include "qk/debug_log.h"
#include "qk/runtime.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    ReadDebugSwitch(kLogBattery);
    DebugLog(kLogBattery, L"Chargeline start.");
    LogRuntimeState(kLogBattery);
    return 0;
}
