// Test helpers: folders, files, registry values, child runs.
#include "test_support.h"

#include <cstdio>
#include <cwchar>
#include <vector>

#include "qk/debug_log.h"
#include "qk/runtime.h"

// Names folders by process id plus a counter shared by every TempDir in the process and bumped
// atomically, e.g. qkcommon-1234-1 then qkcommon-1234-2; GetTempPathW ends its result with a
// backslash, so the name is appended directly. Names that already exist are skipped, up to 1000
// tries; if all fail path_ stays empty and the destructor deletes nothing.
TempDir::TempDir()
{
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    static LONG counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        wchar_t name[64];
        swprintf(name, 64, L"qkcommon-%lu-%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
        std::wstring candidate = std::wstring(base) + name;
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
    }
}

// Depth first: files are deleted and subfolders recursed into, skipping the "." and ".." entries
// that would otherwise recurse forever; the folder itself is removed last because RemoveDirectoryW
// needs it empty. Failures are ignored.
static void DeleteTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring child = folder + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

TempDir::~TempDir()
{
    if (!path_.empty()) DeleteTree(path_);
}

// Truncates or creates the file; true only when every byte was written and the close succeeded,
// since buffered data is only flushed on close.
bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return false;
    size_t written = fwrite(bytes.data(), 1, bytes.size(), file);
    return fclose(file) == 0 && written == bytes.size();
}

// Reads in 4 KB chunks until fread returns 0. A missing file and an empty file both return an
// empty string; only *exists tells them apart.
std::string ReadBytes(const std::wstring& path, bool* exists)
{
    std::string bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (exists) *exists = file != nullptr;
    if (!file) return bytes;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, n);
    fclose(file);
    return bytes;
}

// True for folders as well as files, since any readable attributes count.
bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Creates each prefix ending at a backslash and then the whole path: for C:\a\b it skips "C:",
// creates "C:\a", then "C:\a\b". Errors such as an existing folder are ignored; the result is
// decided only by whether the full path ends up a folder.
bool MakeFolders(const std::wstring& path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\') {
            std::wstring part = path.substr(0, i);
            if (part.empty() || part.back() == L':') continue;
            CreateDirectoryW(part.c_str(), nullptr);
        }
    }
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Low byte then high byte of each character, after FF FE when bom is set: L"A" with a mark becomes
// FF FE 41 00.
std::string Utf16Bytes(const std::wstring& text, bool bom)
{
    std::string bytes;
    if (bom) bytes += "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

// Two passes: the first call returns the needed size, the second converts into a string of exactly
// that size. Empty text returns early because a zero-length conversion reports failure.
std::string Utf8(const std::wstring& text)
{
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Queries the size first, then the data; existed_ is set only when both reads succeed, so an
// unopenable key or a missing value counts as absent.
RegValueGuard::RegValueGuard(HKEY root, const std::wstring& subkey, const std::wstring& name)
    : root_(root), subkey_(subkey), name_(name)
{
    HKEY key;
    if (RegOpenKeyExW(root_, subkey_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD size = 0;
    if (RegQueryValueExW(key, name_.c_str(), nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
        data_.resize(size);
        if (RegQueryValueExW(key, name_.c_str(), nullptr, &type_, reinterpret_cast<BYTE*>(data_.data()), &size) ==
            ERROR_SUCCESS) {
            // Keeps the size returned by the second read, which may differ from the first.
            data_.resize(size);
            existed_ = true;
        }
    }
    RegCloseKey(key);
}

// Puts back the exact type and bytes, or deletes the value when it was absent at the start, so a
// value a test added does not outlive it.
RegValueGuard::~RegValueGuard()
{
    if (existed_)
        SetRegRaw(root_, subkey_, name_, type_, data_.data(), static_cast<DWORD>(data_.size()));
    else
        DeleteRegValue(root_, subkey_, name_);
}

// RegCreateKeyExW opens the key or creates it when missing; every failure is silently ignored.
void SetRegRaw(HKEY root, const std::wstring& subkey, const std::wstring& name, DWORD type, const void* data,
               DWORD size)
{
    HKEY key;
    if (RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

void SetRegDword(HKEY root, const std::wstring& subkey, const std::wstring& name, DWORD value)
{
    SetRegRaw(root, subkey, name, REG_DWORD, &value, sizeof(value));
}

void SetRegString(HKEY root, const std::wstring& subkey, const std::wstring& name, const std::wstring& value)
{
    // The size includes the terminating null, as REG_SZ data carries one.
    SetRegRaw(root, subkey, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Does nothing when the key cannot be opened.
void DeleteRegValue(HKEY root, const std::wstring& subkey, const std::wstring& name)
{
    HKEY key;
    if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
}

bool RegKeyExists(HKEY root, const std::wstring& subkey)
{
    HKEY key;
    if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::wstring SelfPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Quotes the executable path so spaces in it survive; the command line is copied into a writable
// buffer because CreateProcessW may modify it, and an empty cwd makes the child inherit this one.
// On timeout the child is terminated and -1 returned; both handles are closed on every path after
// a start.
int RunSelf(const std::wstring& arguments, const std::wstring& cwd, DWORD timeoutMs)
{
    std::wstring commandLine = L"\"" + SelfPath() + L"\" " + arguments;
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        cwd.empty() ? nullptr : cwd.c_str(), &startup, &process))
        return -1;
    DWORD waited = WaitForSingleObject(process.hProcess, timeoutMs);
    DWORD code = static_cast<DWORD>(-1);
    if (waited == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    else TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return waited == WAIT_OBJECT_0 ? static_cast<int>(code) : -1;
}

// Returns the relative path unchanged when QK_SOURCE_DIR is unset or does not fit MAX_PATH;
// forward slashes become backslashes, so /src with x.txt gives Z:\src\x.txt.
std::wstring SourcePath(const std::wstring& relative)
{
    wchar_t source[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableW(L"QK_SOURCE_DIR", source, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return relative;
    std::wstring path = source;
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    if (!path.empty() && path[0] == L'\\') path = L"Z:" + path;  // a Unix path, through Wine's Z: drive
    return path + L"\\" + relative;
}

// Polls every 20 ms; the unsigned tick difference stays right across the counter's wrap, and the
// condition is checked once more after the timeout so a change during the last sleep still counts.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return true;
        if (GetTickCount() - start >= timeoutMs) return condition();
        Sleep(20);
    }
}

// Child modes, each as the first argument:
//   --log CHANNEL TEXT     read the debug switch as a program start does, then DebugLog(CHANNEL, "%s", TEXT)
//   --string KEY OUTFILE   write GetString(KEY) of the program's own table to OUTFILE (UTF-16, no BOM)
//   --touch FILE           create FILE (a program started by RunProgram shows that it ran)
int RunChildMode(int argc, wchar_t** argv)
{
    // -1 for no mode, an unknown mode or too few arguments, so wmain goes on to run the tests; a
    // mode returns 0 on success and 3 when its output file cannot be written.
    if (argc < 2) return -1;
    std::wstring mode = argv[1];
    if (mode == L"--log" && argc >= 4) {
        int channel = _wtoi(argv[2]);
        ReadDebugSwitch(channel);
        DebugLog(channel, L"%s", argv[3]);
        return 0;
    }
    if (mode == L"--string" && argc >= 4) {
        std::wstring text = GetString(argv[2]);
        return WriteBytes(argv[3], Utf16Bytes(text, false)) ? 0 : 3;
    }
    if (mode == L"--touch" && argc >= 3) {
        return WriteBytes(argv[2], "ran") ? 0 : 3;
    }
    return -1;
}
