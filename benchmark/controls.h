// The benchmark's own drawn controls: a push button whose face comes from a two-state image
// (normal half left, pressed half right) and a picture stretched over its whole window. Both send
// WM_COMMAND(commandId) to their parent on release of the pen or of the Return key.
#pragma once

#include <windows.h>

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
