// Thread levels, thread ids for handles, the heap stand-in, pictures and storage cards.
#include <ce/ce.h>
#include <gtest/gtest.h>

#include <wincodec.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "internal.h"
#include "test_support.h"

namespace {

// Each row pairs one of the eight levels with the desktop priority it sets and the level that
// priority reads back as. Levels 6 and 7 both set -15, so -15 can read back as only one of them,
// and that is 7. For example, level 3 sets 0 (normal) and 0 reads back as 3.
TEST(ThreadLevels, MappingTableBothWays) {
    struct Row {
        int level;
        int desktop;
        int readBack;
    } rows[] = {{0, 15, 0}, {1, 2, 1}, {2, 1, 2}, {3, 0, 3}, {4, -1, 4}, {5, -2, 5}, {6, -15, 7}, {7, -15, 7}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "level " << r.level);
        EXPECT_EQ(ce::DesktopPriorityFromLevel(r.level), r.desktop);
        EXPECT_EQ(ce::LevelFromDesktopPriority(r.desktop), r.readBack);
    }
    // Levels outside 0..7 give the error value rather than a priority, and the error value read
    // back stays the error value. Callers can therefore pass a failed read straight through.
    EXPECT_EQ(ce::DesktopPriorityFromLevel(-1), THREAD_PRIORITY_ERROR_RETURN);
    EXPECT_EQ(ce::DesktopPriorityFromLevel(8), THREAD_PRIORITY_ERROR_RETURN);
    EXPECT_EQ(ce::LevelFromDesktopPriority(THREAD_PRIORITY_ERROR_RETURN), THREAD_PRIORITY_ERROR_RETURN);
    // Priorities missing from the table still give a level. 6 lies between highest (2) and
    // time-critical (15) and reads as level 0. -7 lies between -2 and -15 and reads as level 6.
    EXPECT_EQ(ce::LevelFromDesktopPriority(6), 0) << "real-time values above time-critical";
    EXPECT_EQ(ce::LevelFromDesktopPriority(-7), 6) << "between lowest and idle";
}

// A thread that waits until told to end.
// A second process of the device: this program again, created suspended so that it never runs,
// and ended when the record goes. Tests of the process list need one besides themselves.
class SuspendedCopy {
public:
    // Starts this same executable suspended. Its arguments only list the tests, so even if it were
    // resumed it would not run them. If creation fails, pi_ is zeroed again, so Valid() reports
    // false and the destructor does nothing.
    SuspendedCopy() {
        wchar_t path[MAX_PATH] = L"";
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        // CreateProcessW may write into the command line it is given, so the text lives in a
        // writable array rather than in a string literal.
        wchar_t commandLine[] = L"copy --gtest_list_tests";
        if (!CreateProcessW(path, commandLine, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi_))
            pi_ = {};
    }
    // Terminates the copy and waits at most five seconds for it to end, then closes both handles
    // that CreateProcessW returned.
    ~SuspendedCopy() {
        if (!pi_.hProcess) return;
        TerminateProcess(pi_.hProcess, 0);
        WaitForSingleObject(pi_.hProcess, 5000);
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
    }
    // Copying is refused because two copies would terminate the process and close the same handles
    // twice.
    SuspendedCopy(const SuspendedCopy&) = delete;
    SuspendedCopy& operator=(const SuspendedCopy&) = delete;
    bool Valid() const { return pi_.hProcess != nullptr; }

private:
    PROCESS_INFORMATION pi_{};
};

// Owns a manual-reset stop event and a thread that blocks on it. The destructor signals the event,
// so the thread returns, and then closes both handles. Tests use the thread's id and handle while
// the object lives.
class Sleeper {
public:
    Sleeper() {
        // The event is manual-reset and starts unsignalled, so the thread blocks until the
        // destructor sets it.
        stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // The stop event's handle is passed as the thread's parameter, so Run needs no access to
        // the object.
        thread_ = CreateThread(nullptr, 0, &Sleeper::Run, stop_, 0, &id_);
    }
    ~Sleeper() {
        SetEvent(stop_);
        // The wait is bounded at five seconds so that a stuck thread cannot hang the test's
        // teardown.
        WaitForSingleObject(thread_, 5000);
        CloseHandle(thread_);
        CloseHandle(stop_);
    }
    HANDLE handle() const { return thread_; }
    DWORD id() const { return id_; }

private:
    static DWORD WINAPI Run(void* stop) {
        WaitForSingleObject(stop, INFINITE);
        return 0;
    }
    HANDLE stop_;
    HANDLE thread_;
    DWORD id_ = 0;
};

// Puts a thread id into the HANDLE slot of the layer's calls, which accept ids there. Widening
// through UINT_PTR makes the conversion well-formed on 64-bit builds.
HANDLE AsHandle(DWORD id) { return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(id)); }

// Sets every level through the thread's id. It then checks the desktop priority through the real
// handle and the level read back through the id. Level 6 reads back as 7 because both set the same
// desktop priority.
TEST(ThreadLevels, SetAndGetByThreadIdEveryLevel) {
    Sleeper t;
    for (int level = 0; level <= 7; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        ASSERT_TRUE(ce::SetThreadPriority(AsHandle(t.id()), level));
        EXPECT_EQ(::GetThreadPriority(t.handle()), ce::DesktopPriorityFromLevel(level));
        EXPECT_EQ(ce::GetThreadPriority(AsHandle(t.id())), level == 6 ? 7 : level);
    }
    // Level 8 is out of range and is refused, so the thread keeps the level 7 set by the loop.
    EXPECT_FALSE(ce::SetThreadPriority(AsHandle(t.id()), 8));
}

// The level a thread snapshot lists for a thread is the one GetThreadPriority reads, at every
// level, for a thread of another process too (the monitor reads the levels from its snapshot).
TEST(ThreadLevels, ASnapshotListsEachThreadsLevel) {
    // Walks a thread snapshot with the layer's calls and returns the level its entry for threadId
    // carries, or -1 if no entry matches. The check uses EXPECT rather than ASSERT because gtest's
    // ASSERT macros only compile in functions that return void.
    auto listedLevel = [](DWORD threadId) {
        HANDLE s = ce::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        EXPECT_NE(s, INVALID_HANDLE_VALUE);
        int level = -1;
        THREADENTRY32 te = {};
        te.dwSize = sizeof(te);
        for (BOOL ok = ce::Thread32First(s, &te); ok; ok = ce::Thread32Next(s, &te))
            if (te.th32ThreadID == threadId) level = ce::ThreadEntryLevel(te);
        ce::CloseToolhelp32Snapshot(s);
        return level;
    };
    Sleeper t;
    PROCESS_INFORMATION other = {};
    // Starts another process so that a thread owned by a process other than this one is also
    // checked.
    ASSERT_TRUE(qktest::StartIdleProcess(nullptr, &other));
    // Checks both this process's sleeping thread and the other process's main thread, each by its
    // id.
    for (DWORD id : {t.id(), other.dwThreadId}) {
        for (int level = 0; level <= 7; ++level) {
            SCOPED_TRACE(testing::Message() << "thread " << id << ", level " << level);
            ASSERT_TRUE(ce::SetThreadPriority(AsHandle(id), level));
            EXPECT_EQ(listedLevel(id), ce::GetThreadPriority(AsHandle(id)));
        }
        // Leaves each thread at level 3, the normal desktop priority, and checks that the snapshot
        // reads that level too.
        ASSERT_TRUE(ce::SetThreadPriority(AsHandle(id), 3));
        EXPECT_EQ(listedLevel(id), 3);
    }
    qktest::EndIdleProcess(&other);
}

// A real handle is accepted when its numeric value is not also a live thread's id. The test skips
// when the values happen to clash, because an id takes precedence over a handle.
TEST(ThreadLevels, RealHandleWorksWhenNoThreadHasItsNumberAsId) {
    Sleeper t;
    const DWORD asId = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(t.handle()));
    if (ce::detail::IsExistingThreadId(asId)) GTEST_SKIP() << "handle value is also a thread id now";
    ASSERT_TRUE(ce::SetThreadPriority(t.handle(), 2));
    // Level 2 maps to desktop priority 1, above normal.
    EXPECT_EQ(::GetThreadPriority(t.handle()), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(ce::GetThreadPriority(t.handle()), 2);
    // The pseudo-handle of the current thread is also taken as a handle.
    ASSERT_TRUE(ce::SetThreadPriority(GetCurrentThread(), 3));
    EXPECT_EQ(ce::GetThreadPriority(GetCurrentThread()), 3);
}

TEST(ThreadLevels, AnIdWinsOverAHandleOfTheSameValue) {
    // Open handles until one has the value of another live thread's id: the id must be meant.
    Sleeper target, other;
    // Puts the handle's thread at a known priority, so a wrong choice of thread would show as a
    // change in it.
    ASSERT_TRUE(::SetThreadPriority(other.handle(), THREAD_PRIORITY_NORMAL));
    std::vector<HANDLE> opened;
    HANDLE clash = nullptr;
    // Each OpenThread call yields a new handle value. Up to 4000 are opened until one numerically
    // equals the target thread's id. The loop stops early if OpenThread fails.
    for (int i = 0; i < 4000 && !clash; ++i) {
        HANDLE h = OpenThread(THREAD_ALL_ACCESS, FALSE, other.id());
        if (!h) break;
        opened.push_back(h);
        if (reinterpret_cast<UINT_PTR>(h) == target.id()) clash = h;
    }
    if (clash) {
        // Level 1 maps to THREAD_PRIORITY_HIGHEST. It must land on the thread whose id the value
        // equals, while the thread the handle refers to stays at normal.
        ASSERT_TRUE(ce::SetThreadPriority(clash, 1));
        EXPECT_EQ(::GetThreadPriority(target.handle()), THREAD_PRIORITY_HIGHEST) << "the id's thread";
        EXPECT_EQ(::GetThreadPriority(other.handle()), THREAD_PRIORITY_NORMAL) << "not the handle's";
    }
    // All handles opened by the loop are closed before the skip, because GTEST_SKIP returns from
    // the test at once.
    for (HANDLE h : opened) CloseHandle(h);
    if (!clash) GTEST_SKIP() << "no handle value met the thread id";
}

TEST(ThreadLevels, UnknownThreadFails) {
    // The test treats 0x7FFFFFF0 as an id that no live thread has. The read, the set and the times
    // query must all fail for it.
    EXPECT_EQ(ce::GetThreadPriority(AsHandle(0x7FFFFFF0)), THREAD_PRIORITY_ERROR_RETURN);
    EXPECT_FALSE(ce::SetThreadPriority(AsHandle(0x7FFFFFF0), 3));
    FILETIME a, b, c, d;
    EXPECT_FALSE(ce::GetThreadTimes(AsHandle(0x7FFFFFF0), &a, &b, &c, &d));
}

TEST(ThreadTimes, ByThreadId) {
    FILETIME created, exited, kernel, user;
    ASSERT_TRUE(ce::GetThreadTimes(AsHandle(GetCurrentThreadId()), &created, &exited, &kernel, &user));
    // A non-zero creation time shows that the times were filled from the thread that the id names.
    EXPECT_TRUE(created.dwLowDateTime != 0 || created.dwHighDateTime != 0);
}

TEST(Toolhelp, NoHeapsFlagGivesAProcessSnapshot) {
    // The layer's no-heaps flag is added to a process snapshot. The loop below walks it with the
    // platform's own calls, so the handle must be readable by them.
    HANDLE s = ce::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | ce::TH32CS_SNAPNOHEAPS, 0);
    ASSERT_NE(s, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W pe = {};
    pe.dwSize = sizeof(pe);
    bool foundSelf = false;
    for (BOOL ok = Process32FirstW(s, &pe); ok; ok = Process32NextW(s, &pe))
        foundSelf |= pe.th32ProcessID == GetCurrentProcessId();
    EXPECT_TRUE(foundSelf);
    EXPECT_TRUE(ce::CloseToolhelp32Snapshot(s));
}

TEST(HostProcesses, WineModuleMarkAfterTheDosHeader) {
    auto image = [](const char* at40) {
        // Each image is 0x60 bytes of zeros with MZ at the start and the given text copied in at
        // offset 0x40.
        std::string bytes(0x60, '\0');
        bytes[0] = 'M';
        bytes[1] = 'Z';
        bytes.replace(0x40, strlen(at40), at40);
        return bytes;
    };
    // The rows cover both forms of the mark, a program's ordinary stub, a header whose first two
    // bytes are not MZ, a header cut at 0x48 (only 8 bytes past the 0x40 offset where the mark
    // starts), and no bytes at all.
    struct Row {
        const char* label;
        std::string bytes;
        bool wine;
    } rows[] = {
        {"built-in", image("Wine builtin DLL"), true},
        {"placeholder", image("Wine placeholder DLL"), true},
        {"a program's DOS stub", image("\x0e\x1f\xba\x0e\x00\xb4\x09\xcd!This program cannot be run"), false},
        {"no MZ", std::string("XZ") + image("Wine builtin DLL").substr(2), false},
        {"cut short", image("Wine builtin DLL").substr(0, 0x48), false},
        {"empty", std::string(), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(ce::detail::IsWineModuleHeader(reinterpret_cast<const BYTE*>(r.bytes.data()), r.bytes.size()),
                  r.wine);
    }
}

// Verdicts kept per process: an id with another creation time is another process (judged afresh),
// and an id that a process list no longer lists loses its verdict, so a later process of that id
// never inherits it.
TEST(HostProcesses, VerdictsBelongToOneProcessOfAnId) {
    // Entries are keyed by process id together with creation time. Keep takes the id, the time,
    // the verdict and an optional process handle.
    ce::detail::ProcessVerdicts verdicts;
    verdicts.Keep(40, 1000, true, nullptr);
    verdicts.Keep(44, 1000, false, nullptr);
    ASSERT_NE(verdicts.Find(40, 1000), nullptr);
    EXPECT_TRUE(*verdicts.Find(40, 1000));
    EXPECT_EQ(verdicts.Find(40, 2000), nullptr) << "the same id started later is not the judged process";
    EXPECT_EQ(verdicts.Find(48, 1000), nullptr);

    // The id passes to a new process: its own verdict replaces the old one.
    verdicts.Keep(40, 2000, false, nullptr);
    EXPECT_EQ(verdicts.Find(40, 1000), nullptr);
    ASSERT_NE(verdicts.Find(40, 2000), nullptr);
    EXPECT_FALSE(*verdicts.Find(40, 2000));

    // Process 44 is no longer listed: its verdict goes, the listed one's stays.
    EXPECT_EQ(verdicts.KeepListed({40, 52}), 1);
    EXPECT_EQ(verdicts.Known(44), nullptr);
    EXPECT_NE(verdicts.Known(40), nullptr);
    EXPECT_EQ(verdicts.Size(), 1u);
    // An empty list drops the one remaining entry, for id 40.
    EXPECT_EQ(verdicts.KeepListed({}), 1);
    EXPECT_EQ(verdicts.Size(), 0u);
}

// A process judged once and ended: the handle kept with its verdict is closed when the next
// process list leaves it out, and a program started afterwards is judged on its own.
TEST(HostProcesses, AnEndedProcessLeavesNoVerdictBehind) {
    qktest::TempFolder dir;
    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    PROCESS_INFORMATION first = {};
    ASSERT_TRUE(qktest::StartIdleProcess(self, &first));
    ce::detail::ProcessVerdicts verdicts;
    HANDLE kept = nullptr;
    // The verdict gets its own duplicate of the process handle, because the test closes
    // first.hProcess itself at the end. Closing the duplicate is left to the verdicts.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), first.hProcess, GetCurrentProcess(), &kept, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    // The creation time 1 only has to stay the same across the calls below.
    verdicts.Keep(first.dwProcessId, 1, false, kept);
    TerminateProcess(first.hProcess, 0);
    // Waits until the process has really ended, so that the snapshot below cannot list it.
    ASSERT_EQ(WaitForSingleObject(first.hProcess, 10000), WAIT_OBJECT_0);
    // Held by its handle, the ended process's id still names it, signalled.
    ASSERT_NE(verdicts.Known(first.dwProcessId), nullptr);
    // The handle kept in the entry is signalled because its process has ended.
    EXPECT_EQ(WaitForSingleObject(verdicts.Known(first.dwProcessId)->process, 0), WAIT_OBJECT_0);

    std::set<DWORD> listed;
    HANDLE s = ce::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | ce::TH32CS_SNAPNOHEAPS, 0);
    ASSERT_NE(s, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W pe = {};
    pe.dwSize = sizeof(pe);
    // The ids are collected through the layer's calls, as a process list would be.
    for (BOOL ok = ce::Process32FirstW(s, &pe); ok; ok = ce::Process32NextW(s, &pe)) listed.insert(pe.th32ProcessID);
    ce::CloseToolhelp32Snapshot(s);
    EXPECT_EQ(listed.count(first.dwProcessId), 0u) << "an ended process is not listed";
    // The ended process's entry is the only one dropped, and the handle kept with it goes with it.
    EXPECT_EQ(verdicts.KeepListed(listed), 1);
    EXPECT_EQ(verdicts.Known(first.dwProcessId), nullptr);

    PROCESS_INFORMATION second = {};
    ASSERT_TRUE(qktest::StartIdleProcess(self, &second));
    // A second copy of this program is not one of Wine's, however the ended copy was judged.
    EXPECT_FALSE(ce::detail::IsHostProcess(second.dwProcessId)) << "a program of the device, judged afresh";
    TerminateProcess(second.hProcess, 0);
    WaitForSingleObject(second.hProcess, 10000);
    for (PROCESS_INFORMATION* pi : {&first, &second}) {
        CloseHandle(pi->hThread);
        CloseHandle(pi->hProcess);
    }
}

// The image path kept with a verdict is given only while the entry holds its process's handle
// (which holds the id): an entry without one, or one replaced for a new process of the id, or
// dropped because no list names the id any more, gives none.
TEST(HostProcesses, AKeptImagePathBelongsToTheProcessHeld) {
    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    PROCESS_INFORMATION first = {};
    ASSERT_TRUE(qktest::StartIdleProcess(self, &first));
    HANDLE kept = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), first.hProcess, GetCurrentProcess(), &kept, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    ce::detail::ProcessVerdicts verdicts;
    // Id 40 has no process behind this entry and no handle, so no path may be given for it.
    verdicts.Keep(40, 1000, false, nullptr, L"C:\\no handle.exe");
    EXPECT_EQ(verdicts.ImageOf(40), nullptr) << "without its handle an entry cannot vouch for the id";

    verdicts.Keep(first.dwProcessId, 1000, false, kept, L"C:\\first.exe");
    ASSERT_NE(verdicts.ImageOf(first.dwProcessId), nullptr);
    EXPECT_EQ(*verdicts.ImageOf(first.dwProcessId), L"C:\\first.exe");
    // The id passes to another process (another creation time): the first one's path is gone with
    // its entry, and its handle is closed.
    verdicts.Keep(first.dwProcessId, 2000, false, nullptr, L"C:\\second.exe");
    EXPECT_EQ(verdicts.ImageOf(first.dwProcessId), nullptr);
    EXPECT_EQ(verdicts.Find(first.dwProcessId, 1000), nullptr);
    DWORD flags = 0;
    // GetHandleInformation fails on a handle that has been closed.
    EXPECT_FALSE(GetHandleInformation(kept, &flags)) << "the replaced entry's handle is closed";
    // The list names first.dwProcessId, so the entry kept for id 40 is dropped, giving 1.
    EXPECT_EQ(verdicts.KeepListed({first.dwProcessId}), 1) << "id 40 is no longer listed";
    // An empty list drops the remaining entry, leaving none.
    EXPECT_EQ(verdicts.KeepListed({}), 1);
    EXPECT_EQ(verdicts.Size(), 0u);
    qktest::EndIdleProcess(&first);
}

// Through the device's calls: a process that a snapshot listed is given its own path from the kept
// entry, also once it has ended while its entry is still kept; a program started afterwards under
// another file gets its own, never the ended one's.
TEST(HostProcesses, PathsOfListedProcessesAreTheirOwn) {
    qktest::TempFolder dir;
    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    // Two copies of this program under different file names, so each process's path shows which
    // file it was started from.
    const std::wstring files[] = {dir.File(L"path_first.exe"), dir.File(L"path_second.exe")};
    for (const std::wstring& f : files) ASSERT_TRUE(CopyFileW(self, f.c_str(), FALSE));
    // Taking a process snapshot through the layer is what judges the listed processes and keeps
    // their paths. The snapshot is closed at once.
    auto listAll = [] {
        HANDLE s = ce::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | ce::TH32CS_SNAPNOHEAPS, 0);
        ASSERT_NE(s, INVALID_HANDLE_VALUE);
        ce::CloseToolhelp32Snapshot(s);
    };
    auto pathOf = [](HANDLE process) {
        wchar_t path[MAX_PATH] = L"";
        EXPECT_GT(ce::GetModuleFileNameW(process, path, MAX_PATH), 0u);
        return std::wstring(path);
    };
    // The device's form of a path is the same text without its first two characters, the drive
    // letter and colon.
    auto deviceForm = [](const std::wstring& path) { return path.substr(2); };  // "C:" off
    // The buffer starts as "?" so that an untouched buffer fails the length check. The returned
    // count must equal the length of the text written.
    auto listedPathOf = [](DWORD processId) {
        wchar_t path[MAX_PATH] = L"?";
        const DWORD n = ce::GetListedProcessPath(processId, path, MAX_PATH);
        EXPECT_EQ(n, wcslen(path));
        return std::wstring(path);
    };
    // The test treats 0x7FFFFFF0 as an id that no snapshot has listed. It gives an empty path.
    EXPECT_EQ(listedPathOf(0x7FFFFFF0), L"") << "an id no snapshot listed";

    PROCESS_INFORMATION first = {};
    ASSERT_TRUE(qktest::StartIdleProcess(files[0].c_str(), &first));
    listAll();  // judged, its path kept
    std::wstring path;
    ASSERT_TRUE(ce::detail::KeptImagePath(first.dwProcessId, &path));
    EXPECT_EQ(_wcsicmp(path.c_str(), files[0].c_str()), 0);
    EXPECT_EQ(_wcsicmp(pathOf(first.hProcess).c_str(), deviceForm(files[0]).c_str()), 0);
    EXPECT_EQ(_wcsicmp(listedPathOf(first.dwProcessId).c_str(), deviceForm(files[0]).c_str()), 0)
        << "the listed process's path, without opening it";
    wchar_t tooShort[8];
    // With a buffer of 8 characters, too short for the path, the call returns the buffer's size.
    EXPECT_EQ(ce::GetListedProcessPath(first.dwProcessId, tooShort, 8), 8u);
    TerminateProcess(first.hProcess, 0);
    ASSERT_EQ(WaitForSingleObject(first.hProcess, 10000), WAIT_OBJECT_0);
    // The test's own handle still holds the ended process, so its path is still the file it was
    // started from.
    EXPECT_EQ(_wcsicmp(pathOf(first.hProcess).c_str(), deviceForm(files[0]).c_str()), 0)
        << "an ended process held by a handle is still the one judged";

    // The ended process is missing from this snapshot, so its kept entry and path are dropped.
    listAll();  // no longer listed: its entry goes
    EXPECT_FALSE(ce::detail::KeptImagePath(first.dwProcessId, &path));
    EXPECT_EQ(listedPathOf(first.dwProcessId), L"") << "nothing kept of a process no longer listed";
    PROCESS_INFORMATION second = {};
    ASSERT_TRUE(qktest::StartIdleProcess(files[1].c_str(), &second));
    // The second process has not been in any snapshot yet, so nothing is kept for it until listAll
    // runs.
    EXPECT_EQ(listedPathOf(second.dwProcessId), L"") << "not listed yet";
    listAll();
    EXPECT_EQ(_wcsicmp(pathOf(second.hProcess).c_str(), deviceForm(files[1]).c_str()), 0);
    EXPECT_EQ(_wcsicmp(listedPathOf(second.dwProcessId).c_str(), deviceForm(files[1]).c_str()), 0);
    qktest::EndIdleProcess(&second);
    CloseHandle(first.hThread);
    CloseHandle(first.hProcess);
}

// Process ids of a snapshot: Wine's own (raw) or the device's (through the layer).
std::vector<PROCESSENTRY32W> SnapshotProcesses(HANDLE s) {
    // Walks with the platform's own calls. The layer's snapshots are readable by them too. Each
    // entry is copied into the vector as it is read.
    std::vector<PROCESSENTRY32W> list;
    PROCESSENTRY32W pe = {};
    pe.dwSize = sizeof(pe);
    for (BOOL ok = Process32FirstW(s, &pe); ok; ok = Process32NextW(s, &pe)) list.push_back(pe);
    return list;
}

// One owner process id per thread entry, so a process with several threads appears several times.
std::vector<DWORD> ThreadOwners(HANDLE s) {
    std::vector<DWORD> owners;
    THREADENTRY32 te = {};
    te.dwSize = sizeof(te);
    for (BOOL ok = Thread32First(s, &te); ok; ok = Thread32Next(s, &te)) owners.push_back(te.th32OwnerProcessID);
    return owners;
}

TEST(HostProcesses, SnapshotsListTheDeviceProcessesOnly) {
    // A program of the owner that happens to share its name with one of Wine's. (services.exe, not
    // explorer.exe: with an idle explorer.exe in the shared test prefix this test twice did not
    // end after its last case; the device's own end-to-end test runs an owner's explorer.exe.)
    qktest::TempFolder dir;
    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    // A copy of this program named like one of Wine's own processes, to show that the filter
    // judges processes by more than their names.
    const std::wstring ownServices = dir.File(L"services.exe");
    ASSERT_TRUE(CopyFileW(self, ownServices.c_str(), FALSE));
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(qktest::StartIdleProcess(ownServices.c_str(), &pi));

    // Wine's own snapshot lists every process, including Wine's. It is the reference the layer's
    // list is compared with.
    HANDLE raw = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
    ASSERT_NE(raw, INVALID_HANDLE_VALUE);
    const std::vector<PROCESSENTRY32W> all = SnapshotProcesses(raw);
    CloseHandle(raw);
    std::vector<DWORD> wine;
    for (const PROCESSENTRY32W& p : all)
        if (ce::detail::IsHostProcess(p.th32ProcessID)) wine.push_back(p.th32ProcessID);
    ASSERT_FALSE(wine.empty()) << "Wine runs services.exe and its helpers in every prefix";

    // The layer's snapshot of the same processes, with their threads.
    HANDLE s = ce::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD | ce::TH32CS_SNAPNOHEAPS, 0);
    ASSERT_NE(s, INVALID_HANDLE_VALUE);
    const std::vector<PROCESSENTRY32W> listed = SnapshotProcesses(s);
    const std::vector<DWORD> owners = ThreadOwners(s);
    // A second walk of the same handle starts again from the first entry.
    EXPECT_EQ(SnapshotProcesses(s).size(), listed.size());
    ce::CloseToolhelp32Snapshot(s);

    auto lists = [&](DWORD pid) {
        return std::any_of(listed.begin(), listed.end(), [&](const PROCESSENTRY32W& p) { return p.th32ProcessID == pid; });
    };
    auto owns = [&](DWORD pid) { return std::find(owners.begin(), owners.end(), pid) != owners.end(); };
    for (const PROCESSENTRY32W& p : all) {
        SCOPED_TRACE(testing::Message() << p.szExeFile << " " << p.th32ProcessID);
        const bool host = std::find(wine.begin(), wine.end(), p.th32ProcessID) != wine.end();
        if (host) {
            EXPECT_FALSE(lists(p.th32ProcessID)) << "a process of Wine's is left out";
            EXPECT_FALSE(owns(p.th32ProcessID)) << "and so are its threads";
        }
    }
    EXPECT_TRUE(lists(GetCurrentProcessId()));
    EXPECT_TRUE(owns(GetCurrentProcessId()));
    EXPECT_TRUE(lists(pi.dwProcessId)) << "the owner's services.exe is listed";
    EXPECT_TRUE(owns(pi.dwProcessId));
    // Every process of the reference list is either listed by the layer or judged Wine's, allowing
    // a difference of one entry.
    EXPECT_GE(listed.size() + wine.size(), all.size() - 1) << "nothing else is left out";

    // A thread-only snapshot is filtered too.
    HANDLE t = ce::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    ASSERT_NE(t, INVALID_HANDLE_VALUE);
    // Each thread of a thread-only snapshot is checked, so no owner may be one of Wine's
    // processes.
    for (DWORD owner : ThreadOwners(t))
        EXPECT_EQ(std::find(wine.begin(), wine.end(), owner), wine.end()) << "thread of process " << owner;
    ce::CloseToolhelp32Snapshot(t);
    qktest::EndIdleProcess(&pi);
}

// A walk through the layer (ce::) or with Wine's own calls (::) of one snapshot's lists.
template <typename Entry>
using WalkCall = BOOL (*)(HANDLE, Entry*);

// Reads one list of a snapshot with whichever pair of calls it is given. dwSize is set once, and
// the same entry is refilled by each call.
template <typename Entry>
std::vector<Entry> Walk(HANDLE s, WalkCall<Entry> first, WalkCall<Entry> next) {
    std::vector<Entry> list;
    Entry e = {};
    e.dwSize = sizeof(e);
    for (BOOL ok = first(s, &e); ok; ok = next(s, &e)) list.push_back(e);
    return list;
}

// Compares entries byte for byte. The empty case is kept apart because memcmp must not be given
// the null data() that empty vectors may return.
template <typename Entry>
bool SameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(Entry)) == 0);
}

TEST(ToolhelpWalk, LayerWalkGivesWinesEntriesInWinesOrder) {
    // Makes sure the snapshots hold a thread whose id this test knows.
    Sleeper extra;  // one thread more than the test's own
    struct Case {
        const char* label;
        HANDLE snapshot;
        bool layer;  // made through the layer (read from one view) or Wine's own
    } cases[] = {
        {"layer, processes and threads",
         ce::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD | ce::TH32CS_SNAPNOHEAPS, 0), true},
        {"layer, threads only", ce::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0), true},
        {"Wine's own snapshot", ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(c.snapshot, INVALID_HANDLE_VALUE);
        // Each walk begins with a First call, so the four walks of one snapshot each read from the
        // start, whatever walk came before.
        const auto wineProcesses = Walk<PROCESSENTRY32W>(c.snapshot, ::Process32FirstW, ::Process32NextW);
        const auto wineThreads = Walk<THREADENTRY32>(c.snapshot, ::Thread32First, ::Thread32Next);
        const auto processes = Walk<PROCESSENTRY32W>(c.snapshot, ce::Process32FirstW, ce::Process32NextW);
        const auto threads = Walk<THREADENTRY32>(c.snapshot, ce::Thread32First, ce::Thread32Next);
        EXPECT_TRUE(SameEntries(processes, wineProcesses)) << processes.size() << " vs " << wineProcesses.size();
        EXPECT_TRUE(SameEntries(threads, wineThreads)) << threads.size() << " vs " << wineThreads.size();
        EXPECT_TRUE(std::any_of(threads.begin(), threads.end(),
                                [&](const THREADENTRY32& t) { return t.th32ThreadID == extra.id(); }));
        const bool self = std::any_of(processes.begin(), processes.end(),
                                      [](const PROCESSENTRY32W& p) { return p.th32ProcessID == GetCurrentProcessId(); });
        // Only the thread-only snapshot lacks processes, this process included.
        EXPECT_EQ(self, std::string(c.label) != "layer, threads only");
        // A second walk through the layer reads the same again.
        EXPECT_TRUE(SameEntries(Walk<THREADENTRY32>(c.snapshot, ce::Thread32First, ce::Thread32Next), threads));
        // Layer snapshots are closed through the layer and Wine's snapshot with CloseHandle.
        if (c.layer) ce::CloseToolhelp32Snapshot(c.snapshot);
        else CloseHandle(c.snapshot);
    }
}

// The layer makes its process and thread lists from one query of the system's list rather than
// Wine's doubling tries: the entries of a process and of its threads are Wine's, byte for byte.
TEST(ToolhelpWalk, ListsOfTheLayerHoldWinesEntries) {
    Sleeper extra;
    PROCESS_INFORMATION child = {};
    ASSERT_TRUE(qktest::StartIdleProcess(nullptr, &child));
    // Level 5 is set on the extra thread so the entry checked below must carry that level.
    ASSERT_TRUE(ce::SetThreadPriority(AsHandle(extra.id()), 5));
    HANDLE layer = ce::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD | ce::TH32CS_SNAPNOHEAPS, 0);
    HANDLE wine = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
    ASSERT_NE(layer, INVALID_HANDLE_VALUE);
    ASSERT_NE(wine, INVALID_HANDLE_VALUE);
    const auto ours = Walk<PROCESSENTRY32W>(layer, ce::Process32FirstW, ce::Process32NextW);
    const auto theirs = Walk<PROCESSENTRY32W>(wine, ::Process32FirstW, ::Process32NextW);
    const auto ourThreads = Walk<THREADENTRY32>(layer, ce::Thread32First, ce::Thread32Next);
    const auto theirThreads = Walk<THREADENTRY32>(wine, ::Thread32First, ::Thread32Next);
    // Both this process and the child must appear once in the layer's list. Their entries, and
    // those of their threads, must match Wine's byte for byte.
    for (DWORD pid : {GetCurrentProcessId(), child.dwProcessId}) {
        SCOPED_TRACE(testing::Message() << "process " << pid);
        auto of = [pid](const std::vector<PROCESSENTRY32W>& list) {
            std::vector<PROCESSENTRY32W> found;
            for (const PROCESSENTRY32W& p : list)
                if (p.th32ProcessID == pid) found.push_back(p);
            return found;
        };
        auto threadsOf = [pid](const std::vector<THREADENTRY32>& list) {
            std::vector<THREADENTRY32> found;
            for (const THREADENTRY32& t : list)
                if (t.th32OwnerProcessID == pid) found.push_back(t);
            return found;
        };
        ASSERT_EQ(of(ours).size(), 1u);
        EXPECT_TRUE(SameEntries(of(ours), of(theirs)));
        EXPECT_FALSE(threadsOf(ourThreads).empty());
        EXPECT_TRUE(SameEntries(threadsOf(ourThreads), threadsOf(theirThreads)));
    }
    EXPECT_TRUE(std::any_of(ourThreads.begin(), ourThreads.end(), [&](const THREADENTRY32& t) {
        return t.th32ThreadID == extra.id() && ce::ThreadEntryLevel(t) == 5;
    }));
    // Wine's own calls read the layer's snapshot alike.
    EXPECT_TRUE(SameEntries(Walk<PROCESSENTRY32W>(layer, ::Process32FirstW, ::Process32NextW), ours));
    ce::CloseToolhelp32Snapshot(layer);
    CloseHandle(wine);
    qktest::EndIdleProcess(&child);
}

TEST(ToolhelpWalk, FirstRestartsAndThePositionIsTheSnapshots) {
    // Two more threads and a second process guarantee at least three thread entries and two
    // process entries.
    Sleeper a, b;  // threads enough for three steps
    SuspendedCopy other;  // and processes enough for two
    ASSERT_TRUE(other.Valid());
    HANDLE s = ce::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD | TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(s, INVALID_HANDLE_VALUE);
    // The reference order is read with Wine's calls.
    const auto all = Walk<THREADENTRY32>(s, ::Thread32First, ::Thread32Next);
    ASSERT_GE(all.size(), 3u);
    THREADENTRY32 e = {};
    e.dwSize = sizeof(e);
    ASSERT_TRUE(ce::Thread32First(s, &e));
    ASSERT_TRUE(ce::Thread32Next(s, &e));
    ASSERT_TRUE(ce::Thread32Next(s, &e));
    // First, then Next twice, reaches the third entry.
    EXPECT_EQ(memcmp(&e, &all[2], sizeof(e)), 0);
    ASSERT_TRUE(ce::Thread32First(s, &e)) << "First after Next starts again";
    EXPECT_EQ(memcmp(&e, &all[0], sizeof(e)), 0);
    // The position is kept where Wine keeps it: Wine's Next goes on from the layer's First, and the
    // layer's Next from Wine's.
    ASSERT_TRUE(::Thread32Next(s, &e));
    EXPECT_EQ(memcmp(&e, &all[1], sizeof(e)), 0);
    ASSERT_TRUE(ce::Thread32Next(s, &e));
    EXPECT_EQ(memcmp(&e, &all[2], sizeof(e)), 0);
    // Past the end, and on again after it.
    size_t walked = 3;
    while (ce::Thread32Next(s, &e)) ++walked;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_EQ(walked, all.size());
    // A Next after the end keeps failing with the same error rather than wrapping around.
    EXPECT_FALSE(ce::Thread32Next(s, &e));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    // The process list keeps its own position.
    PROCESSENTRY32W p = {};
    p.dwSize = sizeof(p);
    const auto processes = Walk<PROCESSENTRY32W>(s, ::Process32FirstW, ::Process32NextW);
    ASSERT_GE(processes.size(), 2u);
    ASSERT_TRUE(ce::Process32FirstW(s, &p));
    // A thread First between the process calls must not move the process position, so the process
    // Next reads the second entry.
    ASSERT_TRUE(ce::Thread32First(s, &e));
    ASSERT_TRUE(ce::Process32NextW(s, &p));
    EXPECT_EQ(memcmp(&p, &processes[1], sizeof(p)), 0);
    ce::CloseToolhelp32Snapshot(s);
}

TEST(ToolhelpWalk, BadHandlesAndEntriesFailAsWinesCallsDo) {
    // A snapshot handle that is already closed when the cases use it.
    HANDLE closed = ce::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(closed, INVALID_HANDLE_VALUE);
    ce::CloseToolhelp32Snapshot(closed);
    // A valid handle of the wrong kind.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Case {
        const char* label;
        HANDLE snapshot;
    } cases[] = {{"invalid handle", INVALID_HANDLE_VALUE}, {"null", nullptr}, {"closed", closed}, {"an event", event}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PROCESSENTRY32W p = {};
        p.dwSize = sizeof(p);
        // The last error is cleared before each call so that the layer's error is compared with
        // Wine's, not with what was left over.
        SetLastError(0);
        const BOOL wine = ::Process32FirstW(c.snapshot, &p);
        const DWORD wineError = GetLastError();
        SetLastError(0);
        EXPECT_EQ(ce::Process32FirstW(c.snapshot, &p), wine);
        EXPECT_EQ(GetLastError(), wineError);
        EXPECT_FALSE(ce::Process32NextW(c.snapshot, &p));
        THREADENTRY32 t = {};
        t.dwSize = sizeof(t);
        EXPECT_FALSE(ce::Thread32First(c.snapshot, &t));
        EXPECT_FALSE(ce::Thread32Next(c.snapshot, &t));
    }
    CloseHandle(event);

    // A list the snapshot does not hold is empty; an entry too small, or none, fails.
    HANDLE s = ce::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    ASSERT_NE(s, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W p = {};
    p.dwSize = sizeof(p);
    EXPECT_FALSE(ce::Process32FirstW(s, &p));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    THREADENTRY32 t = {};
    // An entry one byte short of its full size is refused with ERROR_INSUFFICIENT_BUFFER.
    t.dwSize = sizeof(t) - 1;
    EXPECT_FALSE(ce::Thread32First(s, &t));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // No entry at all fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(ce::Thread32First(s, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    t.dwSize = sizeof(t);
    EXPECT_TRUE(ce::Thread32First(s, &t)) << "the failed calls left the walk usable";
    ce::CloseToolhelp32Snapshot(s);
}

// A section with a snapshot header of its own making.
HANDLE MadeSection(int processCount, int processOffset) {
    // A 4096-byte section backed by the paging file, so it starts zero-filled. The process count
    // is written as the first int and the offset as the third, at byte 8.
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    if (!section) return nullptr;
    int* header = static_cast<int*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    // If the view cannot be mapped, the section is returned still zero-filled.
    if (!header) return section;
    header[0] = processCount;
    header[2] = processOffset;
    UnmapViewOfFile(header);
    return section;
}

TEST(ToolhelpWalk, LayoutCheckPassesWinesSnapshotsAndRefusesOthers) {
    HANDLE wine = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
    ASSERT_NE(wine, INVALID_HANDLE_VALUE);
    const auto before = Walk<PROCESSENTRY32W>(wine, ::Process32FirstW, ::Process32NextW);
    PROCESSENTRY32W p = {};
    p.dwSize = sizeof(p);
    // Wine's walk is left under way. Mapping the view must still read from the first entry.
    ASSERT_TRUE(::Process32FirstW(wine, &p));  // a walk under way: the check starts the lists again
    ce::detail::SnapshotView view;
    ASSERT_TRUE(ce::detail::MapSnapshotView(wine, TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, &view));
    for (size_t i = 0; i < before.size(); ++i) {  // from the start without a First
        ASSERT_TRUE(ce::detail::NextProcessEntry(view, false, &p)) << i;
        EXPECT_EQ(memcmp(&p, &before[i], sizeof(p)), 0) << i;
    }
    // After the last entry, the next read fails.
    EXPECT_FALSE(ce::detail::NextProcessEntry(view, false, &p));
    ce::detail::UnmapSnapshotView(&view);
    // Unmapping clears base, which the later cases use to tell whether a view is held.
    EXPECT_EQ(view.base, nullptr);
    CloseHandle(wine);

    struct Case {
        const char* label;
        HANDLE section;
        bool known;
    } cases[] = {
        {"an empty section reads as no processes", MadeSection(0, 0), true},
        {"more entries than the section holds", MadeSection(1000, 0), false},
        {"a negative count", MadeSection(-1, 0), false},
        {"an offset past the end", MadeSection(1, 4096), false},
        {"an event", CreateEventW(nullptr, TRUE, FALSE, nullptr), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(c.section);
        EXPECT_EQ(ce::detail::MapSnapshotView(c.section, TH32CS_SNAPPROCESS, &view), c.known);
        // A refused handle leaves base null, so no view is left mapped.
        EXPECT_EQ(view.base != nullptr, c.known) << "a refused section is not kept mapped";
        ce::detail::UnmapSnapshotView(&view);
        CloseHandle(c.section);
    }
}

// Walks the stand-in heap of a process the way the task manager does; returns the block count.
size_t WalkHeaps(DWORD pid, unsigned long long* bytes) {
    // Takes a heap-list snapshot of the given process. If it fails, no blocks are counted and
    // bytes is left as the caller set it.
    HANDLE s = ce::CreateToolhelp32Snapshot(TH32CS_SNAPHEAPLIST, pid);
    if (s == INVALID_HANDLE_VALUE) return 0;
    size_t blocks = 0;
    *bytes = 0;
    HEAPLIST32 list = {};
    list.dwSize = sizeof(list);
    for (BOOL l = ce::Heap32ListFirst(s, &list); l; l = ce::Heap32ListNext(s, &list)) {
        HEAPENTRY32 e = {};
        e.dwSize = sizeof(e);
        // Each list entry supplies the process and heap ids that start its block walk. Every block
        // found adds one to the count and its size to the bytes.
        for (BOOL b = ce::Heap32First(s, &e, list.th32ProcessID, list.th32HeapID); b; b = ce::Heap32Next(s, &e)) {
            ++blocks;
            *bytes += e.dwBlockSize;
        }
    }
    ce::CloseToolhelp32Snapshot(s);
    return blocks;
}

TEST(Toolhelp, HeapStandInListsPrivateMemoryOfALiveProcess) {
    unsigned long long bytes = 0;
    const size_t blocks = WalkHeaps(GetCurrentProcessId(), &bytes);
    EXPECT_GT(blocks, 0u);
    EXPECT_GT(bytes, 0u);

    // A block of ours is found among them.
    void* mine = VirtualAlloc(nullptr, 1 << 20, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(mine, nullptr);
    unsigned long long after = 0;
    WalkHeaps(GetCurrentProcessId(), &after);
    // 65536 bytes of slack below the full megabyte are allowed in the total.
    EXPECT_GE(after, bytes + (1 << 20) - 65536) << "the new megabyte counts";
    VirtualFree(mine, 0, MEM_RELEASE);

    // Another process.
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(qktest::StartIdleProcess(nullptr, &pi));
    unsigned long long other = 0;
    EXPECT_GT(WalkHeaps(pi.dwProcessId, &other), 0u);
    qktest::EndIdleProcess(&pi);

    // The test treats 0x7FFFFFF0 as an id that no process has, and expects no heap snapshot for
    // it.
    EXPECT_EQ(ce::CreateToolhelp32Snapshot(TH32CS_SNAPHEAPLIST, 0x7FFFFFF0), INVALID_HANDLE_VALUE);
    HEAPLIST32 list = {};
    // The test expects a made-up handle value to be refused as not a snapshot.
    EXPECT_FALSE(ce::Heap32ListFirst(reinterpret_cast<HANDLE>(0x1234), &list)) << "not a snapshot";
}

// Writes a picture with WIC: w x h pixels of BGRA given by pixel(x, y).
bool EncodePicture(const std::wstring& path, const GUID& container, UINT w, UINT h, DWORD (*pixel)(UINT, UINT)) {
    // COM must already be initialised on the calling thread, as the Pictures fixture does.
    IWICImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&factory))))
        return false;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    IWICBitmap* bitmap = nullptr;
    // The pixels are stored row by row, top row first, one DWORD of BGRA each.
    std::vector<DWORD> px(static_cast<size_t>(w) * h);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) px[y * w + x] = pixel(x, y);
    // The chain stops at the first failing step. Whatever was created is released below in every
    // case.
    bool ok = SUCCEEDED(factory->CreateStream(&stream)) &&
              SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
              SUCCEEDED(factory->CreateEncoder(container, nullptr, &encoder)) &&
              SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
              SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
              SUCCEEDED(factory->CreateBitmapFromMemory(w, h, GUID_WICPixelFormat32bppBGRA, w * 4, w * h * 4,
                                                        reinterpret_cast<BYTE*>(px.data()), &bitmap)) &&
              SUCCEEDED(frame->SetSize(w, h)) && SUCCEEDED(frame->WriteSource(bitmap, nullptr)) &&
              SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    if (bitmap) bitmap->Release();
    if (frame) frame->Release();
    if (encoder) encoder->Release();
    if (stream) stream->Release();
    factory->Release();
    return ok;
}

// In 32bpp BGRA read as a little-endian DWORD, the value is 0xAARRGGBB. Rows 0 to 2 are opaque red
// and rows 3 to 5 opaque blue.
DWORD RedTopBlueBottom(UINT, UINT y) { return y < 3 ? 0xFFFF0000 : 0xFF0000FF; }
// Columns 0 to 3 are fully transparent, with alpha 0, and columns 4 to 7 are opaque green.
DWORD ClearLeftGreenRight(UINT x, UINT) { return x < 4 ? 0x00000000 : 0xFF00FF00; }

// Reads one pixel straight from a DIB section's bits. It indexes rows by y through bmWidthBytes,
// so row 0 is the first row in memory. Alpha is masked off, giving 0x00RRGGBB. The value returned
// for a bitmap that is not a DIB section has a non-zero top byte, so no masked pixel can equal it.
DWORD PixelAt(HBITMAP bmp, int x, int y) {
    DIBSECTION ds = {};
    if (GetObjectW(bmp, sizeof(ds), &ds) != sizeof(ds) || !ds.dsBm.bmBits) return 0xDEADBEEF;
    const BYTE* row = static_cast<const BYTE*>(ds.dsBm.bmBits) + y * ds.dsBm.bmWidthBytes;
    return reinterpret_cast<const DWORD*>(row)[x] & 0x00FFFFFF;
}

// COM is initialised per test for the WIC encoder. The temporary folder is a member, so it exists
// before SetUp runs.
class Pictures : public testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }
    qktest::TempFolder dir;
};

TEST_F(Pictures, PngJpegGifDecodeInto32BitTopDownDibs) {
    struct Row {
        const wchar_t* name;
        GUID container;
        bool exactColours;
    } rows[] = {
        {L"a.png", GUID_ContainerFormatPng, true},
        {L"a.gif", GUID_ContainerFormatGif, false},  // the encoder's palette shifts colours a little
        {L"a.jpg", GUID_ContainerFormatJpeg, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "file " << r.name);
        ASSERT_TRUE(EncodePicture(dir.File(r.name), r.container, 8, 6, RedTopBlueBottom));
        HBITMAP bmp = ce::SHLoadImageFile(dir.File(r.name).c_str());
        ASSERT_NE(bmp, nullptr);
        DIBSECTION ds = {};
        // GetObjectW fills a full DIBSECTION only for a DIB section, so this size check proves the
        // result is one.
        ASSERT_EQ(GetObjectW(bmp, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
        EXPECT_EQ(ds.dsBm.bmWidth, 8);
        EXPECT_EQ(ds.dsBm.bmHeight, 6);
        EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
        // Top-down rows: the first row in memory is the picture's top (red).
        const DWORD left = PixelAt(bmp, 0, 0), right = PixelAt(bmp, 7, 5);
        if (r.exactColours) {
            EXPECT_EQ(left, 0xFF0000u);
            EXPECT_EQ(right, 0x0000FFu);
        } else {
            // For the lossy formats, only the dominant channel must exceed 0xC0. Shifting by 16
            // gives the red byte, and the low byte is blue.
            EXPECT_GT(left >> 16, 0xC0u) << std::hex << left;
            EXPECT_GT(right & 0xFF, 0xC0u) << std::hex << right;
        }
        DeleteObject(bmp);
    }
}

TEST_F(Pictures, TransparentPixelsTakeTheKeyColour) {
    ASSERT_TRUE(EncodePicture(dir.File(L"t.png"), GUID_ContainerFormatPng, 8, 2, ClearLeftGreenRight));
    HBITMAP bmp = ce::SHLoadImageFile(dir.File(L"t.png").c_str());
    ASSERT_NE(bmp, nullptr);
    // The transparent left half comes back as 0xFF00FF, the same colour passed as the key below.
    // The opaque right half keeps its green.
    EXPECT_EQ(PixelAt(bmp, 0, 0), 0xFF00FFu);
    EXPECT_EQ(PixelAt(bmp, 7, 1), 0x00FF00u);

    // TransparentImage leaves the key out, from a bitmap and from a context alike.
    BITMAPINFO bi = {};
    // A negative height makes the target a top-down 8 x 2 DIB, so PixelAt reads it the same way as
    // the loaded picture.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(target, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "source bitmap" : "source context");
        // All 16 pixels are refilled with a marker each pass, so pixels the call leaves out keep
        // it and drawn pixels replace it.
        std::fill_n(static_cast<DWORD*>(bits), 16, 0x00123456);
        if (pass == 0) {
            ASSERT_TRUE(ce::TransparentImage(dc, 0, 0, 8, 2, bmp, 0, 0, 8, 2, RGB(255, 0, 255)));
        } else {
            HDC src = CreateCompatibleDC(nullptr);
            HGDIOBJ o = SelectObject(src, bmp);
            ASSERT_TRUE(ce::TransparentImage(dc, 0, 0, 8, 2, src, 0, 0, 8, 2, RGB(255, 0, 255)));
            SelectObject(src, o);
            DeleteDC(src);
        }
        // GDI drawing is flushed before the bits are read directly.
        GdiFlush();
        EXPECT_EQ(PixelAt(target, 0, 0), 0x123456u) << "key left out";
        EXPECT_EQ(PixelAt(target, 7, 1), 0x00FF00u) << "picture drawn";
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
    DeleteObject(bmp);
}

TEST_F(Pictures, MissingOrCorruptFilesGiveNull) {
    EXPECT_EQ(ce::SHLoadImageFile(dir.File(L"none.png").c_str()), nullptr);
    // A valid PNG signature followed by bytes that are not a PNG chunk.
    dir.Write(L"bad.png", std::string("\x89PNG\r\n\x1a\n garbage", 17));
    EXPECT_EQ(ce::SHLoadImageFile(dir.File(L"bad.png").c_str()), nullptr);
    dir.Write(L"empty.jpg", "");
    EXPECT_EQ(ce::SHLoadImageFile(dir.File(L"empty.jpg").c_str()), nullptr);
    EXPECT_EQ(ce::SHLoadImageFile(nullptr), nullptr);
    EXPECT_FALSE(ce::TransparentImage(nullptr, 0, 0, 1, 1, nullptr, 0, 0, 1, 1, 0));
}

TEST(FlashCards, RootFoldersMarkedTemporary) {
    qktest::TempFolder root;
    // Two card folders, one plain folder and one file, so that only folders carrying the mark are
    // found.
    CreateDirectoryW(root.File(L"Storage Card").c_str(), nullptr);
    CreateDirectoryW(root.File(L"Plain Folder").c_str(), nullptr);
    CreateDirectoryW(root.File(L"SD Card").c_str(), nullptr);
    root.Write(L"file.tmp", "x");
    // The emulated device's mark (system); the device's own (temporary) is lost on Wine's files.
    ASSERT_TRUE(SetFileAttributesW(root.File(L"Storage Card").c_str(), FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesW(root.File(L"SD Card").c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY));
    // The file carries the mark but is not a folder, so it is not a card.
    SetFileAttributesW(root.File(L"file.tmp").c_str(), FILE_ATTRIBUTE_SYSTEM);
    // A folder without the system mark is not a card, whatever other attribute it has.
    SetFileAttributesW(root.File(L"Plain Folder").c_str(), FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(GetFileAttributesW(root.File(L"SD Card").c_str()) & FILE_ATTRIBUTE_SYSTEM)
        << "the file system keeps the attribute";

    WIN32_FIND_DATAW fd = {};
    std::vector<std::wstring> cards;
    HANDLE h = ce::detail::FindFirstFlashCardIn(root.path(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
        cards.push_back(fd.cFileName);
        // Both cards are reported with the temporary attribute, even Storage Card, which only
        // carries the system mark on disk.
        EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_TEMPORARY) << "a card is reported as the device marks it";
    } while (ce::FindNextFlashCard(h, &fd));
    FindClose(h);
    // The cards are sorted because the test does not require any order of enumeration.
    std::sort(cards.begin(), cards.end());
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0], L"SD Card");
    EXPECT_EQ(cards[1], L"Storage Card");

    qktest::TempFolder empty;
    // A root with no card folders gives no search handle.
    EXPECT_EQ(ce::detail::FindFirstFlashCardIn(empty.path(), &fd), INVALID_HANDLE_VALUE);
}

TEST(FlashCards, CurrentDriveRoot) {
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    // The search without a root looks at the current drive's root, so the current directory is
    // moved to C:\.
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\"));
    // The process id in the name keeps concurrent runs from sharing a folder.
    const std::wstring card = L"C:\\QK Test Card " + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(card.c_str(), nullptr));
    SetFileAttributesW(card.c_str(), FILE_ATTRIBUTE_SYSTEM);
    WIN32_FIND_DATAW fd = {};
    bool found = false;
    HANDLE h = ce::FindFirstFlashCard(&fd);
    if (h != INVALID_HANDLE_VALUE) {
        do found |= (L"C:\\" + std::wstring(fd.cFileName)) == card;
        while (ce::FindNextFlashCard(h, &fd));
        FindClose(h);
    }
    // The folder's attribute is reset to a plain directory before removal, and the working
    // directory is restored, all before the result is checked. A failed search therefore still
    // cleans up.
    SetFileAttributesW(card.c_str(), FILE_ATTRIBUTE_DIRECTORY);
    RemoveDirectoryW(card.c_str());
    SetCurrentDirectoryW(saved);
    EXPECT_TRUE(found);
}

}  // namespace
