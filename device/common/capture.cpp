// Screen capture to PNG: BitBlt from the screen DC into a DIB section, encoded with WIC.
#include <windows.h>
#include "capture.h"

#include <wincodec.h>
#include <strsafe.h>

#include "device_logic.h"

namespace device {

namespace {

template <typename T>
struct ComPtr {
    T* p = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr()
    {
        if (p)
            p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

struct ScreenPixels {
    HDC screen = nullptr;
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    void* bits = nullptr;
    ScreenPixels() = default;
    ScreenPixels(const ScreenPixels&) = delete;
    ScreenPixels& operator=(const ScreenPixels&) = delete;
    ~ScreenPixels()
    {
        if (old)
            SelectObject(memory, old);
        if (bitmap)
            DeleteObject(bitmap);
        if (memory)
            DeleteDC(memory);
        if (screen)
            ReleaseDC(nullptr, screen);
    }
};

struct ComInit {
    HRESULT hr;
    ComInit() : hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    ~ComInit()
    {
        if (SUCCEEDED(hr))
            CoUninitialize();
    }
};

void Reason(wchar_t* reason, size_t chars, const wchar_t* what, HRESULT hr)
{
    if (reason && chars)
        StringCchPrintfW(reason, chars, L"%s (0x%08lX)", what, static_cast<unsigned long>(hr));
}

}  // namespace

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

    ScreenPixels px;
    px.screen = GetDC(nullptr);
    px.memory = px.screen ? CreateCompatibleDC(px.screen) : nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down: the first row is the taskbar
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    if (px.memory)
        px.bitmap = CreateDIBSection(px.screen, &bi, DIB_RGB_COLORS, &px.bits, nullptr, 0);
    if (!px.bitmap || !px.bits) {
        Reason(reason, reasonChars, L"cannot get the screen or a bitmap", HRESULT_FROM_WIN32(GetLastError()));
        return false;
    }
    px.old = SelectObject(px.memory, px.bitmap);
    if (!BitBlt(px.memory, 0, 0, w, h, px.screen, area.left, area.top, SRCCOPY | CAPTUREBLT)) {
        Reason(reason, reasonChars, L"BitBlt from the screen failed", HRESULT_FROM_WIN32(GetLastError()));
        return false;
    }
    GdiFlush();
    // The screen has no alpha; make every pixel opaque so viewers do not show holes.
    auto* pixel = static_cast<DWORD*>(px.bits);
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i)
        pixel[i] |= 0xFF000000u;

    ComInit com;
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(&factory));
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
        ComPtr<IWICStream> stream;
        ComPtr<IWICBitmapEncoder> encoder;
        ComPtr<IWICBitmapFrameEncode> frame;
        hr = factory->CreateStream(&stream);
        if (SUCCEEDED(hr))
            hr = stream->InitializeFromFilename(temp, GENERIC_WRITE);
        if (FAILED(hr)) {
            Reason(reason, reasonChars, L"cannot create the file", hr);
            return false;
        }
        hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
        if (SUCCEEDED(hr))
            hr = encoder->Initialize(stream.p, WICBitmapEncoderNoCache);
        if (SUCCEEDED(hr))
            hr = encoder->CreateNewFrame(&frame, nullptr);
        if (SUCCEEDED(hr))
            hr = frame->Initialize(nullptr);
        if (SUCCEEDED(hr))
            hr = frame->SetSize(w, h);
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
        if (SUCCEEDED(hr))
            hr = frame->SetPixelFormat(&format);
        if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) &&
            !IsEqualGUID(format, GUID_WICPixelFormat32bppBGR))
            hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
        if (SUCCEEDED(hr))
            hr = frame->WritePixels(h, w * 4, w * h * 4, static_cast<BYTE*>(px.bits));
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
    if (!MoveFileExW(temp, file, MOVEFILE_REPLACE_EXISTING)) {
        Reason(reason, reasonChars, L"cannot move the file into place", HRESULT_FROM_WIN32(GetLastError()));
        DeleteFileW(temp);
        return false;
    }
    return true;
}

}  // namespace device
