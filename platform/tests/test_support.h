// Small helpers for the platform tests: temporary folders, the device key, waiting for conditions.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace qktest {

// A fresh folder under the temporary folder, removed with its files at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& path() const { return path_; }
    std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }
    void Write(const std::wstring& name, const std::string& bytes) const;

private:
    std::wstring path_;
};

void RemoveTree(const std::wstring& path);

// A copy of this test program at exePath (nullptr: the program itself) started as a process that
// only waits until it is ended. It is given no standard handles, so it can never hold the test
// runner's output open. False when it could not start.
bool StartIdleProcess(const wchar_t* exePath, PROCESS_INFORMATION* pi);
// Ends a process from StartIdleProcess and closes its handles.
void EndIdleProcess(PROCESS_INFORMATION* pi);

// HKLM\Software\QuikoraDevice for one test: removed before and after.
class DeviceKey {
public:
    DeviceKey();
    ~DeviceKey();
    DeviceKey(const DeviceKey&) = delete;
    DeviceKey& operator=(const DeviceKey&) = delete;
    void SetDword(const wchar_t* name, DWORD value);
    void SetString(const wchar_t* name, const wchar_t* value);
};

// Pumps this thread's messages until done() or the time limit; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 5000);

}  // namespace qktest
