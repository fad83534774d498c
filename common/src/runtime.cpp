// The program's runtime object. It is built before every other static object of the program
// (init_priority), because those may already form paths or look texts up, and it is destroyed
// after them, at exit, when it releases the string table.
#include "qk/runtime.h"

#include "qk/debug_log.h"
#include "qk/system.h"

ProgramRuntime::ProgramRuntime() : paths{}, strings{}, refreshMessage(0)
{
    InitModuleFolder(paths);
    LoadStringTable(strings, MakeInstallPath(paths, kProductKey, L"", L""));
    refreshMessage = RegisterRefreshMessage();
}

ProgramRuntime::~ProgramRuntime() { FreeStringTable(strings); }

static ProgramRuntime g_runtime __attribute__((init_priority(1000)));

ProgramRuntime& Runtime() { return g_runtime; }
PathBlock& ProgramPaths() { return g_runtime.paths; }
const wchar_t* ModuleFolder() { return g_runtime.paths.moduleFolder; }
UINT RefreshMessage() { return g_runtime.refreshMessage; }

const wchar_t* GetString(const wchar_t* key, size_t maxChars)
{
    return GetString(g_runtime.strings, key, maxChars);
}

const wchar_t* MakeInstallPath(const wchar_t* subfolder, const wchar_t* fileName)
{
    return MakeInstallPath(g_runtime.paths, kProductKey, subfolder, fileName);
}

static const wchar_t* StatusText(StringFileStatus status)
{
    switch (status) {
    case StringFileStatus::Loaded: return L"loaded";
    case StringFileStatus::Missing: return L"missing";
    case StringFileStatus::TooLarge: return L"too large";
    case StringFileStatus::OutOfMemory: return L"out of memory";
    case StringFileStatus::ReadError: return L"unreadable";
    case StringFileStatus::None: break;
    }
    return L"not loaded";
}

void LogRuntimeState(int channel)
{
    DebugLog(channel, L"module folder [%s]", g_runtime.paths.moduleFolder);
    DebugLog(channel, L"install folder [%s]", MakeInstallPath(L"", L""));
    DebugLog(channel, L"strings [%s] %s, %d characters", g_runtime.strings.source,
             StatusText(g_runtime.strings.status), static_cast<int>(g_runtime.strings.length));
}
