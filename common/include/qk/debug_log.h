// The suite's trace facility: when EnableDebug is set in the product key, each program appends
// plain text lines to its own file in the device's root folder; otherwise it does nothing.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <string>
#include <vector>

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

// Lines that one thread logs for work whose result another thread takes up: while a LogHold lives
// on a thread, that thread's lines are kept here, formatted and encoded as they would be written,
// instead of written. WriteHeldLines then writes them where the result is taken, in their order, so
// that they stand in the log where the work's result does.
struct HeldLogLines {
    struct Line {
        int channel;
        std::string bytes;  // the encoded line with its line break
    };
    std::vector<Line> lines;
};
class LogHold {
public:
    explicit LogHold(HeldLogLines& held);
    ~LogHold();
    LogHold(const LogHold&) = delete;
    LogHold& operator=(const LogHold&) = delete;

private:
    HeldLogLines* previous_;
};
// Appends the held lines to their files (each run of one channel's lines in one open-append-close)
// and forgets them.
void WriteHeldLines(HeldLogLines& held);

// Writes the five-line device banner (OEM name, OS version, screen size) through DebugLog.
void LogDeviceInfo(int channel);

// The bytes DebugLog appends for a message: UTF-8, every line break as CR LF, one CR LF at the
// end. Returns the byte count written to out, or 0 when out (of outBytes) is too small.
size_t EncodeLogLine(const wchar_t* message, size_t messageChars, char* out, size_t outBytes);
// Bytes EncodeLogLine needs for a message.
size_t EncodedLogLineSize(const wchar_t* message, size_t messageChars);
