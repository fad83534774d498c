// The picker's plain logic: filter, path joining, tree-item images and the double Return.
#include "picker_logic.h"

#include <cwchar>

#include "qk/text.h"

// Each entry is compared from the name's last unit backwards against the entry's first unit
// forwards. For "calc.exe" and "exe.", name[7] 'e' meets entry[0] 'e', and name[4] '.' meets
// entry[3] '.'.
bool NameMatchesFilter(const wchar_t* name, const wchar_t* filter)
{
    if (!name || !filter)
        return false;
    if (wcscmp(filter, kPickerAnyFile) == 0)
        return true;
    const size_t nameLength = wcslen(name);
    // Each entry is an ending written backwards: "exe." is ".exe". The whole ending must close the
    // name, so a name shorter than an ending never matches (a test for the reversed name's first
    // characters anywhere in the filter would take "ex" for a program).
    for (const wchar_t* entry = filter; *entry;) {
        const wchar_t* bar = wcschr(entry, L'|');
        const size_t length = bar ? static_cast<size_t>(bar - entry) : wcslen(entry);
        // A zero length comes from a leading, trailing or doubled bar, and it is skipped rather
        // than matching every name.
        if (length > 0 && length <= nameLength) {
            bool same = true;
            for (size_t i = 0; i < length && same; ++i)
                same = name[nameLength - 1 - i] == entry[i];
            if (same)
                return true;
        }
        if (!bar)
            break;
        entry = bar + 1;
    }
    return false;
}

bool IsDotEntry(const wchar_t* name)
{
    return name && (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0);
}

bool AppendPathComponent(wchar_t* path, size_t pathChars, const wchar_t* name)
{
    if (!path || pathChars == 0)
        return false;
    const size_t used = BoundedLength(path, pathChars);
    // A count equal to pathChars means no terminator lies inside the buffer. The last unit is made
    // one, and the call reports that the path does not fit.
    if (used == pathChars) {
        path[pathChars - 1] = L'\0';
        return false;
    }
    // A separator goes in only after a non-empty path that does not already end in one. "" plus
    // "\" gives "\", and "\" plus "Windows" gives "\Windows", with no doubled backslash.
    const bool afterSeparator = used > 0 && path[used - 1] == L'\\';
    if (used > 0 && !afterSeparator && !AppendText(path, pathChars, L"\\"))
        return false;
    return AppendText(path, pathChars, name);
}

bool JoinTreePath(const wchar_t* const* namesFromRoot, size_t count, wchar_t* out, size_t outChars)
{
    if (!out || outChars == 0)
        return false;
    out[0] = L'\0';
    // This stops at the first component that does not fit, so out keeps the path as cut there.
    // With a count of zero, out is just empty and the call succeeds.
    for (size_t i = 0; i < count; ++i)
        if (!AppendPathComponent(out, outChars, namesFromRoot[i]))
            return false;
    return true;
}

bool FolderPattern(const wchar_t* folderPath, wchar_t* out, size_t outChars)
{
    if (!out || outChars == 0)
        return false;
    const size_t length = folderPath ? wcslen(folderPath) : 0;
    // The root "\" already ends in a separator, so it gives "\*.*". A null folderPath is measured
    // as length zero.
    const bool endsWithSeparator = length > 0 && folderPath[length - 1] == L'\\';
    return JoinText(out, outChars, {folderPath, endsWithSeparator ? nullptr : L"\\", L"*.*"});
}

bool IsAcceptable(const wchar_t* name, bool isFolder, const wchar_t* filter)
{
    // A folder is never a program to add, whatever its name ends with.
    if (filter && wcscmp(filter, kPickerAnyFile) == 0)
        return true;
    return !isFolder && NameMatchesFilter(name, filter);
}

bool SecondReturn(ReturnKeyTracker& tracker, DWORD now)
{
    // Unsigned subtraction keeps the difference right across the wrap: 0x100 - 0xFFFFFF00 is
    // 0x200, that is 512 ms. Every press becomes the new reference, matched or not.
    const bool second = tracker.pressedBefore && now - tracker.lastTick < kDoubleReturnMs;
    tracker.pressedBefore = true;
    tracker.lastTick = now;
    return second;
}

bool IsKeyGreen(BYTE r, BYTE g, BYTE b)
{
    return r < 48 && g > 208 && b < 48;
}

size_t StripMaskBytes(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // The width is rounded up to whole 16-bit words, in bytes: 17 pixels give 4 bytes a row.
    const size_t rowBytes = (static_cast<size_t>(width) + 15) / 16 * 2;
    return rowBytes * static_cast<size_t>(height);
}

void MakeStripMask(uint32_t* pixels, int width, int height, BYTE* mask)
{
    const size_t bytes = StripMaskBytes(width, height);
    if (bytes == 0 || !pixels || !mask)
        return;
    const size_t rowBytes = bytes / static_cast<size_t>(height);
    // Bits are only set with |=, so the whole mask, row padding included, is cleared first.
    for (size_t i = 0; i < bytes; ++i)
        mask[i] = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t& p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            const BYTE r = static_cast<BYTE>(p >> 16), g = static_cast<BYTE>(p >> 8), b = static_cast<BYTE>(p);
            if (IsKeyGreen(r, g, b)) {
                // The leftmost pixel of each byte is its highest bit, so key pixels at x 0 and 1
                // give 0xC0.
                mask[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) / 8] |=
                    static_cast<BYTE>(0x80 >> (x % 8));
                p = 0;
            } else {
                p &= 0x00FFFFFFu;
            }
        }
    }
}
