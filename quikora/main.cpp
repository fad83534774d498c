// Quikora: program entry.
#include <windows.h>

#include "qk/debug_log.h"
#include "qk/runtime.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    ReadDebugSwitch(kLogMain);
    DebugLog(kLogMain, L"Quikora start.");
    LogRuntimeState(kLogMain);
    return 0;
}
