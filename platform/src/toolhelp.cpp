// Tool-help snapshots as the device has them: TH32CS_SNAPNOHEAPS, CloseToolhelp32Snapshot, the
// device's processes and threads only (host_processes.cpp), and a heap walk that desktop Wine
// cannot give.
//
// Wine has no heap walk of any process (TH32CS_SNAPHEAPLIST gives an invalid handle and Heap32First
// ends the calling process), so the heap functions here never reach Wine's. They report one heap
// list per process, and as its blocks the process's committed private memory regions as
// VirtualQueryEx lists them at snapshot time (MEM_COMMIT and MEM_PRIVATE: heaps, stacks and other
// private allocations; not images nor mapped files). A block's size is the region's size. The sum
// is thus the private memory the process holds, which is what the device's heap figure stands for.
//
// Walks: Wine's Process32NextW and Thread32Next map and unmap the snapshot's section for every
// entry, a few tenths of a millisecond each. A snapshot made here whose layout passed the check
// is walked from one view of its section instead, mapped at the list's first entry and let go at
// its end. The positions stay where Wine keeps them, in the section, so the walk gives the same
// entries in the same order whichever calls make it; any other handle goes to Wine's calls.
#include <ce/ce.h>

#include "internal.h"

#include <map>
#include <mutex>
#include <vector>

namespace ce {

namespace {

constexpr ULONG_PTR kPrivateMemoryHeapId = 1;

struct Region {
    ULONG_PTR base;
    SIZE_T size;
};

struct HeapSnapshot {
    DWORD processId = 0;
    std::vector<Region> regions;
    size_t nextBlock = 0;
    bool listReported = false;
};

std::mutex gLock;
std::map<HANDLE, HeapSnapshot> gHeapSnapshots;

bool ReadPrivateRegions(DWORD processId, std::vector<Region>* regions) {
    HANDLE process = processId == GetCurrentProcessId()
                         ? GetCurrentProcess()
                         : OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (!process) return false;
    MEMORY_BASIC_INFORMATION mbi;
    ULONG_PTR address = 0;
    while (VirtualQueryEx(process, reinterpret_cast<void*>(address), &mbi, sizeof(mbi)) == sizeof(mbi)) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE)
            regions->push_back({reinterpret_cast<ULONG_PTR>(mbi.BaseAddress), mbi.RegionSize});
        const ULONG_PTR next = reinterpret_cast<ULONG_PTR>(mbi.BaseAddress) + mbi.RegionSize;
        if (next <= address) break;
        address = next;
    }
    if (process != GetCurrentProcess()) CloseHandle(process);
    return true;
}

HeapSnapshot* Find(HANDLE snapshot) {
    auto it = gHeapSnapshots.find(snapshot);
    return it == gHeapSnapshots.end() ? nullptr : &it->second;
}

// The snapshots made here with a checked layout. A handle closed with CloseHandle rather than
// CloseToolhelp32Snapshot stays listed until its value comes back from a new snapshot or the
// oldest are let go; a walk maps its handle anew at its start, so a listed value that now names
// another object reads that object, as Wine's calls would.
struct Walk {
    detail::SnapshotView view;  // mapped during a walk
    unsigned long long made = 0;
};
constexpr size_t kWalkCapacity = 64;
std::map<HANDLE, Walk> gWalks;
unsigned long long gWalksMade = 0;

void ForgetWalk(HANDLE snapshot) {
    auto it = gWalks.find(snapshot);
    if (it == gWalks.end()) return;
    detail::UnmapSnapshotView(&it->second.view);
    gWalks.erase(it);
}

void KeepWalk(HANDLE snapshot, const detail::SnapshotView& view) {
    ForgetWalk(snapshot);
    if (gWalks.size() >= kWalkCapacity) {
        auto oldest = gWalks.begin();
        for (auto it = gWalks.begin(); it != gWalks.end(); ++it)
            if (it->second.made < oldest->second.made) oldest = it;
        ForgetWalk(oldest->first);
    }
    gWalks[snapshot] = Walk{view, ++gWalksMade};
}

// One step of a walk from the snapshot's view; false when the handle is not one of ours (Wine's
// call then answers). *result is the step's answer otherwise.
template <typename Entry, typename Step>
bool StepWalk(HANDLE snapshot, bool first, Entry* entry, Step step, BOOL* result) {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = gWalks.find(snapshot);
    if (it == gWalks.end()) return false;
    detail::SnapshotView& view = it->second.view;
    if (first || !view.base) {
        detail::UnmapSnapshotView(&view);
        if (!detail::RemapSnapshotView(snapshot, &view)) {
            gWalks.erase(it);  // closed or of another kind now: Wine's call says what it is
            return false;
        }
    }
    *result = step(view, first, entry) ? TRUE : FALSE;
    if (!*result) {
        const DWORD error = GetLastError();
        detail::UnmapSnapshotView(&view);  // the list's end: no view held between walks
        SetLastError(error);
    }
    return true;
}

// What Wine's calls check before reading: a too small entry fails, and (where Wine would fault) a
// missing one.
template <typename Entry>
bool EntryUsable(const Entry* entry) {
    if (!entry) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (entry->dwSize < sizeof(Entry)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    return true;
}

BOOL WalkProcesses(HANDLE snapshot, PROCESSENTRY32W* entry, bool first) {
    if (!EntryUsable(entry)) return FALSE;
    BOOL result = FALSE;
    if (StepWalk(snapshot, first, entry, detail::NextProcessEntry, &result)) return result;
    return first ? ::Process32FirstW(snapshot, entry) : ::Process32NextW(snapshot, entry);
}

BOOL WalkThreads(HANDLE snapshot, THREADENTRY32* entry, bool first) {
    if (!EntryUsable(entry)) return FALSE;
    BOOL result = FALSE;
    if (StepWalk(snapshot, first, entry, detail::NextThreadEntry, &result)) return result;
    return first ? ::Thread32First(snapshot, entry) : ::Thread32Next(snapshot, entry);
}

}  // namespace

namespace {

// The host's processes out of a new snapshot of Wine's, and its walks from one view.
void KeepDeviceSnapshot(HANDLE snapshot, DWORD flags) {
    const DWORD lists = flags & (TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD);
    std::lock_guard<std::mutex> lock(gLock);
    ForgetWalk(snapshot);  // a stale entry of a reused value
    if (!lists) return;
    detail::SnapshotView view;
    if (!detail::MapSnapshotView(snapshot, lists, &view)) return;
    detail::KeepDeviceProcessesOnly(view, lists);
    KeepWalk(snapshot, view);
}

}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) {
    const bool heaps = (flags & TH32CS_SNAPHEAPLIST) != 0;
    const DWORD rest = flags & ~(TH32CS_SNAPNOHEAPS | TH32CS_SNAPHEAPLIST);
    if (processId == 0) processId = GetCurrentProcessId();

    HeapSnapshot heapSnapshot;
    if (heaps) {
        heapSnapshot.processId = processId;
        if (!ReadPrivateRegions(processId, &heapSnapshot.regions)) {
            detail::Log(L"CreateToolhelp32Snapshot: process %lu cannot be read (error %lu)", processId,
                        GetLastError());
            return INVALID_HANDLE_VALUE;
        }
    }
    HANDLE snapshot;
    if (rest) {
        snapshot = detail::MakeListSnapshot(rest);
        if (!snapshot) snapshot = ::CreateToolhelp32Snapshot(rest, processId);
    } else {
        // A heap-only snapshot still needs a handle that CloseHandle accepts.
        snapshot = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!snapshot) snapshot = INVALID_HANDLE_VALUE;
    }
    if (snapshot != INVALID_HANDLE_VALUE) KeepDeviceSnapshot(snapshot, rest);
    if (snapshot == INVALID_HANDLE_VALUE || !heaps) return snapshot;
    std::lock_guard<std::mutex> lock(gLock);
    gHeapSnapshots[snapshot] = std::move(heapSnapshot);  // replaces a stale entry of a reused value
    return snapshot;
}

BOOL CloseToolhelp32Snapshot(HANDLE snapshot) {
    {
        std::lock_guard<std::mutex> lock(gLock);
        gHeapSnapshots.erase(snapshot);
        ForgetWalk(snapshot);
    }
    return CloseHandle(snapshot);
}

BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) { return WalkProcesses(snapshot, entry, true); }
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) { return WalkProcesses(snapshot, entry, false); }
BOOL Thread32First(HANDLE snapshot, THREADENTRY32* entry) { return WalkThreads(snapshot, entry, true); }
BOOL Thread32Next(HANDLE snapshot, THREADENTRY32* entry) { return WalkThreads(snapshot, entry, false); }

BOOL Heap32ListFirst(HANDLE snapshot, HEAPLIST32* list) {
    std::lock_guard<std::mutex> lock(gLock);
    HeapSnapshot* s = Find(snapshot);
    if (!s || !list) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    list->dwSize = sizeof(HEAPLIST32);
    list->th32ProcessID = s->processId;
    list->th32HeapID = kPrivateMemoryHeapId;
    list->dwFlags = HF32_DEFAULT;
    s->listReported = true;
    return TRUE;
}

BOOL Heap32ListNext(HANDLE, HEAPLIST32*) {
    SetLastError(ERROR_NO_MORE_FILES);  // one list per process
    return FALSE;
}

static BOOL FillBlock(HeapSnapshot* s, HEAPENTRY32* entry) {
    if (s->nextBlock >= s->regions.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    const Region& r = s->regions[s->nextBlock++];
    entry->dwSize = sizeof(HEAPENTRY32);
    entry->hHandle = reinterpret_cast<HANDLE>(r.base);
    entry->dwAddress = r.base;
    entry->dwBlockSize = r.size;
    entry->dwFlags = LF32_FIXED;
    entry->dwLockCount = 0;
    entry->dwResvd = 0;
    entry->th32ProcessID = s->processId;
    entry->th32HeapID = kPrivateMemoryHeapId;
    return TRUE;
}

BOOL Heap32First(HANDLE snapshot, HEAPENTRY32* entry, DWORD processId, ULONG_PTR heapId) {
    std::lock_guard<std::mutex> lock(gLock);
    HeapSnapshot* s = Find(snapshot);
    if (!s || !entry || heapId != kPrivateMemoryHeapId ||
        (processId != 0 && processId != s->processId)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    s->nextBlock = 0;
    return FillBlock(s, entry);
}

BOOL Heap32Next(HANDLE snapshot, HEAPENTRY32* entry) {
    std::lock_guard<std::mutex> lock(gLock);
    HeapSnapshot* s = Find(snapshot);
    if (!s || !entry) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return FillBlock(s, entry);
}

}  // namespace ce
