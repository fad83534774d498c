// A writer killed while it saves: the test starts this executable again as a writer that stops
// at a named step of the save (SaveStep), kills it there with TerminateProcess, and checks that
// the file on disk is then the whole old file (killed before the replace) or the whole new one
// (after it), byte for byte, and that the next save still succeeds.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crash_save.h"
#include "qk/save_steps.h"
#include "results.h"
#include "task_table.h"

namespace {

TaskTable g_table;  // about 400 KB: never on a stack

// The old or the new content of each file.
void FillSettings(bool newer)
{
    ZeroMemory(&g_table, sizeof g_table);
    const int count = newer ? 7 : 3;
    for (int i = 0; i < count; ++i) {
        TaskDbRecord& r = g_table.database[i];
        swprintf(r.exeName, kDbNameChars, newer ? L"new%d.exe" : L"old%d.exe", i);
        swprintf(r.title, kDbNameChars, newer ? L"New %d" : L"Old %d", i);
        swprintf(r.path, kDbPathChars, newer ? L"\\Program Files\\new%d.exe" : L"\\Windows\\old%d.exe", i);
        r.priority = static_cast<int16_t>(newer ? 1 : 6);
    }
    g_table.databaseCount = static_cast<uint16_t>(count);
}

BenchmarkResult Result(bool newer)
{
    BenchmarkResult r{};
    wcscpy(r.deviceName, newer ? L"New device" : L"Old device");
    for (int c = 0; c < kCategoryCount; ++c) r.scores[c] = newer ? 9.5 - c : 1.25 + c;
    r.runTime = SYSTEMTIME{2026, 12, 4, 17, static_cast<WORD>(newer ? 4 : 3), 0, 0, 0};
    return r;
}

bool Write(const std::wstring& which, const std::wstring& path, bool newer)
{
    if (which == L"settings") {
        FillSettings(newer);
        return WriteSettingsFile(g_table, path.c_str());
    }
    const BenchmarkResult r = Result(newer);
    return WriteResultFile(path.c_str(), r);
}

std::vector<char> FileBytes(const std::wstring& path)
{
    std::vector<char> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(file);
    return bytes;
}

// The writer's side: stops for good at the chosen step once the event says where it is.
std::wstring g_stopAt;
HANDLE g_reached = nullptr;

void StopHere(const wchar_t* step)
{
    if (g_stopAt != step) return;
    SetEvent(g_reached);
    WaitForSingleObject(GetCurrentProcess(), INFINITE);  // until the test kills this process
}

std::wstring TempFolder()
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + L"qk-crash-save-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

struct Point {
    const wchar_t* which;
    const wchar_t* step;
    bool newOnDisk;  // the kill leaves the new file (else the old one)
};

const Point kPoints[] = {
    {L"settings", L"settings.db:start", false},    {L"settings", L"settings.db:record", false},
    {L"settings", L"settings.db:written", false},  {L"settings", L"settings.db:replaced", true},
    {L"benchmark", L"benchmark.dat:start", false}, {L"benchmark", L"benchmark.dat:half", false},
    {L"benchmark", L"benchmark.dat:written", false}, {L"benchmark", L"benchmark.dat:replaced", true},
};

TEST(CrashMidSave, TheFileIsAlwaysTheWholeOldOrTheWholeNewOne)
{
    const std::wstring folder = TempFolder();
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    for (const Point& point : kPoints) {
        SCOPED_TRACE(testing::Message() << "killed at " << std::string(point.step, point.step + wcslen(point.step)));
        const std::wstring path = folder + (std::wstring(point.which) == L"settings" ? L"\\Settings.db" : L"\\benchmark.dat");
        ASSERT_TRUE(Write(point.which, path, true));
        const std::vector<char> newer = FileBytes(path);
        ASSERT_TRUE(Write(point.which, path, false));
        const std::vector<char> older = FileBytes(path);
        ASSERT_FALSE(older.empty());
        ASSERT_NE(older, newer);

        const std::wstring eventName = L"qk-crash-save-" + std::to_wstring(GetCurrentProcessId());
        HANDLE reached = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
        std::wstring command = L"\"" + std::wstring(self) + L"\" " + kCrashWriterSwitch + L" " + point.which + L" \"" + path +
                               L"\" " + point.step + L" " + eventName;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            << "the writer did not start, error " << GetLastError();
        HANDLE waits[] = {reached, pi.hProcess};
        const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 30000);
        EXPECT_EQ(woke, WAIT_OBJECT_0) << "the writer did not reach the step";
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, 30000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        CloseHandle(reached);

        const std::vector<char> onDisk = FileBytes(path);
        EXPECT_EQ(onDisk, point.newOnDisk ? newer : older)
            << "the file on disk has " << onDisk.size() << " bytes: neither the whole old nor the whole new one";
        // What the crash left beside the file does not stop the next save.
        ASSERT_TRUE(Write(point.which, path, true));
        EXPECT_EQ(FileBytes(path), newer);
        DeleteFileW(path.c_str());
        DeleteFileW((path + L".new").c_str());
    }
    RemoveDirectoryW(folder.c_str());
}

}  // namespace

int RunCrashWriter(int argc, wchar_t** argv)
{
    // argv: exe, switch, which, path, step, event
    if (argc != 6) return 2;
    g_stopAt = argv[4];
    g_reached = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[5]);
    if (!g_reached) return 2;
    SetSaveStepHook(StopHere);
    return Write(argv[2], argv[3], true) ? 0 : 1;
}
