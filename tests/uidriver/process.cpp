// Starting the programs under test and collecting their exit codes.
#include "uidriver.h"

#include <tlhelp32.h>

namespace uidriver {

Process::Process(Process&& other) noexcept : handle_(other.handle_), id_(other.id_) {
    // The source is left empty, so its destructor and Reset do nothing.
    other.handle_ = nullptr;
    other.id_ = 0;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // Whatever this record holds is ended and closed first, so moving into a record of a
        // running program terminates that program.
        Reset();
        handle_ = other.handle_;
        id_ = other.id_;
        other.handle_ = nullptr;
        other.id_ = 0;
    }
    return *this;
}

Process::~Process() { Reset(); }

// A test that fails half-way must not leave its program behind on the shared desktop.
void Process::Reset() {
    if (handle_ == nullptr) return;
    // Termination uses exit code 1 and waits up to kDefaultLimitMs before the handle is closed.
    if (IsRunning()) Terminate(1, kDefaultLimitMs);
    CloseHandle(handle_);
    handle_ = nullptr;
    id_ = 0;
}

bool Process::IsRunning() const {
    return handle_ != nullptr && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> Process::WaitForExit(DWORD limitMs) {
    if (handle_ == nullptr) return std::nullopt;
    HANDLE h = handle_;
    // Polls the handle with a zero timeout, so the calling thread keeps pumping messages while it
    // waits.
    if (!WaitUntil([h] { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }, limitMs))
        return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(handle_, &code)) return std::nullopt;
    return code;
}

bool Process::Terminate(UINT exitCode, DWORD limitMs) {
    if (handle_ == nullptr) return false;
    // A program that has already ended is left alone; either way the result only says whether it
    // has exited within limitMs, whatever its exit code.
    if (IsRunning()) TerminateProcess(handle_, exitCode);
    return WaitForExit(limitMs).has_value();
}

// The rules of CommandLineToArgvW: backslashes are literal unless they precede a quote, where
// each pair stands for one backslash.
std::wstring QuoteArgument(std::wstring_view argument) {
    // Text without whitespace or quotes passes unchanged; an empty argument is quoted, so it still
    // counts as one.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
        return std::wstring(argument);
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Backslashes before a quote are doubled, and one more escapes the quote: a\"b becomes
            // "a\\\"b".
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::wstring BuildCommandLine(std::wstring_view program, std::wstring_view arguments) {
    std::wstring line = QuoteArgument(program);
    if (!arguments.empty()) {
        line.push_back(L' ');
        line.append(arguments);
    }
    return line;
}

Process StartProgram(const std::wstring& program, const std::wstring& arguments, DWORD* error) {
    // CreateProcessW may write into the command line, so it gets its own buffer.
    std::wstring line = BuildCommandLine(program, arguments);
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // The program path is also the application name, so no search path is used; the command line
    // only gives the child its arguments, the quoted program first.
    if (!CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        if (error) *error = GetLastError();
        return {};
    }
    // Only the process handle is kept; the thread handle is not needed.
    CloseHandle(info.hThread);
    if (error) *error = ERROR_SUCCESS;
    return Process(info.hProcess, info.dwProcessId);
}

bool AllThreadsAtPriority(DWORD processId, int desktopPriority) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return false;
    THREADENTRY32 te{};
    te.dwSize = sizeof te;
    int seen = 0, at = 0;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
        if (te.th32OwnerProcessID != processId) continue;
        // Threads that cannot be opened, such as ones that ended after the snapshot, count neither
        // way.
        if (HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, te.th32ThreadID)) {
            ++seen;
            at += GetThreadPriority(thread) == desktopPriority;
            CloseHandle(thread);
        }
    }
    CloseHandle(snap);
    // A process with no thread seen, including one that has finished or an unknown id, gives
    // false.
    return seen > 0 && at == seen;
}

int CountProcessesNamed(const wchar_t* exeName) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32W pe{};
    pe.dwSize = sizeof pe;
    int count = 0;
    for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe))
        count += _wcsicmp(pe.szExeFile, exeName) == 0;
    CloseHandle(snap);
    return count;
}

}  // namespace uidriver
