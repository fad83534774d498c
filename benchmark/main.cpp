// Benchmark: program entry.
#include <windows.h>

#include "qk/debug_log.h"
#include "qk/runtime.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    ReadDebugSwitch(kLogBenchmark);
    DebugLog(kLogBenchmark, L"Benchmark start.");
    LogDeviceInfo(kLogBenchmark);
    LogRuntimeState(kLogBenchmark);
    return 0;
}
