// The Windows CE / Windows Mobile platform as the suite sees it: every call that the device
// provides and desktop Win32 (Wine) lacks or reads differently, in one declared list. The suite's
// code calls these as ce::Name(...) wherever it would call the device's own function; everything
// else is plain Win32.
//
// Device paths have no drive letter (\Program Files\Quikora\Quikora.exe). Programs run with the
// current directory on the device drive (C:), so rooted paths resolve there; paths this layer
// returns are in device form.
#pragma once

#include <windows.h>
#include <tlhelp32.h>
#include <shellapi.h>
#include <shlobj.h>
#include <commctrl.h>

// The desktop headers map these names onto their W functions by macro; here they name the
// device's calls in namespace ce, whichever headers a source includes.
#undef SHGetSpecialFolderPath
#undef SHGetFileInfo
#undef ShellExecuteEx

namespace ce {

// ---------------------------------------------------------------------------------------------
// aygshell: menu bar, activation, gestures, images, folders, shortcuts, icons
// ---------------------------------------------------------------------------------------------

// Menu-bar resources are RCDATA of 16-bit words: popup menu id (0: none), button count, then per
// button: image (I_IMAGENONE), command, state, style, string id, 0, popup index (0xFFFF: none).
// See resources/rc/menubar.rh.
struct SHMENUBARINFO {
    DWORD cbSize;          // 36 on the device; sizeof(SHMENUBARINFO) is accepted too
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;       // id of the RCDATA menu-bar resource
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;           // out: the menu bar window
    COLORREF clrBk;
};

struct SHACTIVATEINFO {
    DWORD cbSize;          // 12 on the device
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
};

constexpr UINT SHCMBM_OVERRIDEKEY = WM_USER + 403;
constexpr UINT SHMBOF_NODEFAULT = 0x00000001;
constexpr UINT SHMBOF_NOTIFY = 0x00000002;
constexpr UINT VK_TBACK = 0x1B;       // the Back key
constexpr UINT VK_TSOFT1 = VK_F1;     // left soft key
constexpr UINT VK_TSOFT2 = VK_F2;     // right soft key
constexpr BYTE VK_OFF = 0xDF;         // power key: keybd_event(VK_OFF) suspends
constexpr UINT MOD_KEYUP = 0x1000;    // in WM_HOTKEY's modifiers: the key was released

// Creates the bottom soft-key bar for hwndParent from the RCDATA resource nToolBarId of hInstRes.
// Pressing a button (tap, or F1/F2 while the parent is active) sends WM_COMMAND(command) to the
// parent; a drop-down button opens its popup and sends the chosen command. The bar reports the Back
// key as WM_HOTKEY(id, MAKELPARAM(mods, VK_TBACK)) once overridden with SHCMBM_OVERRIDEKEY.
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
HWND SHFindMenuBar(HWND parent);
BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags);
BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);
// Passes a WM_HOTKEY for the Back key on to the window that has the focus (as WM_KEYDOWN/UP).
void SHSendBackToFocusWindow(UINT message, WPARAM wParam, LPARAM lParam);

constexpr DWORD SHFS_SHOWTASKBAR = 0x0001;
constexpr DWORD SHFS_HIDETASKBAR = 0x0002;
constexpr DWORD SHFS_SHOWSIPBUTTON = 0x0004;
constexpr DWORD SHFS_HIDESIPBUTTON = 0x0008;
constexpr DWORD SHFS_SHOWSTARTICON = 0x0010;
constexpr DWORD SHFS_HIDESTARTICON = 0x0020;
BOOL SHFullScreen(HWND hwnd, DWORD state);

struct SHRGINFO {
    DWORD cbSize;          // 20 on the device
    HWND hwndClient;
    POINT ptDown;          // client coordinates of the pen-down
    DWORD dwFlags;
};
constexpr DWORD SHRG_RETURNCMD = 0x00000001;
constexpr DWORD SHRG_NOTIFYPARENT = 0x00000002;
constexpr DWORD GN_CONTEXTMENU = 1000;
// Call on pen-down: returns GN_CONTEXTMENU when the pen stays down and still past the hold
// threshold, 0 when it is lifted or moved first.
DWORD SHRecognizeGesture(SHRGINFO* info);

// JPEG, PNG or GIF file into a 32-bit top-down DIB section; nullptr when missing or undecodable.
HBITMAP SHLoadImageFile(LPCWSTR path);

// CSIDL_PERSONAL -> \My Documents, CSIDL_STARTUP -> \Windows\StartUp, CSIDL_WINDOWS -> \Windows,
// CSIDL_PROGRAM_FILES -> \Program Files, others as the device has them. Device form, no drive.
BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int csidl, BOOL create);

// The device's shortcut file: text "<length>#<target>" where length counts the target's
// characters. Creating fails when the file exists.
BOOL SHCreateShortcut(LPCWSTR shortcutPath, LPCWSTR target);
BOOL SHGetShortcutTarget(LPCWSTR shortcutPath, LPWSTR target, int maxChars);

// SHGFI_ICON | SHGFI_SMALLICON | SHGFI_SYSICONINDEX as the device has them: an executable's own
// small icon (not a generic one). Other flags as desktop Win32.
DWORD_PTR SHGetFileInfo(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags);

// The common controls load on first use (LoadCommonControls), never at a program's start: the
// picker's tree view and image lists are their one user. LoadCommonControls loads comctl32 from
// the system folder once, registers its window classes (ICC_WIN95_CLASSES) and returns its image
// list calls; nullptr, logged, when it cannot. SHInitExtraControls is the same, as a BOOL.
struct CommonControls {
    bool loaded;
    HIMAGELIST(WINAPI* imageListCreate)(int cx, int cy, UINT flags, int initial, int grow);
    int(WINAPI* imageListAdd)(HIMAGELIST list, HBITMAP image, HBITMAP mask);
    int(WINAPI* imageListGetImageCount)(HIMAGELIST list);
    BOOL(WINAPI* imageListDestroy)(HIMAGELIST list);
};
const CommonControls* LoadCommonControls();
BOOL SHInitExtraControls();

// Starts a program or opens a document. Bare names of the device's own programs (iexplore.exe,
// ctlpnl.exe, fexplore.exe, wceload.exe) are found in \Windows; device paths are accepted.
BOOL ShellExecuteEx(SHELLEXECUTEINFOW* info);

// ---------------------------------------------------------------------------------------------
// coredll: drawing, threads, processes, memory, power, system
// ---------------------------------------------------------------------------------------------

// Copies (xs, ys, ws, hs) of src (an HDC or an HBITMAP) to (x, y, w, h) of dst, stretching, with
// pixels of colour key left out.
BOOL TransparentImage(HDC dst, int x, int y, int w, int h, HANDLE src, int xs, int ys, int ws, int hs,
                      COLORREF key);

// Thread priority levels 0 (highest) .. 7 (lowest), 3 normal. thread may be a thread id, as the
// device allows, or a thread handle. Returns THREAD_PRIORITY_ERROR_RETURN on failure.
constexpr int CE_THREAD_PRIORITY_NORMAL = 3;
int GetThreadPriority(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int level);
// Times of a thread given by id (as the device allows) or handle.
BOOL GetThreadTimes(HANDLE thread, FILETIME* creation, FILETIME* exit, FILETIME* kernel,
                    FILETIME* user);
// The device's level for a desktop relative thread priority, and back (pure).
int LevelFromDesktopPriority(int desktopPriority);
int DesktopPriorityFromLevel(int level);
// The level of a thread as a thread snapshot lists it: what GetThreadPriority read when the
// snapshot was taken, with no question to the thread.
int ThreadEntryLevel(const THREADENTRY32& entry);

// module may be a module handle of this process (nullptr: the executable) or a process handle.
// The path is in device form.
DWORD GetModuleFileNameW(HANDLE moduleOrProcess, LPWSTR path, DWORD maxChars);
// The path GetModuleFileNameW gives for a process that the latest process snapshot listed, without
// opening the process: it was read when the snapshot judged the process, and is kept only while
// its id cannot name another process. 0 when none is kept for the id (the caller opens the
// process instead); maxChars when it does not fit.
DWORD GetListedProcessPath(DWORD processId, LPWSTR path, DWORD maxChars);

constexpr DWORD TH32CS_SNAPNOHEAPS = 0x40000000;
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL CloseToolhelp32Snapshot(HANDLE snapshot);
// Walks of a snapshot made by CreateToolhelp32Snapshot above: the same entries in the same order
// as the desktop calls, First starting again, read without the desktop's cost per entry. Any other
// handle goes to the desktop calls.
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Thread32First(HANDLE snapshot, THREADENTRY32* entry);
BOOL Thread32Next(HANDLE snapshot, THREADENTRY32* entry);
// Heap walk of another process. Desktop Wine cannot walk heaps (and Heap32First ends the caller),
// so the blocks reported are the process's committed private memory regions.
BOOL Heap32ListFirst(HANDLE snapshot, HEAPLIST32* list);
BOOL Heap32ListNext(HANDLE snapshot, HEAPLIST32* list);
BOOL Heap32First(HANDLE snapshot, HEAPENTRY32* entry, DWORD processId, ULONG_PTR heapId);
BOOL Heap32Next(HANDLE snapshot, HEAPENTRY32* entry);

DWORD GetCurrentPermissions();
DWORD SetProcPermissions(DWORD permissions);

// The device's program memory from its profile: dwTotalPhys its RAM, in use (total - dwAvailPhys)
// the system's share plus the private memory of the device's processes. No page file.
void GlobalMemoryStatus(MEMORYSTATUS* status);

// The object store from the device profile: its size, and free what the system's files and the
// files kept in the store leave.
struct STORE_INFORMATION {
    DWORD dwStoreSize;
    DWORD dwFreeSize;
};
BOOL GetStoreInformation(STORE_INFORMATION* info);

struct SYSTEM_POWER_STATUS_EX {    // 24 bytes, as the device's battery driver reports
    BYTE ACLineStatus;
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;
    BYTE Reserved1;
    DWORD BatteryLifeTime;
    DWORD BatteryFullLifeTime;
    BYTE Reserved2;
    BYTE BackupBatteryFlag;
    BYTE BackupBatteryLifePercent;
    BYTE Reserved3;
    DWORD BackupBatteryLifeTime;
    DWORD BackupBatteryFullLifeTime;
};
BOOL GetSystemPowerStatusEx(SYSTEM_POWER_STATUS_EX* status, BOOL update);

constexpr DWORD IOCTL_HAL_REBOOT = 0x0101003C;
// IOCTL_HAL_REBOOT asks the device shell for a soft reset.
BOOL KernelIoControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
// VK_OFF asks the device shell to suspend; other keys as desktop Win32.
void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra);

constexpr UINT SPI_GETPLATFORMTYPE = 257;
constexpr UINT SPI_GETOEMINFO = 258;
// SPI_GETPLATFORMTYPE gives "PocketPC" or "SmartPhone" (by device profile), SPI_GETOEMINFO the
// device name; size is the buffer's size in bytes. Others as desktop Win32.
BOOL SystemParametersInfoW(UINT action, UINT size, PVOID buffer, UINT winIni);

// The device's language (LANGID), from its profile.
LANGID GetUserDefaultLangID();
// The device's locale: its language with the default sort.
LCID GetUserDefaultLCID();
// Dates and times as the device writes them: LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT are the
// device's locale, not the host's; other locales as desktop Win32.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out, int chars);
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out, int chars);

// Sounds the beep of type (0, MB_OK, MB_ICONEXCLAMATION, ...) as desktop Win32 does, and counts it
// in the device's state (device.h: BeepCount, LastBeepType), since the emulated device's speaker
// cannot be heard by those who test it.
BOOL MessageBeep(UINT type);

// HORZRES and VERTRES give the device screen in its current orientation, LOGPIXELSX and LOGPIXELSY
// its density (96 on QVGA, 192 on VGA); others as desktop Win32.
int GetDeviceCaps(HDC dc, int index);

// The Today screen. GetWindow(GetDesktopWindow(), GW_HWNDFIRST) gives the first top-level window
// of the z-order walk; other calls as desktop Win32.
HWND GetDesktopWindow();
HWND GetWindow(HWND hwnd, UINT command);

// A handle with its lowest bit set brings the window and the windows it owns forward.
BOOL SetForegroundWindow(HWND hwnd);

// CW_USEDEFAULT fills the area between the taskbar and the menu bar. A child of a window of
// another process (the taskbar) becomes a topmost owned popup kept at the same screen place.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int w, int h, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Moves a window made by CreateWindowExW above; coordinates relative to its parent as on the device.
BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint);

// Destroys a window of this thread, or asks the owner of another thread's or process's window to
// close it (WM_CLOSE) and waits up to 5 s: TRUE when the window is gone.
BOOL DestroyWindow(HWND hwnd);

// Folder listings without the "." and ".." entries that desktop Win32 adds (the device lists
// neither); otherwise as desktop Win32. Close the search with FindClose.
HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);

// note_prj: storage cards are the root folders marked temporary; cFileName is the folder name.
HANDLE FindFirstFlashCard(WIN32_FIND_DATAW* data);
BOOL FindNextFlashCard(HANDLE search, WIN32_FIND_DATAW* data);

}  // namespace ce
