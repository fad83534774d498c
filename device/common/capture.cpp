// Screen capture to PNG: BitBlt from the screen DC into a DIB section, encoded with WIC.
#include <windows.h>
#include "capture.h"

#include <wincodec.h>
#include <strsafe.h>

#include "device_logic.h"
#include "qk/scoped.h"

namespace device {

namespace {

// Writes "what (0xHHHHHHHH)" into the caller's buffer; a null or zero-size buffer means the caller
// wants no reason.
void Reason(wchar_t* reason, size_t chars, const wchar_t* what, HRESULT hr)
{
    if (reason && chars)
        StringCchPrintfW(reason, chars, L"%s (0x%08lX)", what, static_cast<unsigned long>(hr));
}

}  // namespace

// A path starting with '/' is a host Unix path mapped onto drive Z with backslashes, e.g.
// /tmp/s.png becomes Z:\tmp\s.png; other paths go through DeviceToHostPath. out is emptied first
// so a failure leaves no stale text; false when out is too small.
bool HostToWindowsPath(const wchar_t* path, wchar_t* out, size_t chars)
{
    if (chars == 0)
        return false;
    out[0] = 0;
    if (path[0] != L'/')
        return DeviceToHostPath(path, out, chars);
    if (FAILED(StringCchPrintfW(out, chars, L"Z:%s", path)))
        return false;
    for (wchar_t* p = out; *p; ++p)
        if (*p == L'/')
            *p = L'\\';
    return true;
}

// Order: check the area, resolve the path, copy the screen into a DIB, make it opaque, encode to a
// temporary file, rename. Each side is limited to 1 through 8192 pixels.
bool SaveScreenPng(const RECT& area, const wchar_t* path, wchar_t* reason, size_t reasonChars)
{
    int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
        Reason(reason, reasonChars, L"empty or oversized capture area", E_INVALIDARG);
        return false;
    }
    wchar_t file[MAX_PATH];
    if (!HostToWindowsPath(path, file, MAX_PATH)) {
        Reason(reason, reasonChars, L"path too long", E_INVALIDARG);
        return false;
    }

    // A null window gives a DC for the whole screen.
    ScopedWindowDc screen(nullptr);
    ScopedDibCanvas px(w, h);  // top-down: the first row is the taskbar
    if (!screen.get() || !px.Valid()) {
        Reason(reason, reasonChars, L"cannot get the screen or a bitmap", HRESULT_FROM_WIN32(GetLastError()));
        return false;
    }
    if (!BitBlt(px.dc(), 0, 0, w, h, screen.get(), area.left, area.top, SRCCOPY | CAPTUREBLT)) {
        Reason(reason, reasonChars, L"BitBlt from the screen failed", HRESULT_FROM_WIN32(GetLastError()));
        return false;
    }
    // Makes sure the BitBlt has finished before the DIB memory is read directly.
    GdiFlush();
    // The screen has no alpha; make every pixel opaque so viewers do not show holes.
    uint32_t* pixel = px.pixels();
    // Counted in size_t so the product cannot overflow int; a 240x320 area gives 76800 pixels.
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i)
        pixel[i] |= 0xFF000000u;

    // COM stays initialized for the rest of the call; the factory is declared after it, so it is
    // released first.
    ScopedComInit com;
    ScopedComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.put()));
    if (FAILED(hr)) {
        Reason(reason, reasonChars, L"no imaging component", hr);
        return false;
    }
    // Written beside the target and renamed, so a reader never sees half a file.
    wchar_t temp[MAX_PATH];
    if (FAILED(StringCchPrintfW(temp, MAX_PATH, L"%s.tmp", file))) {
        Reason(reason, reasonChars, L"path too long", E_INVALIDARG);
        return false;
    }
    {
        ScopedComPtr<IWICStream> stream;
        ScopedComPtr<IWICBitmapEncoder> encoder;
        ScopedComPtr<IWICBitmapFrameEncode> frame;
        hr = factory->CreateStream(stream.put());
        if (SUCCEEDED(hr))
            hr = stream->InitializeFromFilename(temp, GENERIC_WRITE);
        if (FAILED(hr)) {
            Reason(reason, reasonChars, L"cannot create the file", hr);
            return false;
        }
        hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put());
        if (SUCCEEDED(hr))
            hr = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
        if (SUCCEEDED(hr))
            hr = encoder->CreateNewFrame(frame.put(), nullptr);
        if (SUCCEEDED(hr))
            hr = frame->Initialize(nullptr);
        if (SUCCEEDED(hr))
            hr = frame->SetSize(w, h);
        // SetPixelFormat may replace the format with the nearest one the encoder supports; only
        // BGRA or BGR are accepted because both match the buffer's 4 bytes per pixel.
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
        if (SUCCEEDED(hr))
            hr = frame->SetPixelFormat(&format);
        if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) &&
            !IsEqualGUID(format, GUID_WICPixelFormat32bppBGR))
            hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
        if (SUCCEEDED(hr))
            hr = frame->WritePixels(h, w * 4, w * h * 4, reinterpret_cast<BYTE*>(px.pixels()));
        if (SUCCEEDED(hr))
            hr = frame->Commit();
        if (SUCCEEDED(hr))
            hr = encoder->Commit();
        if (FAILED(hr)) {
            Reason(reason, reasonChars, L"PNG encoding failed", hr);
            DeleteFileW(temp);
            return false;
        }
    }
    // Replaces any existing target; on failure the temporary file is deleted so none is left
    // behind.
    if (!MoveFileExW(temp, file, MOVEFILE_REPLACE_EXISTING)) {
        Reason(reason, reasonChars, L"cannot move the file into place", HRESULT_FROM_WIN32(GetLastError()));
        DeleteFileW(temp);
        return false;
    }
    return true;
}

}  // namespace device
