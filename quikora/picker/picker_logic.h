// The picker's logic without windows: which names the filter shows, how a tree item's path and a
// folder's search pattern are joined in bounded buffers, the images of the tree's states and the
// double Return.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Images of the icon strip: open folder, closed folder, file.
constexpr int kPickerOpenFolder = 0;
constexpr int kPickerClosedFolder = 1;
constexpr int kPickerFile = 2;
constexpr int kPickerIconCount = 3;

// The filter that admits every file.
inline constexpr wchar_t kPickerAnyFile[] = L"*.";

// The name ends as one of the filter's entries (each written backwards, joined by bars; compared
// case-sensitively), or the filter is "*.".
bool NameMatchesFilter(const wchar_t* name, const wchar_t* filter);

// "." and "..".
bool IsDotEntry(const wchar_t* name);

// Appends one tree item's text to a path being built from the root down: the root's "\" starts
// it, every later name follows a single backslash. False when the path does not fit pathChars:
// it is then cut (and always terminated), never overrun.
bool AppendPathComponent(wchar_t* path, size_t pathChars, const wchar_t* name);

// The path of names given from the root down ("\", "Windows", "calc.exe" -> "\Windows\calc.exe").
// False when cut.
bool JoinTreePath(const wchar_t* const* namesFromRoot, size_t count, wchar_t* out, size_t outChars);

// The search pattern that lists a folder: "\*.*" for the root, "<folder>\*.*" otherwise. False
// (and an empty pattern) when it does not fit.
bool FolderPattern(const wchar_t* folderPath, wchar_t* out, size_t outChars);

// Whether a selected tree item may be saved: a file whose name passes the filter, or with "*."
// anything at all.
bool IsAcceptable(const wchar_t* name, bool isFolder, const wchar_t* filter);

// What a folder shows: open while it is expanded, closed otherwise.
constexpr int FolderImage(bool expanded) { return expanded ? kPickerOpenFolder : kPickerClosedFolder; }

// Return pressed twice within this many milliseconds saves.
constexpr DWORD kDoubleReturnMs = 2000;
struct ReturnKeyTracker {
    bool pressedBefore = false;
    DWORD lastTick = 0;
};
// Records a Return at tick now; true when the previous one came less than kDoubleReturnMs before
// (tick counts wrap after 49 days; the difference is taken modulo 2^32).
bool SecondReturn(ReturnKeyTracker& tracker, DWORD now);

// Design units n at the screen's density: (n * dpi + 48) / 96.
constexpr int DensityScaled(int n, int dpi) { return (n * dpi + 48) / 96; }

// A colour close enough to pure green (the strip's transparent colour, which JPEG cannot keep
// exact) to count as it.
bool IsKeyGreen(BYTE r, BYTE g, BYTE b);

// Bytes of a monochrome mask of width x height, each row padded to 16 bits (CreateBitmap's rows).
size_t StripMaskBytes(int width, int height);
// The icon strip's mask from its 32-bit pixels (0xAARRGGBB, rows top-down): bit set (transparent)
// where a pixel is key green, which then becomes black, so that the strip draws through the mask
// alone; the alpha of every pixel is cleared. mask holds StripMaskBytes(width, height).
void MakeStripMask(uint32_t* pixels, int width, int height, BYTE* mask);
