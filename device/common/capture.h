// Screenshots of the device screen: the top-left part of the desktop that the device shows.
#pragma once

#include <windows.h>
#include <cstddef>

namespace device {

// Copies area of the screen (GetDC(NULL)) and writes it as a 24-bit PNG through WIC. path is a
// Windows path; a path starting with '/' is taken as a host path (Z:). Fails with a reason.
bool SaveScreenPng(const RECT& area, const wchar_t* path, wchar_t* reason, size_t reasonChars);

// Host paths as Wine sees them: "/tmp/x.png" -> "Z:\tmp\x.png"; others unchanged.
bool HostToWindowsPath(const wchar_t* path, wchar_t* out, size_t chars);

}  // namespace device
