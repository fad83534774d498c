// The device's memory: program memory (GlobalMemoryStatus) and the object store
// (GetStoreInformation), as the device profile states them. Desktop Win32 would report the host's
// gigabytes.
//
// Program memory: the profile's RAM, of which the operating system keeps its base share, and each
// of the device's processes (the host's own are not the device's, see host_processes.cpp) the
// private memory it holds, as the host counts it. Linux charges a page to a process once the
// process has touched it, so memory a program commits and never uses does not show; memory it
// allocates and fills does, and leaves the figure again when the program ends.
//
// The store: the profile's store size, of which the operating system's files take their base
// share, and the files that the owner and the programs keep in the store: the root folder's files,
// \My Documents, \Program Files (without the folders Wine puts into every drive C:) and the
// browser's folders under \Windows\Profiles. Storage cards are not the store.
//
// Without the profile's figures (no device key) both report the host, as before.
#include <ce/ce.h>
#include <ce/device.h>

#include "internal.h"

#include <psapi.h>

#include <algorithm>
#include <cwchar>
#include <string>

namespace ce {

namespace detail {

constexpr unsigned long long kKilobyte = 1024;

MemoryFigures DeviceMemoryFigures(const MemoryProfile& profile, unsigned long long processBytes) {
    MemoryFigures f{};
    f.total = profile.totalKB * kKilobyte;
    const unsigned long long used = profile.systemKB * kKilobyte + processBytes;
    f.used = std::min(used, f.total);
    return f;
}

bool ReadMemoryProfile(const wchar_t* totalName, const wchar_t* systemName, MemoryProfile* profile) {
    DWORD total = 0, system = 0;
    if (!ReadDeviceDword(totalName, &total) || total == 0) return false;
    ReadDeviceDword(systemName, &system);
    // The device's figures are 32-bit byte counts: at most 4 GB.
    profile->totalKB = std::min<unsigned long long>(total, 0xFFFFFFFFull / kKilobyte);
    profile->systemKB = system;
    return true;
}

// The private bytes a process holds (Wine fills PagefileUsage from the host's count of the
// process's own resident pages; PrivateUsage where it is known).
unsigned long long PrivateBytesOf(DWORD processId) {
    HANDLE process = processId == GetCurrentProcessId()
                         ? GetCurrentProcess()
                         : OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (!process) return 0;  // ended meanwhile
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    unsigned long long bytes = 0;
    if (K32GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters)))
        bytes = std::max<unsigned long long>(counters.PagefileUsage, counters.PrivateUsage);
    if (process != GetCurrentProcess()) CloseHandle(process);
    return bytes;
}

}  // namespace detail

namespace {

using detail::MemoryFigures;
using detail::MemoryProfile;

unsigned long long DeviceProcessBytes() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPNOHEAPS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        detail::Log(L"GlobalMemoryStatus: no process snapshot (error %lu)", GetLastError());
        return 0;
    }
    unsigned long long sum = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ce::Process32FirstW(snapshot, &entry); more; more = ce::Process32NextW(snapshot, &entry))
        sum += detail::PrivateBytesOf(entry.th32ProcessID);
    CloseToolhelp32Snapshot(snapshot);
    return sum;
}

// Folders of \Program Files that every Wine drive C: holds: the host's, not the owner's.
bool IsHostProgramFolder(const wchar_t* name) {
    static constexpr const wchar_t* kHost[] = {L"Common Files", L"Internet Explorer", L"Windows Media Player",
                                              L"Windows NT"};
    for (const wchar_t* host : kHost)
        if (_wcsicmp(name, host) == 0) return true;
    return false;
}

// Bytes of the files under folder (a Win32 path without a trailing backslash). Links are not
// followed; depth and count are bounded so that a deep or huge tree cannot stall the caller.
struct StoreWalk {
    unsigned long long bytes = 0;
    unsigned files = 0;
};
constexpr int kStoreDepth = 16;
constexpr unsigned kStoreFiles = 20000;

void AddFolder(const std::wstring& folder, int depth, bool recurse, bool programFiles, StoreWalk* walk) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (walk->files >= kStoreFiles) break;
        const wchar_t* name = data.cFileName;
        if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (recurse && depth < kStoreDepth && !(programFiles && IsHostProgramFolder(name)))
                AddFolder(folder + L"\\" + name, depth + 1, true, false, walk);
            continue;
        }
        walk->bytes += (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        ++walk->files;
    } while (::FindNextFileW(search, &data));
    FindClose(search);
}

unsigned long long StoreFileBytes() {
    StoreWalk walk;
    AddFolder(L"C:", 0, false, false, &walk);  // the root folder's own files
    AddFolder(L"C:\\My Documents", 1, true, false, &walk);
    AddFolder(L"C:\\Program Files", 1, true, true, &walk);
    AddFolder(L"C:\\windows\\Profiles", 2, true, false, &walk);
    return walk.bytes;
}

}  // namespace

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (!status) return;
    MemoryProfile profile;
    if (!detail::ReadMemoryProfile(device::kProgramMemoryValue, device::kProgramMemorySystemValue, &profile)) {
        ::GlobalMemoryStatus(status);
        return;
    }
    const MemoryFigures f = detail::DeviceMemoryFigures(profile, DeviceProcessBytes());
    const DWORD length = status->dwLength;
    ZeroMemory(status, sizeof(*status));
    status->dwLength = length;
    status->dwMemoryLoad = f.total ? static_cast<DWORD>(f.used * 100 / f.total) : 0;
    status->dwTotalPhys = static_cast<SIZE_T>(f.total);
    status->dwAvailPhys = static_cast<SIZE_T>(f.total - f.used);
    // No page file on the device; each process has its 32 MB slot.
    status->dwTotalVirtual = 32 * 1024 * 1024;
    status->dwAvailVirtual = status->dwTotalVirtual;
}

BOOL GetStoreInformation(STORE_INFORMATION* info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    MemoryProfile profile;
    if (detail::ReadMemoryProfile(device::kStoreValue, device::kStoreSystemValue, &profile)) {
        const MemoryFigures f = detail::DeviceMemoryFigures(profile, StoreFileBytes());
        info->dwStoreSize = static_cast<DWORD>(f.total);
        info->dwFreeSize = static_cast<DWORD>(f.total - f.used);
        return TRUE;
    }
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExW(L"C:\\", &available, &total, &free)) {
        detail::Log(L"GetStoreInformation: no free-space figures for C: (error %lu)", GetLastError());
        return FALSE;
    }
    // Without a device profile the store is the drive. A drive of more than 4 GB reads as a 4 GB
    // store holding the real used amount (capped at 4 GB), so that size minus free stays true.
    const unsigned long long size = total.QuadPart > 0xFFFFFFFFull ? 0xFFFFFFFFull : total.QuadPart;
    unsigned long long used = total.QuadPart > free.QuadPart ? total.QuadPart - free.QuadPart : 0;
    if (used > size) used = size;
    info->dwStoreSize = static_cast<DWORD>(size);
    info->dwFreeSize = static_cast<DWORD>(size - used);
    return TRUE;
}

}  // namespace ce
