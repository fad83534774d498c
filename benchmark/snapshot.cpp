// Screen snapshot: capture the display into a 24-bit bitmap, turn its bottom-up BGR rows into
// top-down RGB rows and compress them with libjpeg into the next numbered file of the documents
// folder. A file that cannot be completed is removed and the user is told why.
#include "snapshot.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>

#include <jpeglib.h>
#include <jerror.h>

#include <ce/ce.h>

#include "qk/debug_log.h"
#include "qk/runtime.h"
#include "qk/text.h"

namespace {

// libjpeg's error manager with the place a fatal error returns to. The library's own fatal-error
// routine would end the process; ours jumps back into WriteJpegFile.
struct JpegErrorManager {
    jpeg_error_mgr base;
    jmp_buf recovery;
};

// Library messages are formatted (as the library expects of this routine) and dropped: none
// reaches the user or the log.
void DiscardJpegMessage(j_common_ptr cinfo)
{
    char buffer[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, buffer);
}

[[noreturn]] void ReturnFromJpegError(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->recovery, 1);
}

// The reason behind a failed create or write, from the C runtime's last error.
SnapshotFailure FailureFromLastError()
{
    switch (_doserrno) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
        return SnapshotFailure::FolderMissing;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return SnapshotFailure::FolderReadOnly;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return SnapshotFailure::StorageFull;
    default:
        break;
    }
    switch (errno) {
    case ENOENT: return SnapshotFailure::FolderMissing;
    case EACCES: case EPERM: case EROFS: return SnapshotFailure::FolderReadOnly;
    case ENOSPC: return SnapshotFailure::StorageFull;
    default: return SnapshotFailure::NotWritten;
    }
}

void Report(SnapshotFailure* out, SnapshotFailure failure)
{
    if (out) *out = failure;
}

// Closes and removes a file that was not completed, so that no broken picture stays under its
// number.
void DiscardFile(FILE* file, const wchar_t* path)
{
    fclose(file);
    DeleteFileW(path);
}

// The part of WriteJpegFile between setjmp and the jump back: it holds no object with a
// destructor, so a jump out of the library skips nothing that must run. Returns 0 when the
// library finished, else the library's message code.
int CompressRows(jpeg_compress_struct* cinfo, JpegErrorManager* errors, FILE* file, int width, int height,
                 int quality, const unsigned char* rgbRows)
{
    if (setjmp(errors->recovery)) return errors->base.msg_code != 0 ? errors->base.msg_code : -1;
    jpeg_create_compress(cinfo);
    jpeg_stdio_dest(cinfo, file);
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgbRows + rowBytes * cinfo->next_scanline);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return 0;
}

// A 24-bit bottom-up (positive height) uncompressed bitmap of width by height pixels.
BITMAPINFO Dib24Info(int width, int height, LONG pixelsPerMetre)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 3;
    info.bmiHeader.biXPelsPerMeter = pixelsPerMetre;
    info.bmiHeader.biYPelsPerMeter = pixelsPerMetre;
    return info;
}

}  // namespace

int DibStride(int width) { return (width + 3) / 4 * 4; }

bool DibBuffer::Create(int newWidth, int newHeight)
{
    Destroy();
    if (newWidth <= 0 || newHeight <= 0) return false;
    int newStride = DibStride(newWidth);
    BITMAPINFO info = Dib24Info(newStride, newHeight, 3780);    // 96 dots per inch
    void* bits = nullptr;
    {
        ScopedWindowDc screen(nullptr);
        bitmap.Reset(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    }
    if (!bitmap) return false;
    pixels = static_cast<unsigned char*>(bits);
    width = newWidth;
    height = newHeight;
    stride = newStride;
    return true;
}

bool DibBuffer::CopyFrom(HBITMAP source)
{
    BITMAP info = {};
    if (!source || GetObjectW(source, sizeof(info), &info) == 0) return false;
    if (!Create(info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight)) return false;
    bool copied = false;
    {
        ScopedMemoryDc from(nullptr);
        ScopedMemoryDc to(nullptr);
        if (from && to) {
            ScopedSelect fromSelection(from.get(), source);
            ScopedSelect toSelection(to.get(), bitmap.get());
            copied = BitBlt(to.get(), 0, 0, width, height, from.get(), 0, 0, SRCCOPY) != FALSE;
            GdiFlush();
        }
    }
    if (!copied) Destroy();
    return copied;
}

void DibBuffer::Destroy()
{
    bitmap.Reset();
    pixels = nullptr;
    width = height = stride = 0;
}

void DibToRgbRows(const unsigned char* dibPixels, int width, int height, int stride, unsigned char* rgb)
{
    for (int i = 0; i < height; ++i) {
        const unsigned char* from = dibPixels + static_cast<size_t>(height - 1 - i) * stride * 3;
        unsigned char* to = rgb + static_cast<size_t>(i) * width * 3;
        for (int j = 0; j < width; ++j) {
            to[j * 3 + 0] = from[j * 3 + 2];
            to[j * 3 + 1] = from[j * 3 + 1];
            to[j * 3 + 2] = from[j * 3 + 0];
        }
    }
}

int WriteJpegFile(const wchar_t* path, int width, int height, int quality, const unsigned char* rgbRows,
                  SnapshotFailure* failure)
{
    Report(failure, SnapshotFailure::None);
    FILE* file = _wfopen(path, L"wb");
    if (!file) {
        Report(failure, FailureFromLastError());
        return 0;
    }

    jpeg_compress_struct cinfo = {};
    JpegErrorManager errors = {};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ReturnFromJpegError;
    errors.base.output_message = DiscardJpegMessage;

    int code = CompressRows(&cinfo, &errors, file, width, height, quality, rgbRows);
    jpeg_destroy_compress(&cinfo);
    if (code != 0) {
        // A short write of the library's destination is a full or failing storage; anything
        // else is the encoder's own error (a bad size, no memory).
        Report(failure, code == JERR_FILE_WRITE ? FailureFromLastError() : SnapshotFailure::Encoder);
        DiscardFile(file, path);
        return 0;
    }
    // The library's last block may still sit in the stream's buffer: a failure to write it out
    // is a failed snapshot too.
    if (fflush(file) != 0 || ferror(file)) {
        Report(failure, FailureFromLastError());
        DiscardFile(file, path);
        return 0;
    }
    if (fclose(file) != 0) {
        Report(failure, FailureFromLastError());
        DeleteFileW(path);
        return 0;
    }
    return 1;
}

int SaveBitmapAsJpeg(const wchar_t* path, int quality, HBITMAP bitmap, SnapshotFailure* failure)
{
    DibBuffer dib;
    if (!dib.CopyFrom(bitmap)) {
        Report(failure, SnapshotFailure::NoPicture);
        return 0;
    }
    size_t bytes = static_cast<size_t>(dib.width) * static_cast<size_t>(dib.height) * 3;
    auto* rgb = static_cast<unsigned char*>(malloc(bytes));
    if (!rgb) {
        Report(failure, SnapshotFailure::NoPicture);
        return 0;
    }
    DibToRgbRows(dib.pixels, dib.width, dib.height, dib.stride, rgb);
    int result = WriteJpegFile(path, dib.width, dib.height, quality, rgb, failure);
    free(rgb);
    return result;
}

bool FormatSnapshotPath(wchar_t* out, size_t chars, const wchar_t* folder, int number)
{
    wchar_t name[32];
    swprintf(name, 32, L"\\%d.jpg", number);
    return JoinText(out, chars, {folder, name});
}

bool NextSnapshotPath(wchar_t* out, size_t chars, const wchar_t* folder)
{
    // Any entry of that name, file or folder, readable or not, keeps its number: a snapshot never
    // replaces what is there.
    for (int n = 1; n > 0; ++n) {
        if (!FormatSnapshotPath(out, chars, folder, n)) return false;
        if (GetFileAttributesW(out) == INVALID_FILE_ATTRIBUTES) return true;
    }
    out[0] = L'\0';
    return false;
}

const wchar_t* SnapshotFailureText(SnapshotFailure failure)
{
    switch (failure) {
    case SnapshotFailure::FolderMissing: return GetString(L"String15BenchMark");
    case SnapshotFailure::FolderReadOnly: return GetString(L"String16BenchMark");
    case SnapshotFailure::StorageFull: return GetString(L"String17BenchMark");
    case SnapshotFailure::NoPicture:
    case SnapshotFailure::Encoder: return GetString(L"String19BenchMark");
    case SnapshotFailure::NotWritten:
    case SnapshotFailure::None: break;
    }
    return GetString(L"String18BenchMark");
}

HBITMAP CaptureScreen(int* width, int* height)
{
    *width = *height = 0;
    ScopedCreatedDc display(CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr));
    if (!display) return nullptr;
    int w = ce::GetDeviceCaps(display.get(), HORZRES);
    int h = ce::GetDeviceCaps(display.get(), VERTRES);

    BITMAPINFO info = Dib24Info(w, h, 0);
    void* bits = nullptr;
    ScopedGdiObject<HBITMAP> capture(
        w > 0 && h > 0 ? CreateDIBSection(display.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr);
    if (!capture) return nullptr;
    bool copied = false;
    {
        ScopedMemoryDc memory(display.get());
        ScopedSelect selection(memory.get(), capture.get());
        copied = memory && BitBlt(memory.get(), 0, 0, w, h, display.get(), 0, 0, SRCCOPY);
    }
    if (!copied) return nullptr;
    *width = w;
    *height = h;
    return capture.Release();
}

void Snapshot(HWND window)
{
    int width = 0, height = 0;
    ScopedGdiObject<HBITMAP> capture(CaptureScreen(&width, &height));

    // Without a documents folder the name starts with the backslash: the root folder.
    wchar_t folder[MAX_PATH] = {};
    if (!ce::SHGetSpecialFolderPath(window, folder, CSIDL_PERSONAL, FALSE)) folder[0] = L'\0';

    wchar_t path[MAX_PATH] = {};
    SnapshotFailure failure = SnapshotFailure::None;
    int saved = 0;
    if (!capture)
        failure = SnapshotFailure::NoPicture;
    else if (!NextSnapshotPath(path, MAX_PATH, folder))
        failure = SnapshotFailure::NotWritten;
    else
        saved = SaveBitmapAsJpeg(path, kSnapshotQuality, capture.get(), &failure);
    capture.Reset();

    if (saved) {
        DebugLog(kLogBenchmark, L"Snapshot(0x%X) done [%s]", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(window)),
                 path);
        MessageBoxW(window, path, GetString(L"String12BenchMark"), MB_ICONINFORMATION);
        return;
    }

    DebugLog(kLogBenchmark, L"Snapshot(0x%X) failed [%s] reason %d", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(window)),
             path, static_cast<int>(failure));
    // The reason on its own line; the name, when there was one, says where it was meant to go.
    wchar_t text[3 * 256 + MAX_PATH];
    CopyText(text, std::size(text), GetString(L"String14BenchMark"));
    AppendText(text, std::size(text), L"\n");
    AppendText(text, std::size(text), SnapshotFailureText(failure));
    if (path[0]) {
        AppendText(text, std::size(text), L"\n");
        AppendText(text, std::size(text), path);
    }
    MessageBeep(MB_ICONEXCLAMATION);
    MessageBoxW(window, text, L"Quikora", MB_ICONEXCLAMATION);
}
