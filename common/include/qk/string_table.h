// Localised texts by key, from one string file per language: strings\strings.CODE.xml in the
// install folder, UTF-16LE, each text written as <i n="KEY">TEXT</i>.
#pragma once

#include <windows.h>

#include <cstddef>

#include "qk/paths.h"

// GetString's result buffer; a text holds at most kStringResultChars - 1 characters.
constexpr size_t kStringResultChars = 512;
// Callers pass this as maxChars.
constexpr size_t kStringMaxChars = 255;
// A string file larger than this is refused (the shipped ones hold a few kilobytes).
constexpr long kStringFileMaxBytes = 4L * 1024 * 1024;

enum class StringFileStatus { None, Loaded, Missing, TooLarge, OutOfMemory, ReadError };

struct StringTable {
    wchar_t* text;                 // the whole file, terminated; owned; nullptr when nothing is loaded
    size_t length;                 // wide characters before the terminator
    wchar_t source[kPathChars];    // the file the text came from, or the last one tried
    StringFileStatus status;       // outcome for source
};

// The two-letter code of the device language (low eight bits of the LANGID): "en" for English
// and Czech, "de", "nl"; nullptr for any other language (the default file is used).
const wchar_t* LanguageCode(LANGID language);

// The language file (empty when the language has no code) and the default file of installFolder
// (which ends with a backslash, or is empty). False when a path would not fit.
bool StringFilePaths(const wchar_t* installFolder, LANGID language, wchar_t* languagePath,
                     wchar_t* defaultPath, size_t pathChars);

// Loads one file whole (replacing what the table held). A trailing odd byte is ignored.
bool LoadStringFile(StringTable& table, const wchar_t* path);

// Loads the file of language, or the default file when it has none or it does not load.
StringTable& LoadStringTableFor(StringTable& table, const wchar_t* installFolder, LANGID language);
// The same for the device's language.
StringTable& LoadStringTable(StringTable& table, const wchar_t* installFolder);

// Finds the first <i n="KEY"> in text[0, length) and copies at most maxChars characters of its
// text (up to the next </i>) into out, which is always terminated and holds at most outChars - 1
// characters. An entry without a closing tag, a key whose tag would not fit in 512 characters,
// and a missing key give the empty text. Returns the characters copied. Never reads past length.
size_t FindString(const wchar_t* text, size_t length, const wchar_t* key, size_t maxChars, wchar_t* out,
                  size_t outChars);

// The text of key, at most maxChars characters, or the empty string. The result lives in a
// buffer of the calling thread and is rewritten by that thread's next lookup.
const wchar_t* GetString(const StringTable& table, const wchar_t* key, size_t maxChars);

// Releases the text; does nothing when nothing is loaded.
void FreeStringTable(StringTable& table);
