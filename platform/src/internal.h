// Helpers shared by the platform layer's sources, and the plain logic behind its calls (formats,
// mappings, placement arithmetic) so that tests reach it without windows. Not for the suite.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ce::detail {

// Writes one line to the platform's log (the debugger output, prefixed "qk_platform: ").
void Log(const wchar_t* format, ...);

// Copies src into dst of dstChars (always terminated when dstChars > 0). False when src was cut.
bool CopyBounded(wchar_t* dst, size_t dstChars, const wchar_t* src);

// The device key's values (HKLM\Software\QuikoraDevice). False when missing or of another type.
bool ReadDeviceDword(const wchar_t* name, DWORD* value);
// Several values of the device key, read with the key opened once: found[i] (when given) says
// whether values[i] was read (a value missing or of another type is left as it was). Returns how
// many were read.
size_t ReadDeviceDwords(const wchar_t* const* names, DWORD* values, bool* found, size_t count);
bool ReadDeviceString(const wchar_t* name, std::wstring* value);

// The device screen in its current orientation (the device key, else the display).
SIZE ScreenSize();
// Design units of a 240x320 screen scaled along the screen height (1 or 2; never 0).
int ScaleFactorFor(int pixels);
int ScaleY(int designUnits);

// The device shell's control window, or nullptr when no shell runs.
HWND FindDeviceShell();
// Sends one text command to the device shell; false when no shell runs or it refused.
bool SendShellCommand(const wchar_t* command);

// Paths: the device drive is C:. A Win32 path on C: loses its drive ("C:\Windows" -> "\Windows");
// paths on other drives stay as they are.
std::wstring DevicePathFromWin32(const std::wstring& path);
// A rooted device path ("\Windows") on the device drive ("C:\Windows"); other paths unchanged.
std::wstring Win32PathFromDevice(const std::wstring& path);

// Shortcut file text "<len>#<target>": the target, or false when the text is malformed (no '#',
// a length that is not a number, does not match the text that follows, or exceeds maxChars - 1,
// or a NUL inside the target).
bool ParseShortcutText(const std::wstring& text, size_t maxChars, std::wstring* target);
std::wstring FormatShortcutText(const std::wstring& target);
// A shortcut file's bytes (UTF-8, else the ANSI code page) to its target in target of maxChars;
// false (target empty) when they are empty, over 4096 bytes or no shortcut. Reads only size bytes.
bool ShortcutTargetFromBytes(const char* bytes, size_t size, wchar_t* target, size_t maxChars);

// The menu-bar resource, parsed.
struct MenuBarButton {
    int image = 0;
    UINT command = 0;
    BYTE state = 0;
    BYTE style = 0;
    UINT stringId = 0;
    int popupIndex = -1;   // index into the popup menu's submenus; -1: none
};
struct MenuBarResource {
    UINT popupMenuId = 0;  // MENU resource whose submenus the drop-downs open; 0: none
    std::vector<MenuBarButton> buttons;
};
// False when the data is shorter than its button count says or the count is absurd.
bool ParseMenuBarResource(const void* data, size_t bytes, MenuBarResource* out);

// Where the bottom menu bar lies on a screen of this size (screen coordinates).
RECT MenuBarRect(SIZE screen);
// The area a CW_USEDEFAULT top-level window fills: below the taskbar, above the menu bar.
// taskbar may be null (no taskbar found): a bar of ScaleY(26) at the top is assumed.
RECT DefaultWindowArea(SIZE screen, const RECT* taskbar);
// Puts a window made with CW_USEDEFAULT back into the default area (after a rotation).
void RefitDefaultWindow(HWND hwnd);
// The soft keys' words in the device's language: the string file of the program's folder
// (strings\strings.CODE.xml, else strings.def.xml) as one text, empty when there is none.
std::wstring ReadSoftKeyWords();
// The word for a soft key whose resource text is english: the entry "SoftKey<english>" of the
// string file, else english itself.
constexpr size_t kMaxSoftKeyChars = 31;
constexpr long long kMaxStringFileBytes = 1 << 20;
std::wstring SoftKeyWord(const std::wstring& stringFile, const wchar_t* english);
// The button of the bar hit at client x of a bar of this width with count buttons; -1 none.
int MenuBarButtonAt(int x, int barWidth, int count);

// Host processes: programs that Wine runs beside the device's (its desktop, services, ...).
// True when the image after the DOS header carries Wine's mark of a built-in or placeholder module.
bool IsWineModuleHeader(const BYTE* bytes, size_t size);
// True when the process runs one of Wine's own programs: its image file carries that mark (or,
// when the file cannot be read, lies in the host's system folder). For a process that a snapshot
// taken just now lists: a verdict kept with its process's handle is given without asking again
// (the handle holds the id, so the listed process is the judged one).
bool IsHostProcess(DWORD processId);
// The image path (desktop form) kept for the process with this id while the handle kept with it
// is open; false when none is kept. The caller holds a handle to a process of this id: as long as
// both handles are open the id names one process, so the path is that process's.
bool KeptImagePath(DWORD processId, std::wstring* image);

// What a snapshot learns once about a process and that cannot change while the process lives:
// whether it is one of the host's programs, and its image path. Kept by process id and creation
// time, so that a process that ends and another that takes its id are never mixed up; an entry
// goes as soon as a process list no longer lists its id. The entry may hold a handle to its
// process (closed when the entry goes): while it is open the id cannot pass to another process.
class ProcessVerdicts {
public:
    struct Entry {
        uint64_t created = 0;
        bool host = false;
        HANDLE process = nullptr;
        std::wstring image;  // desktop form, as the host reports it
    };
    ProcessVerdicts() = default;
    ProcessVerdicts(const ProcessVerdicts&) = delete;
    ProcessVerdicts& operator=(const ProcessVerdicts&) = delete;
    ~ProcessVerdicts();
    // The verdict of the process with this id and creation time; nullptr when none is kept.
    const bool* Find(DWORD processId, uint64_t created) const;
    // The entry of this id whatever its creation time; nullptr when none.
    const Entry* Known(DWORD processId) const;
    // Keeps the verdict (and the handle and image path) of a process, in place of any earlier
    // entry of its id.
    void Keep(DWORD processId, uint64_t created, bool host, HANDLE process, std::wstring image = {});
    // The image path of the process with this id, only while its entry holds its handle (an entry
    // without one cannot vouch that the id still names the same process); nullptr otherwise.
    const std::wstring* ImageOf(DWORD processId) const;
    // Drops every entry whose id is not listed; returns how many went.
    int KeepListed(const std::set<DWORD>& listed);
    size_t Size() const { return entries_.size(); }

private:
    std::map<DWORD, Entry> entries_;
};

// Wine's tool-help snapshot is a section: a header of nine counters (count, position and offset of
// the process, thread and module lists) and the entries. A view of it, mapped once.
struct SnapshotView {
    BYTE* base = nullptr;
    size_t size = 0;
};
// Maps the snapshot's section and checks its layout against what Wine's own calls read from it
// (the lists of flags). False, with nothing mapped, when it cannot be mapped or its layout is
// another; the lists' positions are at their starts either way.
bool MapSnapshotView(HANDLE snapshot, DWORD flags, SnapshotView* view);
// A process and thread snapshot (flags: TH32CS_SNAPPROCESS, TH32CS_SNAPTHREAD, TH32CS_INHERIT) in
// the layout of Wine's, with the same entries, from one query of the system's process list in a
// buffer of the size the last query needed (Wine's asks again from 4 KB, doubling, until the list
// fits). nullptr when it cannot be made: Wine's call makes it then.
HANDLE MakeListSnapshot(DWORD flags);
// Maps the section again without the check (a snapshot whose layout was checked before).
bool RemapSnapshotView(HANDLE snapshot, SnapshotView* view);
void UnmapSnapshotView(SnapshotView* view);
// Takes the host's processes, and their threads, out of the lists of flags of a checked view.
void KeepDeviceProcessesOnly(const SnapshotView& view, DWORD flags);
// The list's next entry as Wine's calls give it (first: from the start again), read from the view.
// False with ERROR_NO_MORE_FILES past the end.
bool NextProcessEntry(const SnapshotView& view, bool first, PROCESSENTRY32W* entry);
bool NextThreadEntry(const SnapshotView& view, bool first, THREADENTRY32* entry);

// Memory figures of the device profile: a total and the operating system's base share, in KB.
struct MemoryProfile {
    unsigned long long totalKB = 0;
    unsigned long long systemKB = 0;
};
struct MemoryFigures {
    unsigned long long total = 0;  // bytes
    unsigned long long used = 0;   // bytes, never above total
};
// False when the device key has no such total (then the host's figures stand).
bool ReadMemoryProfile(const wchar_t* totalName, const wchar_t* systemName, MemoryProfile* profile);
// In use: the system's share plus what the device's programs or files take, at most the total.
MemoryFigures DeviceMemoryFigures(const MemoryProfile& profile, unsigned long long programBytes);
// The private memory a process holds, as the host counts it; 0 for a process that has ended.
unsigned long long PrivateBytesOf(DWORD processId);

// Thread ids and handles: true when value names a thread id that exists on the system now.
bool IsExistingThreadId(DWORD value);

// The flash-card search of a folder (the device drive's root in practice); the search handle
// of FindFirstFlashCard comes from here.
HANDLE FindFirstFlashCardIn(const std::wstring& root, WIN32_FIND_DATAW* data);

// Gesture timing: the pen must stay down and within kGestureSlop pixels this long.
constexpr DWORD kHoldMilliseconds = 500;
constexpr int kGestureSlop = 5;

}  // namespace ce::detail

namespace ce::detail {

// Message boxes as the device shows them: inside the screen, the text wrapped to the screen's
// width, centred in the area between the taskbar and the menu bar. Sizes in pixels; what the box
// holds is measured by the caller (the layout itself needs no window).
struct MessageBoxParts {
    SIZE screen{};      // the device screen in its current orientation
    RECT area{};        // where the box is centred (between taskbar and menu bar), screen coordinates
    SIZE frame{};       // window size minus client size (borders and caption)
    SIZE icon{};        // 0 x 0 when the box shows no icon
    SIZE text{};        // the text as measured at MessageBoxTextWidth's width or narrower
    SIZE button{};      // one button, as the box's font asks for
    int buttonCount = 0;
    int scale = 1;      // the screen's scale factor (1 or 2)
};
struct MessageBoxLayout {
    RECT window{};      // screen coordinates
    RECT icon{};        // client coordinates of the box
    RECT text{};
    std::vector<RECT> buttons;
};
// The widest the text may be, so that the box with its frame, icon and margins fits the screen.
int MessageBoxTextWidth(SIZE screen, SIZE frame, SIZE icon, int scale);
MessageBoxLayout LayoutMessageBox(const MessageBoxParts& parts);

// A popup menu's place on the device screen: proposed is where the desktop placed it; a submenu
// (parentMenu set) that would leave the screen opens on the other side of its parent, as at a
// monitor's edge, and any menu is then shifted back inside the screen.
RECT FitPopupMenu(RECT proposed, SIZE screen, const RECT* parentMenu);

// The captions of a dialog template's items (DLGTEMPLATE or DLGTEMPLATEEX) with their ids; false
// when the bytes end before the template does.
bool DialogItemCaptions(const void* data, size_t bytes, std::vector<std::pair<int, std::wstring>>* out);

// The device's system font (Tahoma, 12 pixels on a QVGA screen) at the screen's scale.
LOGFONTW DeviceSystemFont(int scale, bool bold);

// Watches the popups that desktop Win32 opens for this thread (message boxes, popup menus) and
// places them as the device does. Called for every thread that makes windows through the layer.
void WatchThreadPopups();

}  // namespace ce::detail
