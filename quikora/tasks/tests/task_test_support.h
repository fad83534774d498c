// Support for the task manager's tests: temporary folders, raw file bytes, hand-built records,
// the helper program, and the thread levels of a process read straight from the platform.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "task_table.h"
#include "uidriver.h"

// A fresh folder under the temporary folder, removed with its files at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

using Bytes = std::vector<unsigned char>;
bool WriteFileBytes(const std::wstring& path, const Bytes& bytes);
// Empty with *exists false when the file cannot be opened.
Bytes ReadFileBytes(const std::wstring& path, bool* exists = nullptr);
bool FileExists(const std::wstring& path);

// Little-endian pieces of a Settings.db written by hand.
void PutU16(Bytes& out, unsigned value);
// units UTF-16 units of text, NUL-padded (text longer than units is cut).
void PutText(Bytes& out, const std::wstring& text, size_t units);
// One 602-byte record.
Bytes RecordBytes(const std::wstring& title, const std::wstring& exeName, const std::wstring& path, int priority);

// A zeroed table on the heap (a table is too large for a test's stack).
std::unique_ptr<TaskTable> NewTable();
// A running or database-only row, as the snapshot or the merge would leave it.
TaskRow& AddRow(TaskTable& table, const std::wstring& exeName, DWORD processId, bool running, bool hasWindow,
                bool visible, int priority = 3, bool inDatabase = false);
TaskDbRecord& AddRecord(TaskTable& table, const std::wstring& exeName, int priority, const std::wstring& title = L"",
                        const std::wstring& path = L"");

// The helper program (qk_task_helper.exe beside the tests) and its file name.
std::wstring HelperPath();
inline constexpr wchar_t kHelperExe[] = L"qk_task_helper.exe";
// Starts program with arguments and waits until it says it is ready; not Valid on failure.
uidriver::Process StartHelper(const std::wstring& arguments, const std::wstring& program = HelperPath());

// The levels of every thread of the process, read directly (no task-manager code).
std::vector<int> ThreadLevels(DWORD processId);
// The id of the first thread the thread snapshot lists for the process; 0 when none.
DWORD FirstThreadId(DWORD processId);
// True when every thread of the process is at level (and it has threads).
bool AllThreadsAt(DWORD processId, int level);

// The row of the process, or nullptr.
const TaskRow* FindRow(const TaskTable& table, DWORD processId);
