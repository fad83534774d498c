// The control window's commands (WM_COPYDATA, tag 'QDEV'), and rotation.
#include <windows.h>
#include <strsafe.h>

#include "capture.h"
#include "device_state.h"
#include "shell.h"

namespace shell {

// What a real rotation announces to programs: the settings changed as a whole.
static constexpr WPARAM kSettingChangeReset = 0x3002;

// Returns true at once when the screen already has the requested orientation. The device key is
// written before g_shell changes, so a failed write leaves both as they were; after that the
// layout, the taskbar and every top-level window follow the new size.
bool Rotate(bool landscape)
{
    device::ScreenSize next = device::RotatedScreen(g_shell.screen, landscape);
    if (next.width == g_shell.screen.width && next.height == g_shell.screen.height) {
        device::DeviceLog(L"rotate: already %s", landscape ? L"landscape" : L"portrait");
        return true;
    }
    // The desktop is made square at device creation so that both orientations fit in it.
    int dw = GetSystemMetrics(SM_CXSCREEN), dh = GetSystemMetrics(SM_CYSCREEN);
    // For example, a 240x320 screen turning landscape needs a desktop at least 320 wide and 240
    // high.
    if (next.width > dw || next.height > dh) {
        device::DeviceLog(L"rotate: the desktop (%dx%d) cannot hold %dx%d; not rotated", dw, dh, next.width,
                          next.height);
        return false;
    }
    if (!device::WriteDeviceDword(device::kScreenWidthValue, next.width) ||
        !device::WriteDeviceDword(device::kScreenHeightValue, next.height)) {
        device::DeviceLog(L"rotate: cannot write the screen size to the device key");
        return false;
    }
    g_shell.screen = next;
    g_shell.layout = device::ComputeLayout(next, g_shell.keysOnly);
    ApplyLayout();
    UpdateTaskbar(true);
    device::DeviceLog(L"rotate: now %dx%d; telling every window", next.width, next.height);
    DWORD_PTR ignored;
    // The 2 s timeout for each window, with SMTO_ABORTIFHUNG, keeps a hung program from stalling
    // the shell and the sender of the command.
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, kSettingChangeReset, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL,
                        2000, &ignored);
    // Done last, after programs have had the broadcast and may have moved their windows.
    KeepTodayAtBottom();
    return true;
}

static bool SetBattery(const device::Command& command)
{
    device::BatteryState b = device::ResolveBattery(command);
    // The writes stop at the first one that fails; the values are logged and Today refreshed
    // either way.
    bool ok = device::WriteDeviceDword(device::kBatteryPercentValue, b.percent) &&
              device::WriteDeviceDword(device::kBatteryFlagValue, b.flag) &&
              device::WriteDeviceDword(device::kACLineValue, b.ac);
    device::DeviceLog(L"battery: %d %%, flag 0x%02X, AC %d%s", b.percent, b.flag, b.ac, ok ? L"" : L" (not written)");
    RefreshToday();
    return ok;
}

LRESULT HandleCommand(const COPYDATASTRUCT* data)
{
    // 0 tells the sender that nothing was done, the same answer a refused command gets.
    if (!data || data->dwData != device::kCommandTag)
        return 0;  // not ours
    // The payload must consist of whole UTF-16 characters, at most kMaxCommandChars of them; its
    // length in characters goes to ParseCommand with it.
    if (!data->lpData || data->cbData % sizeof(wchar_t) != 0 ||
        data->cbData > device::kMaxCommandChars * sizeof(wchar_t)) {
        device::DeviceLog(L"control: malformed command (%lu bytes) refused", data->cbData);
        return 0;
    }
    device::Command command;
    wchar_t reason[160];
    if (!device::ParseCommand(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t), &command,
                              reason, ARRAYSIZE(reason))) {
        device::DeviceLog(L"control: refused: %s", reason);
        return 0;
    }
    switch (command.kind) {
    case device::CommandKind::Reset:
        // A reset requested while one is under way is refused.
        if (g_shell.resetting)
            return 0;
        // Carried out from the message loop: the sender gets its answer before programs end.
        return PostMessageW(g_shell.control, WM_APP_RESET, 0, 0) ? 1 : 0;
    case device::CommandKind::Suspend:
        Suspend();
        return 1;
    case device::CommandKind::Rotate:
        return Rotate(command.landscape) ? 1 : 0;
    case device::CommandKind::NewTaskbar:
        return NewTaskbar() ? 1 : 0;
    case device::CommandKind::Battery:
        return SetBattery(command) ? 1 : 0;
    case device::CommandKind::Shot: {
        // Paints any pending updates of the shell's own windows first, so the capture shows their
        // current state.
        UpdateWindow(g_shell.taskbar);
        UpdateWindow(g_shell.today);
        if (device::SaveScreenPng(g_shell.layout.screen, command.path, reason, ARRAYSIZE(reason))) {
            device::DeviceLog(L"shot: %dx%d saved to %s", g_shell.screen.width, g_shell.screen.height, command.path);
            return 1;
        }
        device::DeviceLog(L"shot: %s: %s", command.path, reason);
        return 0;
    }
    }
    return 0;
}

}  // namespace shell
