// The task manager's view of the running programs: one row per process with its chosen top-level
// window, and the figures of a process (CPU use, average thread level, heap bytes) read from the
// device's thread and heap snapshots; also the device's memory figures.
#include "task_table.h"

#include <ce/ce.h>

#include <cwchar>
#include <cwctype>

#include "qk/debug_log.h"
#include "qk/text.h"

namespace {

// The device's own processes: listed, never closed.
constexpr const wchar_t* kSystemProcesses[] = {
    L"nk.exe",       L"filesys.exe", L"gwes.exe",    L"device.exe",     L"srvtrust.exe", L"services.exe",
    L"shell32.exe",  L"telshell.exe", L"appman.exe", L"rapiclnt",       L"cprog.exe",    L"connmgr.exe",
    L"plasma.exe",   L"wisssystem.exe", L"calupd.exe", L"poutlook.exe", L"tmail.exe",
};

// Widens the calling thread's process permissions for a measurement and restores them on every
// way out.
class WidePermissions {
public:
    WidePermissions() : saved_(ce::GetCurrentPermissions()) { ce::SetProcPermissions(0xFFFFFFFF); }
    ~WidePermissions() { ce::SetProcPermissions(saved_); }
    WidePermissions(const WidePermissions&) = delete;
    WidePermissions& operator=(const WidePermissions&) = delete;

private:
    DWORD saved_;
};

// A tool-help snapshot kept in the table's scratch handle, closed when the scope ends.
class TableSnapshot {
public:
    TableSnapshot(TaskTable& table, DWORD flags, DWORD processId) : table_(table)
    {
        table_.snapshot = ce::CreateToolhelp32Snapshot(flags, processId);
    }
    ~TableSnapshot()
    {
        if (Valid()) ce::CloseToolhelp32Snapshot(table_.snapshot);
        table_.snapshot = nullptr;
    }
    TableSnapshot(const TableSnapshot&) = delete;
    TableSnapshot& operator=(const TableSnapshot&) = delete;
    bool Valid() const { return table_.snapshot && table_.snapshot != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return table_.snapshot; }

private:
    TaskTable& table_;
};

// Every thread with windows also owns a hidden input-method window, "Ime" on the device and "IME"
// on the desktop platform; it comes after the program's own windows in the z-order and would
// otherwise stand for the program.
bool IsInputMethodWindow(const wchar_t* className)
{
    return wcscmp(className, L"Ime") == 0 || wcscmp(className, L"IME") == 0;
}

HANDLE ThreadIdAsHandle(DWORD threadId)
{
    // The device takes a thread id wherever it expects a thread handle.
    return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(threadId));
}

int64_t FileTimeValue(const FILETIME& t)
{
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// Kernel and user time of one thread of the measured process.
struct ThreadTimes {
    DWORD threadId;
    int64_t kernel;
    int64_t user;
};
// Enough for any program of the device; threads beyond it are not measured.
constexpr int kMeasuredThreads = 256;

// The times of the process's threads as one thread snapshot lists them. False when the snapshot
// cannot be taken.
bool ReadThreadTimes(TaskTable& table, DWORD processId, ThreadTimes* times, int* count)
{
    *count = 0;
    TableSnapshot snapshot(table, TH32CS_SNAPTHREAD, 0);
    if (!snapshot.Valid()) return false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    if (!Thread32First(snapshot.get(), &entry)) {
        GetLastError();  // an empty list
        return true;
    }
    do {
        if (entry.th32OwnerProcessID != processId) continue;
        if (*count >= kMeasuredThreads) continue;
        FILETIME creation{}, exit{}, kernel{}, user{};
        if (!ce::GetThreadTimes(ThreadIdAsHandle(entry.th32ThreadID), &creation, &exit, &kernel, &user))
            continue;  // ended since the snapshot
        times[*count] = {entry.th32ThreadID, FileTimeValue(kernel), FileTimeValue(user)};
        ++*count;
    } while (Thread32Next(snapshot.get(), &entry));
    return true;
}

}  // namespace

bool IsSystemProcess(const wchar_t* exeName)
{
    wchar_t lower[kTaskTextChars];
    CopyText(lower, kTaskTextChars, exeName);
    for (wchar_t* c = lower; *c; ++c) *c = static_cast<wchar_t>(towlower(*c));
    for (const wchar_t* name : kSystemProcesses)
        if (wcscmp(lower, name) == 0) return true;
    return false;
}

bool AssignWindowToRow(TaskTable& table, const TopLevelWindow& w, bool visibleOnly)
{
    if (w.hasParent) return false;
    const wchar_t* className = w.className ? w.className : L"";
    const wchar_t* title = w.title ? w.title : L"";
    if (IsInputMethodWindow(className)) return false;
    if (visibleOnly && title[0] == L'\0') return false;
    for (int i = 0; i < table.rowCount && i < kTaskRowCapacity; ++i) {
        TaskRow& row = table.rows[i];
        if (row.processId != w.processId) continue;
        row.hasWindow = 1;
        row.visible = w.visible ? 1 : 0;
        CopyText(row.windowClass, kTaskTextChars, className);
        CopyText(row.title, kTaskTextChars, title);
        row.window = w.window;
        return true;
    }
    return false;
}

// Phases 1 to 3: the processes and their windows. False when the process snapshot fails.
static bool ReadProcesses(TaskTable& table, bool visibleOnly)
{
    for (int i = 0; i < table.rowCount && i < kTaskRowCapacity; ++i) {
        if (table.rows[i].fileInfo.hIcon) DestroyIcon(table.rows[i].fileInfo.hIcon);
        table.rows[i].fileInfo.hIcon = nullptr;
    }
    table.rowCount = 0;

    {
        TableSnapshot snapshot(table, TH32CS_SNAPPROCESS | ce::TH32CS_SNAPNOHEAPS, 0);
        if (!snapshot.Valid()) {
            DebugLog(kLogMain, L"Process snapshot failed (error %lu).", GetLastError());
            return false;
        }
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof(entry);
        int leftOut = 0;
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
            if (table.rowCount >= kTaskRowCapacity) {
                ++leftOut;
                continue;
            }
            TaskRow& row = table.rows[table.rowCount];
            ZeroMemory(&row, sizeof(row));
            CopyText(row.exeName, kTaskTextChars, entry.szExeFile);
            CopyText(row.displayName, kTaskTextChars, entry.szExeFile);
            row.isSystem = IsSystemProcess(row.exeName) ? 1 : 0;
            row.processId = entry.th32ProcessID;
            HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID);
            if (process) {
                if (ce::GetModuleFileNameW(process, row.path, kTaskTextChars) >= kTaskTextChars)
                    row.path[0] = L'\0';  // a cut path names another file
                CloseHandle(process);
            }
            row.threadCount = entry.cntThreads;
            row.running = 1;
            ++table.rowCount;
        }
        if (leftOut > 0)
            DebugLog(kLogMain, L"Task table full: %d processes beyond %d rows left out.", leftOut, kTaskRowCapacity);
    }

    for (HWND w = ce::GetWindow(ce::GetDesktopWindow(), GW_HWNDFIRST); w; w = ce::GetWindow(w, GW_HWNDNEXT)) {
        wchar_t className[kTaskTextChars] = L"";
        wchar_t title[kTaskTextChars] = L"";
        GetClassNameW(w, className, static_cast<int>(kTaskTextChars));
        GetWindowTextW(w, title, static_cast<int>(kTaskTextChars));
        TopLevelWindow info{};
        info.window = w;
        info.hasParent = GetParent(w) != nullptr;
        info.visible = IsWindowVisible(w) != FALSE;
        info.className = className;
        info.title = title;
        GetWindowThreadProcessId(w, &info.processId);
        AssignWindowToRow(table, info, visibleOnly);
    }
    return true;
}

bool SnapshotTasks(TaskTable& table, bool windowsOnly, bool visibleOnly, bool loadIcons)
{
    if (!ReadProcesses(table, visibleOnly)) return false;
    MergeDatabase(table, windowsOnly, visibleOnly);
    FilterAndCompact(table, windowsOnly, visibleOnly, loadIcons);
    return true;
}

double CpuPercentFromTimes(int64_t kernelDelta, int64_t userDelta, DWORD elapsedMs)
{
    const int32_t userMs = static_cast<int32_t>(userDelta / 10000);
    const int32_t kernelMs = static_cast<int32_t>(kernelDelta / 10000);
    if (elapsedMs == 0) return 0.0;
    return static_cast<double>(userMs + kernelMs) * 100.0 / static_cast<double>(elapsedMs);
}

double MeasureCpuUsage(TaskTable& table, DWORD processId)
{
    WidePermissions permissions;
    ThreadTimes before[kMeasuredThreads];
    ThreadTimes after[kMeasuredThreads];
    int beforeCount = 0;
    int afterCount = 0;

    const DWORD t0 = GetTickCount();
    if (!ReadThreadTimes(table, processId, before, &beforeCount)) return -1.0;
    Sleep(200);
    if (!ReadThreadTimes(table, processId, after, &afterCount)) return -2.0;
    const DWORD t1 = GetTickCount();

    // Only threads seen in both snapshots count: one that started or ended in between has no
    // interval of its own, and a process that ended reads 0, not a negative figure.
    int64_t kernelDelta = 0;
    int64_t userDelta = 0;
    for (int a = 0; a < afterCount; ++a) {
        for (int b = 0; b < beforeCount; ++b) {
            if (before[b].threadId != after[a].threadId) continue;
            kernelDelta += after[a].kernel - before[b].kernel;
            userDelta += after[a].user - before[b].user;
            break;
        }
    }
    return CpuPercentFromTimes(kernelDelta, userDelta, t1 - t0);
}

bool GetAveragePriority(TaskTable& table, DWORD processId, int* priority)
{
    WidePermissions permissions;
    TableSnapshot snapshot(table, TH32CS_SNAPTHREAD, 0);
    if (!snapshot.Valid()) return false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    if (!Thread32First(snapshot.get(), &entry)) {
        GetLastError();  // an empty list: the caller's value stays
        return true;
    }
    int64_t sum = 0;
    int count = 0;
    do {
        if (entry.th32OwnerProcessID != processId) continue;
        const int level = ce::GetThreadPriority(ThreadIdAsHandle(entry.th32ThreadID));
        if (level == THREAD_PRIORITY_ERROR_RETURN) continue;  // ended since the snapshot
        sum += level;
        ++count;
    } while (Thread32Next(snapshot.get(), &entry));
    *priority = count > 0 ? static_cast<int>(sum / count) : kNormalPriority;
    return true;
}

bool SetProcessPriority(TaskTable& table, DWORD processId, int priority)
{
    WidePermissions permissions;
    TableSnapshot snapshot(table, TH32CS_SNAPTHREAD, 0);
    if (!snapshot.Valid()) return false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    if (!Thread32First(snapshot.get(), &entry)) {
        GetLastError();
        return true;
    }
    do {
        if (entry.th32OwnerProcessID == processId)
            ce::SetThreadPriority(ThreadIdAsHandle(entry.th32ThreadID), priority);
    } while (Thread32Next(snapshot.get(), &entry));
    return true;
}

bool AddHeapBlock(HeapTally& tally, DWORD blockSize)
{
    if (tally.overflowed) return false;
    ++tally.blocks;
    if (tally.blocks > kHeapBlockLimit) {
        tally.bytes = 0;
        tally.overflowed = true;
        return false;
    }
    // A sum past 4 GB stays at the largest figure rather than wrapping to a small one.
    tally.bytes = blockSize > MAXDWORD - tally.bytes ? MAXDWORD : tally.bytes + blockSize;
    return true;
}

DWORD GetHeapUsage(TaskTable& table, DWORD processId)
{
    TableSnapshot snapshot(table, TH32CS_SNAPHEAPLIST, processId);
    if (!snapshot.Valid()) return 0;
    HeapTally tally{};
    HEAPLIST32 list{};
    list.dwSize = sizeof(list);
    if (!ce::Heap32ListFirst(snapshot.get(), &list)) {
        GetLastError();
        return 0;
    }
    do {
        HEAPENTRY32 block{};
        block.dwSize = sizeof(block);
        if (!ce::Heap32First(snapshot.get(), &block, processId, list.th32HeapID)) {
            GetLastError();
            continue;
        }
        do {
            const DWORD size = block.dwBlockSize > MAXDWORD ? MAXDWORD : static_cast<DWORD>(block.dwBlockSize);
            if (!AddHeapBlock(tally, size)) break;
        } while (ce::Heap32Next(snapshot.get(), &block));
    } while (!tally.overflowed && ce::Heap32ListNext(snapshot.get(), &list));
    return tally.bytes;
}

double GetUsedProgramMemory()
{
    // The device's 32-bit figures would wrap on a machine with more than 4 GB; the difference is
    // taken whole.
    MEMORYSTATUS status{};
    status.dwLength = sizeof(status);
    ce::GlobalMemoryStatus(&status);
    const uint64_t used = status.dwTotalPhys >= status.dwAvailPhys
                              ? static_cast<uint64_t>(status.dwTotalPhys - status.dwAvailPhys)
                              : 0;
    return static_cast<double>(used) / (1024.0 * 1024.0);
}

double GetUsedStoreMemory()
{
    ce::STORE_INFORMATION info{};
    if (!ce::GetStoreInformation(&info)) return 0.0;
    const DWORD used = info.dwStoreSize >= info.dwFreeSize ? info.dwStoreSize - info.dwFreeSize : 0;
    return static_cast<double>(used) / (1024.0 * 1024.0);
}
