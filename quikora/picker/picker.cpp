// The program picker: a modal, full-screen folder tree from the root folder with a path line above
// and a name line below. Folders are read when they are expanded and forgotten when collapsed, so
// the tree holds only the open branches. Paths are built in 260-unit buffers: a branch deeper than
// that is cut, its files cannot be saved and its folders are not read.
#include "picker.h"

#include <ce/ce.h>
#include <commctrl.h>
#include <windowsx.h>

#include <cstdlib>
#include <cwchar>

#include "picker_logic.h"
#include "qk/debug_log.h"
#include "qk/display.h"
#include "qk/text.h"
#include "rc/common.rh"
#include "rc/quikora_res.h"

namespace {

constexpr int kTreeId = 701;
constexpr int kPathLineId = 501;
constexpr int kNameLineId = 502;
// Every level of a path takes at least two units (a name and a backslash), so a chain longer than
// this cannot fit a path buffer.
constexpr int kMaxTreeDepth = static_cast<int>(kPickerPathChars / 2) + 1;

struct PickerState {
    HINSTANCE instance;
    HWND owner;
    wchar_t filter[kPickerPathChars];
    HBITMAP strip;
    HIMAGELIST images;
    HWND window;
    HWND menuBar;
    HWND tree;
    HFONT treeFont;
    wchar_t selectedPath[kPickerPathChars];
    wchar_t typedName[kPickerPathChars];
    bool acceptable;
    bool done;
    ReturnKeyTracker returns;
};

PickerState g_picker;
int g_dpi = 0;  // the screen's vertical density, read once per run

int D(int n)
{
    if (g_dpi <= 0) {
        HDC screen = GetDC(nullptr);
        g_dpi = screen ? ce::GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen)
            ReleaseDC(nullptr, screen);
        if (g_dpi <= 0)
            g_dpi = 96;
    }
    return DensityScaled(n, g_dpi);
}

// --- tree items ---------------------------------------------------------------------------------

bool ItemTextAndImage(HWND tree, HTREEITEM item, wchar_t* text, int textChars, int* image)
{
    TVITEMW tv{};
    tv.mask = TVIF_TEXT | TVIF_IMAGE;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = textChars;
    text[0] = L'\0';
    if (!TreeView_GetItem(tree, &tv))
        return false;
    text[textChars - 1] = L'\0';
    if (image)
        *image = tv.iImage;
    return true;
}

void SetItemImages(HWND tree, HTREEITEM item, int image)
{
    TVITEMW tv{};
    tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = item;
    tv.iImage = image;
    tv.iSelectedImage = image;
    TreeView_SetItem(tree, &tv);
}

// The full path of an item: its text and its parents' texts, from the root down. False when the
// path was cut (or the chain is deeper than any path that fits).
bool ItemPath(HWND tree, HTREEITEM item, wchar_t* path, size_t pathChars)
{
    static HTREEITEM chain[kMaxTreeDepth];
    int depth = 0;
    for (HTREEITEM at = item; at; at = TreeView_GetParent(tree, at)) {
        if (depth == kMaxTreeDepth) {
            CopyText(path, pathChars, L"");
            return false;
        }
        chain[depth++] = at;
    }
    path[0] = L'\0';
    bool whole = true;
    for (int i = depth - 1; i >= 0 && whole; --i) {
        wchar_t name[kPickerPathChars];
        ItemTextAndImage(tree, chain[i], name, kPickerPathChars, nullptr);
        whole = AppendPathComponent(path, pathChars, name);
    }
    return whole;
}

HTREEITEM InsertEntry(HWND tree, HTREEITEM parent, const wchar_t* name, bool isFolder)
{
    if (!isFolder && !NameMatchesFilter(name, g_picker.filter))
        return nullptr;
    if (IsDotEntry(name))
        return nullptr;
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = TVI_SORT;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    insert.item.pszText = const_cast<wchar_t*>(name);
    insert.item.iImage = isFolder ? kPickerClosedFolder : kPickerFile;
    insert.item.iSelectedImage = insert.item.iImage;
    insert.item.cChildren = isFolder ? 1 : 0;
    return TreeView_InsertItem(tree, &insert);
}

void DeleteChildren(HWND tree, HTREEITEM item)
{
    while (HTREEITEM child = TreeView_GetChild(tree, item))
        if (!TreeView_DeleteItem(tree, child))
            break;
}

void ReadFolder(HWND tree, HTREEITEM item)
{
    SetItemImages(tree, item, kPickerOpenFolder);
    DeleteChildren(tree, item);
    wchar_t folder[kPickerPathChars];
    wchar_t pattern[kPickerPathChars];
    if (!ItemPath(tree, item, folder, kPickerPathChars) || !FolderPattern(folder, pattern, kPickerPathChars)) {
        DebugLog(kLogMain, L"picker: folder path longer than %d units, not read: %s",
                 static_cast<int>(kPickerPathChars - 1), folder);
        return;
    }
    DebugLog(kLogMain, L"picker: reading %s", pattern);
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    WIN32_FIND_DATAW found;
    HANDLE search = ce::FindFirstFileW(pattern, &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            found.cFileName[MAX_PATH - 1] = L'\0';
            InsertEntry(tree, item, found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        } while (ce::FindNextFileW(search, &found));
        FindClose(search);
    } else {
        DebugLog(kLogMain, L"picker: cannot list %s (error %lu)", pattern, GetLastError());
    }
    SetCursor(previous);
}

// The path line shows the end of a long path, where the chosen file's name is: the caret goes to
// the end and the line scrolls to it.
void ShowPathLine(const wchar_t* path)
{
    HWND line = GetDlgItem(g_picker.window, kPathLineId);
    if (!line)
        return;
    SetWindowTextW(line, path);
    const int length = GetWindowTextLengthW(line);
    SendMessageW(line, EM_SETSEL, length, length);
    SendMessageW(line, EM_SCROLLCARET, 0, 0);
}

// The selection, as the path line shows it and Save would return it.
void Select(HWND tree, HTREEITEM item, bool showInPathLine)
{
    wchar_t name[kPickerPathChars];
    int image = kPickerFile;
    ItemTextAndImage(tree, item, name, kPickerPathChars, &image);
    const bool whole = ItemPath(tree, item, g_picker.selectedPath, kPickerPathChars);
    // A cut path names some other file: it is shown but cannot be saved.
    g_picker.acceptable = whole && IsAcceptable(name, image != kPickerFile, g_picker.filter);
    DebugLog(kLogMain, L"picker: selected %s acceptable %d", g_picker.selectedPath, g_picker.acceptable ? 1 : 0);
    if (showInPathLine)
        ShowPathLine(g_picker.selectedPath);
}

// --- commands -----------------------------------------------------------------------------------

void Save()
{
    if (!g_picker.acceptable)
        return;
    GetDlgItemTextW(g_picker.window, kNameLineId, g_picker.typedName, kPickerPathChars);
    g_picker.typedName[kPickerPathChars - 1] = L'\0';
    g_picker.done = true;
    DestroyWindow(g_picker.window);
}

void Cancel()
{
    g_picker.selectedPath[0] = L'\0';
    g_picker.typedName[0] = L'\0';
    g_picker.done = true;
    DestroyWindow(g_picker.window);
}

LRESULT OnTreeNotify(NMHDR* header)
{
    HWND tree = header->hwndFrom;
    switch (header->code) {
    case TVN_ITEMEXPANDINGW: {
        const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(header);
        if (nm->action & TVE_EXPAND)
            ReadFolder(tree, nm->itemNew.hItem);
        else if (nm->action & TVE_COLLAPSE)
            SetItemImages(tree, nm->itemNew.hItem, kPickerClosedFolder);
        return FALSE;
    }
    case TVN_ITEMEXPANDEDW: {
        const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(header);
        if (nm->action & TVE_COLLAPSE) {
            DeleteChildren(tree, nm->itemNew.hItem);
            // The folder keeps its expand button with no children, and the next expansion,
            // however it is asked for, reads it again.
            TVITEMW tv{};
            tv.mask = TVIF_CHILDREN | TVIF_STATE;
            tv.hItem = nm->itemNew.hItem;
            tv.cChildren = 1;
            tv.stateMask = TVIS_EXPANDEDONCE;
            tv.state = 0;
            TreeView_SetItem(tree, &tv);
        }
        return 0;
    }
    case TVN_SELCHANGEDW: {
        const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(header);
        if (nm->itemNew.hItem)
            Select(tree, nm->itemNew.hItem, true);
        return 0;
    }
    case NM_DBLCLK: {
        const DWORD at = GetMessagePos();
        TVHITTESTINFO hit{};
        hit.pt = POINT{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
        ScreenToClient(tree, &hit.pt);
        HTREEITEM item = TreeView_HitTest(tree, &hit);
        wchar_t name[kPickerPathChars];
        int image = -1;
        if (item && ItemTextAndImage(tree, item, name, kPickerPathChars, &image) && image == kPickerFile) {
            Select(tree, item, false);
            Save();
        }
        return 0;
    }
    case NM_RETURN:
        if (SecondReturn(g_picker.returns, GetTickCount()))
            Save();
        return 0;
    default:
        return 0;
    }
}

// --- window -------------------------------------------------------------------------------------

void LayoutChildren(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    if (HWND tree = GetDlgItem(window, kTreeId))
        MoveWindow(tree, 0, D(20), w, h - D(40), TRUE);
    MoveWindow(GetDlgItem(window, kPathLineId), 0, 0, w, D(20), TRUE);
    MoveWindow(GetDlgItem(window, kNameLineId), 0, h - D(20), w, D(20), TRUE);
}

void OnCreate(HWND window)
{
    g_picker.window = window;
    ce::SHMENUBARINFO info{};
    info.cbSize = 36;
    info.hwndParent = window;
    info.nToolBarId = IDR_PICKER_BAR;
    info.hInstRes = g_picker.instance;
    g_picker.menuBar = ce::SHCreateMenuBar(&info) ? info.hwndMB : nullptr;
    // Back is reported to the picker, which takes it as Cancel; otherwise it would reach the tree,
    // which ignores it.
    if (g_picker.menuBar)
        SendMessageW(g_picker.menuBar, ce::SHCMBM_OVERRIDEKEY, ce::VK_TBACK,
                     MAKELPARAM(ce::SHMBOF_NODEFAULT | ce::SHMBOF_NOTIFY, ce::SHMBOF_NODEFAULT | ce::SHMBOF_NOTIFY));
}

// The picker covers the screen above its menu bar (the taskbar is hidden while it shows).
void FitToScreen(HWND window)
{
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    int barHeight = 0;
    if (g_picker.menuBar) {
        RECT bar{};
        GetWindowRect(g_picker.menuBar, &bar);
        barHeight = bar.bottom - bar.top;
    }
    MoveWindow(window, 0, 0, width, height - barHeight, TRUE);
}

// A turn of the screen: the window takes the new screen, then its children the new client area.
void OnSettingChange(HWND window)
{
    FitToScreen(window);
    LayoutChildren(window);
}

// Back acts when it is released, as the device's programs do.
void OnHotKey(LPARAM lParam)
{
    if (HIWORD(lParam) == ce::VK_TBACK && (LOWORD(lParam) & ce::MOD_KEYUP) != 0)
        Cancel();
}

LRESULT CALLBACK PickerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(window);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDM_PICKER_SAVE)
            Save();
        else if (LOWORD(wParam) == IDM_PICKER_CANCEL)
            Cancel();
        return 0;
    case WM_NOTIFY: {
        NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
        if (header && header->idFrom == kTreeId)
            return OnTreeNotify(header);
        return 0;
    }
    case WM_SETTINGCHANGE:
        OnSettingChange(window);
        return 0;
    case WM_HOTKEY:
        OnHotKey(lParam);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_DESTROY:
        if (g_picker.menuBar)
            DestroyWindow(g_picker.menuBar);
        g_picker.menuBar = nullptr;
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// "browsefile:<ticks>:<random>", new at every opening.
void MakeClassName(wchar_t* name, size_t chars)
{
    swprintf(name, chars, L"%ls:%X:%X", L"browsefile", static_cast<unsigned>(GetTickCount()),
             static_cast<unsigned>(rand()));
}

bool RegisterPickerClass(const wchar_t* className)
{
    WNDCLASSW wc{};
    if (GetClassInfoW(g_picker.instance, className, &wc))
        return true;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PickerWndProc;
    wc.hInstance = g_picker.instance;
    wc.hIcon = LoadIconW(g_picker.instance, MAKEINTRESOURCEW(IDI_APP));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = className;
    return RegisterClassW(&wc) != 0;
}

// The strip's mask, made from its pixels: JPEG keeps no colour exact, so near-green counts as the
// key, and a 32-bit strip with alpha would otherwise be drawn by its alpha, not by a mask. The
// pixels are read and written back as top-down rows, whatever order the bitmap keeps them in.
HBITMAP MakeMask(HBITMAP strip)
{
    BITMAP info{};
    if (GetObjectW(strip, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0)
        return nullptr;
    const int width = info.bmWidth;
    const int height = info.bmHeight;
    const size_t maskBytes = StripMaskBytes(width, height);
    const size_t pixelBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    auto* pixels = static_cast<uint32_t*>(LocalAlloc(LMEM_FIXED, pixelBytes));
    auto* mask = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, maskBytes));
    HBITMAP bitmap = nullptr;
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = width;
    header.bmiHeader.biHeight = -height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    if (pixels && mask && screen &&
        GetDIBits(screen, strip, 0, static_cast<UINT>(height), pixels, &header, DIB_RGB_COLORS) == height) {
        MakeStripMask(pixels, width, height, mask);
        SetDIBits(screen, strip, 0, static_cast<UINT>(height), pixels, &header, DIB_RGB_COLORS);
        bitmap = CreateBitmap(width, height, 1, 1, mask);
    }
    if (screen)
        ReleaseDC(nullptr, screen);
    if (pixels)
        LocalFree(pixels);
    if (mask)
        LocalFree(mask);
    return bitmap;
}

// The image list from the strip; false when it cannot be made or holds fewer than three icons.
bool MakeImageList(const ce::CommonControls& controls)
{
    if (!g_picker.strip)
        return false;
    HBITMAP mask = MakeMask(g_picker.strip);
    if (!mask)
        return false;
    g_picker.images =
        controls.imageListCreate(ScaleX(22), ScaleY(22), ILC_COLOR24 | ILC_MASK, kPickerIconCount, 0);
    const bool added = g_picker.images && controls.imageListAdd(g_picker.images, g_picker.strip, mask) >= 0;
    DeleteObject(mask);
    return added && controls.imageListGetImageCount(g_picker.images) >= kPickerIconCount;
}

void CreateChildren(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    // The tree view and its image list are the program's one use of the common controls, which
    // load here on the picker's first opening; without them the picker has its two lines only.
    const ce::CommonControls* controls = ce::LoadCommonControls();
    if (controls)
        g_picker.tree = CreateWindowExW(0, WC_TREEVIEWW, L"TreeView",
                                        WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 0,
                                        D(20), w, h - D(40), window, reinterpret_cast<HMENU>(kTreeId),
                                        g_picker.instance, nullptr);
    else
        DebugLog(kLogMain, L"picker: common controls cannot be loaded, no folder tree");
    LOGFONTW font{};
    font.lfHeight = D(14);
    font.lfWeight = 200;
    CopyText(font.lfFaceName, LF_FACESIZE, L"verdana");
    g_picker.treeFont = CreateFontIndirectW(&font);
    if (g_picker.tree) {
        SendMessageW(g_picker.tree, WM_SETFONT, reinterpret_cast<WPARAM>(g_picker.treeFont), TRUE);
        SetFocus(g_picker.tree);
    }
    HWND pathLine = CreateWindowExW(0, L"edit", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL,
                                    0, 0, w, D(20), window, reinterpret_cast<HMENU>(kPathLineId),
                                    g_picker.instance, nullptr);
    HWND nameLine = CreateWindowExW(0, L"edit", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0,
                                    h - D(20), w, D(20), window, reinterpret_cast<HMENU>(kNameLineId),
                                    g_picker.instance, nullptr);
    // The lines are as tall as the screen's density makes them; the system font would stay small.
    for (HWND line : {pathLine, nameLine})
        if (line)
            SendMessageW(line, WM_SETFONT, reinterpret_cast<WPARAM>(g_picker.treeFont), FALSE);

    if (!g_picker.tree)
        return;
    if (!MakeImageList(*controls)) {
        DebugLog(kLogMain, L"picker: no usable icon strip, no folder tree");
        DestroyWindow(g_picker.tree);
        g_picker.tree = nullptr;
        return;
    }
    TreeView_SetImageList(g_picker.tree, g_picker.images, TVSIL_NORMAL);
    // The tree took the focus before it had an item: without a selection its keys do nothing, so
    // the root starts selected.
    if (HTREEITEM root = InsertEntry(g_picker.tree, nullptr, L"\\", true))
        TreeView_SelectItem(g_picker.tree, root);
}

void Release()
{
    // Images exist only once the common controls were loaded.
    if (g_picker.images)
        ce::LoadCommonControls()->imageListDestroy(g_picker.images);
    if (g_picker.strip)
        DeleteObject(g_picker.strip);
    if (g_picker.treeFont)
        DeleteObject(g_picker.treeFont);
    g_picker.images = nullptr;
    g_picker.strip = nullptr;
    g_picker.treeFont = nullptr;
}

}  // namespace

bool PickFile(HINSTANCE instance, HWND owner, const wchar_t* title, const wchar_t* filter,
              const wchar_t* iconStripPath, wchar_t* selectedPath, wchar_t* typedName)
{
    if (selectedPath)
        selectedPath[0] = L'\0';
    if (typedName)
        typedName[0] = L'\0';
    g_picker = PickerState{};
    g_picker.instance = instance;
    g_picker.owner = owner;
    CopyText(g_picker.filter, kPickerPathChars, filter);
    g_picker.strip = iconStripPath && iconStripPath[0] ? ce::SHLoadImageFile(iconStripPath) : nullptr;
    if (!g_picker.strip)
        DebugLog(kLogMain, L"picker: icon strip %s cannot be loaded", iconStripPath ? iconStripPath : L"");

    wchar_t className[64];
    MakeClassName(className, 64);
    if (!RegisterPickerClass(className)) {
        DebugLog(kLogMain, L"picker: class %s cannot be registered", className);
        Release();
        return false;
    }
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    HWND window = ce::CreateWindowExW(0, className, title, WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                      instance, nullptr);
    if (!window) {
        DebugLog(kLogMain, L"picker: window cannot be made (error %lu)", GetLastError());
        UnregisterClassW(className, instance);
        Release();
        return false;
    }
    ce::SHFullScreen(window, ce::SHFS_HIDETASKBAR | ce::SHFS_HIDESTARTICON);
    ce::SHFullScreen(window, ce::SHFS_HIDESTARTICON);
    FitToScreen(window);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    CreateChildren(window);

    MSG msg;
    bool quit = false;
    while (!g_picker.done) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // The program is ending: leave as Cancel would and let its own loop see the quit.
            quit = got == 0;
            if (IsWindow(window))
                Cancel();
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (IsWindow(window))
        DestroyWindow(window);
    UnregisterClassW(className, instance);
    if (quit)
        PostQuitMessage(static_cast<int>(msg.wParam));

    if (selectedPath && g_picker.selectedPath[0])
        CopyText(selectedPath, kPickerPathChars, g_picker.selectedPath);
    if (typedName && g_picker.typedName[0])
        CopyText(typedName, kPickerPathChars, g_picker.typedName);
    if (owner) {
        ce::SetForegroundWindow(owner);
        SetFocus(owner);
    }
    Release();
    return selectedPath && selectedPath[0];
}
