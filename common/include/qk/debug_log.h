// The suite's trace facility: when EnableDebug is set in the product key, each program appends
// plain text lines to its own file in the device's root folder; otherwise it does nothing.
#pragma once

#include <windows.h>

#include <cstdarg>

// Channels: which program's file a line goes to.
constexpr int kLogMonitor = 0;      // \QK.mon.txt       Priowatch
constexpr int kLogMain = 1;         // \QK.gui.txt       Quikora (and the shared task merge)
constexpr int kLogBattery = 2;      // \QK.bm.txt        Chargeline
constexpr int kLogCloseButton = 3;  // \QK.cb.txt        Tapquit
constexpr int kLogBenchmark = 4;    // \QK.benchmark.txt Benchmark
// Any other channel writes \QK.txt.

// The formatted message holds at most this many characters; longer ones are cut.
constexpr size_t kLogMessageChars = 16383;

// The file of a channel (a rooted device path).
const wchar_t* LogFileName(int channel);

// Reads EnableDebug (REG_DWORD) once, at the very start of the program, and keeps it for the
// run; a missing or malformed value leaves logging off. programChannel is the program's own
// channel, on which the shared runtime reports bad input it met (for example a string file it
// could not use). Returns the switch.
DWORD ReadDebugSwitch(int programChannel);
// The EnableDebug value now in the registry (0 when missing or not a 4-byte REG_DWORD).
DWORD ReadEnableDebug();
DWORD DebugSwitch();
void SetDebugSwitch(DWORD value);
int ProgramLogChannel();
void SetProgramLogChannel(int channel);

// Appends the formatted line (printf style of the platform: %s is a wide string) and a line
// break to the channel's file. With the switch off it returns at once, touching nothing.
void DebugLog(int channel, const wchar_t* format, ...);
void DebugLogV(int channel, const wchar_t* format, va_list args);
// A line on the program's own channel (see ReadDebugSwitch), for the shared runtime's reports.
void RuntimeLog(const wchar_t* format, ...);

// Writes the five-line device banner (OEM name, OS version, screen size) through DebugLog.
void LogDeviceInfo(int channel);

// The bytes DebugLog appends for a message: UTF-8, every line break as CR LF, one CR LF at the
// end. Returns the byte count written to out, or 0 when out (of outBytes) is too small.
size_t EncodeLogLine(const wchar_t* message, size_t messageChars, char* out, size_t outBytes);
// Bytes EncodeLogLine needs for a message.
size_t EncodedLogLineSize(const wchar_t* message, size_t messageChars);
