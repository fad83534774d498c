// The task manager's view of the running programs: one row per process with its chosen top-level
// window, and the figures of a process (CPU use, average thread level, heap bytes) read from the
// device's thread and heap snapshots; also the device's memory figures.
#include "task_table.h"

#include <ce/ce.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <vector>

#include "qk/debug_log.h"
#include "qk/text.h"
#include "tool_help.h"

namespace {

// The device's own processes: listed, never closed.
constexpr const wchar_t* kSystemProcesses[] = {
    L"nk.exe",       L"filesys.exe", L"gwes.exe",    L"device.exe",     L"srvtrust.exe", L"services.exe",
    L"shell32.exe",  L"telshell.exe", L"appman.exe", L"rapiclnt",       L"cprog.exe",    L"connmgr.exe",
    L"plasma.exe",   L"wisssystem.exe", L"calupd.exe", L"poutlook.exe", L"tmail.exe",
};

// Every thread with windows also owns a hidden input-method window, "Ime" on the device and "IME"
// on the desktop platform; it comes after the program's own windows in the z-order and would
// otherwise stand for the program.
bool IsInputMethodWindow(const wchar_t* className)
{
    return wcscmp(className, L"Ime") == 0 || wcscmp(className, L"IME") == 0;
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

bool NoteWindowOwner(WindowOwners& owners, const TopLevelWindow& w, bool visibleOnly)
{
    if (w.hasParent) return false;
    if (IsInputMethodWindow(w.className ? w.className : L"")) return false;
    if (visibleOnly && (!w.title || w.title[0] == L'\0')) return false;
    WindowOwner* owner = nullptr;
    for (WindowOwner& known : owners.owners)
        if (known.processId == w.processId) owner = &known;
    if (!owner) {
        owners.owners.emplace_back();
        owner = &owners.owners.back();
        owner->processId = w.processId;
    }
    owner->window = w.window;
    owner->visible = w.visible;
    CopyText(owner->className, kTaskTextChars, w.className ? w.className : L"");
    CopyText(owner->title, kTaskTextChars, w.title ? w.title : L"");
    return true;
}

std::vector<HWND> WindowsInZOrder(const std::vector<HWND>& windows, const std::vector<HWND>& zOrder)
{
    std::vector<HWND> ordered;
    for (HWND w : zOrder)
        if (std::find(windows.begin(), windows.end(), w) != windows.end()) ordered.push_back(w);
    return ordered;
}

const WindowOwner* FindWindowOwner(const WindowOwners& owners, DWORD processId)
{
    for (const WindowOwner& owner : owners.owners)
        if (owner.processId == processId) return &owner;
    return nullptr;
}

namespace {

bool KeptByFilter(const WindowOwners& owners, DWORD processId, bool windowsOnly, bool visibleOnly)
{
    const WindowOwner* owner = FindWindowOwner(owners, processId);
    if (windowsOnly && !owner) return false;
    if (visibleOnly && !(owner && owner->visible)) return false;
    return true;
}

bool RecordNamesProcess(const TaskDbRecord& record, const wchar_t* exeName)
{
    return exeName && ExeNameMatchesRecord(exeName, record);
}

}  // namespace

int ChooseProcessRows(const TaskTable& table, const ProcessEntry* processes, int count, const WindowOwners& owners,
                      bool windowsOnly, bool visibleOnly, bool* chosen)
{
    const int records = table.databaseCount < kTaskDbCapacity ? table.databaseCount : kTaskDbCapacity;
    int kept = 0, saved = 0;
    for (int i = 0; i < count; ++i) {
        chosen[i] = false;
        if (!KeptByFilter(owners, processes[i].processId, windowsOnly, visibleOnly)) continue;
        ++kept;
        for (int d = 0; d < records && !chosen[i]; ++d)
            chosen[i] = RecordNamesProcess(table.database[d], processes[i].exeName);
        if (chosen[i]) ++saved;
    }
    // The merge gives each saved program that does not run a line of its own (records of one
    // name share it).
    int idleLines = 0;
    for (int d = 0; d < records; ++d) {
        bool runs = false;
        for (int i = 0; i < count && !runs; ++i)
            runs = chosen[i] && RecordNamesProcess(table.database[d], processes[i].exeName);
        bool earlier = false;
        for (int e = 0; e < d && !earlier; ++e)
            earlier = wcsncmp(table.database[e].exeName, table.database[d].exeName, kDbNameChars) == 0;
        if (!runs && !earlier) ++idleLines;
    }
    if (kept + idleLines <= kTaskRowCapacity) {
        for (int i = 0; i < count; ++i) chosen[i] = KeptByFilter(owners, processes[i].processId, windowsOnly, visibleOnly);
        return 0;
    }
    int room = kTaskRowCapacity - saved - idleLines;
    for (int i = 0; i < count; ++i) {
        if (chosen[i] || room <= 0) continue;
        if (!KeptByFilter(owners, processes[i].processId, windowsOnly, visibleOnly)) continue;
        chosen[i] = true;
        --room;
    }
    int taken = 0;
    for (int i = 0; i < count; ++i) taken += chosen[i] ? 1 : 0;
    return kept - taken;
}

TaskRow* StartProcessRow(TaskTable& table, const ProcessEntry& process, const WindowOwners& owners, bool windowsOnly,
                         bool visibleOnly, int* leftOut)
{
    // The filter that the merge applies later, decided now: a process it would drop never takes
    // one of the rows that the database programs need.
    const WindowOwner* owner = FindWindowOwner(owners, process.processId);
    if (windowsOnly && !owner) return nullptr;
    if (visibleOnly && !(owner && owner->visible)) return nullptr;
    if (table.rowCount < 0) table.rowCount = 0;
    if (table.rowCount >= kTaskRowCapacity) {
        ++*leftOut;
        return nullptr;
    }
    TaskRow& row = table.rows[table.rowCount++];
    ZeroMemory(&row, sizeof(row));
    CopyText(row.exeName, kTaskTextChars, process.exeName ? process.exeName : L"");
    CopyText(row.displayName, kTaskTextChars, row.exeName);
    row.isSystem = IsSystemProcess(row.exeName) ? 1 : 0;
    row.processId = process.processId;
    row.threadCount = process.threadCount;
    row.running = 1;
    row.priority = kNormalPriority;  // until its threads are read: never the highest level by default
    if (owner) {
        row.window = owner->window;
        row.hasWindow = 1;
        row.visible = owner->visible ? 1 : 0;
        CopyText(row.windowClass, kTaskTextChars, owner->className);
        CopyText(row.title, kTaskTextChars, owner->title);
    }
    return &row;
}

namespace {

// The chosen window of every process, in one walk of the top-level windows (z-order). The list is
// taken in one call and each window asked only what its verdict needs, in the order that rules it
// out soonest: every question about another program's window is a round trip to the window
// server, and a pass meets a hundred windows, half of them input-method windows. The class and
// title read here are the row's: they are not asked again.
struct OwnerWalk {
    WindowOwners* owners;
    bool visibleOnly;
};

// Whether a top-level window has a parent as GetParent reports one: only a pop-up (its owner) or
// a child window can; an overlapped window never has. One question less for most windows.
bool HasParent(HWND w, LONG style)
{
    return (style & (WS_POPUP | WS_CHILD)) != 0 && GetParent(w) != nullptr;
}

// Asks one top-level window what its verdict needs, in the order that rules it out soonest, and
// notes it. processId when the caller knows the window's process (0: it is asked). True when the
// window counts for its process.
bool NoteWindow(WindowOwners& owners, HWND w, bool visibleOnly, DWORD processId)
{
    // The class first: every thread with windows has an input-method window (titled on the
    // desktop platform), about half of all the walk meets, and the class alone rules it out.
    wchar_t className[kTaskTextChars] = L"";
    GetClassNameW(w, className, static_cast<int>(kTaskTextChars));
    if (IsInputMethodWindow(className)) return false;
    wchar_t title[kTaskTextChars] = L"";
    GetWindowTextW(w, title, static_cast<int>(kTaskTextChars));
    if (visibleOnly && title[0] == L'\0') return false;  // left out whatever else it is
    // The style tells visibility too: the walk lists the desktop's own children, and the desktop is
    // always shown, so a top-level window is visible exactly when it carries WS_VISIBLE.
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    if (HasParent(w, style)) return false;
    TopLevelWindow info{};
    info.window = w;
    info.hasParent = false;
    info.visible = (style & WS_VISIBLE) != 0;
    info.className = className;
    info.title = title;
    info.processId = processId;
    if (info.processId == 0) GetWindowThreadProcessId(w, &info.processId);
    return NoteWindowOwner(owners, info, visibleOnly);
}

BOOL CALLBACK NoteTopLevelWindow(HWND w, LPARAM param)
{
    const OwnerWalk& walk = *reinterpret_cast<const OwnerWalk*>(param);
    NoteWindow(*walk.owners, w, walk.visibleOnly, 0);
    return TRUE;
}

void ReadWindowOwners(WindowOwners& owners, bool visibleOnly)
{
    owners.owners.clear();
    OwnerWalk walk{&owners, visibleOnly};
    EnumWindows(NoteTopLevelWindow, reinterpret_cast<LPARAM>(&walk));
}

BOOL CALLBACK CollectWindow(HWND w, LPARAM param)
{
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(w);
    return TRUE;
}

// The chosen windows of the given processes only, the same as the walk of all windows chooses for
// them, with no question to any other program's window: each process's top-level windows are
// listed thread by thread (in z-order within a thread), put in the z-order of all windows only
// when more than one of its threads has any, and asked from the bottom up until one counts (the
// last one that counts is the process's).
void ReadWindowOwnersOf(WindowOwners& owners, bool visibleOnly, const std::vector<ProcessEntry>& processes,
                        const ThreadList& threads)
{
    owners.owners.clear();
    thread_local std::vector<HWND> windows, zOrder;
    bool zOrderRead = false;
    for (const ProcessEntry& process : processes) {
        windows.clear();
        int threadsWithWindows = 0;
        for (const ListedThread& thread : threads.threads) {
            if (thread.processId != process.processId) continue;
            const size_t before = windows.size();
            EnumThreadWindows(thread.threadId, CollectWindow, reinterpret_cast<LPARAM>(&windows));
            if (windows.size() > before) ++threadsWithWindows;
        }
        if (threadsWithWindows > 1) {
            if (!zOrderRead) {
                zOrder.clear();
                EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&zOrder));
                zOrderRead = true;
            }
            windows = WindowsInZOrder(windows, zOrder);
        }
        for (auto w = windows.rbegin(); w != windows.rend(); ++w)
            if (NoteWindow(owners, *w, visibleOnly, process.processId)) break;
    }
}

// The path of the process's executable; empty when it cannot be read whole. The snapshot that
// listed the process kept it: the process is opened only when it did not.
void ReadProcessPath(TaskRow& row)
{
    DWORD length = ce::GetListedProcessPath(row.processId, row.path, kTaskTextChars);
    if (length == 0) {
        HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, row.processId);
        if (!process) return;
        length = ce::GetModuleFileNameW(process, row.path, kTaskTextChars);
        CloseHandle(process);
    }
    if (length >= kTaskTextChars) row.path[0] = L'\0';  // a cut path names another file
}

// Phases 1 to 3: the processes the filter keeps (of scope), with their chosen windows; with
// threads given, every thread of the same snapshot too (the scope of the saved programs needs
// them). False when the snapshot fails. The scratch lists are kept per thread: the list thread
// reads beside the window's thread.
bool ReadProcesses(TaskTable& table, bool windowsOnly, bool visibleOnly, ThreadList* threads, RowScope scope)
{
    for (int i = 0; i < table.rowCount && i < kTaskRowCapacity; ++i) {
        if (table.rows[i].fileInfo.hIcon) DestroyIcon(table.rows[i].fileInfo.hIcon);
        table.rows[i].fileInfo.hIcon = nullptr;
    }
    table.rowCount = 0;
    if (scope == RowScope::SavedPrograms && !threads) return false;

    thread_local WindowOwners owners;
    if (scope == RowScope::EveryProgram) ReadWindowOwners(owners, visibleOnly);

    // The whole process list first, so that the saved programs can be given their rows before the
    // others fill the table.
    struct Listed {
        DWORD processId;
        DWORD threadCount;
        wchar_t exeName[MAX_PATH];
    };
    thread_local std::vector<Listed> listed;
    thread_local std::vector<ProcessEntry> entries;
    listed.clear();
    if (threads) threads->threads.clear();
    {
        const DWORD flags = TH32CS_SNAPPROCESS | ce::TH32CS_SNAPNOHEAPS | (threads ? TH32CS_SNAPTHREAD : 0);
        TableSnapshot snapshot(table, flags, 0);
        if (!snapshot.Valid()) {
            DebugLog(kLogMain, L"Process snapshot failed (error %lu).", GetLastError());
            return false;
        }
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = ce::Process32FirstW(snapshot.get(), &entry); more;
             more = ce::Process32NextW(snapshot.get(), &entry)) {
            Listed p{entry.th32ProcessID, entry.cntThreads, L""};
            CopyText(p.exeName, MAX_PATH, entry.szExeFile);
            listed.push_back(p);
        }
        if (threads) {
            VisitSnapshotThreads(snapshot.get(), [&](const THREADENTRY32& thread) {
                threads->threads.push_back({thread.th32ThreadID, thread.th32OwnerProcessID, ce::ThreadEntryLevel(thread)});
            }, nullptr);
        }
    }
    entries.clear();
    for (const Listed& p : listed)
        if (scope == RowScope::EveryProgram || IsSavedProgram(table, p.exeName))
            entries.push_back({p.processId, p.threadCount, p.exeName});
    if (scope == RowScope::SavedPrograms) ReadWindowOwnersOf(owners, visibleOnly, entries, *threads);
    const int count = static_cast<int>(entries.size());
    std::unique_ptr<bool[]> chosen(new bool[count > 0 ? count : 1]);
    const int leftOut =
        ChooseProcessRows(table, entries.data(), count, owners, windowsOnly, visibleOnly, chosen.get());

    int overflow = 0;
    for (int i = 0; i < count; ++i) {
        if (!chosen[i]) continue;
        TaskRow* row = StartProcessRow(table, entries[i], owners, windowsOnly, visibleOnly, &overflow);
        if (row) ReadProcessPath(*row);
    }
    if (leftOut + overflow > 0)
        DebugLog(kLogMain, L"Task table full: %d processes beyond %d rows left out; the saved programs have theirs.",
                 leftOut + overflow, kTaskRowCapacity);
    return true;
}

}  // namespace

bool SnapshotTasks(TaskTable& table, bool windowsOnly, bool visibleOnly, bool loadIcons)
{
    if (!ReadProcesses(table, windowsOnly, visibleOnly, nullptr, RowScope::EveryProgram)) return false;
    MergeDatabase(table, windowsOnly, visibleOnly);
    FilterAndCompact(table, windowsOnly, visibleOnly, loadIcons);
    return true;
}

bool SnapshotTasksAndThreads(TaskTable& table, bool windowsOnly, bool visibleOnly, bool loadIcons, ThreadList& threads,
                             ThreadScope scope, RowScope rows)
{
    thread_local ThreadList listed;
    threads.threads.clear();
    if (!ReadProcesses(table, windowsOnly, visibleOnly, &listed, rows)) return false;
    MergeDatabase(table, windowsOnly, visibleOnly);
    FilterAndCompact(table, windowsOnly, visibleOnly, loadIcons);
    KeepRowThreads(table, listed, threads, scope);
    return true;
}

double CpuPercentFromTimes(int64_t kernelDelta, int64_t userDelta, DWORD elapsedMs)
{
    const int32_t userMs = static_cast<int32_t>(userDelta / 10000);
    const int32_t kernelMs = static_cast<int32_t>(kernelDelta / 10000);
    if (elapsedMs == 0) return 0.0;
    return static_cast<double>(userMs + kernelMs) * 100.0 / static_cast<double>(elapsedMs);
}

bool GetAveragePriority(TaskTable& table, DWORD processId, int* priority)
{
    int64_t sum = 0;
    int count = 0;
    bool listed = false;
    const bool taken = ForEachThread(
        table,
        [&](const THREADENTRY32& entry) {
            if (entry.th32OwnerProcessID != processId) return;
            const int level = ce::GetThreadPriority(ThreadIdAsHandle(entry.th32ThreadID));
            if (level == THREAD_PRIORITY_ERROR_RETURN) return;  // ended since the snapshot
            sum += level;
            ++count;
        },
        &listed);
    // An empty list leaves the caller's value.
    if (listed) *priority = count > 0 ? static_cast<int>(sum / count) : kNormalPriority;
    return taken;
}

bool SetProcessPriority(TaskTable& table, DWORD processId, int priority)
{
    return ForEachThread(table, [&](const THREADENTRY32& entry) {
        if (entry.th32OwnerProcessID == processId)
            ce::SetThreadPriority(ThreadIdAsHandle(entry.th32ThreadID), priority);
    });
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
