// The device's processes, without the host's. Wine runs programs of its own beside the device's
// (the virtual desktop's explorer.exe, services.exe, winedevice.exe, plugplay.exe, svchost.exe,
// rpcss.exe, conhost.exe for console programs, ...). The device has none of them, so process and
// thread snapshots leave them out.
//
// What marks them is what they are, not their names: every program Wine brings is one of its
// built-in modules, whose image file carries Wine's signature text right after the DOS header,
// where a program built for the device has its DOS stub. A program of the suite or of the owner
// named explorer.exe stays listed; a Wine program of a name nobody listed yet is left out. A
// process whose image file cannot be read is judged by where it was started from: the host's
// system folder. (The file, not the process's memory: reading another process's memory makes
// Wine stop that process, some 20 ms a time.)
//
// Wine's snapshot is a section that Process32FirstW and Thread32First read through a mapped view:
// a header of nine counters (count, position and offset of the process, thread and module lists)
// and the entries. The host's entries are taken out of that section in place, so a walk with
// Wine's own calls on the handle sees the same lists as one through this layer. The layout is
// checked against what Wine's calls themselves read before anything is changed; a section of
// another layout is left whole.
#include <ce/ce.h>

#include "internal.h"

#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ce::detail {

namespace {

// Verdicts by image file path, bounded; and by process (with its image path), for as long as each
// process is listed.
constexpr size_t kVerdictCapacity = 256;
std::mutex gVerdictLock;
std::map<std::wstring, bool> gVerdicts;
ProcessVerdicts gProcessVerdicts;

uint64_t CreationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The header of Wine's snapshot section (dlls/kernel32/toolhelp.c).
struct WineSnapshotHeader {
    int processCount;
    int processPos;
    int processOffset;
    int threadCount;
    int threadPos;
    int threadOffset;
    int moduleCount;
    int modulePos;
    int moduleOffset;
};

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
    return !prefix.empty() && text.size() >= prefix.size() &&
           _wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

std::wstring WithBackslash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

// An image file judged by its path alone.
bool InHostSystemFolder(const wchar_t* image) {
    wchar_t folder[MAX_PATH];
    std::vector<std::wstring> folders;
    if (GetSystemDirectoryW(folder, MAX_PATH)) folders.push_back(WithBackslash(folder));
    if (GetSystemWow64DirectoryW(folder, MAX_PATH)) folders.push_back(WithBackslash(folder));
    for (const std::wstring& f : folders)
        if (StartsWithNoCase(image, f)) return true;
    return false;
}

}  // namespace

bool IsWineModuleHeader(const BYTE* bytes, size_t size) {
    static constexpr char kBuiltin[] = "Wine builtin DLL";
    static constexpr char kPlaceholder[] = "Wine placeholder DLL";
    constexpr size_t kAt = 0x40;  // right after the 64-byte DOS header
    if (!bytes || size < kAt + 2 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
    const char* text = reinterpret_cast<const char*>(bytes + kAt);
    const size_t room = size - kAt;
    auto at = [&](const char* mark, size_t len) { return room >= len && memcmp(text, mark, len) == 0; };
    return at(kBuiltin, sizeof(kBuiltin) - 1) || at(kPlaceholder, sizeof(kPlaceholder) - 1);
}

ProcessVerdicts::~ProcessVerdicts() {
    for (auto& [id, entry] : entries_)
        if (entry.process) CloseHandle(entry.process);
}

const bool* ProcessVerdicts::Find(DWORD processId, uint64_t created) const {
    auto known = entries_.find(processId);
    return known != entries_.end() && known->second.created == created ? &known->second.host : nullptr;
}

const ProcessVerdicts::Entry* ProcessVerdicts::Known(DWORD processId) const {
    auto known = entries_.find(processId);
    return known != entries_.end() ? &known->second : nullptr;
}

void ProcessVerdicts::Keep(DWORD processId, uint64_t created, bool host, HANDLE process, std::wstring image) {
    Entry& entry = entries_[processId];
    if (entry.process && entry.process != process) CloseHandle(entry.process);
    entry = Entry{created, host, process, std::move(image)};
}

const std::wstring* ProcessVerdicts::ImageOf(DWORD processId) const {
    auto known = entries_.find(processId);
    if (known == entries_.end() || !known->second.process || known->second.image.empty()) return nullptr;
    return &known->second.image;
}

int ProcessVerdicts::KeepListed(const std::set<DWORD>& listed) {
    int dropped = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (listed.count(it->first)) {
            ++it;
            continue;
        }
        if (it->second.process) CloseHandle(it->second.process);
        it = entries_.erase(it);
        ++dropped;
    }
    return dropped;
}

namespace {

// The image file's verdict: Wine's mark after the DOS header, or the host's system folder when the
// file cannot be read. Called with gVerdictLock held.
bool JudgeImage(const wchar_t* image) {
    auto known = gVerdicts.find(image);
    if (known != gVerdicts.end()) return known->second;
    bool host;
    HANDLE file = CreateFileW(image, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        host = InHostSystemFolder(image);
    } else {
        BYTE header[0x60] = {};
        DWORD read = 0;
        const bool ok = ReadFile(file, header, sizeof(header), &read, nullptr) != FALSE;
        CloseHandle(file);
        host = ok ? IsWineModuleHeader(header, read) : InHostSystemFolder(image);
    }
    if (gVerdicts.size() >= kVerdictCapacity) gVerdicts.clear();
    gVerdicts.emplace(image, host);
    return host;
}

}  // namespace

bool IsHostProcess(DWORD processId) {
    if (processId == 0 || processId == GetCurrentProcessId()) return false;
    // Snapshots come often (every pass of the monitor, every refresh of the task list): a process
    // is judged once. The handle kept with its verdict holds its id: no other process can take
    // the id while the handle is open, and an ended process is no longer listed, so a snapshot
    // taken now that lists the id lists the judged process. Nothing is asked of it again (each
    // question would be a round trip to the server, for every process of every snapshot).
    std::lock_guard<std::mutex> lock(gVerdictLock);
    if (const ProcessVerdicts::Entry* kept = gProcessVerdicts.Known(processId); kept && kept->process)
        return kept->host;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, processId);
    if (!process) return false;  // ended meanwhile, or not ours to judge: it stays listed
    const uint64_t created = CreationTime(process);
    if (const bool* verdict = gProcessVerdicts.Find(processId, created)) {
        CloseHandle(process);
        return *verdict;
    }
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    if (!QueryFullProcessImageNameW(process, 0, image, &size)) {
        CloseHandle(process);
        return false;
    }
    const bool host = JudgeImage(image);
    gProcessVerdicts.Keep(processId, created, host, process, std::wstring(image, size));
    return host;
}

bool KeptImagePath(DWORD processId, std::wstring* image) {
    std::lock_guard<std::mutex> lock(gVerdictLock);
    const std::wstring* kept = gProcessVerdicts.ImageOf(processId);
    if (!kept) return false;
    *image = *kept;
    return true;
}

namespace {

WineSnapshotHeader& HeaderOf(const SnapshotView& view) { return *reinterpret_cast<WineSnapshotHeader*>(view.base); }

// True when count entries of entrySize at offset (from the end of the header) lie in the view.
bool ListFits(const SnapshotView& view, int count, int offset, size_t entrySize) {
    return count >= 0 && offset >= 0 &&
           sizeof(WineSnapshotHeader) + static_cast<size_t>(offset) + static_cast<size_t>(count) * entrySize <=
               view.size;
}

template <typename Entry>
Entry* ListOf(const SnapshotView& view, int offset) {
    return reinterpret_cast<Entry*>(view.base + sizeof(WineSnapshotHeader) + offset);
}

// One list against Wine's own reading of it: an empty list ends at once; otherwise its first two
// entries and the position Wine keeps in the section. Two calls rather than a walk: each of Wine's
// calls maps the section anew. The position is back at the start afterwards.
template <typename Entry, typename WineFirst, typename WineNext>
bool ListMatchesWine(HANDLE snapshot, const SnapshotView& view, int count, int offset, volatile int* pos,
                     WineFirst wineFirst, WineNext wineNext) {
    if (!ListFits(view, count, offset, sizeof(Entry))) return false;
    const Entry* entries = ListOf<Entry>(view, offset);
    Entry entry{};
    entry.dwSize = sizeof(entry);
    bool same;
    if (count == 0) {
        same = !wineFirst(snapshot, &entry) && GetLastError() == ERROR_NO_MORE_FILES;
    } else {
        same = wineFirst(snapshot, &entry) && memcmp(&entry, &entries[0], sizeof(Entry)) == 0 && *pos == 1;
        if (same && count > 1)
            same = wineNext(snapshot, &entry) && memcmp(&entry, &entries[1], sizeof(Entry)) == 0 && *pos == 2;
    }
    *pos = 0;
    return same;
}

template <typename Entry>
bool NextEntry(const SnapshotView& view, bool first, int count, int offset, int* pos, Entry* entry) {
    if (first) *pos = 0;
    if (*pos < 0 || *pos >= count || !ListFits(view, *pos + 1, offset, sizeof(Entry))) {
        SetLastError(ERROR_NO_MORE_FILES);
        return false;
    }
    *entry = ListOf<Entry>(view, offset)[(*pos)++];
    return true;
}

}  // namespace

namespace {

// The system's process list as NtQuerySystemInformation gives it: each process's record followed by
// its threads' records.
constexpr int kSystemProcessInformation = 5;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
using QuerySystemInformation = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
static_assert(sizeof(SYSTEM_PROCESS_INFORMATION) == 0x100 && sizeof(SYSTEM_THREAD_INFORMATION) == 0x50,
              "the system's process list layout");

// The list into buffer, sized from the last list and grown to what the system says it needs.
bool QueryProcessList(std::vector<BYTE>* buffer) {
    static const auto query = reinterpret_cast<QuerySystemInformation>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation"));
    static std::mutex sizeLock;
    static ULONG lastSize = 64 * 1024;
    if (!query) return false;
    ULONG size;
    {
        std::lock_guard<std::mutex> lock(sizeLock);
        size = lastSize;
    }
    for (int tries = 0; tries < 8; ++tries) {
        buffer->resize(size);
        ULONG needed = 0;
        const LONG status = query(kSystemProcessInformation, buffer->data(), size, &needed);
        if (status == 0) {
            std::lock_guard<std::mutex> lock(sizeLock);
            // Room for a few more programs next time: a list that grew by a little is still one query.
            lastSize = needed + needed / 4 > lastSize ? needed + needed / 4 : lastSize;
            return true;
        }
        if (status != kInfoLengthMismatch) return false;
        size = needed > size ? needed + needed / 4 : size * 2;
    }
    return false;
}

}  // namespace

HANDLE MakeListSnapshot(DWORD flags) {
    if (flags & ~(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD | TH32CS_INHERIT)) return nullptr;
    static thread_local std::vector<BYTE> list;
    if (!QueryProcessList(&list)) return nullptr;
    // Walked as Wine's snapshot walks it, and the entries filled as it fills them.
    int processes = 0, threads = 0;
    for (size_t at = 0;;) {
        if (at + sizeof(SYSTEM_PROCESS_INFORMATION) > list.size()) return nullptr;
        const auto* p = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(list.data() + at);
        if (at + sizeof(*p) + static_cast<size_t>(p->NumberOfThreads) * sizeof(SYSTEM_THREAD_INFORMATION) >
            list.size())
            return nullptr;
        ++processes;
        threads += static_cast<int>(p->NumberOfThreads);
        if (!p->NextEntryOffset) break;
        at += p->NextEntryOffset;
    }
    const bool wantProcesses = (flags & TH32CS_SNAPPROCESS) != 0, wantThreads = (flags & TH32CS_SNAPTHREAD) != 0;
    const size_t processBytes = wantProcesses ? processes * sizeof(PROCESSENTRY32W) : 0;
    const size_t threadBytes = wantThreads ? threads * sizeof(THREADENTRY32) : 0;
    const size_t size = sizeof(WineSnapshotHeader) + processBytes + threadBytes + sizeof(int);
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, (flags & TH32CS_INHERIT) ? &inherit : nullptr,
                                        PAGE_READWRITE, 0, static_cast<DWORD>(size), nullptr);
    if (!section) return nullptr;
    BYTE* base = static_cast<BYTE*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!base) {
        CloseHandle(section);
        return nullptr;
    }
    auto& h = *reinterpret_cast<WineSnapshotHeader*>(base);
    auto* processEntry = reinterpret_cast<PROCESSENTRY32W*>(base + sizeof(WineSnapshotHeader));
    auto* threadEntry = reinterpret_cast<THREADENTRY32*>(base + sizeof(WineSnapshotHeader) + processBytes);
    if (wantProcesses) {
        h.processCount = processes;
        h.processOffset = 0;
    }
    if (wantThreads) {
        h.threadCount = threads;
        h.threadOffset = static_cast<int>(processBytes);
    }
    for (size_t at = 0;;) {
        const auto* p = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(list.data() + at);
        if (wantProcesses) {
            PROCESSENTRY32W& e = *processEntry++;  // the section starts zeroed
            e.dwSize = sizeof(PROCESSENTRY32W);
            e.th32ProcessID = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(p->UniqueProcessId));
            e.cntThreads = p->NumberOfThreads;
            e.th32ParentProcessID = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(p->InheritedFromUniqueProcessId));
            e.pcPriClassBase = p->BasePriority;
            const size_t bytes = p->ImageName.Buffer ? std::min<size_t>(p->ImageName.Length, sizeof(e.szExeFile) - 2) : 0;
            if (bytes) memcpy(e.szExeFile, p->ImageName.Buffer, bytes);
        }
        const auto* t = reinterpret_cast<const SYSTEM_THREAD_INFORMATION*>(p + 1);
        for (ULONG i = 0; wantThreads && i < p->NumberOfThreads; ++i) {
            THREADENTRY32& e = *threadEntry++;
            e.dwSize = sizeof(THREADENTRY32);
            e.th32ThreadID = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(t[i].ClientId.UniqueThread));
            e.th32OwnerProcessID = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(t[i].ClientId.UniqueProcess));
            e.tpBasePri = t[i].BasePriority;
        }
        if (!p->NextEntryOffset) break;
        at += p->NextEntryOffset;
    }
    UnmapViewOfFile(base);
    return section;
}

bool RemapSnapshotView(HANDLE snapshot, SnapshotView* view) {
    *view = {};
    void* base = MapViewOfFile(snapshot, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!base) return false;
    MEMORY_BASIC_INFORMATION mbi{};
    const size_t size = VirtualQuery(base, &mbi, sizeof(mbi)) ? mbi.RegionSize : 0;
    if (size < sizeof(WineSnapshotHeader)) {
        UnmapViewOfFile(base);
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    view->base = static_cast<BYTE*>(base);
    view->size = size;
    return true;
}

void UnmapSnapshotView(SnapshotView* view) {
    if (view->base) UnmapViewOfFile(view->base);
    *view = {};
}

bool MapSnapshotView(HANDLE snapshot, DWORD flags, SnapshotView* view) {
    if (!RemapSnapshotView(snapshot, view)) {
        Log(L"CreateToolhelp32Snapshot: the snapshot cannot be mapped (error %lu); Wine's calls read it",
            GetLastError());
        return false;
    }
    WineSnapshotHeader& h = HeaderOf(*view);
    bool known = true;
    if (flags & TH32CS_SNAPPROCESS)
        known = ListMatchesWine<PROCESSENTRY32W>(snapshot, *view, h.processCount, h.processOffset, &h.processPos,
                                                 ::Process32FirstW, ::Process32NextW);
    if (known && (flags & TH32CS_SNAPTHREAD))
        known = ListMatchesWine<THREADENTRY32>(snapshot, *view, h.threadCount, h.threadOffset, &h.threadPos,
                                               ::Thread32First, ::Thread32Next);
    if (!known) {
        UnmapSnapshotView(view);
        Log(L"CreateToolhelp32Snapshot: unknown snapshot layout; host processes stay in it, Wine's calls read it");
    }
    return known;
}

void KeepDeviceProcessesOnly(const SnapshotView& view, DWORD flags) {
    WineSnapshotHeader& h = HeaderOf(view);
    const bool processes = (flags & TH32CS_SNAPPROCESS) != 0 && h.processCount > 0;
    const bool threads = (flags & TH32CS_SNAPTHREAD) != 0 && h.threadCount > 0;
    PROCESSENTRY32W* processList = processes ? ListOf<PROCESSENTRY32W>(view, h.processOffset) : nullptr;
    THREADENTRY32* threadList = threads ? ListOf<THREADENTRY32>(view, h.threadOffset) : nullptr;

    std::set<DWORD> owners;
    for (int i = 0; processes && i < h.processCount; ++i) owners.insert(processList[i].th32ProcessID);
    for (int i = 0; threads && i < h.threadCount; ++i) owners.insert(threadList[i].th32OwnerProcessID);
    if (processes) {
        // The whole process list: the verdicts of processes it no longer lists go.
        std::lock_guard<std::mutex> lock(gVerdictLock);
        gProcessVerdicts.KeepListed(owners);
    }
    std::set<DWORD> host;
    for (DWORD pid : owners)
        if (IsHostProcess(pid)) host.insert(pid);
    if (host.empty()) return;

    if (processes) {
        int kept = 0;
        for (int i = 0; i < h.processCount; ++i)
            if (!host.count(processList[i].th32ProcessID)) processList[kept++] = processList[i];
        h.processCount = kept;
        h.processPos = 0;
    }
    if (threads) {
        int kept = 0;
        for (int i = 0; i < h.threadCount; ++i)
            if (!host.count(threadList[i].th32OwnerProcessID)) threadList[kept++] = threadList[i];
        h.threadCount = kept;
        h.threadPos = 0;
    }
}

bool NextProcessEntry(const SnapshotView& view, bool first, PROCESSENTRY32W* entry) {
    WineSnapshotHeader& h = HeaderOf(view);
    return NextEntry(view, first, h.processCount, h.processOffset, &h.processPos, entry);
}

bool NextThreadEntry(const SnapshotView& view, bool first, THREADENTRY32* entry) {
    WineSnapshotHeader& h = HeaderOf(view);
    return NextEntry(view, first, h.threadCount, h.threadOffset, &h.threadPos, entry);
}

}  // namespace ce::detail
