// Bounded text operations on the fixed wide-character buffers the suite keeps (260-character
// paths, 255-character subkeys, 512-character tags and results). None of them ever writes past
// the buffer it is given.
#pragma once

#include <cstddef>
#include <initializer_list>

// Copies src (nullptr counts as empty) into dst of dstChars, cutting it to fit; dst is always
// terminated when dstChars > 0. Returns false when src was cut.
bool CopyText(wchar_t* dst, size_t dstChars, const wchar_t* src);

// Appends src to the terminated text in dst, cutting it to fit. Returns false when src was cut.
bool AppendText(wchar_t* dst, size_t dstChars, const wchar_t* src);

// Writes the concatenation of parts (nullptr counts as empty) to dst, all or nothing: when the
// whole would not fit, dst is left empty and the result is false. For names of files and registry
// keys, where a cut name would name something else.
bool JoinText(wchar_t* dst, size_t dstChars, std::initializer_list<const wchar_t*> parts);

// Length of text, reading at most maxChars characters (nullptr gives 0).
size_t BoundedLength(const wchar_t* text, size_t maxChars);
