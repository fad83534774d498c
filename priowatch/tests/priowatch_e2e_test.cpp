// Priowatch.exe on the device: started from a folder of its own (where it reads Settings.db), it
// keeps one hidden disabled window, refuses a second copy, reloads and applies the database before
// the refresh message returns, applies it again on its 20-second pass, logs what it does, and ends
// when its window goes.
#include <gtest/gtest.h>

#include <string>

#include "qk/debug_log.h"
#include "qk/paths.h"
#include "qk/registry.h"
#include "qk/system.h"
#include "task_table.h"
#include "task_test_support.h"

namespace {

// Turns the debug log on for the programs started by the test and puts the switch back after.
class DebugSwitchOn {
public:
    DebugSwitchOn()
    {
        DWORD size = sizeof(old_);
        had_ = RegGetValueW(HKEY_LOCAL_MACHINE, kProductKey, L"EnableDebug", RRF_RT_REG_DWORD, nullptr, &old_,
                            &size) == ERROR_SUCCESS;
        const DWORD on = 1;
        RegWriteHklm(kProductKey, L"EnableDebug", REG_DWORD, &on, sizeof(on));
    }
    ~DebugSwitchOn()
    {
        if (had_) {
            RegWriteHklm(kProductKey, L"EnableDebug", REG_DWORD, &old_, sizeof(old_));
        } else {
            HKEY key;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                RegDeleteValueW(key, L"EnableDebug");
                RegCloseKey(key);
            }
        }
    }

private:
    bool had_ = false;
    DWORD old_ = 0;
};

// The lines a log file gained since the reader was made.
class LogTail {
public:
    explicit LogTail(const std::wstring& path) : path_(path) { start_ = ReadFileBytes(path_).size(); }
    std::wstring Text() const
    {
        const Bytes bytes = ReadFileBytes(path_);
        if (bytes.size() <= start_) return {};
        const int n = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(bytes.data() + start_),
                                          static_cast<int>(bytes.size() - start_), nullptr, 0);
        std::wstring text(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(bytes.data() + start_),
                            static_cast<int>(bytes.size() - start_), text.data(), n);
        return text;
    }
    bool Has(const std::wstring& line) const { return Text().find(line + L"\r\n") != std::wstring::npos; }

private:
    std::wstring path_;
    size_t start_ = 0;
};

std::string Narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w) s.push_back(c < 128 ? static_cast<char>(c) : '?');
    return s;
}

void WriteDatabase(const std::wstring& path, int level)
{
    Bytes file;
    PutU16(file, 1);
    const Bytes r = RecordBytes(L"Task helper", kHelperExe, HelperPath(), level);
    file.insert(file.end(), r.begin(), r.end());
    ASSERT_TRUE(WriteFileBytes(path, file));
}

}  // namespace

TEST(PriowatchProgram, RefreshTimerSecondStartAndEnd)
{
    ASSERT_EQ(FindPriowatchWindow(), nullptr) << "no monitor may run before the test";
    DebugSwitchOn debug;
    TempFolder dir;
    const std::wstring program = dir / L"Priowatch.exe";
    ASSERT_TRUE(CopyFileW(uidriver::JoinPath(uidriver::WindowsPathFromEnv(L"QK_BIN_DIR"), L"Priowatch.exe").c_str(),
                          program.c_str(), FALSE));
    const std::wstring settings = dir / L"Settings.db";
    WriteDatabase(settings, 5);

    uidriver::Process helper = StartHelper(L"\"--title=Watched helper\" --threads=2");
    ASSERT_TRUE(helper.Valid());
    ASSERT_TRUE(AllThreadsAt(helper.Id(), 3));

    LogTail monitorLog(L"C:\\QK.mon.txt");
    LogTail mainLog(L"C:\\QK.gui.txt");
    uidriver::Process monitor = uidriver::StartProgram(program);
    ASSERT_TRUE(monitor.Valid());
    HWND window = nullptr;
    ASSERT_TRUE(uidriver::WaitUntil([&] { return (window = FindPriowatchWindow()) != nullptr; }));
    EXPECT_EQ(uidriver::WindowProcessId(window), monitor.Id());
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(IsWindowEnabled(window));
    // "Window: 0x..." is the last start line: it is written once the window exists.
    ASSERT_TRUE(uidriver::WaitUntil([&] {
        return monitorLog.Has(L"WM_CREATE::Database process 0 qk_task_helper.exe 5") &&
               monitorLog.Text().find(L"\r\nWindow: 0x") != std::wstring::npos;
    })) << Narrow(monitorLog.Text());
    EXPECT_TRUE(monitorLog.Has(L"WM_CREATE::Timer set 20000ms"));
    for (const wchar_t* start : {L"\r\nInstance: 0x", L"\r\nWM_CREATE 0x", L"\r\nWindow: 0x"})
        EXPECT_NE(monitorLog.Text().find(start), std::wstring::npos) << Narrow(start + 2);
    EXPECT_TRUE(monitorLog.Has(L"WM_CREATE::Settings.db read data [1 tasks]."));
    EXPECT_TRUE(AllThreadsAt(helper.Id(), 3)) << "nothing is applied at creation";

    // The refresh message: reloaded and applied when SendMessageW returns.
    const UINT refresh = RegisterWindowMessageW(kRefreshMessageName);
    SendMessageW(window, refresh, 0, 0);
    EXPECT_TRUE(AllThreadsAt(helper.Id(), 5));
    const std::wstring lines = monitorLog.Text();
    for (const wchar_t* line : {L"CWM_QK_REFRESH, refresh process list.", L"\tGetProcessList() call [CMD Load settings=1].",
                                L"\tGetProcessList::Load Settings", L"\tGetProcessList::Settings.db read data [1 tasks].",
                                L"\tGetProcessList::Database process 0 qk_task_helper.exe 5",
                                L"\tGetProcessList set priorities.", L"\tGetProcessList:: qk_task_helper.exe is running, priority 3.",
                                L"\tGetProcessList:: CHANGE: set priority qk_task_helper.exe 5"}) {
        EXPECT_NE(lines.find(std::wstring(line) + L"\r\n"), std::wstring::npos) << Narrow(line);
    }
    EXPECT_NE(lines.find(L"\tGetProcessList() done ["), std::wstring::npos);
    EXPECT_TRUE(mainLog.Has(L"Database tasks: 1")) << "the merge logs into the main program's file";

    // A second copy finds the first and ends at once with 0.
    uidriver::Process second = uidriver::StartProgram(program);
    ASSERT_TRUE(second.Valid());
    EXPECT_EQ(second.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(monitorLog.Has(L"Quikora monitor is already running!"));
    EXPECT_TRUE(monitor.IsRunning());
    EXPECT_EQ(FindPriowatchWindow(), window);

    // A new level in the file, announced: applied before the message returns.
    WriteDatabase(settings, 1);
    SendMessageW(window, refresh, 0, 0);
    EXPECT_TRUE(AllThreadsAt(helper.Id(), 1));
    SendMessageW(window, refresh, 0, 0);
    EXPECT_TRUE(monitorLog.Has(L"\tNo change required."));

    // A program started later gets its level on the next 20-second pass.
    uidriver::Process later = StartHelper(L"\"--title=Later helper\"");
    ASSERT_TRUE(later.Valid());
    EXPECT_TRUE(AllThreadsAt(later.Id(), 3));
    EXPECT_TRUE(uidriver::WaitUntil([&] { return AllThreadsAt(later.Id(), 1); }, 30000, 100))
        << "not set within one pass";

    // Its window destroyed (WM_CLOSE), the monitor ends with 0.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(monitor.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(monitorLog.Has(L"WM_DESTROY"));
    EXPECT_TRUE(monitorLog.Has(L"Terminate app."));
}

TEST(PriowatchProgram, MissingDatabaseIsLoggedAndRetried)
{
    ASSERT_EQ(FindPriowatchWindow(), nullptr);
    DebugSwitchOn debug;
    TempFolder dir;
    const std::wstring program = dir / L"Priowatch.exe";
    ASSERT_TRUE(CopyFileW(uidriver::JoinPath(uidriver::WindowsPathFromEnv(L"QK_BIN_DIR"), L"Priowatch.exe").c_str(),
                          program.c_str(), FALSE));
    uidriver::Process helper = StartHelper(L"\"--title=Unwatched helper\"");
    ASSERT_TRUE(helper.Valid());

    LogTail monitorLog(L"C:\\QK.mon.txt");
    uidriver::Process monitor = uidriver::StartProgram(program);
    HWND window = nullptr;
    ASSERT_TRUE(uidriver::WaitUntil([&] { return (window = FindPriowatchWindow()) != nullptr; }));
    ASSERT_TRUE(uidriver::WaitUntil([&] { return monitorLog.Has(L"WM_CREATE:Database file not found."); }));

    const UINT refresh = RegisterWindowMessageW(kRefreshMessageName);
    SendMessageW(window, refresh, 0, 0);
    EXPECT_TRUE(AllThreadsAt(helper.Id(), 3));
    EXPECT_TRUE(monitorLog.Has(L"\tGetProcessList() call [CMD Load settings=1]."));
    // The file appears: the next timer pass reads it, without another message.
    WriteDatabase(dir / L"Settings.db", 4);
    EXPECT_TRUE(uidriver::WaitUntil([&] { return AllThreadsAt(helper.Id(), 4); }, 30000, 100))
        << "the read is not retried on the timer pass";

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(monitor.WaitForExit(), std::optional<DWORD>(0));
}
