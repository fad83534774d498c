// The close button's menu: owner-drawn entries with their records, the running programs scanned
// afresh at every opening, and the commands.
#include "task_menu.h"

#include <ce/ce.h>

#include <cwchar>
#include <cwctype>

#include "qk/debug_log.h"
#include "qk/display.h"
#include "qk/runtime.h"
#include "qk/system.h"

namespace {

TaskMenus gMenus{};

// Used for entries whose item data is a plain string, and stored into a record's format the first
// time that record is drawn.
constexpr UINT kDefaultItemFormat = DT_SINGLELINE | DT_VCENTER;  // 36
// Compared with wcscmp, which is case-sensitive, so both spellings are needed.
constexpr wchar_t kImeClass[] = L"Ime";
constexpr wchar_t kDesktopImeClass[] = L"IME";
// Started by PanelProgram for the panel and explorer commands.
constexpr wchar_t kControlPanel[] = L"\\windows\\ctlpnl.exe";
constexpr wchar_t kFileExplorer[] = L"\\windows\\fexplore.exe";

// Matched by IsSystemProcess against the bare executable name, ignoring case; programs with these
// names never appear in the task menus.
const wchar_t* const kSystemProcesses[] = {
    L"nk.exe", L"filesys.exe", L"gwes.exe", L"device.exe", L"srvtrust.exe", L"services.exe", L"shell32.exe",
    L"cprog.exe",
};

// Copies at most outChars - 1 characters and always terminates, so outChars must be at least 1; a
// null text gives an empty string. For example, a 200-character text in a 150-character buffer
// keeps 149 characters and the terminator.
void CopyText(wchar_t* out, size_t outChars, const wchar_t* text)
{
    wcsncpy(out, text ? text : L"", outChars - 1);
    out[outChars - 1] = L'\0';
}

}  // namespace

// Returns the one shared instance, which starts zero-filled, so its handles stay null until
// CreateIconMenu runs on each menu.
TaskMenus& ProgramMenus() { return gMenus; }

// The system colours are read once here, and the menu keeps them until it is created again;
// nextItem is reset, but the records themselves are left as they were.
void CreateIconMenu(IconMenu& m)
{
    m.menu = CreatePopupMenu();
    m.selectedText = GetSysColor(COLOR_WINDOW);
    m.normalText = GetSysColor(COLOR_MENUTEXT);
    m.disabledText = GetSysColor(COLOR_GRAYTEXT);
    m.selectedBack = GetSysColor(COLOR_ACTIVECAPTION);
    m.normalBack = GetSysColor(COLOR_WINDOW);
    LOGFONTW lf{};
    lf.lfHeight = ScaleY(14);
    lf.lfWeight = 100;
    CopyText(lf.lfFaceName, LF_FACESIZE, L"tahoma");
    m.font = CreateFontIndirectW(&lf);
    m.nextItem = 0;
}

// The null checks and the nulling afterwards make a second call, or a call on a menu never
// created, do nothing.
void DestroyIconMenu(IconMenu& m)
{
    if (m.menu) DestroyMenu(m.menu);
    if (m.font) DeleteObject(m.font);
    m.menu = nullptr;
    m.font = nullptr;
    m.nextItem = 0;
}

// The record's address is passed as the item data of the owner-drawn entry, so measuring and
// drawing find it through ItemRecord; the record must therefore stay put while the menu can show
// it.
bool AppendIconItem(IconMenu& m, const wchar_t* text, HBITMAP image, int sourceX, UINT_PTR command, UINT flags)
{
    // Guards the fixed records array; the entry is dropped with a log line rather than written
    // past the end.
    if (m.nextItem < 0 || m.nextItem >= static_cast<int>(kIconMenuRecords)) {
        DebugLog(kLogCloseButton, L"Menu full: [%s] left out.", text ? text : L"");
        return false;
    }
    IconMenuItem& item = m.items[m.nextItem];
    // Resetting the record clears the fields set nowhere below (sourceY, imageX, imageY), so a
    // reused slot keeps nothing from its previous entry.
    item = IconMenuItem{};
    item.index = m.nextItem;
    item.marker = kIconMenuItemMarker;
    CopyText(item.text, kIconMenuTextChars, text);
    // Zero means "not yet chosen"; DrawMenuItem replaces it with kDefaultItemFormat on the first
    // draw.
    item.format = 0;
    item.image = image;
    // The icon is drawn as a square of ScaleX(16), taken from a square cell of kIconCellPixels in
    // the strip.
    item.imageWidth = item.imageHeight = ScaleX(16);
    item.sourceX = sourceX;
    item.sourceWidth = item.sourceHeight = kIconCellPixels;
    item.command = command;
    // MF_OWNERDRAW is forced so that the menu sends WM_MEASUREITEM and WM_DRAWITEM for every icon
    // entry.
    item.flags = flags | MF_OWNERDRAW;
    // On failure nextItem is not advanced, so the next call fills the same slot again.
    if (!AppendMenuW(m.menu, item.flags, command, reinterpret_cast<const wchar_t*>(&item))) return false;
    ++m.nextItem;
    return true;
}

// Separators are not owner-drawn and take no record, so nextItem counts icon entries only.
void AppendSeparator(IconMenu& m) { AppendMenuW(m.menu, MF_SEPARATOR, 0, L"-"); }

// RemoveMenu detaches entries without destroying them; stopping on failure prevents an endless
// loop. Resetting nextItem lets the records be refilled, so this must run only while the menu is
// closed.
void ClearIconMenu(IconMenu& m)
{
    while (GetMenuItemCount(m.menu) > 0) {
        if (!RemoveMenu(m.menu, 0, MF_BYPOSITION)) break;
    }
    m.nextItem = 0;
}

// Every menu must already exist, because the main menu's submenu entries take the other menus'
// handles; the switch-to and close menus stay empty until FillTaskMenus. Calling this twice
// appends every entry twice.
void BuildFixedMenus(TaskMenus& t, HBITMAP strip)
{
    IconMenu& tap = t.menus[kTapActionMenu];
    AppendIconItem(tap, GetString(L"String2CloseButton", 255), strip, kIconTapMinimise, kCmdTapMinimise, MF_STRING);
    AppendIconItem(tap, GetString(L"String4CloseButton", 255), strip, kIconTapClose, kCmdTapClose, MF_STRING);
    AppendIconItem(tap, GetString(L"String5CloseButton", 255), strip, kIconTapMenu, kCmdTapMenu, MF_STRING);
    // The radio mark starts on Minimise; RunMenuCommand moves it later.
    MarkTapAction(t, kTapMinimise);

    IconMenu& sys = t.menus[kSystemMenu];
    // All five system commands share one icon cell, kIconSystem.
    const struct {
        const wchar_t* key;
        UINT command;
    } system[] = {
        {L"String11CloseButton", kCmdSoftReset},
        {L"String12CloseButton", kCmdSuspend},
        {L"String13CloseButton", kCmdMemoryPanel},
        {L"String14CloseButton", kCmdSettingsPanel},
        {L"String15CloseButton", kCmdFileExplorer},
    };
    for (const auto& s : system) AppendIconItem(sys, GetString(s.key, 255), strip, kIconSystem, s.command, MF_STRING);

    IconMenu& main = t.menus[kMainMenu];
    // For an MF_POPUP entry, AppendMenu's id argument is the submenu handle, so the record's
    // command holds that handle.
    auto popup = [&](MenuIndex sub) { return reinterpret_cast<UINT_PTR>(t.menus[sub].menu); };
    AppendIconItem(main, GetString(L"String1CloseButton", 255), strip, kIconTapMenuEntry, popup(kTapActionMenu),
                   MF_POPUP);
    AppendSeparator(main);
    AppendIconItem(main, GetString(L"String2CloseButton", 255), strip, kIconMinimiseNow, kCmdMinimiseNow, MF_STRING);
    AppendIconItem(main, GetString(L"String4CloseButton", 255), strip, kIconCloseNow, kCmdCloseNow, MF_STRING);
    AppendIconItem(main, GetString(L"String6CloseButton", 255), strip, kIconCloseAll, kCmdCloseAll, MF_STRING);
    AppendIconItem(main, GetString(L"String7CloseButton", 255), strip, kIconCloseAllButFront, kCmdCloseAllButFront,
                   MF_STRING);
    AppendSeparator(main);
    AppendIconItem(main, GetString(L"String8CloseButton", 255), strip, kIconSwitchMenu, popup(kSwitchMenu), MF_POPUP);
    AppendIconItem(main, GetString(L"String9CloseButton", 255), strip, kIconCloseMenu, popup(kCloseMenu), MF_POPUP);
    AppendSeparator(main);
    AppendIconItem(main, GetString(L"String10CloseButton", 255), strip, kIconSystemMenu, popup(kSystemMenu), MF_POPUP);
}

// The action is an offset from kCmdTapMinimise: 0 checks 1200 and 1 checks 1201 (Close).
// CheckMenuRadioItem clears the other two entries in the 1200–1202 range.
void MarkTapAction(TaskMenus& t, int tapAction)
{
    CheckMenuRadioItem(t.menus[kTapActionMenu].menu, kCmdTapMinimise, kCmdTapMenu, kCmdTapMinimise + tapAction,
                       MF_BYCOMMAND);
}

// Both entries are found by command in the main menu, so their position in it does not matter.
void UpdateNowEntries(TaskMenus& t, bool foregroundIsDesktop, bool foregroundIsShell)
{
    HMENU main = t.menus[kMainMenu].menu;
    EnableMenuItem(main, kCmdMinimiseNow, MF_BYCOMMAND | (foregroundIsDesktop ? MF_GRAYED : MF_ENABLED));
    EnableMenuItem(main, kCmdCloseNow, MF_BYCOMMAND | (foregroundIsShell ? MF_GRAYED : MF_ENABLED));
}

// Only the executable name is compared, never a path; a null name counts as a non-system process.
bool IsSystemProcess(const wchar_t* exeName)
{
    if (!exeName) return false;
    for (const wchar_t* name : kSystemProcesses) {
        if (_wcsicmp(exeName, name) == 0) return true;
    }
    return false;
}

// One record per process, in the given order, up to capacity. The name is copied into the record,
// so the caller's buffers may go away. The window fields start at zero from MenuTask{} and are
// filled by NoteTaskWindow.
static int StartTaskList(MenuTask* tasks, int capacity, const ProcessSeen* processes, int processCount)
{
    int count = 0;
    for (int i = 0; i < processCount && count < capacity; ++i) {
        MenuTask& t = tasks[count];
        t = MenuTask{};
        CopyText(t.exeName, kPathChars, processes[i].exeName);
        t.isSystem = IsSystemProcess(t.exeName) ? 1 : 0;
        t.processId = processes[i].processId;
        ++count;
    }
    return count;
}

// The input-method windows every thread with windows has: "Ime" on the device, "IME" on the
// desktop's Win32.
static bool IsInputMethodWindow(const wchar_t* className)
{
    return className && (wcscmp(className, kImeClass) == 0 || wcscmp(className, kDesktopImeClass) == 0);
}

// Only parentless windows count, and input-method windows are skipped. The first record with a
// matching process id takes the window; windows of processes beyond the capacity find no record
// and are ignored.
static void NoteTaskWindow(MenuTask* tasks, int count, const WindowSeen& w)
{
    if (w.hasParent || IsInputMethodWindow(w.className)) return;
    for (int i = 0; i < count; ++i) {
        MenuTask& t = tasks[i];
        if (t.processId != w.processId) continue;
        t.hasWindow = 1;
        // A later window takes the record's place, but a hidden one never replaces a shown one:
        // the entry shows, switches to and closes the window the user can see.
        if (w.visible || !t.visible) {
            CopyText(t.title, kPathChars, w.title);
            t.window = w.window;
        }
        if (w.visible) t.visible = 1;
        return;
    }
}

// Compacts in place and keeps the order. For example, with records [A without a window, B listed,
// C listed], B moves to 0 and C to 1, and 2 is returned.
static int KeepListedTasks(MenuTask* tasks, int count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const MenuTask& t = tasks[i];
        if (!t.hasWindow || !t.visible || t.isSystem || t.title[0] == L'\0') continue;
        if (kept != i) tasks[kept] = t;
        ++kept;
    }
    return kept;
}

// The same three steps as BuildTaskList, but fed with ready-made scan results, with no snapshot or
// window calls.
int FillTaskList(MenuTask* tasks, int capacity, const ProcessSeen* processes, int processCount,
                 const WindowSeen* windows, int windowCount)
{
    const int count = StartTaskList(tasks, capacity, processes, processCount);
    for (int i = 0; i < windowCount; ++i) NoteTaskWindow(tasks, count, windows[i]);
    return KeepListedTasks(tasks, count);
}

int BuildTaskList(CloseButtonState& state)
{
    // Cleared first, so a failed snapshot leaves an empty list rather than the previous one.
    state.taskCount = 0;
    HANDLE snapshot = ce::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | ce::TH32CS_SNAPNOHEAPS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        DebugLog(kLogCloseButton, L"Process snapshot failed: no tasks listed.");
        return 0;
    }
    // ProcessSeen holds only a pointer, so each name is first copied into a slot here;
    // StartTaskList copies it again into the task record. Being static, the array is shared by
    // every call.
    static wchar_t names[kMenuTaskCapacity][kPathChars];
    ProcessSeen seen[kMenuTaskCapacity];
    int processCount = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    // The scan stops at kMenuTaskCapacity processes, so any process after that is never listed.
    for (BOOL more = ce::Process32FirstW(snapshot, &entry); more && processCount < static_cast<int>(kMenuTaskCapacity);
         more = ce::Process32NextW(snapshot, &entry)) {
        CopyText(names[processCount], kPathChars, entry.szExeFile);
        seen[processCount] = ProcessSeen{entry.th32ProcessID, names[processCount]};
        ++processCount;
    }
    ce::CloseToolhelp32Snapshot(snapshot);

    int count = StartTaskList(state.tasks, static_cast<int>(kMenuTaskCapacity), seen, processCount);
    // Walks the top-level windows from the first sibling under the desktop window, in z-order, so
    // a later window of a process is the one that replaces an earlier one in NoteTaskWindow.
    for (HWND w = ce::GetWindow(ce::GetDesktopWindow(), GW_HWNDFIRST); w; w = ce::GetWindow(w, GW_HWNDNEXT)) {
        // The buffers start empty, so if a call fails the strings stay empty; a task left with an
        // empty title is dropped by KeepListedTasks.
        wchar_t className[kPathChars] = L"";
        wchar_t title[kPathChars] = L"";
        GetClassNameW(w, className, static_cast<int>(kPathChars));
        GetWindowTextW(w, title, static_cast<int>(kPathChars));
        WindowSeen ws{};
        ws.window = w;
        GetWindowThreadProcessId(w, &ws.processId);
        ws.className = className;
        ws.title = title;
        ws.hasParent = GetParent(w) != nullptr;
        ws.visible = IsWindowVisible(w) != FALSE;
        NoteTaskWindow(state.tasks, count, ws);
    }
    state.taskCount = KeepListedTasks(state.tasks, count);
    for (int i = 0; i < state.taskCount; ++i) {
        DebugLog(kLogCloseButton, L"Task %d: [%s] %s pid=0x%X", i, state.tasks[i].title, state.tasks[i].exeName,
                 static_cast<unsigned>(state.tasks[i].processId));
    }
    return state.taskCount;
}

// Both menus are cleared and refilled. Task i gets command kCmdSwitchFirst + i in the switch-to
// menu and kCmdCloseFirst + i in the close menu; for example, task 2 gets 2003 and 3002.
void FillTaskMenus(TaskMenus& t, const MenuTask* tasks, int taskCount, HBITMAP strip)
{
    IconMenu& switchTo = t.menus[kSwitchMenu];
    IconMenu& close = t.menus[kCloseMenu];
    ClearIconMenu(switchTo);
    ClearIconMenu(close);
    AppendIconItem(switchTo, kTodayText, strip, kIconToday, kCmdToday, MF_STRING);
    int listed = 0;
    for (int i = 0; i < taskCount && i < static_cast<int>(kMenuTaskCapacity); ++i) {
        AppendIconItem(switchTo, tasks[i].title, strip, kIconTask, kCmdSwitchFirst + i, MF_STRING);
        AppendIconItem(close, tasks[i].title, strip, kIconTask, kCmdCloseFirst + i, MF_STRING);
        ++listed;
    }
    // Counts the tasks handed to the menus, whether or not AppendIconItem accepted them;
    // ClassifyCommand uses it to bound the task command ranges.
    t.listedTasks = listed;
}

void RebuildTaskMenus(TaskMenus& t, CloseButtonState& state)
{
    BuildTaskList(state);
    FillTaskMenus(t, state.tasks, state.taskCount, state.iconStrip);
}

// A negative count is treated as zero, so no task range matches. With taskCount 5, command 3002 is
// CloseTask 2; with taskCount 2 it is None. The three panel commands all become RunPanel, and
// PanelProgram later tells them apart by the command itself.
MenuChoice ClassifyCommand(UINT command, int taskCount)
{
    const int n = taskCount < 0 ? 0 : taskCount;
    if (command == kCmdToday) return {MenuAction::Today, 0};
    if (command >= kCmdSwitchFirst && command < kCmdSwitchFirst + static_cast<UINT>(n))
        return {MenuAction::SwitchTo, static_cast<int>(command - kCmdSwitchFirst)};
    if (command >= kCmdCloseFirst && command < kCmdCloseFirst + static_cast<UINT>(n))
        return {MenuAction::CloseTask, static_cast<int>(command - kCmdCloseFirst)};
    switch (command) {
    case kCmdTapMinimise:
    case kCmdTapClose:
    case kCmdTapMenu:
        return {MenuAction::TapAction, static_cast<int>(command - kCmdTapMinimise)};
    case kCmdSoftReset: return {MenuAction::SoftReset, 0};
    case kCmdSuspend: return {MenuAction::Suspend, 0};
    case kCmdMemoryPanel:
    case kCmdSettingsPanel:
    case kCmdFileExplorer:
        return {MenuAction::RunPanel, 0};
    case kCmdMinimiseNow: return {MenuAction::MinimiseNow, 0};
    case kCmdCloseNow: return {MenuAction::CloseNow, 0};
    case kCmdCloseAll: return {MenuAction::CloseAll, 0};
    case kCmdCloseAllButFront: return {MenuAction::CloseAllButFront, 0};
    default: return {MenuAction::None, 0};
    }
}

// On false, both outputs are left untouched.
bool PanelProgram(UINT command, const wchar_t** file, const wchar_t** parameters)
{
    switch (command) {
    case kCmdMemoryPanel: *file = kControlPanel; *parameters = L"cplmain.cpl,4,2"; return true;
    case kCmdSettingsPanel: *file = kControlPanel; *parameters = L"cplmain.cpl,10"; return true;
    case kCmdFileExplorer: *file = kFileExplorer; *parameters = L""; return true;
    default: return false;
    }
}

// Bounded by both counts, so an index never goes past the menu list or the task list. The shell is
// skipped by exact, case-sensitive name.
static void CloseListedTasks(const TaskMenus& t, const CloseButtonState& state, bool keepFront)
{
    // The list is the one the menu showed; each window is looked at again before it is closed.
    for (int i = 0; i < t.listedTasks && i < state.taskCount; ++i) {
        const MenuTask& task = state.tasks[i];
        if (wcscmp(task.exeName, kShellExe) == 0) continue;
        if (keepFront && TaskIsInFront(task.processId, task.window, state.foreground, state.foregroundProcessId)) {
            DebugLog(kLogCloseButton, L"Keeping [0x%X]: the program in front.",
                     static_cast<unsigned>(reinterpret_cast<UINT_PTR>(task.window)));
            continue;
        }
        CloseCheckedWindow(state, task.window, task.processId, false);
    }
}

// Sends a press and a release of the power key, 100 ms apart.
static void Suspend()
{
    ce::keybd_event(ce::VK_OFF, 0, 0, 0);
    Sleep(100);
    ce::keybd_event(ce::VK_OFF, 0, KEYEVENTF_KEYUP, 0);
}

void RunMenuCommand(TaskMenus& t, CloseButtonState& state, UINT command)
{
    // Classified against listedTasks, so a task index means the entry as the menu showed it in
    // state.tasks.
    const MenuChoice c = ClassifyCommand(command, t.listedTasks);
    DebugLog(kLogCloseButton, L"Menu command %d.", static_cast<int>(command));
    switch (c.action) {
    case MenuAction::Today:
        ce::SetForegroundWindow(state.desktop);
        break;
    case MenuAction::SwitchTo:
        ce::SetForegroundWindow(state.tasks[c.index].window);
        break;
    case MenuAction::CloseTask:
        CloseCheckedWindow(state, state.tasks[c.index].window, state.tasks[c.index].processId, false);
        break;
    case MenuAction::TapAction:
        MarkTapAction(t, c.index);
        // The button is invalidated so it repaints with the newly chosen action.
        state.tapAction = c.index;
        if (state.button) InvalidateRect(state.button, nullptr, FALSE);
        break;
    case MenuAction::SoftReset:
        SoftReset();
        break;
    case MenuAction::Suspend:
        Suspend();
        break;
    case MenuAction::RunPanel: {
        const wchar_t* file = nullptr;
        const wchar_t* parameters = nullptr;
        if (PanelProgram(command, &file, &parameters)) RunProgram(file, parameters);
        break;
    }
    case MenuAction::MinimiseNow:
        PressTaskbarCloseButton(state);
        break;
    case MenuAction::CloseNow:
        CloseCheckedWindow(state, ProgramWindowOf(state.foreground), state.foregroundProcessId, true);
        break;
    case MenuAction::CloseAll:
        CloseListedTasks(t, state, false);
        break;
    case MenuAction::CloseAllButFront:
        CloseListedTasks(t, state, true);
        break;
    case MenuAction::None:
        break;
    }
}

// Inclusive range 1200–1202: the three tap-action entries.
bool IsTapActionCommand(UINT_PTR command) { return command >= kCmdTapMinimise && command <= kCmdTapMenu; }

// Example: item {0,0,100,20}, side 6, margin 4 gives top (20-6)/2 = 7 and the rectangle
// {90,7,96,13}.
RECT RadioMarkRect(const RECT& item, int side, int margin)
{
    const int top = item.top + (item.bottom - item.top - side) / 2;
    return RECT{item.right - margin - side, top, item.right - margin, top + side};
}

static int RadioMarkSide() { return ScaleX(6); }
static int RadioMarkMargin() { return ScaleX(4); }

// Pen and brush both use the text colour so the dot is solid; the old objects are put back into
// the DC before deleting.
static void DrawRadioMark(HDC dc, const RECT& item, COLORREF colour)
{
    const RECT r = RadioMarkRect(item, RadioMarkSide(), RadioMarkMargin());
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// The marker separates records from other item data, such as plain strings; zero data gives null.
static const IconMenuItem* ItemRecord(ULONG_PTR data)
{
    const auto* item = reinterpret_cast<const IconMenuItem*>(data);
    return item && item->marker == kIconMenuItemMarker ? item : nullptr;
}

// Every menu is measured with the main menu's font. Width is the icon column ScaleY(20), plus a
// ScaleX(2) gap, plus the text width; a tap entry adds 2·margin + side. At scale 1, text 80 wide
// gives 102, or 116 for a tap entry.
void MeasureMenuItem(const TaskMenus& t, MEASUREITEMSTRUCT* measure)
{
    if (!measure || measure->CtlType != ODT_MENU) return;
    const IconMenu& m = t.menus[kMainMenu];
    if (measure->itemData) {
        const IconMenuItem* item = ItemRecord(measure->itemData);
        const wchar_t* text = item ? item->text : reinterpret_cast<const wchar_t*>(measure->itemData);
        RECT r{0, 0, 0, 0};
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        // The text is measured in a memory DC holding a tiny bitmap, so the screen DC can be
        // released at once.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 5, 5);
        ReleaseDC(nullptr, screen);
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        HGDIOBJ oldFont = SelectObject(dc, m.font);
        DrawTextW(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
        DebugLog(kLogCloseButton, L"[%s] w[%d]h[%d]", text, static_cast<int>(r.right - r.left),
                 static_cast<int>(r.bottom - r.top));
        measure->itemWidth = ScaleY(20) + ScaleX(2) + (r.right - r.left);
        if (item && IsTapActionCommand(item->command))
            measure->itemWidth += 2 * RadioMarkMargin() + RadioMarkSide();
    } else {
        // Entries with no item data get a fixed width.
        measure->itemWidth = ScaleY(20) + ScaleX(150);
    }
    measure->itemHeight = ScaleY(20);
}

void DrawMenuItem(const TaskMenus& t, DRAWITEMSTRUCT* draw)
{
    if (!draw || draw->CtlType != ODT_MENU) return;
    const IconMenu& m = t.menus[kMainMenu];
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    const bool disabled = (draw->itemState & (ODS_DISABLED | ODS_GRAYED)) != 0;
    HDC dc = draw->hDC;
    // The background is filled first; the text is then drawn transparently over it.
    HBRUSH back = CreateSolidBrush(selected ? m.selectedBack : m.normalBack);
    FillRect(dc, &draw->rcItem, back);
    DeleteObject(back);
    SetBkMode(dc, TRANSPARENT);
    const COLORREF textColour = disabled ? m.disabledText : selected ? m.selectedText : m.normalText;
    SetTextColor(dc, textColour);
    RECT text = draw->rcItem;
    // Text starts after the icon column, matching the width MeasureMenuItem reserves.
    text.left = draw->rcItem.left + ScaleY(20);
    HGDIOBJ oldFont = SelectObject(dc, m.font);
    // The const is cast away only to store the format the first time the entry is drawn.
    auto* item = const_cast<IconMenuItem*>(ItemRecord(draw->itemData));
    if (item) {
        if (item->format == 0) item->format = kDefaultItemFormat;
        // Disabled entries show only their text. A selected entry ORs the icon onto the selected
        // background; other entries copy it.
        if (item->image && !disabled) {
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ oldImage = SelectObject(source, item->image);
            StretchBlt(dc, draw->rcItem.left + ScaleX(2), draw->rcItem.top + ScaleX(2), item->imageWidth,
                       item->imageHeight, source, item->sourceX, item->sourceY, item->sourceWidth,
                       item->sourceHeight, selected ? SRCPAINT : SRCCOPY);
            SelectObject(source, oldImage);
            DeleteDC(source);
        }
        DrawTextW(dc, item->text, -1, &text, item->format | DT_NOPREFIX);
    } else if (draw->itemData) {
        DrawTextW(dc, reinterpret_cast<const wchar_t*>(draw->itemData), -1, &text, kDefaultItemFormat);
    }
    // Owner-drawn entries get no mark from the menu itself: the chosen tap action shows its own.
    if (draw->itemState & ODS_CHECKED) DrawRadioMark(dc, draw->rcItem, textColour);
    // Only the font is restored; the text colour and background mode stay changed on the menu's
    // DC.
    SelectObject(dc, oldFont);
}
