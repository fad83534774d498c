// Pixels: what the screen shows, plain bitmap records for tests to inspect, and PNG files through
// the Windows Imaging Component.
#include "uidriver.h"

#include "qk/scoped.h"

#include <wincodec.h>

#include <algorithm>
#include <climits>

namespace uidriver {

// Coordinates outside the bitmap give 0. Rows are stored top-down, so the index is y*width+x,
// computed in size_t so large bitmaps cannot overflow int.
uint32_t Bitmap::pixel(int x, int y) const {
    if (!Contains(x, y)) return 0;
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

// A non-positive side gives the default Bitmap with no pixels.
Bitmap MakeBitmap(int width, int height, uint32_t fill) {
    Bitmap b;
    if (width <= 0 || height <= 0) return b;
    b.width = width;
    b.height = height;
    b.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    return b;
}

// The area is clamped to the bitmap first. On a 4x4 bitmap, {-5,-5,10,10} scans 0..4 on both axes,
// at most 16 pixels. An inverted area counts nothing.
size_t CountPixels(const Bitmap& bitmap, const RECT& area, uint32_t colour) {
    const int left = std::max<LONG>(area.left, 0), top = std::max<LONG>(area.top, 0);
    const int right = std::min<LONG>(area.right, bitmap.width);
    const int bottom = std::min<LONG>(area.bottom, bitmap.height);
    size_t count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (bitmap.pixel(x, y) == colour) ++count;
    return count;
}

// Returns a half-open rectangle. The bounds start inverted so the first match sets all four sides;
// a single match at (3,2) gives {3,2,4,3}. If nothing matches, right is still INT_MIN and an empty
// RECT is returned.
RECT BoundsOfColour(const Bitmap& bitmap, uint32_t colour) {
    RECT bounds{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            if (bitmap.pixel(x, y) != colour) continue;
            bounds.left = std::min<LONG>(bounds.left, x);
            bounds.top = std::min<LONG>(bounds.top, y);
            bounds.right = std::max<LONG>(bounds.right, x + 1);
            bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
        }
    }
    if (bounds.right == INT_MIN) return RECT{};
    return bounds;
}

// Copies the screen DC into a DIB canvas with BitBlt. Every failure, including an empty rectangle,
// gives an empty Bitmap.
Bitmap CaptureScreenRect(const RECT& screenRect) {
    const int width = screenRect.right - screenRect.left;
    const int height = screenRect.bottom - screenRect.top;
    if (width <= 0 || height <= 0) return {};
    ScopedWindowDc screen(nullptr);
    if (!screen.get()) return {};
    ScopedDibCanvas canvas(width, height);  // top-down rows, as Bitmap keeps them
    if (!canvas.Valid()) return {};
    if (!BitBlt(canvas.dc(), 0, 0, width, height, screen.get(), screenRect.left, screenRect.top, SRCCOPY))
        return {};
    // Pixels are read straight from the DIB memory, so pending GDI drawing must be finished first.
    GdiFlush();
    Bitmap result = MakeBitmap(width, height, 0);
    const uint32_t* source = canvas.pixels();
    // The screen has no alpha; BitBlt leaves the byte 0.
    std::transform(source, source + result.pixels.size(), result.pixels.begin(),
                   [](uint32_t p) { return p | 0xFF000000u; });
    return result;
}

Bitmap CaptureScreen() {
    // The primary screen's size in pixels.
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return CaptureScreenRect(screen);
}

Bitmap CaptureWindow(HWND window) {
    RECT rect;
    // The window rectangle includes the frame and is already in screen coordinates.
    if (!GetWindowRect(window, &rect)) return {};
    return CaptureScreenRect(rect);
}

Bitmap CaptureClient(HWND window) {
    if (!IsWindow(window)) return {};
    return CaptureScreenRect(ClientRectOnScreen(window));
}

namespace {

// capture() once window's thread has finished the message it was handling, window has nothing
// left to paint and capture() gives the same picture twice in a row.
template <typename Capture>
Bitmap Settled(HWND window, DWORD limitMs, Capture capture) {
    // On the first pass last is empty, so at least two captures are needed before the picture
    // counts as settled.
    Bitmap last, now;
    // WaitUntil's result is ignored. The latest capture, which may be empty, is returned either
    // way.
    WaitUntil(
        [&] {
            if (!IsWindow(window)) return false;
            DWORD_PTR ignored = 0;
            // Returns once the window's thread has handled the message or 5 s have passed.
            // Anything queued before it has been processed by then.
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
            // A non-empty update region means a paint is still pending, so capturing now would be
            // premature.
            if (GetUpdateRect(window, nullptr, FALSE)) return false;
            now = capture();
            const bool same = !now.Empty() && now.width == last.width && now.height == last.height &&
                              now.pixels == last.pixels;
            last = now;
            return same;
        },
        limitMs, 60);
    return now;
}

}  // namespace

Bitmap SettledClient(HWND window, DWORD limitMs) {
    return Settled(window, limitMs, [&] { return CaptureClient(window); });
}

Bitmap SettledScreenRect(HWND window, const RECT& screenRect, DWORD limitMs) {
    return Settled(window, limitMs, [&] { return CaptureScreenRect(screenRect); });
}

namespace {

// Always returns false, so callers can return it directly. In LoadPng it is used with the comma
// operator to yield nullopt.
bool Fail(std::wstring* error, const wchar_t* step, HRESULT hr) {
    if (error) {
        wchar_t text[160];
        swprintf(text, ARRAYSIZE(text), L"%ls failed (HRESULT 0x%08lX)", step,
                 static_cast<unsigned long>(hr));
        *error = text;
    }
    return false;
}

// With ||, success returns true without calling Fail; failure returns Fail's false and fills
// error.
bool MakeFactory(ScopedComPtr<IWICImagingFactory>& factory, std::wstring* error) {
    const HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_PPV_ARGS(factory.put()));
    return SUCCEEDED(hr) || Fail(error, L"creating the imaging factory", hr);
}

}  // namespace

// Writes the pixels as 32-bit BGRA. A uint32_t 0xAARRGGBB sits in memory as B G R A on
// little-endian, so the buffer goes in unconverted. The pixel count must equal width*height.
bool SavePng(const Bitmap& bitmap, const std::wstring& path, std::wstring* error) {
    if (bitmap.Empty() ||
        bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height))
        return Fail(error, L"saving an empty or inconsistent bitmap", E_INVALIDARG);
    ScopedComInit com;
    if (!com.Usable()) return Fail(error, L"CoInitializeEx", com.result());
    ScopedComPtr<IWICImagingFactory> factory;
    if (!MakeFactory(factory, error)) return false;

    ScopedComPtr<IWICStream> stream;
    HRESULT hr = factory->CreateStream(stream.put());
    if (FAILED(hr)) return Fail(error, L"CreateStream", hr);
    hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    if (FAILED(hr)) return Fail(error, L"opening the file for writing", hr);
    ScopedComPtr<IWICBitmapEncoder> encoder;
    hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put());
    if (FAILED(hr)) return Fail(error, L"CreateEncoder(PNG)", hr);
    hr = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
    if (FAILED(hr)) return Fail(error, L"initialising the encoder", hr);
    ScopedComPtr<IWICBitmapFrameEncode> frame;
    hr = encoder->CreateNewFrame(frame.put(), nullptr);
    if (FAILED(hr)) return Fail(error, L"CreateNewFrame", hr);
    hr = frame->Initialize(nullptr);
    if (FAILED(hr)) return Fail(error, L"initialising the frame", hr);
    hr = frame->SetSize(static_cast<UINT>(bitmap.width), static_cast<UINT>(bitmap.height));
    if (FAILED(hr)) return Fail(error, L"SetSize", hr);
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    hr = frame->SetPixelFormat(&format);
    if (FAILED(hr)) return Fail(error, L"SetPixelFormat", hr);
    // SetPixelFormat may replace the requested format with the encoder's nearest one. A changed
    // format would misread the buffer, so it is refused.
    if (format != GUID_WICPixelFormat32bppBGRA)
        return Fail(error, L"the encoder does not take 32-bit BGRA", WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);
    // 4 bytes per pixel, so a width of 100 gives a stride of 400 bytes.
    const UINT stride = static_cast<UINT>(bitmap.width) * 4;
    const UINT size = stride * static_cast<UINT>(bitmap.height);
    // WritePixels does not write through its buffer; the cast only meets its signature.
    hr = frame->WritePixels(static_cast<UINT>(bitmap.height), stride, size,
                            reinterpret_cast<BYTE*>(const_cast<uint32_t*>(bitmap.pixels.data())));
    if (FAILED(hr)) return Fail(error, L"WritePixels", hr);
    // The frame must be committed before the encoder, or the file is not finished.
    hr = frame->Commit();
    if (FAILED(hr)) return Fail(error, L"committing the frame", hr);
    hr = encoder->Commit();
    if (FAILED(hr)) return Fail(error, L"committing the file", hr);
    return true;
}

std::optional<Bitmap> LoadPng(const std::wstring& path, std::wstring* error) {
    ScopedComInit com;
    if (!com.Usable()) return Fail(error, L"CoInitializeEx", com.result()), std::nullopt;
    ScopedComPtr<IWICImagingFactory> factory;
    if (!MakeFactory(factory, error)) return std::nullopt;

    ScopedComPtr<IWICBitmapDecoder> decoder;
    HRESULT hr = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                    WICDecodeMetadataCacheOnDemand, decoder.put());
    if (FAILED(hr)) return Fail(error, L"opening the image", hr), std::nullopt;
    GUID container{};
    hr = decoder->GetContainerFormat(&container);
    // Files WIC can decode but that are not PNG are refused.
    if (FAILED(hr) || container != GUID_ContainerFormatPng)
        return Fail(error, L"reading a PNG (the file is another format)", FAILED(hr) ? hr : E_FAIL),
               std::nullopt;
    ScopedComPtr<IWICBitmapFrameDecode> frame;
    hr = decoder->GetFrame(0, frame.put());
    if (FAILED(hr)) return Fail(error, L"GetFrame", hr), std::nullopt;
    UINT width = 0, height = 0;
    hr = frame->GetSize(&width, &height);
    if (FAILED(hr)) return Fail(error, L"GetSize", hr), std::nullopt;
    // Bounded so that the pixel count and the byte stride below cannot overflow.
    constexpr UINT kMaxSide = 16384;
    // At the limit, 16384*16384*4 is 1073741824 bytes, which still fits in a UINT.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return Fail(error, L"reading an image of a usable size", E_INVALIDARG), std::nullopt;
    ScopedComPtr<IWICFormatConverter> converter;
    hr = factory->CreateFormatConverter(converter.put());
    if (FAILED(hr)) return Fail(error, L"CreateFormatConverter", hr), std::nullopt;
    // Converts whatever format the PNG holds into the same BGRA layout that SavePng writes.
    hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                               nullptr, 0.0, WICBitmapPaletteTypeCustom);
    if (FAILED(hr)) return Fail(error, L"converting to 32-bit BGRA", hr), std::nullopt;
    // Sized first, so CopyPixels writes exactly width*height pixels into the vector.
    Bitmap result = MakeBitmap(static_cast<int>(width), static_cast<int>(height), 0);
    const UINT stride = width * 4;
    hr = converter->CopyPixels(nullptr, stride, stride * height,
                               reinterpret_cast<BYTE*>(result.pixels.data()));
    if (FAILED(hr)) return Fail(error, L"CopyPixels", hr), std::nullopt;
    return result;
}

// An empty a always gives false, so two empty bitmaps never count as the same.
bool SameBitmap(const Bitmap& a, const Bitmap& b) {
    return !a.Empty() && a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

}  // namespace uidriver
