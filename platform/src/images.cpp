// Pictures as the device's shell loads and draws them: SHLoadImageFile through the Windows Imaging
// Component, TransparentImage over TransparentBlt.
#include <ce/ce.h>

#include "internal.h"

#include "qk/scoped.h"

#include <wincodec.h>

#include <string>

namespace ce {

using detail::Log;

namespace {

// The skins' key colour, which transparent pixels take so that TransparentImage leaves them out.
constexpr DWORD kKeyPixel = 0x00FF00FF;

}  // namespace

HBITMAP SHLoadImageFile(LPCWSTR path) {
    if (!path || !*path) return nullptr;
    const std::wstring file = detail::Win32PathFromDevice(path);
    ScopedComInit com;
    ScopedComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()));
    if (FAILED(hr)) {
        Log(L"SHLoadImageFile: no imaging component (0x%08lX)", hr);
        return nullptr;
    }
    ScopedComPtr<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromFilename(file.c_str(), nullptr, GENERIC_READ,
                                            WICDecodeMetadataCacheOnDemand, decoder.put());
    if (FAILED(hr)) {
        Log(L"SHLoadImageFile: %ls missing or not a picture (0x%08lX)", file.c_str(), hr);
        return nullptr;
    }
    ScopedComPtr<IWICBitmapFrameDecode> frame;
    ScopedComPtr<IWICFormatConverter> converter;
    UINT width = 0, height = 0;
    if (FAILED(hr = decoder->GetFrame(0, frame.put())) ||
        FAILED(hr = factory->CreateFormatConverter(converter.put())) ||
        FAILED(hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                          WICBitmapDitherTypeNone, nullptr, 0.0,
                                          WICBitmapPaletteTypeCustom)) ||
        FAILED(hr = converter->GetSize(&width, &height))) {
        Log(L"SHLoadImageFile: %ls cannot be decoded (0x%08lX)", file.c_str(), hr);
        return nullptr;
    }
    if (width == 0 || height == 0 || width > 16384 || height > 16384) {
        Log(L"SHLoadImageFile: %ls has an unusable size %ux%u", file.c_str(), width, height);
        return nullptr;
    }
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = static_cast<LONG>(width);
    bi.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        Log(L"SHLoadImageFile: no memory for %ux%u pixels", width, height);
        return nullptr;
    }
    const UINT stride = width * 4;
    hr = converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits));
    if (FAILED(hr)) {
        Log(L"SHLoadImageFile: %ls pixels unreadable (0x%08lX)", file.c_str(), hr);
        DeleteObject(bitmap);
        return nullptr;
    }
    // Fully transparent pixels (a GIF's transparent index, a PNG's clear areas) take the skins' key
    // colour: the suite draws pictures opaquely or keyed on magenta, never by their alpha.
    DWORD* pixel = static_cast<DWORD*>(bits);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
        if ((pixel[i] >> 24) == 0) pixel[i] = kKeyPixel;
    }
    return bitmap;
}

BOOL TransparentImage(HDC dst, int x, int y, int w, int h, HANDLE src, int xs, int ys, int ws, int hs,
                      COLORREF key) {
    if (!dst || !src) return FALSE;
    const DWORD type = GetObjectType(src);
    if (type == OBJ_DC || type == OBJ_MEMDC) {
        return TransparentBlt(dst, x, y, w, h, static_cast<HDC>(src), xs, ys, ws, hs, key);
    }
    if (type != OBJ_BITMAP) {
        Log(L"TransparentImage: source %p is neither a bitmap nor a device context", src);
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    HDC memory = CreateCompatibleDC(dst);
    if (!memory) return FALSE;
    HGDIOBJ old = SelectObject(memory, src);
    if (!old) {
        // A bitmap can be selected into one context at a time; the caller still holds it in one.
        Log(L"TransparentImage: bitmap %p is selected into another context", src);
        DeleteDC(memory);
        return FALSE;
    }
    const BOOL ok = TransparentBlt(dst, x, y, w, h, memory, xs, ys, ws, hs, key);
    SelectObject(memory, old);
    DeleteDC(memory);
    return ok;
}

}  // namespace ce
