// Tapquit: program entry.
#include <windows.h>

#include "qk/debug_log.h"
#include "qk/runtime.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    ReadDebugSwitch(kLogCloseButton);
    DebugLog(kLogCloseButton, L"Tapquit start.");
    LogRuntimeState(kLogCloseButton);
    return 0;
}
