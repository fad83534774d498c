// The companion programs: started from the install folder with their quoted path and kept in the
// startup folder by a shortcut while they are switched on; stopped by destroying the window they
// are known by. Nothing is asked of a companion and nothing waits for one to start.
#include "addons.h"

#include <ce/ce.h>

#include "qk/debug_log.h"
#include "qk/paths.h"
#include "qk/registry.h"
#include "qk/runtime.h"
#include "qk/system.h"
#include "qk/text.h"
#include "tweak_settings.h"

namespace {

const CompanionInfo kCompanions[] = {
    {L"Tapquit.exe", kTapquitShortcut, kRealCloseButtonValue, FindTapquitWindow},
    {L"Chargeline.exe", kChargelineShortcut, kBatteryMeterValue, FindChargelineWindow},
    {L"Priowatch.exe", kPriowatchShortcut, nullptr, FindPriowatchWindow},
};

constexpr const wchar_t* kBenchmarkOptions[] = {L"-run", L"-view", L"-compare"};

void WriteSwitch(Companion companion, bool on)
{
    const DWORD value = on ? 1 : 0;
    const CompanionInfo& c = CompanionOf(companion);
    if (!RegWriteHklm(kProductKey, c.registrySwitch, REG_DWORD, &value, sizeof value))
        DebugLog(kLogMain, L"cannot write %s", c.registrySwitch);
    // The add-ons page shows the program's copy until it reads the registry again.
    TweakSettings& settings = ProgramTweakSettings();
    (companion == Companion::Tapquit ? settings.realCloseButton : settings.batteryMeter) = value;
}

}  // namespace

const CompanionInfo& CompanionOf(Companion companion)
{
    return kCompanions[static_cast<int>(companion)];
}

bool QuotedCommand(const wchar_t* path, wchar_t* out, size_t outChars)
{
    if (JoinText(out, outChars, {L"\"", path, L"\""}))
        return true;
    CopyText(out, outChars, L"\"\"");
    return false;
}

void StartCompanion(Companion companion)
{
    const CompanionInfo& c = CompanionOf(companion);
    wchar_t path[kPathChars];
    CopyText(path, kPathChars, MakeInstallPath(L"", c.exeName));
    wchar_t command[kPathChars];
    QuotedCommand(path, command, kPathChars);
    // Without an install folder there is nothing to start; the shortcut still records the switch,
    // and the next start of the main program tries again.
    if (path[0])
        RunProgram(command, L"");
    else
        DebugLog(kLogMain, L"no install path: %s not started", c.exeName);
    SetStartupShortcut(true, command, c.shortcut);
}

void StopCompanion(Companion companion)
{
    const CompanionInfo& c = CompanionOf(companion);
    if (HWND window = c.find())
        ce::DestroyWindow(window);
    SetStartupShortcut(false, L"", c.shortcut);
}

void SetCloseButtonEnabled(bool on)
{
    WriteSwitch(Companion::Tapquit, on);
    if (on)
        StartTapquit();
    else
        StopTapquit();
}

void SetBatteryMeterEnabled(bool on)
{
    WriteSwitch(Companion::Chargeline, on);
    if (on)
        StartChargeline();
    else
        StopChargeline();
}

void StartTapquit() { StartCompanion(Companion::Tapquit); }
void StartChargeline() { StartCompanion(Companion::Chargeline); }
void StartPriowatch() { StartCompanion(Companion::Priowatch); }
void StopTapquit() { StopCompanion(Companion::Tapquit); }
void StopChargeline() { StopCompanion(Companion::Chargeline); }
void StopPriowatch() { StopCompanion(Companion::Priowatch); }

void StartAddOnsAtStartup()
{
    DWORD closeButton = 0;
    RegReadHklm(kProductKey, kRealCloseButtonValue, REG_DWORD, &closeButton, sizeof closeButton);
    if (!FindTapquitWindow() && closeButton != 0)
        StartTapquit();
    DWORD batteryMeter = 0;
    RegReadHklm(kProductKey, kBatteryMeterValue, REG_DWORD, &batteryMeter, sizeof batteryMeter);
    if (!FindChargelineWindow() && batteryMeter != 0)
        StartChargeline();
}

const wchar_t* BenchmarkOption(int entry)
{
    if (entry < 0 || entry >= static_cast<int>(sizeof kBenchmarkOptions / sizeof kBenchmarkOptions[0]))
        return nullptr;
    return kBenchmarkOptions[entry];
}
