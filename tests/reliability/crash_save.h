// The writer side of the crash-mid-save test, started as a child of the test executable.
#pragma once

inline constexpr wchar_t kCrashWriterSwitch[] = L"--crash-writer";

// Writes the new file and stops for good at the step the arguments name.
int RunCrashWriter(int argc, wchar_t** argv);
