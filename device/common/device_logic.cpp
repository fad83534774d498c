// The device's rules as plain functions (see device_logic.h).
#include <windows.h>
#include "device_logic.h"

#include <strsafe.h>
#include <cwchar>
#include <cwctype>

namespace device {

// Does nothing when the caller passed no reason buffer. StringCchVPrintfW cuts the message to fit
// chars and still terminates it, so a long verb echoed back cannot overrun reason.
static void SetReason(wchar_t* reason, size_t chars, const wchar_t* format, ...)
{
    if (!reason || chars == 0)
        return;
    va_list args;
    va_start(args, format);
    StringCchVPrintfW(reason, chars, format, args);
    va_end(args);
}

static bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// Next blank-separated word of text at *pos into word; false at the end.
static bool NextWord(const wchar_t* text, size_t* pos, wchar_t* word, size_t chars)
{
    // Skips leading blanks, then copies one word and leaves *pos just past it.
    while (text[*pos] && IsBlank(text[*pos]))
        ++*pos;
    if (!text[*pos])
        return false;
    size_t n = 0;
    while (text[*pos] && !IsBlank(text[*pos])) {
        // A word that does not fit leaves *pos inside it and returns false, the same as reaching
        // the end of text. ParseCommand tells the two apart by calling AtEnd afterwards.
        if (n + 1 < chars)
            word[n++] = text[*pos];
        else
            return false;  // longer than any word we accept
        ++*pos;
    }
    word[n] = 0;
    return true;
}

// Decimal number without sign, at most 5 digits (every number here is small).
static bool ParseNumber(const wchar_t* word, int* value)
{
    // Five digits cap the value at 99999, so the int cannot overflow. An empty word, a sign or any
    // other non-digit fails.
    if (!word[0] || wcslen(word) > 5)
        return false;
    int v = 0;
    for (const wchar_t* p = word; *p; ++p) {
        if (*p < L'0' || *p > L'9')
            return false;
        // For example, "255" builds up as 2, then 25, then 255.
        v = v * 10 + (*p - L'0');
    }
    *value = v;
    return true;
}

// True when nothing but blanks is left.
static bool AtEnd(const wchar_t* text, size_t pos)
{
    // For example, "rotate portrait  \r\n" is at its end after the second word, because only
    // blanks remain.
    while (text[pos] && IsBlank(text[pos]))
        ++pos;
    return text[pos] == 0;
}

static bool EndsWithNoCase(const wchar_t* text, const wchar_t* suffix)
{
    size_t a = wcslen(text), b = wcslen(suffix);
    // The a >= b guard keeps text + a - b inside text. The compare ignores case, so "x.PNG"
    // matches ".png".
    return a >= b && _wcsicmp(text + a - b, suffix) == 0;
}

bool ParseCommand(const wchar_t* text, size_t length, Command* out, wchar_t* reason, size_t reasonChars)
{
    // Every field is zeroed, then flag and ac are set to -1, meaning "not given". ResolveBattery
    // relies on -1 to tell an omitted value from an explicit 0.
    ZeroMemory(out, sizeof *out);
    out->flag = -1;
    out->ac = -1;
    if (!text || length == 0) {
        SetReason(reason, reasonChars, L"empty command");
        return false;
    }
    // Copy the untrusted text into a terminated buffer; a terminator inside ends it.
    if (length > kMaxCommandChars) {
        SetReason(reason, reasonChars, L"command longer than %u characters", unsigned(kMaxCommandChars));
        return false;
    }
    // The length check above guarantees that at most kMaxCommandChars characters plus the
    // terminator go into line.
    wchar_t line[kMaxCommandChars + 1];
    size_t n = 0;
    // Copying stops at length or at an embedded zero. Text "reset", a zero and then junk, passed
    // with length 10, parses as "reset".
    while (n < length && text[n]) {
        line[n] = text[n];
        ++n;
    }
    line[n] = 0;

    size_t pos = 0;
    wchar_t verb[16];
    // verb holds 15 characters. A longer first word makes NextWord fail and is reported as empty
    // or unknown, without echoing the word.
    if (!NextWord(line, &pos, verb, ARRAYSIZE(verb))) {
        SetReason(reason, reasonChars, L"empty or unknown command");
        return false;
    }
    wchar_t word[16];
    if (wcscmp(verb, L"reset") == 0 || wcscmp(verb, L"suspend") == 0 || wcscmp(verb, L"new-taskbar") == 0) {
        // wcscmp has already matched one of the three verbs, and they start with different
        // letters, so the first character picks the kind.
        out->kind = verb[0] == L'r' ? CommandKind::Reset : verb[0] == L's' ? CommandKind::Suspend : CommandKind::NewTaskbar;
        if (!AtEnd(line, pos)) {
            SetReason(reason, reasonChars, L"'%s' takes no arguments", verb);
            return false;
        }
        return true;
    }
    if (wcscmp(verb, L"rotate") == 0) {
        out->kind = CommandKind::Rotate;
        if (!NextWord(line, &pos, word, ARRAYSIZE(word)) ||
            (wcscmp(word, L"portrait") != 0 && wcscmp(word, L"landscape") != 0)) {
            SetReason(reason, reasonChars, L"rotate needs 'portrait' or 'landscape'");
            return false;
        }
        // Only "portrait" and "landscape" get past the check above, so the first letter is enough.
        out->landscape = word[0] == L'l';
        if (!AtEnd(line, pos)) {
            SetReason(reason, reasonChars, L"rotate takes one argument");
            return false;
        }
        return true;
    }
    if (wcscmp(verb, L"battery") == 0) {
        out->kind = CommandKind::Battery;
        // The -1 defaults for FLAG and AC survive into Command when those words are omitted.
        int values[3] = {-1, -1, -1};
        int count = 0;
        // At most four words are read, and a fourth fails through count == 3. For example,
        // "battery 50 8" ends with count 2 and values {50, 8, -1}.
        while (count < 4 && NextWord(line, &pos, word, ARRAYSIZE(word))) {
            if (count == 3 || !ParseNumber(word, &values[count])) {
                SetReason(reason, reasonChars, L"battery takes PERCENT [FLAG [AC]] as numbers");
                return false;
            }
            ++count;
        }
        // This catches NextWord stopping early on a word too long for word, which the loop cannot
        // tell from the end of the line.
        if (!AtEnd(line, pos)) {  // a fourth word, or one too long for the buffer
            SetReason(reason, reasonChars, L"battery takes PERCENT [FLAG [AC]] as numbers");
            return false;
        }
        if (count == 0) {
            SetReason(reason, reasonChars, L"battery needs a percent");
            return false;
        }
        // ParseNumber rejects signs, so only upper bounds need checking. 255 is the one value
        // above 100 that is accepted for percent.
        if (values[0] > 100 && values[0] != 255) {
            SetReason(reason, reasonChars, L"battery percent %d is not 0..100 or 255", values[0]);
            return false;
        }
        if (values[1] > 255) {
            SetReason(reason, reasonChars, L"battery flag %d is not 0..255", values[1]);
            return false;
        }
        // AC is checked only when it was given. With fewer than three numbers it stays -1.
        if (count == 3 && values[2] != 0 && values[2] != 1 && values[2] != 255) {
            SetReason(reason, reasonChars, L"AC line status %d is not 0, 1 or 255", values[2]);
            return false;
        }
        out->percent = values[0];
        out->flag = values[1];
        out->ac = values[2];
        return true;
    }
    if (wcscmp(verb, L"shot") == 0) {
        out->kind = CommandKind::Shot;
        // The rest of the line is the path; it may hold blanks and be quoted.
        while (line[pos] && IsBlank(line[pos]))
            ++pos;
        // The path is not split by NextWord, so blanks inside it survive. The span runs from its
        // first to its last non-blank character.
        const wchar_t* start = line + pos;
        size_t len = wcslen(start);
        while (len > 0 && IsBlank(start[len - 1]))
            --len;
        // One pair of surrounding quotes is dropped: "C:\my shots\a.png" in quotes becomes C:\my
        // shots\a.png. A quote at only one end is kept and then refused below.
        if (len >= 2 && start[0] == L'"' && start[len - 1] == L'"') {
            ++start;
            len -= 2;
        }
        if (len == 0) {
            SetReason(reason, reasonChars, L"shot needs a file name");
            return false;
        }
        // A path of MAX_PATH - 1 characters still fits out->path together with its terminator.
        if (len >= MAX_PATH) {
            SetReason(reason, reasonChars, L"shot path longer than %d characters", MAX_PATH - 1);
            return false;
        }
        wmemcpy(out->path, start, len);
        out->path[len] = 0;
        // A quote left inside the path is refused along with any name not ending in .png.
        if (!EndsWithNoCase(out->path, L".png") || wcschr(out->path, L'"')) {
            SetReason(reason, reasonChars, L"shot path must name a .png file");
            return false;
        }
        return true;
    }
    SetReason(reason, reasonChars, L"unknown command '%s'", verb);
    return false;
}

int BatteryFlagFor(int percent, int ac)
{
    // Out-of-range percents, including 255, give the unknown flag and never the charging bit.
    // Between 33 and 66 the flag is 0.
    if (percent < 0 || percent > 100)
        return kBatteryFlagUnknown;
    int flag = 0;
    if (percent > 66)
        flag = kBatteryFlagHigh;
    else if (percent < 5)
        flag = kBatteryFlagLow | kBatteryFlagCritical;
    else if (percent < 33)
        flag = kBatteryFlagLow;
    // For example, percent 50 with ac 1 gives only the charging bit, percent 3 gives low and
    // critical, and percent 100 on AC stays high without charging.
    if (ac == 1 && percent < 100)
        flag |= kBatteryFlagCharging;
    return flag;
}

BatteryState ResolveBattery(const Command& command)
{
    BatteryState s{command.percent, command.flag, command.ac};
    // An omitted AC is inferred from the flag: a given flag with the charging bit means on AC. The
    // unknown flag also has that bit set, so it is excluded explicitly.
    if (s.ac < 0)
        s.ac = (s.flag >= 0 && s.flag != kBatteryFlagUnknown && (s.flag & kBatteryFlagCharging)) ? 1 : 0;
    // The flag is derived after ac so that it sees the resolved ac. For example, "battery 20"
    // gives ac 0 and then flag low.
    if (s.flag < 0)
        s.flag = BatteryFlagFor(s.percent, s.ac);
    return s;
}

DeviceLayout ComputeLayout(ScreenSize screen, bool keysOnly)
{
    DeviceLayout l{};
    int shorter = screen.width < screen.height ? screen.width : screen.height;
    // Scale is taken from the shorter side, so both orientations of one screen share it: 480x640
    // and 640x480 both give scale 2 and a taskbar 52 pixels high.
    l.scale = shorter >= 480 ? 2 : 1;
    l.taskbarHeight = 26 * l.scale;
    int w = screen.width, h = screen.height, t = l.taskbarHeight;
    l.screen = {0, 0, w, h};
    l.taskbar = {0, 0, w, t};
    // The close button is a square at the right end; a tap 10 scaled pixels in from the
    // taskbar's bottom-right corner lands on it at every scale.
    l.closeButton = keysOnly ? RECT{w, 0, w, t} : RECT{w - t, 0, w, t};
    // For example, on a 240x320 screen the taskbar height is 26, the close button is
    // {214,0,240,26}, the clock is {174,0,214,26} and the title is {4,0,174,26}. With keysOnly the
    // clock ends at the right edge.
    int clockWidth = 40 * l.scale;
    l.clock = {l.closeButton.left - clockWidth, 0, l.closeButton.left, t};
    l.title = {4 * l.scale, 0, l.clock.left, t};
    // On a narrow screen the clock can start left of the title's inset, so the title is clamped to
    // zero width rather than inverted.
    if (l.title.right < l.title.left)
        l.title.right = l.title.left;
    // The menu bar is a band as high as the taskbar along the bottom edge.
    l.menuBar = {0, h - t, w, h};
    return l;
}

ScreenSize RotatedScreen(ScreenSize screen, bool landscape)
{
    int a = screen.width, b = screen.height;
    // For example, 240x320 turned to landscape gives 320x240. A square screen comes back unchanged
    // in both orientations.
    int longer = a > b ? a : b, shorter = a > b ? b : a;
    return landscape ? ScreenSize{longer, shorter} : ScreenSize{shorter, longer};
}

int SquareDesktopSide(ScreenSize screen)
{
    // Using the longer side lets the screen fit at the top-left in both orientations.
    return screen.width > screen.height ? screen.width : screen.height;
}

bool DecodeShortcutBytes(const BYTE* bytes, size_t size, wchar_t* text, size_t chars)
{
    if (chars == 0)
        return false;
    // text is emptied first, so it is a valid empty string on every failure path below.
    text[0] = 0;
    if (!bytes)
        return false;
    bool utf16 = false;
    size_t start = 0;
    // A FF FE mark means UTF-16LE, and its two bytes are skipped.
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        utf16 = true;
        start = 2;
    } else if (size >= 4 && bytes[1] == 0 && bytes[3] == 0) {
        utf16 = true;  // "2#..." in UTF-16LE without a mark
    } else if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        start = 3;
    }
    if (utf16) {
        // Halving drops an odd trailing byte. The units must leave room for the terminator.
        size_t units = (size - start) / 2;
        if (units >= chars)
            return false;
        for (size_t i = 0; i < units; ++i)
            text[i] = static_cast<wchar_t>(bytes[start + 2 * i] | (bytes[start + 2 * i + 1] << 8));
        text[units] = 0;
        return true;
    }
    // start is set only when size covers the mark, so this cannot underflow. An empty body decodes
    // to empty text.
    if (size - start == 0)
        return true;
    // MultiByteToWideChar takes an int length, so larger sizes are refused before the cast.
    if (size - start > 0x7FFFFFFF)
        return false;
    int srcBytes = static_cast<int>(size - start);
    const char* src = reinterpret_cast<const char*>(bytes + start);
    // This first call only counts. MB_ERR_INVALID_CHARS makes invalid UTF-8 return 0, which
    // switches to the ANSI code page without that flag.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, src, srcBytes, nullptr, 0);
    UINT codePage = CP_UTF8;
    DWORD flags = MB_ERR_INVALID_CHARS;
    if (n <= 0) {  // not UTF-8: the device's ANSI code page
        codePage = CP_ACP;
        flags = 0;
        n = MultiByteToWideChar(codePage, flags, src, srcBytes, nullptr, 0);
    }
    // n characters plus the terminator must fit in text.
    if (n <= 0 || static_cast<size_t>(n) >= chars)
        return false;
    MultiByteToWideChar(codePage, flags, src, srcBytes, text, n);
    text[n] = 0;
    return true;
}

bool ParseShortcutText(const wchar_t* text, wchar_t* target, size_t chars)
{
    if (chars == 0)
        return false;
    target[0] = 0;
    const wchar_t* p = text;
    while (*p == L' ' || *p == L'\t')
        ++p;
    const wchar_t* digits = p;
    while (*p >= L'0' && *p <= L'9')
        ++p;
    // For example, for 23#"\Windows\a.exe" -x followed by CRLF, the target is "\Windows\a.exe" -x,
    // quotes included. The 23 is only checked to be one to five digits.
    if (p == digits || p - digits > 5 || *p != L'#')
        return false;
    ++p;
    while (*p == L' ' || *p == L'\t')
        ++p;
    size_t len = 0;
    // Only the first line counts. Anything after CR or LF is ignored.
    while (p[len] && p[len] != L'\r' && p[len] != L'\n')
        ++len;
    while (len > 0 && (p[len - 1] == L' ' || p[len - 1] == L'\t'))
        --len;
    if (len == 0 || len >= chars)
        return false;
    wmemcpy(target, p, len);
    target[len] = 0;
    return true;
}

static bool CopyRange(const wchar_t* from, size_t len, wchar_t* to, size_t chars)
{
    // len must leave room for the terminator.
    if (len >= chars)
        return false;
    wmemcpy(to, from, len);
    to[len] = 0;
    return true;
}

bool SplitTarget(const wchar_t* target, wchar_t* program, size_t programChars, wchar_t* args, size_t argsChars)
{
    if (programChars == 0 || argsChars == 0)
        return false;
    program[0] = 0;
    args[0] = 0;
    const wchar_t* p = target;
    while (IsBlank(*p))
        ++p;
    size_t progLen;
    const wchar_t* rest;
    // A quoted program is the text between the quotes. A missing closing quote fails, and an empty
    // "" fails at the length check below.
    if (*p == L'"') {
        const wchar_t* close = wcschr(p + 1, L'"');
        if (!close)
            return false;
        ++p;
        progLen = static_cast<size_t>(close - p);
        rest = close + 1;
    } else {
        // Unquoted: up to ".exe" followed by a blank or the end, so that unquoted paths with
        // blanks still work; otherwise up to the first blank.
        const wchar_t* end = nullptr;
        // The first ".exe", in any case, that is followed by a blank or the end wins. For example,
        // \Program Files\Foo.exe -a splits into "\Program Files\Foo.exe" and "-a", while "notepad
        // file.txt" splits at the blank.
        for (const wchar_t* q = p; *q; ++q) {
            if (_wcsnicmp(q, L".exe", 4) == 0 && (q[4] == 0 || IsBlank(q[4]))) {
                end = q + 4;
                break;
            }
        }
        if (!end) {
            end = p;
            while (*end && !IsBlank(*end))
                ++end;
        }
        progLen = static_cast<size_t>(end - p);
        rest = end;
    }
    if (progLen == 0 || !CopyRange(p, progLen, program, programChars))
        return false;
    while (IsBlank(*rest))
        ++rest;
    size_t argLen = wcslen(rest);
    while (argLen > 0 && IsBlank(rest[argLen - 1]))
        --argLen;
    // Empty arguments succeed with args set to "".
    return CopyRange(rest, argLen, args, argsChars);
}

bool DeviceToHostPath(const wchar_t* path, wchar_t* out, size_t chars)
{
    if (chars == 0)
        return false;
    out[0] = 0;
    // path must not be null. For example, "\Windows\a.exe" becomes "C:\Windows\a.exe", while
    // "\\server\share" has a second backslash and passes unchanged.
    if (path[0] == L'\\' && path[1] != L'\\')
        return SUCCEEDED(StringCchPrintfW(out, chars, L"C:%s", path));
    return SUCCEEDED(StringCchCopyW(out, chars, path));
}

static bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix)
{
    size_t n = wcslen(prefix);
    // An empty prefix never matches.
    return n > 0 && _wcsnicmp(text, prefix, n) == 0;
}

bool IsKeptOnReset(const ProcessRecord& process, DWORD shellPid, const wchar_t* systemDir, const wchar_t* keepList)
{
    // pid 0 and the shell are kept whatever their names.
    if (process.pid == 0 || process.pid == shellPid)
        return true;
    // Null names compare as empty, so they match no Wine name and no keep-list entry, since the
    // list loop stops at an empty entry.
    const wchar_t* name = process.exeName ? process.exeName : L"";
    const wchar_t* image = process.imagePath ? process.imagePath : L"";
    // Wine runs these for the prefix; a reset that ended them would end the desktop or the server's helpers.
    static const wchar_t* const kWine[] = {
        L"explorer.exe", L"services.exe", L"winedevice.exe", L"plugplay.exe", L"svchost.exe", L"rpcss.exe",
        L"wineboot.exe", L"conhost.exe", L"start.exe", L"cmd.exe", L"winedbg.exe", L"winemenubuilder.exe",
        L"devicectl.exe"};
    // Only the executable name is compared, ignoring case, so a process with one of these names is
    // kept wherever it lives.
    for (const wchar_t* w : kWine)
        if (_wcsicmp(name, w) == 0)
            return true;
    if (systemDir && systemDir[0] && image[0]) {
        wchar_t dir[MAX_PATH];
        if (SUCCEEDED(StringCchCopyW(dir, MAX_PATH, systemDir))) {
            size_t n = wcslen(dir);
            // The backslash is added so that "C:\windows\system32" does not also match a sibling
            // folder whose name begins the same way. If systemDir does not fit in MAX_PATH, this
            // check is skipped.
            if (n > 0 && dir[n - 1] != L'\\')
                StringCchCatW(dir, MAX_PATH, L"\\");
            if (StartsWithNoCase(image, dir))
                return true;
        }
    }
    for (const wchar_t* entry = keepList; entry && *entry; entry += wcslen(entry) + 1) {
        int id = 0;
        // An entry that parses as a number is taken as a process id. Any other entry is compared
        // with the executable name, ignoring case.
        if (ParseNumber(entry, &id)) {
            if (static_cast<DWORD>(id) == process.pid)
                return true;
        } else if (_wcsicmp(entry, name) == 0) {
            return true;
        }
    }
    return false;
}

// ---- help page ----

namespace {

struct TextSink {
    wchar_t* out;
    size_t chars;
    size_t n = 0;
    int pendingBreaks = 0;   // line breaks asked for before the next visible character
    bool pendingSpace = false;
    bool atLineStart = true;

    // Keeps one slot for the terminator. Characters beyond it are dropped silently, so n never
    // exceeds chars - 1.
    void Put(wchar_t c)
    {
        if (n + 1 < chars)
            out[n++] = c;
    }
    // Keeps the largest pending count, so </p> followed by <br> gives one blank line, not three. A
    // pending space is dropped because the line ends anyway.
    void Break(int count)
    {
        if (n == 0)
            return;  // no blank lines at the top
        if (count > pendingBreaks)
            pendingBreaks = count;
        pendingSpace = false;
    }
    // Runs of blanks set a single flag. A space is never emitted at a line start or before a
    // pending break.
    void Space()
    {
        if (!atLineStart && pendingBreaks == 0)
            pendingSpace = true;
    }
    void Char(wchar_t c)
    {
        // Breaks and spaces are written only when a visible character follows, so trailing ones
        // never reach out.
        if (pendingBreaks > 0) {
            for (int i = 0; i < pendingBreaks; ++i) {
                Put(L'\r');
                Put(L'\n');
            }
            pendingBreaks = 0;
            atLineStart = true;
        }
        if (pendingSpace) {
            Put(L' ');
            pendingSpace = false;
        }
        Put(c);
        atLineStart = false;
    }
};

struct Entity {
    const wchar_t* name;
    wchar_t value;
};

// Names are matched case-sensitively and in full by DecodeEntity, so capitalised and lower-case
// spellings are separate entries.
const Entity kEntities[] = {{L"amp", L'&'},     {L"lt", L'<'},      {L"gt", L'>'},      {L"quot", L'"'},
                            {L"apos", L'\''},   {L"nbsp", 0x00A0},  {L"copy", 0x00A9},  {L"reg", 0x00AE},
                            {L"mdash", 0x2014}, {L"ndash", 0x2013}, {L"hellip", 0x2026}, {L"bull", 0x2022},
                            {L"euro", 0x20AC},  {L"auml", 0x00E4},  {L"ouml", 0x00F6},  {L"uuml", 0x00FC},
                            {L"Auml", 0x00C4},  {L"Ouml", 0x00D6},  {L"Uuml", 0x00DC},  {L"szlig", 0x00DF},
                            {L"eacute", 0x00E9}, {L"egrave", 0x00E8}};

// Decodes the entity at html[i] ('&'); returns the characters it spans, 0 when it is none.
size_t DecodeEntity(const wchar_t* html, size_t i, size_t length, wchar_t* value)
{
    size_t end = i + 1;
    // The scan for ';' stops at a blank or another '&'. So "AT&T rules" stays as text, and "&amp;"
    // at i ends at i + 4 and spans 5 characters.
    while (end < length && end - i <= 10 && html[end] != L';' && !IsBlank(html[end]) && html[end] != L'&')
        ++end;
    // "&;" is refused by the end == i + 1 test.
    if (end >= length || html[end] != L';' || end == i + 1)
        return 0;
    size_t nameLen = end - i - 1;
    const wchar_t* name = html + i + 1;
    if (name[0] == L'#') {
        unsigned long v = 0;
        // Both forms give the same character: "&#38;" in decimal and "&#x26;" in hex.
        bool hex = nameLen > 1 && (name[1] == L'x' || name[1] == L'X');
        size_t k = hex ? 2 : 1;
        if (k >= nameLen)
            return 0;
        for (; k < nameLen; ++k) {
            wchar_t c = name[k];
            int d;
            if (c >= L'0' && c <= L'9')
                d = c - L'0';
            else if (hex && c >= L'a' && c <= L'f')
                d = c - L'a' + 10;
            else if (hex && c >= L'A' && c <= L'F')
                d = c - L'A' + 10;
            else
                return 0;
            v = v * (hex ? 16 : 10) + d;
            // Values above 0xFFFF are refused so the result fits in one UTF-16 unit.
            if (v > 0xFFFF)
                return 0;
        }
        *value = v == 0 ? L'?' : static_cast<wchar_t>(v);
        // The span covers the '&' through the ';'.
        return end - i + 1;
    }
    for (const Entity& e : kEntities) {
        if (wcslen(e.name) == nameLen && wcsncmp(e.name, name, nameLen) == 0) {
            *value = e.value;
            return end - i + 1;
        }
    }
    return 0;
}

bool TagIs(const wchar_t* tag, const wchar_t* name)
{
    return _wcsicmp(tag, name) == 0;
}

}  // namespace

size_t HtmlToText(const wchar_t* html, size_t length, wchar_t* out, size_t chars, wchar_t* title, size_t titleChars)
{
    if (chars == 0)
        return 0;
    out[0] = 0;
    if (title && titleChars)
        title[0] = 0;
    // The sink writes into out and keeps room for the terminator added at the end.
    TextSink sink{out, chars};
    size_t titleLen = 0;
    bool inTitle = false;
    const wchar_t* skipUntil = nullptr;  // closing tag of script/style/head content we leave out

    size_t i = 0;
    while (i < length && html[i]) {
        wchar_t c = html[i];
        if (c == L'<') {
            // A comment is skipped to just past "-->". An unclosed one pushes i past length, which
            // ends the loop.
            if (i + 3 < length && html[i + 1] == L'!' && html[i + 2] == L'-' && html[i + 3] == L'-') {
                size_t j = i + 4;
                while (j + 2 < length && !(html[j] == L'-' && html[j + 1] == L'-' && html[j + 2] == L'>'))
                    ++j;
                i = j + 3;
                continue;
            }
            size_t j = i + 1;
            bool closing = j < length && html[j] == L'/';
            if (closing)
                ++j;
            wchar_t tag[16];
            size_t t = 0;
            // Tag names are lowercased letters and digits, cut at 15 characters.
            while (j < length && (iswalnum(html[j])) && t + 1 < ARRAYSIZE(tag))
                tag[t++] = static_cast<wchar_t>(towlower(html[j++]));
            tag[t] = 0;
            // End of the tag, honouring quoted attribute values.
            wchar_t quote = 0;
            // Quotes are tracked so that a '>' inside an attribute value does not end the tag.
            while (j < length && html[j] && (quote || html[j] != L'>')) {
                if (quote && html[j] == quote)
                    quote = 0;
                else if (!quote && (html[j] == L'"' || html[j] == L'\''))
                    quote = html[j];
                ++j;
            }
            // An unterminated tag consumes the rest of the input.
            i = j < length ? j + 1 : length;
            if (t == 0)
                continue;  // <!DOCTYPE>, <?xml?> and stray '<'
            if (skipUntil) {
                // While skipping, only the matching closing tag ends the skip. All other tags are
                // ignored.
                if (closing && TagIs(tag, skipUntil))
                    skipUntil = nullptr;
                continue;
            }
            // An opening title tag starts capture into title, and a closing one stops it.
            if (TagIs(tag, L"title")) {
                inTitle = !closing;
                continue;
            }
            if (!closing && (TagIs(tag, L"script") || TagIs(tag, L"style"))) {
                skipUntil = TagIs(tag, L"script") ? L"script" : L"style";
                continue;
            }
            static const wchar_t* const kParagraphs[] = {L"p", L"h1", L"h2", L"h3", L"h4", L"h5", L"h6",
                                                         L"table", L"ul", L"ol", L"dl", L"pre", L"blockquote",
                                                         L"hr"};
            static const wchar_t* const kLines[] = {L"br", L"div", L"li", L"tr", L"dt", L"dd", L"body"};
            bool done = false;
            // Opening and closing tags both break: paragraph-level tags ask for two breaks, a
            // blank line, and line-level tags ask for one. Table cells get a space between them.
            for (const wchar_t* p : kParagraphs)
                if (TagIs(tag, p)) {
                    sink.Break(2);
                    done = true;
                }
            if (!done)
                for (const wchar_t* l : kLines)
                    if (TagIs(tag, l)) {
                        sink.Break(1);
                        done = true;
                    }
            if (!done && (TagIs(tag, L"td") || TagIs(tag, L"th")))
                sink.Space();
            // A list item starts with a bullet and a space after its line break.
            if (!closing && TagIs(tag, L"li")) {
                sink.Char(0x2022);
                sink.Char(L' ');
            }
            continue;
        }
        wchar_t ch = c;
        size_t used = 1;
        // An unknown entity leaves the '&' as a literal character, and the scan moves on by one.
        if (c == L'&') {
            wchar_t v;
            size_t n = DecodeEntity(html, i, length, &v);
            if (n) {
                ch = v;
                used = n;
            }
        }
        i += used;
        // Entities are decoded before the skip test, so i moves over whole entities even in script
        // or style content.
        if (skipUntil)
            continue;
        if (inTitle) {
            if (title && titleLen + 1 < titleChars) {
                // Blanks and no-break spaces in the title collapse to single spaces, and leading
                // ones are dropped. Capture stops silently when title is full.
                if (IsBlank(ch) || ch == 0x00A0) {
                    if (titleLen > 0 && title[titleLen - 1] != L' ')
                        title[titleLen++] = L' ';
                } else {
                    title[titleLen++] = ch;
                }
                title[titleLen] = 0;
            }
            continue;
        }
        // A no-break space is written as a visible space, so it is not collapsed with its
        // neighbours.
        if (IsBlank(ch))
            sink.Space();
        else
            sink.Char(ch == 0x00A0 ? L' ' : ch);
    }
    // A trailing space left by the collapsing is removed.
    if (title && titleLen > 0 && title[titleLen - 1] == L' ')
        title[--titleLen] = 0;
    // sink.n is at most chars - 1, so the terminator fits. The count returned excludes it.
    out[sink.n] = 0;
    return sink.n;
}

}  // namespace device
