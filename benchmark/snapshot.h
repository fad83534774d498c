// The screen snapshot of Benchmark's view and compare pages: the whole screen as a JPEG of
// quality 90 under the next free number in the documents folder, written with libjpeg.
#pragma once

#include <windows.h>

#include <cstddef>

#include "qk/scoped.h"

constexpr int kSnapshotQuality = 90;

// Why a snapshot was not saved; None when it was.
enum class SnapshotFailure {
    None,
    FolderMissing,     // the documents folder (or the path to it) does not exist
    FolderReadOnly,    // the folder or the storage refuses the new file
    StorageFull,
    NotWritten,        // any other failure to create or write the file, a name too long included
    NoPicture,         // the screen could not be captured or converted (out of memory)
    Encoder,           // the JPEG library stopped with an error
};

// A 24-bit bottom-up copy of a bitmap whose rows start on 4-byte boundaries: stride is the width
// rounded up to a multiple of 4 pixels, the pixels are blue, green, red.
class DibBuffer {
public:
    DibBuffer() = default;

    // Makes the buffer's own bitmap of width by height pixels (deleting an earlier one).
    bool Create(int width, int height);
    // Reads source's size, creates the buffer at that size and copies the picture in.
    bool CopyFrom(HBITMAP source);
    void Destroy();

    int width = 0;
    int height = 0;
    int stride = 0;
    unsigned char* pixels = nullptr;
    ScopedGdiObject<HBITMAP> bitmap;
};

// The stride of a row of width 24-bit pixels, in pixels.
int DibStride(int width);

// Bottom-up blue-green-red rows of stride pixels into top-down red-green-blue rows of width pixels
// (width * height * 3 bytes).
void DibToRgbRows(const unsigned char* dibPixels, int width, int height, int stride, unsigned char* rgb);

// Compresses top-down RGB rows into a JPEG file: baseline, YCbCr with both colour components
// subsampled 2 by 2, the given quality. Returns 1 on success, 0 on failure; a file that was created
// and not completed is removed. failure (optional) receives the reason.
int WriteJpegFile(const wchar_t* path, int width, int height, int quality, const unsigned char* rgbRows,
                  SnapshotFailure* failure = nullptr);

// Converts bitmap to RGB rows through a DibBuffer and writes it with WriteJpegFile.
int SaveBitmapAsJpeg(const wchar_t* path, int quality, HBITMAP bitmap, SnapshotFailure* failure = nullptr);

// folder, a backslash, number and ".jpg" into out; false (out empty) when it would not fit.
bool FormatSnapshotPath(wchar_t* out, size_t chars, const wchar_t* folder, int number);
// The first name of that form, counting from 1, that names nothing on storage. False when the
// names no longer fit in chars.
bool NextSnapshotPath(wchar_t* out, size_t chars, const wchar_t* folder);

// The reason's text for the user (from the string files).
const wchar_t* SnapshotFailureText(SnapshotFailure failure);

// Captures the whole screen as a 24-bit bottom-up DIB section of the screen's size; nullptr when
// it cannot. The caller deletes the bitmap.
HBITMAP CaptureScreen(int* width, int* height);

// Takes the snapshot and tells the user (a box owned by window) the file's name, or that it failed
// and why.
void Snapshot(HWND window);
