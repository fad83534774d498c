// The string table: one file read whole at start-up, each text found by searching for its tag.
//
// The file is not parsed as XML: TEXT is whatever lies between the opening tag and the next
// closing tag, entities and line breaks included. Lookups search a length-bounded buffer, so a
// file that was cut short (a last entry without its closing tag, an odd byte count) never makes
// a lookup read past the text; such an entry gives the empty string, as a missing key does.
#include "qk/string_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <ce/ce.h>

#include "qk/text.h"

// The opening tag is built in a buffer of this many characters, as the lookup always did.
static constexpr size_t kTagChars = 512;

const wchar_t* LanguageCode(LANGID language)
{
    switch (language & 0xFF) {
    case 0x09: return L"en";  // English
    case 0x05: return L"en";  // Czech: no Czech file, English is read there
    case 0x07: return L"de";
    case 0x13: return L"nl";
    default: return nullptr;
    }
}

bool StringFilePaths(const wchar_t* installFolder, LANGID language, wchar_t* languagePath,
                     wchar_t* defaultPath, size_t pathChars)
{
    bool ok = JoinText(defaultPath, pathChars, {installFolder, L"strings\\strings.def.xml"});
    const wchar_t* code = LanguageCode(language);
    if (code) {
        ok = JoinText(languagePath, pathChars, {installFolder, L"strings\\strings.", code, L".xml"}) && ok;
    } else if (languagePath && pathChars > 0) {
        languagePath[0] = L'\0';
    }
    return ok;
}

static bool Fail(StringTable& table, StringFileStatus status)
{
    table.status = status;
    return false;
}

bool LoadStringFile(StringTable& table, const wchar_t* path)
{
    FreeStringTable(table);
    CopyText(table.source, kPathChars, path);
    if (!path || !path[0]) return Fail(table, StringFileStatus::Missing);

    FILE* file = _wfopen(path, L"rb");
    if (!file) return Fail(table, StringFileStatus::Missing);
    long bytes = -1;
    if (fseek(file, 0, SEEK_END) == 0) bytes = ftell(file);
    if (bytes < 0 || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        return Fail(table, StringFileStatus::ReadError);
    }
    if (bytes > kStringFileMaxBytes) {
        fclose(file);
        return Fail(table, StringFileStatus::TooLarge);
    }

    // Whole wide characters only: a trailing odd byte belongs to no character.
    size_t chars = static_cast<size_t>(bytes) / sizeof(wchar_t);
    wchar_t* text = static_cast<wchar_t*>(malloc((chars + 1) * sizeof(wchar_t)));
    if (!text) {
        fclose(file);
        return Fail(table, StringFileStatus::OutOfMemory);
    }
    text[0] = L'\0';
    size_t got = fread(text, sizeof(wchar_t), chars, file);
    fclose(file);
    text[got] = L'\0';

    table.text = text;
    table.length = got;
    table.status = StringFileStatus::Loaded;
    return true;
}

StringTable& LoadStringTableFor(StringTable& table, const wchar_t* installFolder, LANGID language)
{
    wchar_t languagePath[kPathChars];
    wchar_t defaultPath[kPathChars];
    StringFilePaths(installFolder, language, languagePath, defaultPath, kPathChars);
    // No per-key fallback: once the language file loaded, the default file is not read at all.
    if (languagePath[0] && LoadStringFile(table, languagePath)) return table;
    LoadStringFile(table, defaultPath);
    return table;
}

StringTable& LoadStringTable(StringTable& table, const wchar_t* installFolder)
{
    return LoadStringTableFor(table, installFolder, ce::GetUserDefaultLangID());
}

size_t FindString(const wchar_t* text, size_t length, const wchar_t* key, size_t maxChars, wchar_t* out,
                  size_t outChars)
{
    if (!out || outChars == 0) return 0;
    out[0] = L'\0';
    if (!text || !key) return 0;

    wchar_t tag[kTagChars];
    if (!JoinText(tag, kTagChars, {L"<i n=\"", key, L"\">"})) return 0;  // no entry can carry it

    std::wstring_view all(text, length);
    size_t open = all.find(tag);
    if (open == std::wstring_view::npos) return 0;
    size_t start = open + wcslen(tag);
    size_t close = all.find(L"</i>", start);
    if (close == std::wstring_view::npos) return 0;  // the file ends inside this entry

    size_t count = close - start;
    if (count > maxChars) count = maxChars;
    if (count > outChars - 1) count = outChars - 1;
    memcpy(out, text + start, count * sizeof(wchar_t));
    out[count] = L'\0';
    return count;
}

const wchar_t* GetString(const StringTable& table, const wchar_t* key, size_t maxChars)
{
    thread_local wchar_t result[kStringResultChars];
    FindString(table.text, table.text ? table.length : 0, key, maxChars, result, kStringResultChars);
    return result;
}

void FreeStringTable(StringTable& table)
{
    if (table.text) free(table.text);
    table.text = nullptr;
    table.length = 0;
    table.status = StringFileStatus::None;
}
