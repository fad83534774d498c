// Helpers for the shared runtime's tests: temporary folders, raw files, registry values that are
// put back afterwards, and runs of the test executable itself as a child program.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// A fresh folder under the temporary folder, deleted with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::wstring& path() const { return path_; }
    // path() + "\" + relative
    std::wstring operator/(const std::wstring& relative) const { return path_ + L"\\" + relative; }

private:
    std::wstring path_;
};

bool WriteBytes(const std::wstring& path, const std::string& bytes);
// The file's bytes; *exists tells whether it could be opened.
std::string ReadBytes(const std::wstring& path, bool* exists = nullptr);
bool FileExists(const std::wstring& path);
bool MakeFolders(const std::wstring& path);

// text as UTF-16LE bytes, with a byte-order mark when bom.
std::string Utf16Bytes(const std::wstring& text, bool bom = true);
std::string Utf8(const std::wstring& text);

// Remembers a registry value (or its absence) and puts it back on destruction.
class RegValueGuard {
public:
    RegValueGuard(HKEY root, const std::wstring& subkey, const std::wstring& name);
    ~RegValueGuard();
    RegValueGuard(const RegValueGuard&) = delete;
    RegValueGuard& operator=(const RegValueGuard&) = delete;

private:
    HKEY root_;
    std::wstring subkey_, name_;
    bool existed_ = false;
    DWORD type_ = REG_NONE;
    std::string data_;
};

void SetRegDword(HKEY root, const std::wstring& subkey, const std::wstring& name, DWORD value);
void SetRegString(HKEY root, const std::wstring& subkey, const std::wstring& name, const std::wstring& value);
void SetRegRaw(HKEY root, const std::wstring& subkey, const std::wstring& name, DWORD type, const void* data,
               DWORD size);
void DeleteRegValue(HKEY root, const std::wstring& subkey, const std::wstring& name);
bool RegKeyExists(HKEY root, const std::wstring& subkey);

// This test executable's own Win32 path.
std::wstring SelfPath();
// Runs this executable with arguments in cwd and waits up to timeoutMs; the exit code, or -1
// when it could not start or did not end in time.
int RunSelf(const std::wstring& arguments, const std::wstring& cwd, DWORD timeoutMs = 60000);
// A path in the source tree (QK_SOURCE_DIR, seen through Wine's Z: drive).
std::wstring SourcePath(const std::wstring& relative);
// Polls condition until it holds or timeoutMs passes.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs);

// Child modes of the test executable (see test_main.cpp); returns -1 when argv names none.
int RunChildMode(int argc, wchar_t** argv);
