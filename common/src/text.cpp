// Bounded copies into fixed buffers.
#include "qk/text.h"

// Counts up to the first terminator but never looks past maxChars characters, so an unterminated
// buffer is read no further.
size_t BoundedLength(const wchar_t* text, size_t maxChars)
{
    if (!text) return 0;
    size_t n = 0;
    while (n < maxChars && text[n]) ++n;
    return n;
}

bool CopyText(wchar_t* dst, size_t dstChars, const wchar_t* src)
{
    // With no room at all, success means only that there was nothing to copy.
    if (!dst || dstChars == 0) return !src || !src[0];
    dst[0] = L'\0';
    return AppendText(dst, dstChars, src);
}

bool AppendText(wchar_t* dst, size_t dstChars, const wchar_t* src)
{
    if (!dst || dstChars == 0) return !src || !src[0];
    size_t used = BoundedLength(dst, dstChars);
    if (used == dstChars) {  // unterminated on entry: terminate and report the loss
        dst[dstChars - 1] = L'\0';
        return false;
    }
    if (!src) return true;
    size_t i = 0;
    while (src[i] && used + 1 < dstChars) dst[used++] = src[i++];
    dst[used] = L'\0';
    return src[i] == L'\0';
}

bool JoinText(wchar_t* dst, size_t dstChars, std::initializer_list<const wchar_t*> parts)
{
    if (!dst || dstChars == 0) return false;
    dst[0] = L'\0';
    for (const wchar_t* part : parts) {
        // A part that does not fit empties the whole result, so a caller never sees a partly
        // joined text.
        if (!AppendText(dst, dstChars, part)) {
            dst[0] = L'\0';
            return false;
        }
    }
    return true;
}
