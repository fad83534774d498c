// The debug log: one switch read at program start, one open-append-close per line.
//
// The files are UTF-8 with CR LF line ends: plain text that any editor on the device or a desktop
// reads, in all five programs alike. We encode the bytes ourselves (WideCharToMultiByte) and write
// them in binary mode, because what the CRT's text-mode wide output puts into a file (the ANSI
// code page, UTF-16 or UTF-8) depends on the CRT and its mode flags.
#include "qk/debug_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include <ce/ce.h>

#include "qk/text.h"

static std::atomic<DWORD> g_debugSwitch{0};
// The calling thread's held lines while a LogHold lives on it.
static thread_local HeldLogLines* t_held = nullptr;
static std::atomic<int> g_programChannel{-1};

const wchar_t* LogFileName(int channel)
{
    switch (channel) {
    case kLogMonitor: return L"\\QK.mon.txt";
    case kLogMain: return L"\\QK.gui.txt";
    case kLogBattery: return L"\\QK.bm.txt";
    case kLogCloseButton: return L"\\QK.cb.txt";
    case kLogBenchmark: return L"\\QK.benchmark.txt";
    default: return L"\\QK.txt";
    }
}

DWORD DebugSwitch() { return g_debugSwitch.load(std::memory_order_relaxed); }

void SetDebugSwitch(DWORD value) { g_debugSwitch.store(value, std::memory_order_relaxed); }

int ProgramLogChannel() { return g_programChannel.load(std::memory_order_relaxed); }

void SetProgramLogChannel(int channel) { g_programChannel.store(channel, std::memory_order_relaxed); }

// Calls emit(text, chars) for each run of the message between bare line feeds and
// emit(nullptr, 0) for each line break, then once more for the final line break.
template <typename Emit>
static void ForEachLogPiece(const wchar_t* message, size_t messageChars, Emit emit)
{
    size_t start = 0;
    for (size_t i = 0; i < messageChars; ++i) {
        if (message[i] != L'\n') continue;
        // A CR LF the caller wrote stays one line break.
        size_t end = (i > start && message[i - 1] == L'\r') ? i - 1 : i;
        emit(message + start, end - start);
        emit(nullptr, 0);
        start = i + 1;
    }
    emit(message + start, messageChars - start);
    emit(nullptr, 0);
}

size_t EncodedLogLineSize(const wchar_t* message, size_t messageChars)
{
    size_t total = 0;
    ForEachLogPiece(message, messageChars, [&](const wchar_t* text, size_t chars) {
        if (!text) {
            total += 2;
        } else if (chars > 0) {
            total += static_cast<size_t>(
                WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(chars), nullptr, 0, nullptr, nullptr));
        }
    });
    return total;
}

size_t EncodeLogLine(const wchar_t* message, size_t messageChars, char* out, size_t outBytes)
{
    size_t used = 0;
    bool fits = true;
    ForEachLogPiece(message, messageChars, [&](const wchar_t* text, size_t chars) {
        if (!fits) return;
        if (!text) {
            if (outBytes - used < 2) { fits = false; return; }
            out[used++] = '\r';
            out[used++] = '\n';
        } else if (chars > 0) {
            int room = static_cast<int>(outBytes - used);
            int n = room > 0 ? WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(chars), out + used, room,
                                                   nullptr, nullptr)
                             : 0;
            if (n <= 0) { fits = false; return; }
            used += static_cast<size_t>(n);
        }
    });
    return fits ? used : 0;
}

void DebugLog(int channel, const wchar_t* format, ...)
{
    if (DebugSwitch() == 0) return;
    va_list args;
    va_start(args, format);
    DebugLogV(channel, format, args);
    va_end(args);
}

void RuntimeLog(const wchar_t* format, ...)
{
    if (DebugSwitch() == 0) return;
    va_list args;
    va_start(args, format);
    DebugLogV(ProgramLogChannel(), format, args);
    va_end(args);
}

void DebugLogV(int channel, const wchar_t* format, va_list args)
{
    if (DebugSwitch() == 0 || !format) return;

    wchar_t message[kLogMessageChars + 1];
    _vsnwprintf(message, kLogMessageChars, format, args);
    message[kLogMessageChars] = L'\0';
    size_t chars = BoundedLength(message, kLogMessageChars);

    size_t bytes = EncodedLogLineSize(message, chars);
    char* line = static_cast<char*>(malloc(bytes));
    if (!line) return;
    size_t written = EncodeLogLine(message, chars, line, bytes);
    if (written > 0 && t_held) {
        t_held->lines.push_back({channel, std::string(line, written)});
    } else if (written > 0) {
        if (FILE* file = _wfopen(LogFileName(channel), L"ab")) {
            fwrite(line, 1, written, file);
            fclose(file);
        }
    }
    free(line);
}

LogHold::LogHold(HeldLogLines& held) : previous_(t_held)
{
    t_held = &held;
}

LogHold::~LogHold()
{
    t_held = previous_;
}

void WriteHeldLines(HeldLogLines& held)
{
    size_t i = 0;
    while (i < held.lines.size()) {
        const int channel = held.lines[i].channel;
        FILE* file = _wfopen(LogFileName(channel), L"ab");
        for (; i < held.lines.size() && held.lines[i].channel == channel; ++i)
            if (file) fwrite(held.lines[i].bytes.data(), 1, held.lines[i].bytes.size(), file);
        if (file) fclose(file);
    }
    held.lines.clear();
}

void LogDeviceInfo(int channel)
{
    if (DebugSwitch() == 0) return;

    HDC dc = GetDC(nullptr);
    int width = ce::GetDeviceCaps(dc, HORZRES);
    int height = ce::GetDeviceCaps(dc, VERTRES);
    ReleaseDC(nullptr, dc);

    wchar_t oemName[255] = {};
    if (!ce::SystemParametersInfoW(ce::SPI_GETOEMINFO, sizeof(oemName), oemName, 0)) oemName[0] = L'\0';
    oemName[254] = L'\0';

    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExW(&version);

    DebugLog(channel,
             L"-----------------\nDevice name [%s]\nOS version %d.%d\nScreen size: %dx%d\n-----------------",
             oemName, static_cast<int>(version.dwMajorVersion), static_cast<int>(version.dwMinorVersion), width,
             height);
}
