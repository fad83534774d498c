// Named steps of the writers that replace a stored file (Settings.db, benchmark.dat). A test can
// stop a writer at one of them to check what a crash there leaves on disk; the programs set no
// hook, so a step costs them one test of a null pointer.
#pragma once

using SaveStepHook = void (*)(const wchar_t* step);

// Installs hook (nullptr: none), called at every step of every writer of this process.
void SetSaveStepHook(SaveStepHook hook);
// Marks one step ("settings.db:record", "benchmark.dat:replaced", ...).
void SaveStep(const wchar_t* step);
