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
// and the entries. The host's entries are taken out of that section in place, so callers keep
// using the plain tool-help calls on the handle. The layout is checked against what the calls
// themselves report before anything is changed; a section of another layout is left whole.
#include <ce/ce.h>

#include "internal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ce::detail {

namespace {

// Verdicts by image file path, bounded.
constexpr size_t kVerdictCapacity = 256;
std::mutex gVerdictLock;
std::map<std::wstring, bool> gVerdicts;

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

bool IsHostProcess(DWORD processId) {
    if (processId == 0 || processId == GetCurrentProcessId()) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return false;  // ended meanwhile, or not ours to judge: it stays listed
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    const bool named = QueryFullProcessImageNameW(process, 0, image, &size) != FALSE;
    CloseHandle(process);
    if (!named) return false;
    // Snapshots come often (two per measured program on every CPU refresh): an image file is
    // read once per run.
    std::lock_guard<std::mutex> lock(gVerdictLock);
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

bool KeepDeviceProcessesOnly(HANDLE snapshot, DWORD flags) {
    const bool processes = (flags & TH32CS_SNAPPROCESS) != 0;
    const bool threads = (flags & TH32CS_SNAPTHREAD) != 0;
    if (!processes && !threads) return true;

    // What the tool-help calls report: the reference for the section's layout.
    std::vector<PROCESSENTRY32W> processList;
    std::vector<THREADENTRY32> threadList;
    PROCESSENTRY32W pe{};
    pe.dwSize = sizeof(pe);
    for (BOOL more = processes && Process32FirstW(snapshot, &pe); more; more = Process32NextW(snapshot, &pe))
        processList.push_back(pe);
    THREADENTRY32 te{};
    te.dwSize = sizeof(te);
    for (BOOL more = threads && Thread32First(snapshot, &te); more; more = Thread32Next(snapshot, &te))
        threadList.push_back(te);

    std::set<DWORD> owners;
    for (const PROCESSENTRY32W& p : processList) owners.insert(p.th32ProcessID);
    for (const THREADENTRY32& t : threadList) owners.insert(t.th32OwnerProcessID);
    std::set<DWORD> host;
    for (DWORD pid : owners)
        if (IsHostProcess(pid)) host.insert(pid);
    if (host.empty()) return true;

    void* view = MapViewOfFile(snapshot, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view) {
        Log(L"CreateToolhelp32Snapshot: the snapshot cannot be mapped (error %lu); host processes stay in it",
            GetLastError());
        return false;
    }
    MEMORY_BASIC_INFORMATION mbi{};
    const size_t viewSize = VirtualQuery(view, &mbi, sizeof(mbi)) ? mbi.RegionSize : 0;
    auto* header = static_cast<WineSnapshotHeader*>(view);
    BYTE* data = static_cast<BYTE*>(view) + sizeof(WineSnapshotHeader);
    auto fits = [&](int offset, size_t count, size_t entrySize) {
        return offset >= 0 && sizeof(WineSnapshotHeader) + static_cast<size_t>(offset) + count * entrySize <= viewSize;
    };
    bool layoutKnown = viewSize >= sizeof(WineSnapshotHeader);
    if (layoutKnown && processes)
        layoutKnown = header->processCount == static_cast<int>(processList.size()) &&
                      (processList.empty() ||
                       (fits(header->processOffset, processList.size(), sizeof(PROCESSENTRY32W)) &&
                        memcmp(data + header->processOffset, processList.data(),
                               processList.size() * sizeof(PROCESSENTRY32W)) == 0));
    if (layoutKnown && threads)
        layoutKnown = header->threadCount == static_cast<int>(threadList.size()) &&
                      (threadList.empty() || (fits(header->threadOffset, threadList.size(), sizeof(THREADENTRY32)) &&
                                              memcmp(data + header->threadOffset, threadList.data(),
                                                     threadList.size() * sizeof(THREADENTRY32)) == 0));
    if (!layoutKnown) {
        UnmapViewOfFile(view);
        Log(L"CreateToolhelp32Snapshot: unknown snapshot layout; host processes stay in it");
        return false;
    }

    if (processes && !processList.empty()) {
        auto* entries = reinterpret_cast<PROCESSENTRY32W*>(data + header->processOffset);
        int kept = 0;
        for (const PROCESSENTRY32W& p : processList)
            if (!host.count(p.th32ProcessID)) entries[kept++] = p;
        header->processCount = kept;
        header->processPos = 0;
    }
    if (threads && !threadList.empty()) {
        auto* entries = reinterpret_cast<THREADENTRY32*>(data + header->threadOffset);
        int kept = 0;
        for (const THREADENTRY32& t : threadList)
            if (!host.count(t.th32OwnerProcessID)) entries[kept++] = t;
        header->threadCount = kept;
        header->threadPos = 0;
    }
    UnmapViewOfFile(view);
    return true;
}

}  // namespace ce::detail
