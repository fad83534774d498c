// Tapquit's menu: the tap action, minimise or close now, close all, switch to or close one running
// program, and a few system actions. Every entry is owner-drawn with an icon from one strip.
#pragma once

#include <windows.h>

#include <cstddef>

#include "close_button.h"

constexpr int kIconMenuItemMarker = 356;
constexpr size_t kIconMenuTextChars = 150;
constexpr int kIconCellPixels = 32;
// Every menu has room for its longest list: the switch-to menu holds "Today" and up to 100 tasks,
// the main menu its eight entries. A record is never reused while its menu shows it.
constexpr size_t kIconMenuRecords = kMenuTaskCapacity + 8;

// Commands.
constexpr UINT kCmdTapMinimise = 1200;
constexpr UINT kCmdTapClose = 1201;
constexpr UINT kCmdTapMenu = 1202;
constexpr UINT kCmdSoftReset = 1204;
constexpr UINT kCmdSuspend = 1205;
constexpr UINT kCmdMemoryPanel = 1206;
constexpr UINT kCmdSettingsPanel = 1207;
constexpr UINT kCmdMinimiseNow = 1212;
constexpr UINT kCmdCloseNow = 1214;
constexpr UINT kCmdCloseAll = 1215;
constexpr UINT kCmdCloseAllButFront = 1216;
constexpr UINT kCmdFileExplorer = 1221;
constexpr UINT kCmdToday = 2000;
constexpr UINT kCmdSwitchFirst = 2001;
constexpr UINT kCmdCloseFirst = 3000;

// Icon cells of closebuttonic.gif (x of the cell).
constexpr int kIconTapMinimise = 0;
constexpr int kIconTapClose = 32;
constexpr int kIconTapMenu = 64;
constexpr int kIconMinimiseNow = 96;
constexpr int kIconCloseNow = 128;
constexpr int kIconCloseAll = 160;
constexpr int kIconCloseAllButFront = 192;
constexpr int kIconSwitchMenu = 224;
constexpr int kIconCloseMenu = 256;
constexpr int kIconTask = 288;
constexpr int kIconSystemMenu = 320;
constexpr int kIconSystem = 352;
constexpr int kIconToday = 384;
constexpr int kIconTapMenuEntry = 416;

inline constexpr wchar_t kTodayText[] = L"Today";

struct IconMenuItem {
    int32_t index;
    int32_t marker;                        // kIconMenuItemMarker
    wchar_t text[kIconMenuTextChars];      // cut to 149 characters and terminated
    UINT format;                           // DrawTextW format; 0 until first drawn
    HBITMAP image;                         // the icon strip, or null
    int32_t imageX, imageY;
    int32_t imageWidth, imageHeight;       // drawn size
    int32_t sourceX, sourceY;              // the cell in the strip
    int32_t sourceWidth, sourceHeight;
    UINT_PTR command;                      // command, or the submenu for a submenu entry
    UINT flags;                            // with MF_OWNERDRAW
};

struct IconMenu {
    HMENU menu;
    COLORREF selectedText;     // window colour
    COLORREF normalText;       // menu-text colour
    COLORREF disabledText;     // grey-text colour
    COLORREF selectedBack;     // active-caption colour
    COLORREF normalBack;       // window colour
    HFONT font;
    IconMenuItem items[kIconMenuRecords];
    int nextItem;              // records in use
};

enum MenuIndex { kMainMenu, kTapActionMenu, kSwitchMenu, kCloseMenu, kSystemMenu, kMenuCount };

struct TaskMenus {
    IconMenu menus[kMenuCount];
    int listedTasks;           // tasks in the switch-to and close menus
};

TaskMenus& ProgramMenus();

// Creates the popup menu, reads the colours and makes the font (tahoma, ScaleY(14), weight 100).
void CreateIconMenu(IconMenu& menu);
void DestroyIconMenu(IconMenu& menu);

// Fills the next record and appends it (owner-drawn). False, and nothing appended, when every
// record is taken or the menu refuses the entry.
bool AppendIconItem(IconMenu& menu, const wchar_t* text, HBITMAP image, int sourceX, UINT_PTR command, UINT flags);
void AppendSeparator(IconMenu& menu);
// Removes every entry and frees every record.
void ClearIconMenu(IconMenu& menu);

// The fixed entries of the tap-action, system and main menus; the tap-action mark on Minimise.
void BuildFixedMenus(TaskMenus& menus, HBITMAP iconStrip);
// Moves the tap-action radio mark to action.
void MarkTapAction(TaskMenus& menus, int tapAction);
// Greys Minimise-now with the Today screen in front and Close-now with a shell window in front.
void UpdateNowEntries(TaskMenus& menus, bool foregroundIsDesktop, bool foregroundIsShell);

// System processes are never listed (compared without regard to case).
bool IsSystemProcess(const wchar_t* exeName);

// What the scan of processes and top-level windows found, for FillTaskList.
struct ProcessSeen {
    DWORD processId;
    const wchar_t* exeName;
};
struct WindowSeen {
    HWND window;
    DWORD processId;
    const wchar_t* className;
    const wchar_t* title;
    bool hasParent;
    bool visible;
};
// The task list from a scan: one record per process (at most capacity), each with the last
// qualifying top-level window of the walk; then only visible, titled, non-system programs with a
// window are kept, in order. Returns the count.
int FillTaskList(MenuTask* tasks, int capacity, const ProcessSeen* processes, int processCount,
                 const WindowSeen* windows, int windowCount);
// The same from a process snapshot and the top-level window walk; an empty list when the snapshot
// fails.
int BuildTaskList(CloseButtonState& state);

// Refills the switch-to menu ("Today", then the tasks) and the close menu (the tasks).
void FillTaskMenus(TaskMenus& menus, const MenuTask* tasks, int taskCount, HBITMAP iconStrip);
// BuildTaskList, then FillTaskMenus.
void RebuildTaskMenus(TaskMenus& menus, CloseButtonState& state);

// What a menu command asks for.
enum class MenuAction {
    None, Today, SwitchTo, CloseTask, TapAction, SoftReset, Suspend, RunPanel, MinimiseNow, CloseNow, CloseAll,
    CloseAllButFront
};
struct MenuChoice {
    MenuAction action;
    int index;       // task index, or tap action
};
MenuChoice ClassifyCommand(UINT command, int taskCount);

// The program and parameters of a command that starts one; false for other commands.
bool PanelProgram(UINT command, const wchar_t** file, const wchar_t** parameters);

// Carries out a command.
void RunMenuCommand(TaskMenus& menus, CloseButtonState& state, UINT command);

// The tap-action entries carry the radio mark of the chosen action; they are measured with room
// for it at their right end.
bool IsTapActionCommand(UINT_PTR command);
// The radio mark of a checked entry: a dot of side `side`, `margin` from the entry's right edge,
// vertically centred.
RECT RadioMarkRect(const RECT& item, int side, int margin);

// WM_MEASUREITEM and WM_DRAWITEM of menu entries (the main menu's colours and font).
void MeasureMenuItem(const TaskMenus& menus, MEASUREITEMSTRUCT* measure);
void DrawMenuItem(const TaskMenus& menus, DRAWITEMSTRUCT* draw);
