// The companion programs: started from the install folder with their quoted path and kept in the
// startup folder by a shortcut while they are switched on; stopped by destroying the window they
// are known by. A switch tapped quickly must still leave exactly what it says: a start finds a copy
// that is still starting (no window yet) and starts no second one, and a stop waits, with a time
// limit, for such a copy's window to destroy it, or ends the copy by its process at the limit,
// and returns only once every copy has ended.
#include "addons.h"

#include <ce/ce.h>
#include <tlhelp32.h>

#include <cwchar>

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

// A companion that is still starting has this long to show its window; one that has not by then
// is ended by its process (a companion waits up to 10 s for a taskbar before it gives up).
constexpr DWORD kStartingLimitMs = 3000;
// A copy that was ended has this long to be gone.
constexpr DWORD kEndingLimitMs = 3000;
constexpr DWORD kStepMs = 20;

// The running copies of a companion: processes of its executable in the install folder. More than
// one is there only for a moment (a second copy ends itself at once).
constexpr int kMaxCompanionCopies = 8;
struct Copies {
    HANDLE process[kMaxCompanionCopies];
    DWORD processId[kMaxCompanionCopies];
    int count = 0;
    Copies() = default;
    Copies(const Copies&) = delete;
    Copies& operator=(const Copies&) = delete;
    ~Copies()
    {
        for (int i = 0; i < count; ++i) CloseHandle(process[i]);
    }
};

// Its executable in the install folder, in the device's form of a path.
bool IsCompanionImage(HANDLE process, const wchar_t* installedPath)
{
    wchar_t path[kPathChars] = L"";
    if (!ce::GetModuleFileNameW(process, path, kPathChars)) return false;
    return _wcsicmp(path, installedPath) == 0;
}

void FindCopies(const CompanionInfo& c, Copies& copies)
{
    copies.count = 0;
    wchar_t installed[kPathChars];
    CopyText(installed, kPathChars, MakeInstallPath(L"", c.exeName));
    if (!installed[0]) return;
    HANDLE snapshot = ce::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | ce::TH32CS_SNAPNOHEAPS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ce::Process32FirstW(snapshot, &entry); more && copies.count < kMaxCompanionCopies;
         more = ce::Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, c.exeName) != 0) continue;
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                     entry.th32ProcessID);
        if (!process) continue;
        if (!IsCompanionImage(process, installed) || WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
            CloseHandle(process);
            continue;
        }
        copies.process[copies.count] = process;
        copies.processId[copies.count] = entry.th32ProcessID;
        ++copies.count;
    }
    ce::CloseToolhelp32Snapshot(snapshot);
}

DWORD WindowProcess(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

// Ends one copy: its window destroyed as soon as it has one; ended by its process when it has not
// ended within the limit (no window shown, or a window that would not go).
void EndCopy(const CompanionInfo& c, HANDLE process, DWORD processId)
{
    const DWORD start = GetTickCount();
    while (!WaitAnsweringSent(process, kStepMs)) {
        if (GetTickCount() - start >= kStartingLimitMs) {
            DebugLog(kLogMain, L"%s (0x%X) did not end: ended by its process", c.exeName,
                     static_cast<unsigned>(processId));
            TerminateProcess(process, 1);
            if (!WaitAnsweringSent(process, kEndingLimitMs))
                DebugLog(kLogMain, L"%s (0x%X) still running", c.exeName, static_cast<unsigned>(processId));
            return;
        }
        HWND window = c.find();
        if (window && WindowProcess(window) == processId) ce::DestroyWindow(window);
    }
}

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
    Copies copies;
    FindCopies(c, copies);
    if (!path[0])
        DebugLog(kLogMain, L"no install path: %s not started", c.exeName);
    else if (c.find() || copies.count > 0)
        DebugLog(kLogMain, L"%s runs already: not started again", c.exeName);
    else
        RunProgram(command, L"");
    SetStartupShortcut(true, command, c.shortcut);
}

void StopCompanion(Companion companion)
{
    const CompanionInfo& c = CompanionOf(companion);
    Copies copies;
    FindCopies(c, copies);
    if (HWND window = c.find())
        ce::DestroyWindow(window);
    for (int i = 0; i < copies.count; ++i)
        EndCopy(c, copies.process[i], copies.processId[i]);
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
