// The debug switch as the device keeps it: EnableDebug under the product's key, read once at
// start-up. Apart from the log itself, which the registry code writes its refusals to.
#include "qk/debug_log.h"

#include "qk/paths.h"
#include "qk/registry.h"

DWORD ReadEnableDebug()
{
    DWORD value = 0;
    if (!RegReadHklm(kProductKey, L"EnableDebug", REG_DWORD, &value, sizeof(value))) return 0;
    return value;
}

DWORD ReadDebugSwitch(int programChannel)
{
    SetProgramLogChannel(programChannel);
    DWORD value = ReadEnableDebug();
    SetDebugSwitch(value);
    return value;
}
