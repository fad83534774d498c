// The program-wide runtime every program of the suite carries: its module folder and install
// path, its string table and the refresh message number. Linking qk_runtime sets them up during
// static initialisation, before any other static object of the program is built and before the
// entry function runs (module folder, then string table, then message), and frees the string
// table at exit.
#pragma once

#include <windows.h>

#include "qk/paths.h"
#include "qk/string_table.h"

struct ProgramRuntime {
    PathBlock paths;
    StringTable strings;
    UINT refreshMessage;

    ProgramRuntime();
    ~ProgramRuntime();
    ProgramRuntime(const ProgramRuntime&) = delete;
    ProgramRuntime& operator=(const ProgramRuntime&) = delete;
};

// The runtime of this program.
ProgramRuntime& Runtime();

// Shorthands on the program's runtime.
PathBlock& ProgramPaths();
const wchar_t* ModuleFolder();
UINT RefreshMessage();
const wchar_t* GetString(const wchar_t* key, size_t maxChars = kStringMaxChars);
// MakeInstallPath on the program's block and the product key.
const wchar_t* MakeInstallPath(const wchar_t* subfolder, const wchar_t* fileName);

// Logs where the runtime found its folders and which string file it loaded (for the program's
// start-up, after ReadDebugSwitch).
void LogRuntimeState(int channel);
