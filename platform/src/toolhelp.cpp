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
        snapshot = ::CreateToolhelp32Snapshot(rest, processId);
        if (snapshot != INVALID_HANDLE_VALUE) detail::KeepDeviceProcessesOnly(snapshot, rest);
    } else {
        // A heap-only snapshot still needs a handle that CloseHandle accepts.
        snapshot = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!snapshot) snapshot = INVALID_HANDLE_VALUE;
    }
    if (snapshot == INVALID_HANDLE_VALUE || !heaps) return snapshot;
    std::lock_guard<std::mutex> lock(gLock);
    gHeapSnapshots[snapshot] = std::move(heapSnapshot);  // replaces a stale entry of a reused value
    return snapshot;
}

BOOL CloseToolhelp32Snapshot(HANDLE snapshot) {
    {
        std::lock_guard<std::mutex> lock(gLock);
        gHeapSnapshots.erase(snapshot);
    }
    return CloseHandle(snapshot);
}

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
