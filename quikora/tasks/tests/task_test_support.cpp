// Support for the task manager's tests.
#include "task_test_support.h"

#include <ce/ce.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

TempFolder::TempFolder()
{
    // The folder is created at once. If creation fails, the constructor carries on without
    // reporting it.
    path_ = uidriver::UniqueTempPath(L"qktasks", L"");
    CreateDirectoryW(path_.c_str(), nullptr);
}

// Removes one level only: files are deleted, a subfolder is removed only if it is empty, and the
// folder itself is removed only when nothing is left in it.
TempFolder::~TempFolder()
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path_ + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0) continue;
            const std::wstring p = path_ + L"\\" + data.cFileName;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveDirectoryW(p.c_str());
            else DeleteFileW(p.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(path_.c_str());
}

bool WriteFileBytes(const std::wstring& path, const Bytes& bytes)
{
    // CREATE_ALWAYS truncates an existing file. Share mode 0 keeps other openers out while it
    // writes.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // An empty buffer skips WriteFile and leaves a zero-length file, which counts as success.
    const bool ok = bytes.empty() || (WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                      written == bytes.size());
    CloseHandle(f);
    return ok;
}

// exists is optional and reports whether the file could be opened. A missing file returns an empty
// buffer.
Bytes ReadFileBytes(const std::wstring& path, bool* exists)
{
    Bytes bytes;
    // Shared for writing too: the file may be a log that a program under test appends to, and a
    // reader that locks writers out makes the program lose the line it is writing.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (exists) *exists = f != INVALID_HANDLE_VALUE;
    if (f == INVALID_HANDLE_VALUE) return bytes;
    unsigned char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(f);
    return bytes;
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Little-endian with no range check: 0x1234 becomes 34 12, and bits above 16 are dropped.
void PutU16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

// Writes exactly units code units. Longer text is cut, and shorter text is padded with zero units.
void PutText(Bytes& out, const std::wstring& text, size_t units)
{
    for (size_t i = 0; i < units; ++i) PutU16(out, i < text.size() ? text[i] : 0);
}

// A fixed record of (20 + 20 + 260 + 1) × 2 = 602 bytes. A negative level such as −1 is stored as
// FF FF.
Bytes RecordBytes(const std::wstring& title, const std::wstring& exeName, const std::wstring& path, int priority)
{
    Bytes out;
    PutText(out, title, 20);
    PutText(out, exeName, 20);
    PutText(out, path, 260);
    PutU16(out, static_cast<unsigned>(priority) & 0xFFFF);
    return out;
}

std::unique_ptr<TaskTable> NewTable()
{
    auto table = std::make_unique<TaskTable>();
    // Zeroes every count, flag and array, so tables start empty with no stray bytes.
    memset(table.get(), 0, sizeof(TaskTable));
    return table;
}

TaskRow& AddRow(TaskTable& table, const std::wstring& exeName, DWORD processId, bool running, bool hasWindow,
                bool visible, int priority, bool inDatabase)
{
    // Takes the next free slot without checking it against the table's capacity.
    TaskRow& row = table.rows[table.rowCount++];
    memset(&row, 0, sizeof(row));
    // The row was just zeroed, so copying at most kTaskTextChars − 1 units always leaves a
    // terminator.
    wcsncpy(row.exeName, exeName.c_str(), kTaskTextChars - 1);
    wcsncpy(row.displayName, exeName.c_str(), kTaskTextChars - 1);
    row.processId = processId;
    row.running = running;
    row.hasWindow = hasWindow;
    row.visible = visible;
    row.priority = priority;
    row.inDatabase = inDatabase;
    return row;
}

TaskDbRecord& AddRecord(TaskTable& table, const std::wstring& exeName, int priority, const std::wstring& title,
                        const std::wstring& path)
{
    TaskDbRecord& record = table.database[table.databaseCount++];
    memset(&record, 0, sizeof(record));
    // Copies at most 20 units of each name. The path is copied up to 259 units and the level is
    // narrowed to 16 bits.
    for (size_t i = 0; i < 20 && i < exeName.size(); ++i) record.exeName[i] = exeName[i];
    for (size_t i = 0; i < 20 && i < title.size(); ++i) record.title[i] = title[i];
    wcsncpy(record.path, path.c_str(), 259);
    record.priority = static_cast<int16_t>(priority);
    return record;
}

std::wstring HelperPath()
{
    // The helper lives in the folder named by the QK_TEST_BIN_DIR environment variable.
    return uidriver::JoinPath(uidriver::WindowsPathFromEnv(L"QK_TEST_BIN_DIR"), kHelperExe);
}

// Creates a manual-reset named event, unique per process and call through the counter, before
// starting the helper, so the helper can signal it once it is ready. On a timeout the helper is
// killed and an invalid Process is returned.
uidriver::Process StartHelper(const std::wstring& arguments, const std::wstring& program)
{
    static unsigned counter = 0;
    const std::wstring name = L"QkTaskHelperReady-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    DWORD error = ERROR_SUCCESS;
    uidriver::Process process = uidriver::StartProgram(program, arguments + L" --ready=" + name, &error);
    // Why a helper is missing, for the test that then fails on it.
    if (!process.Valid()) fwprintf(stderr, L"helper %ls did not start (error %lu)\n", arguments.c_str(), error);
    if (process.Valid() &&
        !uidriver::WaitUntil([ready] { return WaitForSingleObject(ready, 0) == WAIT_OBJECT_0; })) {
        fwprintf(stderr, L"helper %ls was not ready within the limit\n", arguments.c_str());
        process.Terminate();
        process = uidriver::Process();
    }
    CloseHandle(ready);
    return process;
}

// Snapshots every thread on the machine, keeps those of the process, and maps each thread's
// priority to a level. Threads that cannot be opened are left out.
std::vector<int> ThreadLevels(DWORD processId)
{
    std::vector<int> levels;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return levels;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId) continue;
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        levels.push_back(ce::LevelFromDesktopPriority(GetThreadPriority(thread)));
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return levels;
}

// Returns the process's first thread in snapshot order, or 0 when none is found or the snapshot
// fails.
DWORD FirstThreadId(DWORD processId)
{
    DWORD id = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more && !id; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == processId) id = entry.th32ThreadID;
    CloseHandle(snapshot);
    return id;
}

bool AllThreadsAt(DWORD processId, int level)
{
    const std::vector<int> levels = ThreadLevels(processId);
    // No readable thread counts as false, so an exited process never passes.
    if (levels.empty()) return false;
    for (int l : levels)
        if (l != level) return false;
    return true;
}

const TaskRow* FindRow(const TaskTable& table, DWORD processId)
{
    for (int i = 0; i < table.rowCount; ++i)
        if (table.rows[i].running && table.rows[i].processId == processId) return &table.rows[i];
    return nullptr;
}
