// The benchmark's own drawn controls: a push button whose face comes from a two-state image
// (normal half left, pressed half right) and a picture stretched over its whole window. Both send
// WM_COMMAND(commandId) to their parent on release of the pen or of the Return key.
#pragma once

#include <windows.h>

#include <functional>

constexpr size_t kCaptionChars = 260;

// One per button slot. Static records that outlive their windows: a page switch destroys the
// window from inside its own click, and the record stays valid.
struct ButtonControl {
    HWND window;
    HBITMAP image;  // borrowed: the program's image table owns it
    HINSTANCE instance;
    int commandId;
    BYTE pressed;
    BYTE focused;
    int x, y, width, height;
    wchar_t caption[kCaptionChars];
    int captionHeight;  // font height of the caption in pixels; 0 is the design height
};

struct PictureControl {
    HWND window;
    HBITMAP image;  // borrowed
    HINSTANCE instance;
    int commandId;
    int x, y, width, height;
    BYTE pressed;
    BYTE focused;
};

inline constexpr wchar_t kButtonClass[] = L"GButton";
inline constexpr wchar_t kPictureClass[] = L"PictureBox";

bool CreateButtonControl(ButtonControl& control, int x, int y, int width, int height, HWND parent, int commandId,
                         HINSTANCE instance);
bool CreatePictureControl(PictureControl& control, int x, int y, int width, int height, HWND parent, int commandId,
                          HINSTANCE instance);

// Stores the image and repaints; true when an image is set.
bool SetControlImage(ButtonControl& control, HBITMAP image);
bool SetControlImage(PictureControl& control, HBITMAP image);

// Stores the position and moves the window with repainting; true when the move succeeded.
bool MoveControl(ButtonControl& control, int x, int y, int width, int height);
bool MoveControl(PictureControl& control, int x, int y, int width, int height);

// Destroys the control's window when it has one; the record stays usable.
void DestroyControl(ButtonControl& control);
void DestroyControl(PictureControl& control);

// The part of a two-state face image a button shows: the left half normally, the right half
// while pressed (x = pressed * half width).
struct FaceSource {
    int x, y, width, height;
};
FaceSource ButtonFaceSource(int imageWidth, int imageHeight, bool pressed);

// Caption font heights in pixels: the design height, and the smallest a caption is shrunk to
// (Tahoma's 10-pixel size, a point below the charts' figures, still reads cleanly).
int CaptionDesignHeight();
int CaptionFloorHeight();
// The space a caption keeps from each side of its button: the face's frame (two units, as wide as
// the focus frame at the smaller scale) and a pixel clear of it.
int CaptionPadding();
// The caption font (Tahoma) at a height in pixels; the caller deletes it.
HFONT CreateCaptionFont(int height);
// The width in pixels of a caption drawn on dc in the caption font of that height.
int MeasureCaption(HDC dc, const wchar_t* caption, int height);

// A row of buttons whose captions must be read whole. Button i wants designWidths[i] and needs
// its caption's width plus padding on both sides; the row holds count buttons, gap apart, in
// rowWidth. The rule: the largest font height from design down to floor at which every caption
// fits; each button keeps its design width when the row has room and otherwise is widened to its
// caption, the room taken from the buttons whose captions leave them the most to spare. When
// even the floor height does not fit, fits is false and the widths share the row by need: the
// caption is then drawn cut with an ellipsis.
constexpr int kMaxRowButtons = 4;
struct CaptionRow {
    int fontHeight;
    int widths[kMaxRowButtons];
    bool fits;
};
// measure(i, height): the width in pixels of button i's caption at that font height.
using CaptionMeasure = std::function<int(int index, int fontHeight)>;
CaptionRow FitCaptionRow(const int* designWidths, int count, int rowWidth, int gap, int padding, int designHeight,
                         int floorHeight, const CaptionMeasure& measure);
