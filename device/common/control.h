// Driving the device from outside: what the control tool and the end-to-end tests do to it.
#pragma once

#include <windows.h>
#include <cstddef>

namespace device {

HWND FindShellWindow();

// Sends one command line to the shell (WM_COPYDATA, tag 'QDEV'). result: the shell's answer,
// 1 when carried out. False when no shell answers within timeoutMs.
bool SendShellCommand(const wchar_t* command, DWORD timeoutMs, LRESULT* result);

// Waits until the shell has finished a boot or reset whose count is above afterBootCount.
bool WaitForBoot(DWORD afterBootCount, DWORD timeoutMs);

// Waits for a visible top-level window of class (and title, when not null).
HWND WaitForWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs);

// A pen tap at screen coordinates as real input (cursor move, button down, hold, up).
bool Tap(int x, int y, DWORD holdMs);
// The hold of a tap-and-hold: the device takes 500 ms from the pen-down's own message time to
// the pen-up's for a hold, whenever the program gets to the messages, so a fifth of a second
// over it is margin enough.
constexpr DWORD kTapAndHoldMs = 700;
// A key press (down and up) as real input.
bool PressKey(WORD vk);

// Starts a program the way the shell does: device paths accepted, bare names of the device's
// own programs found in \Windows, current directory C:\.
bool StartDeviceProgram(const wchar_t* program, const wchar_t* args, PROCESS_INFORMATION* started);

// Adds or removes a process id in the list of processes a soft reset spares.
bool MarkKeepOnReset(DWORD pid, bool keep);

}  // namespace device
