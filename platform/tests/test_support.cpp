// Helpers for the platform tests.
#include "test_support.h"

#include <ce/device.h>

namespace qktest {

// Builds a name from the process id, the tick count and a counter, and retries with the next
// counter until CreateDirectoryW succeeds. Two tests or processes started in the same tick
// therefore still get folders of their own.
TempFolder::TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    for (int i = 0;; ++i) {
        path_ = std::wstring(base) + L"qkplat" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                std::to_wstring(GetTickCount()) + L"_" + std::to_wstring(i);
        if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    }
}

// Takes the folder down with everything written into it, so a test leaves nothing behind in the
// temporary folder.
TempFolder::~TempFolder() { RemoveTree(path_); }

// CREATE_ALWAYS replaces a file of the same name. If the file cannot be opened nothing is written
// and no error is reported, so a test notices only when it reads the file back.
void TempFolder::Write(const std::wstring& name, const std::string& bytes) const {
    HANDLE f = CreateFileW(File(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
}

// Depth first: every file and subfolder is removed before the folder itself, because
// RemoveDirectoryW only removes an empty folder.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = fd.cFileName;
            // FindFirstFileW also lists the folder itself and its parent; following those would
            // recurse upward or forever.
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            // Resetting the attributes first lets a read-only file or folder be deleted.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    // The folder's own attributes are reset the same way before it is removed.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_DIRECTORY);
    RemoveDirectoryW(path.c_str());
}

// Deleting the whole key here means each test starts with no values left from an earlier test or
// run, and the destructor does the same so later tests do not inherit this test's values.
DeviceKey::DeviceKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, device::kDeviceKey); }

DeviceKey::~DeviceKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, device::kDeviceKey); }

// Opens or creates the key on every call, so values can be set without any other setup; if the key
// cannot be opened the value is simply not set.
void DeviceKey::SetDword(const wchar_t* name, DWORD value) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, device::kDeviceKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

void DeviceKey::SetString(const wchar_t* name, const wchar_t* value) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, device::kDeviceKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // The size counts the terminating null, which REG_SZ data carries: L"abc" gives (3 + 1) * 2 =
    // 8 bytes.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Dispatches everything waiting in this thread's queue, then sleeps up to 20 ms or until new input
// arrives. Windows of this thread keep working while the test waits for them.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        // The unsigned subtraction stays right across a wrap of GetTickCount. On timeout done() is
        // asked once more, so a condition met at the last moment still counts.
        if (GetTickCount() - start > limitMs) return done();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Checked again after dispatching, so a condition met by those messages returns without
        // the 20 ms wait.
        if (done()) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

bool StartIdleProcess(const wchar_t* exePath, PROCESS_INFORMATION* pi) {
    wchar_t self[MAX_PATH];
    if (!exePath) {
        if (!::GetModuleFileNameW(nullptr, self, MAX_PATH)) return false;
        exePath = self;
    }
    // The path is quoted so a path with spaces stays one argument; --idle-helper makes wmain below
    // sleep until the process is ended.
    std::wstring cmd = L"\"" + std::wstring(exePath) + L"\" --idle-helper";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;  // all three null
    *pi = {};
    return CreateProcessW(exePath, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                          pi) != FALSE;
}

// A zeroed PROCESS_INFORMATION, from a failed start or an earlier end, is skipped, so ending twice
// does nothing. The wait of up to 5 s lets the process finish terminating before its handles are
// closed.
void EndIdleProcess(PROCESS_INFORMATION* pi) {
    if (!pi->hProcess) return;
    TerminateProcess(pi->hProcess, 0);
    WaitForSingleObject(pi->hProcess, 5000);
    CloseHandle(pi->hThread);
    CloseHandle(pi->hProcess);
    *pi = {};
}

}  // namespace qktest

// The test programs are built with -municode: their entry is wmain.
#include <gtest/gtest.h>

// A test program may play a helper process of its own (window tests start one as a foreign
// taskbar); it says so by defining RunTaskbarHelper.
int RunTaskbarHelper() __attribute__((weak));

int wmain(int argc, wchar_t** argv) {
    // The helper modes are chosen before gtest sees the arguments. RunTaskbarHelper is called only
    // when the program defines it, since an undefined weak symbol has the address null.
    if (argc > 1 && wcscmp(argv[1], L"--taskbar-helper") == 0 && RunTaskbarHelper) return RunTaskbarHelper();
    // A live process for tests that look at another process; the test ends it.
    if (argc > 1 && wcscmp(argv[1], L"--idle-helper") == 0) {
        // Stays alive until EndIdleProcess terminates it.
        Sleep(INFINITE);
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
