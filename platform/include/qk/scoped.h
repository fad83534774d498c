// Scoped handles: each wrapper frees what it holds when its scope ends, a selection puts the
// previous object back, and copying is refused so that nothing is freed twice. Header only, so
// that the programs, the device's own programs and the tests share it.
#pragma once

#include <windows.h>

#include <ce/ce.h>

#include <objbase.h>

#include <cstdint>

// One owned handle of a kind that Traits describes (scoped_traits::Kind): its type, its empty
// value and how it is freed (Free returns whether freeing worked).
template <typename Traits>
class ScopedHandleOf {
public:
    using Handle = typename Traits::Handle;
    ScopedHandleOf() = default;
    explicit ScopedHandleOf(Handle handle) : handle_(handle) {}
    ~ScopedHandleOf() { Close(); }
    ScopedHandleOf(const ScopedHandleOf&) = delete;
    ScopedHandleOf& operator=(const ScopedHandleOf&) = delete;

    Handle get() const { return handle_; }
    bool Valid() const { return handle_ != Traits::Empty(); }
    explicit operator bool() const { return Valid(); }
    // Frees the handle now; true when there was none or it was freed.
    bool Close()
    {
        if (!Valid()) return true;
        const bool ok = Traits::Free(handle_);
        handle_ = Traits::Empty();
        return ok;
    }
    // Frees the held handle and takes handle in its place.
    void Reset(Handle handle = Traits::Empty())
    {
        Close();
        handle_ = handle;
    }
    // Gives the handle up without freeing it.
    Handle Release()
    {
        const Handle h = handle_;
        handle_ = Traits::Empty();
        return h;
    }

private:
    Handle handle_ = Traits::Empty();
};

namespace scoped_traits {

// A kind of handle: its type, the function that frees it, and whether INVALID_HANDLE_VALUE
// (rather than null) is its empty value.
template <typename H, auto FreeFn, bool InvalidValueIsEmpty = false>
struct Kind {
    using Handle = H;
    static Handle Empty()
    {
        if constexpr (InvalidValueIsEmpty)
            return INVALID_HANDLE_VALUE;
        else
            return nullptr;
    }
    static bool Free(Handle h) { return FreeFn(h) != FALSE; }
};

// Kernel handles that are null when empty: processes, threads, events.
using Kernel = Kind<HANDLE, CloseHandle>;
// Files from CreateFileW.
using File = Kind<HANDLE, CloseHandle, true>;
// Tool-help snapshots, closed the device's way.
using ToolhelpSnapshot = Kind<HANDLE, ce::CloseToolhelp32Snapshot, true>;
template <typename H>
using GdiObject = Kind<H, DeleteObject>;
// DCs that CreateDC or CreateCompatibleDC made.
using CreatedDc = Kind<HDC, DeleteDC>;

}  // namespace scoped_traits

using ScopedHandle = ScopedHandleOf<scoped_traits::Kernel>;
using ScopedFile = ScopedHandleOf<scoped_traits::File>;
// A null handle from a failed CreateToolhelp32Snapshot counts as none as well: Valid() is false.
class ScopedToolhelpSnapshot : public ScopedHandleOf<scoped_traits::ToolhelpSnapshot> {
public:
    explicit ScopedToolhelpSnapshot(HANDLE snapshot)
        : ScopedHandleOf(snapshot ? snapshot : INVALID_HANDLE_VALUE) {}
};
// Any GDI object: bitmap, brush, font, pen, region.
template <typename Handle>
using ScopedGdiObject = ScopedHandleOf<scoped_traits::GdiObject<Handle>>;

using ScopedCreatedDc = ScopedHandleOf<scoped_traits::CreatedDc>;
// A memory DC compatible with another (nullptr: with the screen).
class ScopedMemoryDc : public ScopedHandleOf<scoped_traits::CreatedDc> {
public:
    explicit ScopedMemoryDc(HDC compatibleWith) : ScopedHandleOf(CreateCompatibleDC(compatibleWith)) {}
};

// A window's DC from GetDC (nullptr: the screen's), released to the same window.
class ScopedWindowDc {
public:
    explicit ScopedWindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~ScopedWindowDc()
    {
        if (dc_) ReleaseDC(window_, dc_);
    }
    ScopedWindowDc(const ScopedWindowDc&) = delete;
    ScopedWindowDc& operator=(const ScopedWindowDc&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// An object selected into a DC for a scope; a null object selects nothing.
class ScopedSelect {
public:
    ScopedSelect(HDC dc, HGDIOBJ object) : dc_(dc), old_(dc && object ? SelectObject(dc, object) : nullptr) {}
    ~ScopedSelect()
    {
        if (old_) SelectObject(dc_, old_);
    }
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A top-down 32-bit DIB section selected into its own memory DC: pixels are 0x00RRGGBB, row by
// row from the top, width to a row. Valid() is false (and pixels() null) when any part could not
// be made.
class ScopedDibCanvas {
public:
    ScopedDibCanvas(int width, int height) : dc_(nullptr), bitmap_(MakeBitmap(width, height, &pixels_)),
        select_(dc_.get(), bitmap_.get())
    {
        if (!dc_ || !bitmap_) pixels_ = nullptr;
    }
    bool Valid() const { return pixels_ != nullptr; }
    HDC dc() const { return dc_.get(); }
    HBITMAP bitmap() const { return bitmap_.get(); }
    uint32_t* pixels() const { return pixels_; }

private:
    HBITMAP MakeBitmap(int width, int height, uint32_t** pixels)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        *pixels = bitmap ? static_cast<uint32_t*>(bits) : nullptr;
        return bitmap;
    }

    uint32_t* pixels_ = nullptr;
    ScopedMemoryDc dc_;
    ScopedGdiObject<HBITMAP> bitmap_;
    ScopedSelect select_;
};

// COM on the calling thread for a scope, single-threaded apartment. A thread that already has COM
// in the other mode keeps it (Usable() is still true).
class ScopedComInit {
public:
    ScopedComInit() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ScopedComInit()
    {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ScopedComInit(const ScopedComInit&) = delete;
    ScopedComInit& operator=(const ScopedComInit&) = delete;
    HRESULT result() const { return hr_; }
    bool Usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT hr_;
};

// One reference to a COM interface, released at scope end. put() is where a creating call
// stores it.
template <typename T>
class ScopedComPtr {
public:
    ScopedComPtr() = default;
    ~ScopedComPtr()
    {
        if (p_) p_->Release();
    }
    ScopedComPtr(const ScopedComPtr&) = delete;
    ScopedComPtr& operator=(const ScopedComPtr&) = delete;
    T** put() { return &p_; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }

private:
    T* p_ = nullptr;
};
