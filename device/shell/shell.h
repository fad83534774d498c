// The device shell (shell32.exe): the taskbar, the Today screen, the startup folder, soft reset,
// suspend, rotation, the simulated battery and the control window that drives them.
#pragma once

#include <windows.h>

#include "device_logic.h"

namespace shell {

struct Shell {
    HINSTANCE instance = nullptr;
    HWND control = nullptr;   // hidden: takes the control commands
    HWND taskbar = nullptr;
    HWND today = nullptr;
    HWND suspendScreen = nullptr;
    device::ScreenSize screen{};
    device::DeviceLayout layout{};
    HWND lastProgram = nullptr;   // the program last seen in front
    HWND beforeSuspend = nullptr;
    bool closePressed = false;
    bool resetting = false;
    bool keysOnly = false;        // the Smartphone edition: no pen, no close button
    LANGID language = 0x0409;
};

extern Shell g_shell;

constexpr UINT WM_APP_RESET = WM_APP + 1;

// main.cpp
void ApplyLayout();
// metrics.cpp: the system font and caption sizes at the screen's scale (1, or 2 from 640 pixels)
int ScreenScale(const device::ScreenSize& screen);
void ApplySystemMetrics(int scale);
// taskbar.cpp
bool RegisterTaskbarClass();
HWND CreateTaskbar();
bool NewTaskbar();
void UpdateTaskbar(bool force);
HWND ProgramWindow(HWND window);
void SmartMinimize();
// today.cpp
bool RegisterTodayClasses();
HWND CreateToday();
RECT TodayRect();
HWND CreateSuspendScreen();
void Suspend();
void Resume();
void BringTodayForward();
void KeepTodayAtBottom();
void RefreshToday();
const wchar_t* Text(int id);
enum TextId { kTextStart, kTextOwner, kTextBattery, kTextCharging, kTextOnAc, kTextUnknown, kTextNoBattery };
// startup.cpp
int RunStartupFolder();
// reset.cpp
void SoftReset();
// control.cpp
LRESULT HandleCommand(const COPYDATASTRUCT* data);
bool Rotate(bool landscape);

}  // namespace shell
