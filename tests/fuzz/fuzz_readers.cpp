// The five stored-file readers under the harness, each with its valid files and its rules.
#include "fuzz_readers.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "internal.h"  // the platform's shortcut reader
#include "qk/debug_log.h"
#include "qk/string_table.h"
#include "results.h"
#include "task_table.h"

namespace {

// Appends the value's bytes exactly as they sit in memory, padding included, so a record struct's
// layout becomes the file layout byte for byte.
template <typename T>
void Append(Bytes& b, const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    b.insert(b.end(), p, p + sizeof(T));
}

// Writes each character low byte first, so L"\xFEFF" becomes FF FE and a text of n units becomes
// 2n bytes.
Bytes Utf16(const std::wstring& text)
{
    Bytes b;
    for (wchar_t c : text) {
        b.push_back(static_cast<uint8_t>(c & 0xFF));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
    return b;
}

// An empty range (n == 0) counts as all zero, which the table checks below rely on when a table is
// full.
bool AllZero(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

// --- the string files --------------------------------------------------------------------

Bytes StringFile(const std::wstring& body)
{
    // Wraps the items in a byte-order mark, an XML declaration and a strings element, so each
    // valid file is a whole UTF-16 document.
    return Utf16(L"\xFEFF<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<strings>\r\n" + body + L"</strings>\r\n");
}

// Looks up every key under three limit pairs of (most characters wanted, result buffer size). {5,
// full} asks for fewer characters than the buffer holds. {512, 8} wants more than an 8-unit buffer
// can take, so at most 7 characters plus a terminator may come back. "Missing" occurs in no valid
// file, and the empty key is tried as well.
const char* RunStringFile(const unsigned char* data, size_t size)
{
    const wchar_t* text = reinterpret_cast<const wchar_t*>(data);
    const size_t length = size / sizeof(wchar_t);
    static const wchar_t* const kKeys[] = {L"String1", L"String2", L"Empty", L"Long", L"Missing", L""};
    struct Limits {
        size_t maxChars, outChars;
    };
    static constexpr Limits kLimits[] = {{kStringResultChars, kStringResultChars}, {5, kStringResultChars}, {512, 8}};
    for (const wchar_t* key : kKeys) {
        for (const Limits& l : kLimits) {
            wchar_t out[kStringResultChars + 8];
            // The '*' marker lets the loop below see any write past the stated buffer size.
            wmemset(out, L'\x2A', kStringResultChars + 8);
            const size_t n = FindString(text, length, key, l.maxChars, out, l.outChars);
            // n must leave room for the terminator, so it must stay below outChars and never
            // exceed maxChars.
            if (n > l.maxChars || n >= l.outChars) return "more characters than asked for";
            if (out[n] != L'\0') return "result not terminated";
            for (size_t i = l.outChars; i < kStringResultChars + 8; ++i)
                if (out[i] != L'\x2A') return "written past the result buffer";
        }
    }
    return nullptr;
}

// --- Settings.db -------------------------------------------------------------------------

Bytes SettingsFile(int records)
{
    // Lays out a 16-bit record count followed by the records back to back, with no header or
    // padding between them.
    Bytes b;
    Append(b, static_cast<uint16_t>(records));
    for (int i = 0; i < records; ++i) {
        // Zero-initialising the record leaves unused name units and any padding zero.
        TaskDbRecord r{};
        // The first record's names fill their 20 units: unterminated, as the file allows.
        wcsncpy(r.title, i == 0 ? L"A title of 20 units!" : L"Notes", kDbNameChars);
        wcsncpy(r.exeName, i == 0 ? L"twentyunitsname1.exe" : L"notes.exe", kDbNameChars);
        wcsncpy(r.path, i == 0 ? L"\\Program Files\\Tools\\twentyunitsname1.exe" : L"\\Windows\\notes.exe", kDbPathChars);
        // Levels run 0, 2, 4 for the three records of the largest valid file.
        r.priority = static_cast<int16_t>(i * 2 % 8);
        Append(b, r);
    }
    return b;
}

const char* RunSettings(const unsigned char* data, size_t size)
{
    static TaskTable table;
    static constexpr SettingsReadLog kLog{kLogMain, L"%d", L"%d %s %d"};
    // The parse is preceded by marker values: a count of 0xBEEF and 0xCC bytes in every slot. A
    // count or record that the parser leaves untouched then breaks a rule instead of passing by
    // chance.
    table.databaseCount = 0xBEEF;
    memset(table.database, 0xCC, sizeof(table.database));
    ParseSettingsData(table, data, size, kLog);
    const size_t count = table.databaseCount;
    if (count > kTaskDbCapacity) return "more records than the table holds";
    // Each kept record must lie wholly inside the file. Two records, for example, need 2 + 2 *
    // sizeof(TaskDbRecord) bytes.
    if (count && sizeof(uint16_t) + count * sizeof(TaskDbRecord) > size) return "a record the file does not hold";
    for (size_t i = 0; i < count; ++i) {
        const TaskDbRecord& r = table.database[i];
        if (r.priority < kHighestPriority || r.priority > kLowestPriority) return "a level outside 0..7";
        const unsigned char* stored = data + sizeof(uint16_t) + i * sizeof(TaskDbRecord);
        // Compares every byte before the level, which is the names and path, with the file. Names
        // that fill their fields without a terminator must therefore be copied unchanged.
        if (memcmp(&r, stored, offsetof(TaskDbRecord, priority)) != 0) return "a record's names differ from the file";
    }
    // Slots from count up to capacity must be cleared. When count is 0 this is the whole table;
    // when the table is full the range is empty.
    if (!AllZero(&table.database[count], (kTaskDbCapacity - count) * sizeof(TaskDbRecord)))
        return "records past the count are not zero";
    return nullptr;
}

// --- shortcut files ----------------------------------------------------------------------

Bytes Text(const char* s) { return Bytes(s, s + strlen(s)); }

const char* RunShortcut(const unsigned char* data, size_t size)
{
    // Runs the reader twice, once with a full path buffer and once with only 8 units, so that long
    // targets must be cut and still terminated.
    for (size_t maxChars : {size_t{MAX_PATH}, size_t{8}}) {
        wchar_t target[MAX_PATH + 8];
        wmemset(target, L'\x2A', MAX_PATH + 8);
        const bool ok = ce::detail::ShortcutTargetFromBytes(reinterpret_cast<const char*>(data), size, target, maxChars);
        const size_t n = wcsnlen(target, maxChars);
        // wcsnlen reaching maxChars means no terminator appears within the units the reader was
        // given.
        if (n == maxChars) return "target not terminated within its buffer";
        if (ok && n == 0) return "an empty target taken";
        if (!ok && n != 0) return "a target left after a failure";
        for (size_t i = maxChars; i < MAX_PATH + 8; ++i)
            if (target[i] != L'\x2A') return "written past the target buffer";
    }
    return nullptr;
}

// --- benchmark.dat and bmcompare.dat -------------------------------------------------------

Bytes ResultFile()
{
    // Builds one whole result record: a name, four scores and a run time, written as raw bytes.
    BenchmarkResult r{};
    wcscpy(r.deviceName, L"Emulated Pocket PC (QVGA)");
    const double scores[] = {6.25, 4.5, 7.75, 3.0};
    memcpy(r.scores, scores, sizeof scores);
    r.runTime = SYSTEMTIME{2026, 12, 4, 17, 3, 24, 32, 0};
    Bytes b;
    Append(b, r);
    return b;
}

Bytes FullNameResultFile()
{
    Bytes b = ResultFile();
    BenchmarkResult r;
    memcpy(&r, b.data(), sizeof r);
    // With every name unit set to 'N', the reader must add the terminator itself.
    wmemset(r.deviceName, L'N', kResultNameChars);  // no terminator at all
    memcpy(b.data(), &r, sizeof r);
    return b;
}

// The record is filled with 0xCC before parsing. Afterwards the name must end with 0, and Complete
// must match whether the file holds a whole record. The file's bytes must be copied up to the
// name's last unit, and the part the file lacks must be zero. A 10-byte file, for example, must
// give Short, its 10 bytes copied and the rest zero.
const char* RunResult(const unsigned char* data, size_t size)
{
    BenchmarkResult r;
    memset(&r, 0xCC, sizeof r);
    const ResultRead outcome = ParseResultData(data, size, r);
    if (r.deviceName[kResultNameChars - 1] != 0) return "name not terminated within its field";
    if ((outcome == ResultRead::Complete) != (size >= sizeof r)) return "Complete for a short file or Short for a whole one";
    const size_t used = size < sizeof r ? size : sizeof r;
    // The name's last unit is left out of the comparison because the first rule already requires
    // it to be 0, whatever the file holds there.
    const size_t nameEnd = (kResultNameChars - 1) * sizeof(wchar_t);
    if (memcmp(&r, data, used < nameEnd ? used : nameEnd) != 0) return "bytes differ from the file";
    if (!AllZero(reinterpret_cast<const uint8_t*>(&r) + used, sizeof r - used)) return "missing bytes not zero";
    return nullptr;
}

Bytes CompareFile(int entries)
{
    // The empty name at index 1 puts an entry that must be dropped into every valid file of three
    // or more entries.
    static const wchar_t* const kNames[] = {L"HTC Universal", L"", L"Dell Axim X51v", L"iPAQ hx4700"};
    Bytes b;
    for (int i = 0; i < entries; ++i) {
        CompareEntry e{};
        wcscpy(e.name, kNames[i % 4]);
        // Gives entry i the score 1.5 * (i + c) in category c, so entries and categories differ
        // from one another.
        for (int c = 0; c < kCategoryCount; ++c) e.scores[c] = 1.5 * (i + c);
        Append(b, e);
    }
    return b;
}

const char* RunCompare(const unsigned char* data, size_t size)
{
    static CompareTable table;
    memset(&table, 0xCC, sizeof table);
    const uint32_t count = ParseCompareData(data, size, table);
    if (count != table.count) return "the count returned is not the table's";
    if (count > kCompareMaxEntries) return "more entries than the table keeps";
    if (table.current != 0) return "the current entry is not the first";
    // Allows at most one entry beyond the whole entries in the file. With three whole entries and
    // a partial tail, count may be 4 but not 5.
    if (count * 1ull > size / sizeof(CompareEntry) + 1) return "more entries than the file holds";
    for (uint32_t i = 0; i < count; ++i) {
        if (table.entries[i].name[0] == 0) return "an entry with an empty name kept";
        if (table.entries[i].name[kCompareNameChars - 1] != 0) return "name not terminated within its field";
    }
    return nullptr;
}

std::vector<FuzzReader> MakeReaders()
{
    std::vector<FuzzReader> readers;

    // Wide characters (2-byte units), inputs capped at 64 KiB. The 600-character Long item exceeds
    // the 512-unit limit pair, and String2 holds a line break. The markup fragments, encoded in
    // UTF-16, are handed to the mutator.
    readers.push_back({"string_file", L"string_file", 2, 64 * 1024,
                       {StringFile(L"<i n=\"String1\">Hello &amp; welcome</i>\r\n<i n=\"Empty\"></i>\r\n"),
                        StringFile(L"<i n=\"String1\">Quikora</i>\r\n<i n=\"String2\">Zweite Zeile\r\nmit Umbruch</i>\r\n"
                                   L"<i n=\"Empty\"></i>\r\n<i n=\"Long\">" + std::wstring(600, L'x') + L"</i>\r\n")},
                       {},
                       false,
                       {Utf16(L"</i>"), Utf16(L"\">"), Utf16(L"<i n=\""), Utf16(L"\r\n")},
                       RunStringFile});

    // counts: the record count and each record's level
    std::vector<CountField> settingsCounts{{0, 2}};
    // Records each of the first three records' level as a 2-byte count field, at 2 + i *
    // sizeof(TaskDbRecord) plus the level's offset.
    for (int i = 0; i < 3; ++i) settingsCounts.push_back({2 + i * sizeof(TaskDbRecord) + offsetof(TaskDbRecord, priority), 2});
    // Inputs are capped at a count plus 120 records.
    readers.push_back({"settings_db", L"settings_db", 1, sizeof(uint16_t) + 120 * sizeof(TaskDbRecord),
                       {SettingsFile(0), SettingsFile(2), SettingsFile(3)},
                       settingsCounts,
                       false,
                       {},
                       RunSettings});

    // Byte input capped at 4200 bytes. In the first valid file, the 19 before '#' equals the
    // length of "\Windows\ctlpnl.exe". The third file carries multi-byte UTF-8 in its path.
    readers.push_back({"shortcut", L"shortcut", 1, 4200,
                       {Text("19#\\Windows\\ctlpnl.exe"), Text("40#\"\\Program Files\\Quikora\\Quikora.exe\" -s\r\n"),
                        Text("27#\\My Documents\\\xC3\x9C" "bung \xE2\x82\xAC.exe\r\n")},
                       {},
                       true,
                       {Text("#"), Text("\r\n"), Text("\"")},
                       RunShortcut,
                       // A NUL inside the target was taken: an empty target, or one cut short
                       // into another path ("\Windows").
                       {Bytes{'1', '9', '#', 0, 'W', 'i', 'n', 'd', 'o', 'w', 's', '\\', 'c', 't', 'l', 'p', 'n', 'l',
                              '.', 'e', 'x', 'e'},
                        Bytes{'1', '9', '#', '\\', 'W', 'i', 'n', 'd', 'o', 'w', 's', 0, 'c', 't', 'l', 'p', 'n', 'l',
                              '.', 'e', 'x', 'e'}}});

    std::vector<CountField> resultCounts;
    // Treats each 8-byte score as a count field.
    for (int c = 0; c < kCategoryCount; ++c) resultCounts.push_back({offsetof(BenchmarkResult, scores) + c * 8, 8});
    // Treats each of the run time's eight 2-byte fields as a count field as well.
    for (int f = 0; f < 8; ++f) resultCounts.push_back({offsetof(BenchmarkResult, runTime) + f * 2, 2});
    // The cap of two records lets mutated files run past a whole record.
    readers.push_back({"benchmark_dat", L"benchmark_dat", 1, 2 * sizeof(BenchmarkResult),
                       {ResultFile(), FullNameResultFile()},
                       resultCounts,
                       false,
                       {},
                       RunResult});

    std::vector<CountField> compareCounts;
    // Marks the scores of the first three entries as 8-byte count fields.
    for (int e = 0; e < 3; ++e)
        for (int c = 0; c < kCategoryCount; ++c)
            compareCounts.push_back({e * sizeof(CompareEntry) + offsetof(CompareEntry, scores) + c * 8, 8});
    readers.push_back({"bmcompare_dat", L"bmcompare_dat", 1, 104 * sizeof(CompareEntry),
                       {CompareFile(1), CompareFile(3), CompareFile(101)},
                       compareCounts,
                       false,
                       {},
                       RunCompare});
    return readers;
}

}  // namespace

// The list is built on the first call and the same vector is returned every time, so the size scan
// and the run loop in wmain see identical readers.
const std::vector<FuzzReader>& FuzzReaders()
{
    static const std::vector<FuzzReader> readers = MakeReaders();
    return readers;
}
