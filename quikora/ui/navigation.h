// Moving through the pages and their lists, shared by taps and keys: opening a page from the menu,
// the restore-defaults question, scrolling a list by one entry, and moving the keyboard focus.
// Functions that may ask for a whole-window repaint return true for it; the caller invalidates.
#pragma once

#include "page_host.h"
#include "page_model.h"

// MessageBeep type of every beep the pages make.
constexpr UINT kPageBeep = 1;

// The pages whose visible rows show per-entry content that a scroll must refresh.
bool PageRefreshesRows(int page);

// Opens the page of menu line row (menu entries 0 to 5 open pages 1 to 6) laid out afresh.
// A line that names no page does nothing.
bool OpenPage(PageTable& table, PageHost& host, int row);

// Asks whether to restore every tweak; on Yes reverts and builds the pages again. The reset
// question on leaving is due whatever the answer.
bool ConfirmRestoreDefaults(PageTable& table, PageHost& host);

// Moves the current page's list, and its selection, by one entry; the focus stays on its row item,
// which now shows the neighbouring entry. At either end of the list it beeps and keeps the list.
bool ScrollList(PageTable& table, PageHost& host, bool up, bool refreshRows);

// When the selected entry is in view, the focus goes to its row with the saved part selected;
// otherwise it stays cleared.
void FollowSelection(Page& page);

// Focus one row up or down (the caller checked that the row exists); repaints both rows.
void MoveFocusRow(Page& page, PageHost& host, bool up);

// From a control into the list: to its last visible row or its first. Beeps when the list has
// no rows.
void EnterList(Page& page, PageHost& host, bool last);

// Focus to another item; repaints the old and the new one.
void MoveFocusTo(Page& page, PageHost& host, int item);

// Repaints one item, or one part of an item.
void RepaintItem(const Page& page, PageHost& host, int item);
void RepaintPart(const Page& page, PageHost& host, int item, int part);
