// GButton and PictureBox. Each window finds its record through its control identifier, which
// holds the record's address (GWLP_ID keeps the whole pointer; GetDlgCtrlID would cut it to 32
// bits on a 64-bit build). The window procedure is shared: the class tells the two kinds apart.
#include "controls.h"

#include <cwchar>

#include "qk/display.h"
#include "qk/text.h"

namespace {

enum class Kind { Button, Picture };

// What the shared procedure needs from either record.
struct ControlView {
    Kind kind;
    ButtonControl* button;
    PictureControl* picture;

    HWND& window() { return kind == Kind::Button ? button->window : picture->window; }
    HBITMAP image() const { return kind == Kind::Button ? button->image : picture->image; }
    int commandId() const { return kind == Kind::Button ? button->commandId : picture->commandId; }
    BYTE& pressed() { return kind == Kind::Button ? button->pressed : picture->pressed; }
    BYTE& focused() { return kind == Kind::Button ? button->focused : picture->focused; }
};

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool RegisterControlClass(HINSTANCE instance, const wchar_t* className, WNDPROC proc)
{
    WNDCLASSW existing{};
    if (GetClassInfoW(instance, className, &existing))
        return true;
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
    wc.lpszClassName = className;
    return RegisterClassW(&wc) != 0;
}

HWND CreateControlWindow(const wchar_t* className, void* record, int x, int y, int width, int height, HWND parent,
                         HINSTANCE instance)
{
    return CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE, x, y, width, height, parent,
                           reinterpret_cast<HMENU>(record), instance, nullptr);
}

void Invalidate(HWND window)
{
    if (window)
        InvalidateRect(window, nullptr, FALSE);
}

void PaintControl(HWND window, ControlView control)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);

    if (HBITMAP image = control.image()) {
        BITMAP info{};
        if (GetObjectW(image, sizeof info, &info)) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, image);
            SetStretchBltMode(dc, HALFTONE);
            if (control.kind == Kind::Button) {
                const FaceSource src = ButtonFaceSource(info.bmWidth, info.bmHeight, control.pressed() != 0);
                StretchBlt(dc, 0, 0, client.right, client.bottom, memory, src.x, src.y, src.width, src.height,
                           SRCCOPY);
            } else {
                StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, info.bmWidth, info.bmHeight,
                           SRCCOPY);
            }
            SelectObject(memory, old);
            DeleteDC(memory);
        }
    }
    if (control.focused())
        DrawEdge(dc, &client, EDGE_RAISED, BF_RECT);
    if (control.kind == Kind::Button && control.button->caption[0]) {
        SetBkMode(dc, TRANSPARENT);
        // A disabled button (the run page's, until the tests are over) shows a grey caption.
        if (!IsWindowEnabled(window))
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        const int height = control.button->captionHeight > 0 ? control.button->captionHeight : CaptionDesignHeight();
        HFONT font = CreateCaptionFont(height);
        HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
        // The layout sizes the font and the button so that the caption fits; one that still does
        // not (a narrower window than any device has) ends in an ellipsis rather than losing both ends.
        DrawTextW(dc, control.button->caption, -1, &client,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        if (font) {
            SelectObject(dc, oldFont);
            DeleteObject(font);
        }
    }
    EndPaint(window, &ps);
}

void Press(HWND window, ControlView control)
{
    if (GetWindowLongW(window, GWL_STYLE) & WS_DISABLED) {
        MessageBeep(0);
        return;
    }
    SetCapture(window);
    control.pressed() = 1;
    SetFocus(window);
    Invalidate(window);
}

void Release(HWND window, ControlView control)
{
    if (!control.pressed())
        return;
    ReleaseCapture();
    control.pressed() = 0;
    Invalidate(window);
    // Sent, not posted: the parent may destroy this window while handling it; the record stays.
    SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(control.commandId(), 0),
                 reinterpret_cast<LPARAM>(window));
}

LRESULT HandleControlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, ControlView control)
{
    switch (message) {
    case WM_SETFOCUS:
        control.focused() = 1;
        Invalidate(window);
        return 0;
    case WM_KILLFOCUS:
        control.focused() = 0;
        Invalidate(window);
        return 0;
    case WM_SETTEXT:
        // The caption is drawn from the record; the window keeps its text too, so that the
        // platform (and a screen reader) can name the button.
        if (control.kind == Kind::Button)
            CopyText(control.button->caption, kCaptionChars, reinterpret_cast<const wchar_t*>(lParam));
        break;
    case WM_ENABLE:
        Invalidate(window);
        return 0;
    case WM_PAINT:
        PaintControl(window, control);
        return 0;
    case WM_LBUTTONDOWN:
        Press(window, control);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN)
            Press(window, control);
        return 0;
    case WM_LBUTTONUP:
        Release(window, control);
        return 0;
    case WM_KEYUP:
        if (wParam == VK_RETURN)
            Release(window, control);
        return 0;
    case WM_CAPTURECHANGED:
        return 0;
    case WM_NCDESTROY:
        // The record outlives the window: it must not keep the handle of a window that is gone.
        if (control.window() == window)
            control.window() = nullptr;
        control.pressed() = 0;
        control.focused() = 0;
        break;
    }
    // Desktop Win32 needs the default handling of the messages the device never sends its
    // controls (creation, hit testing, sizing); answering them with 0 would refuse the window.
    return DefWindowProcW(window, message, wParam, lParam);
}

template <typename Record>
Record* RecordOf(HWND window)
{
    return reinterpret_cast<Record*>(GetWindowLongPtrW(window, GWLP_ID));
}

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ButtonControl* record = RecordOf<ButtonControl>(window);
    if (!record)
        return DefWindowProcW(window, message, wParam, lParam);
    return HandleControlMessage(window, message, wParam, lParam, ControlView{Kind::Button, record, nullptr});
}

LRESULT CALLBACK PictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PictureControl* record = RecordOf<PictureControl>(window);
    if (!record)
        return DefWindowProcW(window, message, wParam, lParam);
    return HandleControlMessage(window, message, wParam, lParam, ControlView{Kind::Picture, nullptr, record});
}

template <typename Record>
void StorePlace(Record& control, int x, int y, int width, int height)
{
    control.x = x;
    control.y = y;
    control.width = width;
    control.height = height;
}

template <typename Record>
bool MoveRecord(Record& control, int x, int y, int width, int height)
{
    StorePlace(control, x, y, width, height);
    return control.window && MoveWindow(control.window, x, y, width, height, TRUE);
}

template <typename Record>
bool SetRecordImage(Record& control, HBITMAP image)
{
    control.image = image;
    Invalidate(control.window);
    return image != nullptr;
}

template <typename Record>
void DestroyRecord(Record& control)
{
    if (control.window) {
        HWND window = control.window;
        control.window = nullptr;
        DestroyWindow(window);
    }
    control.pressed = 0;
    control.focused = 0;
}

template <typename Record>
bool CreateRecord(Record& control, const wchar_t* className, WNDPROC proc, int x, int y, int width, int height,
                  HWND parent, int commandId, HINSTANCE instance)
{
    control.instance = instance;
    control.commandId = commandId;
    StorePlace(control, x, y, width, height);
    control.pressed = 0;
    control.focused = 0;
    if (!RegisterControlClass(instance, className, proc))
        return false;
    control.window = CreateControlWindow(className, &control, x, y, width, height, parent, instance);
    return control.window != nullptr;
}

}  // namespace

bool CreateButtonControl(ButtonControl& control, int x, int y, int width, int height, HWND parent, int commandId,
                         HINSTANCE instance)
{
    return CreateRecord(control, kButtonClass, ButtonProc, x, y, width, height, parent, commandId, instance);
}

bool CreatePictureControl(PictureControl& control, int x, int y, int width, int height, HWND parent, int commandId,
                          HINSTANCE instance)
{
    return CreateRecord(control, kPictureClass, PictureProc, x, y, width, height, parent, commandId, instance);
}

bool SetControlImage(ButtonControl& control, HBITMAP image) { return SetRecordImage(control, image); }
bool SetControlImage(PictureControl& control, HBITMAP image) { return SetRecordImage(control, image); }
bool MoveControl(ButtonControl& control, int x, int y, int width, int height)
{
    return MoveRecord(control, x, y, width, height);
}
bool MoveControl(PictureControl& control, int x, int y, int width, int height)
{
    return MoveRecord(control, x, y, width, height);
}
void DestroyControl(ButtonControl& control) { DestroyRecord(control); }
void DestroyControl(PictureControl& control) { DestroyRecord(control); }

FaceSource ButtonFaceSource(int imageWidth, int imageHeight, bool pressed)
{
    const int half = imageWidth / 2;
    return FaceSource{pressed ? half : 0, 0, half, imageHeight};
}

int CaptionDesignHeight() { return ScaleY(12); }
int CaptionFloorHeight() { return ScaleY(10); }
int CaptionPadding() { return ScaleX(2) + 1; }

// The device draws captions in its system font (Tahoma); here the same face, scaled with the screen.
HFONT CreateCaptionFont(int height)
{
    LOGFONTW lf{};
    lf.lfHeight = -height;
    lf.lfWeight = FW_NORMAL;
    lf.lfQuality = ANTIALIASED_QUALITY;
    CopyText(lf.lfFaceName, LF_FACESIZE, L"Tahoma");
    return CreateFontIndirectW(&lf);
}

int MeasureCaption(HDC dc, const wchar_t* caption, int height)
{
    if (!dc || !caption || !caption[0])
        return 0;
    HFONT font = CreateCaptionFont(height);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32W(dc, caption, static_cast<int>(wcslen(caption)), &size);
    if (font) {
        SelectObject(dc, old);
        DeleteObject(font);
    }
    return size.cx;
}

namespace {

int Sum(const int* values, int count)
{
    int total = 0;
    for (int i = 0; i < count; ++i)
        total += values[i];
    return total;
}

// Widths for needs that fit the room: the design widths, or the needs where those are wider;
// what the row lacks is taken a pixel at a time from the button with the most to spare.
void SpreadWidths(const int* designWidths, const int* needs, int count, int room, int* widths)
{
    for (int i = 0; i < count; ++i)
        widths[i] = needs[i] > designWidths[i] ? needs[i] : designWidths[i];
    for (int excess = Sum(widths, count) - room; excess > 0; --excess) {
        int widest = 0;
        for (int i = 1; i < count; ++i) {
            if (widths[i] - needs[i] > widths[widest] - needs[widest])
                widest = i;
        }
        --widths[widest];
    }
}

}  // namespace

CaptionRow FitCaptionRow(const int* designWidths, int count, int rowWidth, int gap, int padding, int designHeight,
                         int floorHeight, const CaptionMeasure& measure)
{
    CaptionRow row{};
    if (count <= 0)
        return row;
    if (count > kMaxRowButtons)
        count = kMaxRowButtons;
    if (floorHeight > designHeight)
        floorHeight = designHeight;
    const int room = rowWidth - gap * (count - 1);
    int needs[kMaxRowButtons]{};
    for (int height = designHeight; height >= floorHeight; --height) {
        for (int i = 0; i < count; ++i)
            needs[i] = measure(i, height) + 2 * padding;
        if (Sum(needs, count) <= room) {
            row.fontHeight = height;
            row.fits = true;
            SpreadWidths(designWidths, needs, count, room, row.widths);
            return row;
        }
    }
    // Not even the floor height fits: share the row in proportion to what each caption needs.
    row.fontHeight = floorHeight;
    const int total = Sum(needs, count);
    for (int i = 0; i < count; ++i)
        row.widths[i] = room > 0 && total > 0 ? static_cast<int>(static_cast<long long>(room) * needs[i] / total) : 0;
    return row;
}
