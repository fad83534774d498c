// Reading and writing single registry values.
#pragma once

#include <windows.h>

// Subkey names are copied into a buffer of this many characters; longer names are refused.
constexpr size_t kSubkeyChars = 255;

// True when the value exists, has expectedType and fits bufferSize bytes; the value is then in
// buffer. Otherwise false and buffer is left as it was, so the caller keeps its default. String
// values (REG_SZ, REG_EXPAND_SZ) must fit with their terminator and come back terminated; a
// REG_DWORD must be exactly four bytes.
bool RegReadValue(HKEY root, const wchar_t* subkey, const wchar_t* valueName, DWORD expectedType, void* buffer,
                  DWORD bufferSize);
bool RegReadHklm(const wchar_t* subkey, const wchar_t* valueName, DWORD expectedType, void* buffer,
                 DWORD bufferSize);

// Creates or opens the key and sets the value. False when the key cannot be created or opened,
// or the value cannot be set.
bool RegWriteValue(HKEY root, const wchar_t* subkey, const wchar_t* valueName, DWORD type, const void* data,
                   DWORD size);
bool RegWriteHklm(const wchar_t* subkey, const wchar_t* valueName, DWORD type, const void* data, DWORD size);
