// Folders, shortcut files, module paths and store figures of the platform layer.
#include <ce/ce.h>
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "internal.h"
#include "test_support.h"

namespace {

using qktest::TempFolder;

// Each row pairs a desktop path with its device form: a rooted path on drive C, in either letter
// case, loses its two-character "C:" prefix but keeps the leading backslash, so "C:\\" becomes
// "\\". Other drives, UNC names, the drive-relative "C:relative" and the empty string come back
// unchanged.
TEST(DevicePath, DriveCIsDroppedOthersKept) {
    struct Row {
        const wchar_t* win32;
        const wchar_t* device;
    } rows[] = {
        {L"C:\\Windows\\Tapquit.exe", L"\\Windows\\Tapquit.exe"},
        {L"c:\\Program Files\\Quikora\\Quikora.exe", L"\\Program Files\\Quikora\\Quikora.exe"},
        {L"C:\\", L"\\"},
        {L"Z:\\work\\x.exe", L"Z:\\work\\x.exe"},
        {L"\\\\server\\share\\a.exe", L"\\\\server\\share\\a.exe"},
        {L"C:relative", L"C:relative"},
        {L"", L""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "path " << r.win32);
        EXPECT_EQ(ce::detail::DevicePathFromWin32(r.win32), r.device);
    }
    // The reverse mapping puts "C:" back only on a path that starts with a single backslash. A
    // path with a drive, a UNC path and a relative path are left as they are.
    EXPECT_EQ(ce::detail::Win32PathFromDevice(L"\\Windows"), L"C:\\Windows");
    EXPECT_EQ(ce::detail::Win32PathFromDevice(L"Z:\\a"), L"Z:\\a");
    EXPECT_EQ(ce::detail::Win32PathFromDevice(L"\\\\server\\x"), L"\\\\server\\x");
    EXPECT_EQ(ce::detail::Win32PathFromDevice(L"rel\\x"), L"rel\\x");
}

// Shortcut text has the form "<count>#<target>". Each row gives the text, the buffer size in
// characters, whether parsing should succeed and the target it should produce.
TEST(ShortcutText, ParsesWellFormedAndRejectsBadOnes) {
    struct Row {
        const wchar_t* text;
        size_t maxChars;
        bool ok;
        const wchar_t* target;
    } rows[] = {
        {L"18#\"\\Windows\\foo.exe\"", 260, true, L"\"\\Windows\\foo.exe\""},
        {L"18#\"\\Windows\\foo.exe\"\r\n", 260, true, L"\"\\Windows\\foo.exe\""},
        {L"3#abc", 4, true, L"abc"},
        {L"3#abc", 3, false, L""},            // no room for the terminator
        {L"4#abc", 260, true, L"abc"},        // a count beyond the text: the line is read, as the shell does
        {L"2#abc", 260, true, L"abc"},        // a count short of the text: the same
        {L"22#\\Windows\\ctlpnl.exe", 260, true, L"\\Windows\\ctlpnl.exe"},
        {L" 3# abc \r\nnext", 260, true, L"abc"},  // blanks around the target, a second line
        {L"3#ab\0c", 260, true, L"ab"},           // a NUL ends the line
        {L"3#  \r\n", 260, false, L""},          // only blanks
        {L"123456#abc", 260, false, L""},     // more than five digits
        {L"#abc", 260, false, L""},           // no length
        {L"abc", 260, false, L""},            // no '#'
        {L"x3#abc", 260, false, L""},         // not a number
        {L"0#", 260, false, L""},             // empty target
        {L"999999#a", 260, false, L""},       // absurd length
        {L"", 260, false, L""},
    };
    // On a failing row, target is never compared, so these rows do not pin what the parser leaves
    // in it.
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "text " << r.text);
        std::wstring target;
        EXPECT_EQ(ce::detail::ParseShortcutText(r.text, r.maxChars, &target), r.ok);
        if (r.ok) {
            EXPECT_EQ(target, r.target);
        }
    }
    // The count is the target's length: one quote, "\\Windows" (8), "\\foo.exe" (8) and one quote
    // make 18.
    EXPECT_EQ(ce::detail::FormatShortcutText(L"\"\\Windows\\foo.exe\""), L"18#\"\\Windows\\foo.exe\"");
}

// Covers the whole cycle of writing a shortcut file with the public call, reading it back, and
// checking the raw bytes on disk.
TEST(Shortcut, RoundTripAndRefusesExistingFile) {
    TempFolder dir;
    const std::wstring link = dir.File(L"Tapquit.lnk");
    const wchar_t* target = L"\"\\Program Files\\Quikora\\Tapquit.exe\"";
    ASSERT_TRUE(ce::SHCreateShortcut(link.c_str(), target));
    // A second create on the same path must fail rather than overwrite, and the target read
    // afterwards is still the first one.
    EXPECT_FALSE(ce::SHCreateShortcut(link.c_str(), L"\"\\other.exe\"")) << "existing file kept";

    wchar_t got[MAX_PATH] = {};
    ASSERT_TRUE(ce::SHGetShortcutTarget(link.c_str(), got, MAX_PATH));
    EXPECT_STREQ(got, target);

    // The file holds exactly the device's text.
    HANDLE f = CreateFileW(link.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // The buffer is zeroed and the read stops one byte short of it, so the bytes always end in a
    // NUL and EXPECT_STREQ can treat them as a C string.
    char bytes[128] = {};
    DWORD read = 0;
    ReadFile(f, bytes, sizeof(bytes) - 1, &read, nullptr);
    CloseHandle(f);
    // The file holds narrow characters with no byte-order mark and no line end. The count 36 is
    // the quote, "\\Program Files" (14), "\\Quikora" (8), "\\Tapquit.exe" (12) and the closing
    // quote.
    EXPECT_STREQ(bytes, "36#\"\\Program Files\\Quikora\\Tapquit.exe\"");
}

// huge.lnk has a 5000-digit count. long.lnk has a 300-character target, which is more than
// MAX_PATH (260).
TEST(Shortcut, MalformedFilesGiveFalseAndStayInBounds) {
    TempFolder dir;
    struct Row {
        const wchar_t* name;
        std::string bytes;
    } rows[] = {
        {L"empty.lnk", ""},
        {L"nohash.lnk", "\\Windows\\foo.exe"},
        {L"badlen.lnk", "x#\\Windows\\foo.exe"},
        {L"nodigits.lnk", "#\\Windows\\foo.exe"},
        {L"huge.lnk", std::string(5000, '7') + "#x"},
        {L"long.lnk", "300#" + std::string(300, 'a')},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "file " << r.name);
        dir.Write(r.name, r.bytes);
        // Eight spare slots past MAX_PATH are filled with '#' as sentinels. On failure the first
        // slot must become NUL, and slot MAX_PATH must still hold '#'.
        wchar_t got[MAX_PATH + 8];
        wmemset(got, L'#', MAX_PATH + 8);
        EXPECT_FALSE(ce::SHGetShortcutTarget(dir.File(r.name).c_str(), got, MAX_PATH));
        EXPECT_EQ(got[0], L'\0') << "output cleared";
        EXPECT_EQ(got[MAX_PATH], L'#') << "nothing written past the buffer";
    }
    wchar_t got[8];
    // A file that does not exist also gives false.
    EXPECT_FALSE(ce::SHGetShortcutTarget(dir.File(L"missing.lnk").c_str(), got, 8));
    // A small buffer: a well-formed target that does not fit fails instead of being cut.
    dir.Write(L"fits.lnk", "10#0123456789");
    wchar_t small[11];
    // "0123456789" is 10 characters and needs 11 slots with its terminator, so a size of 10 fails
    // and a size of 11 succeeds.
    EXPECT_FALSE(ce::SHGetShortcutTarget(dir.File(L"fits.lnk").c_str(), small, 10));
    EXPECT_TRUE(ce::SHGetShortcutTarget(dir.File(L"fits.lnk").c_str(), small, 11));
    EXPECT_STREQ(small, L"0123456789");
}

// Shortcuts as the device shell runs them: a miscounted length, a byte-order mark, UTF-16.
TEST(Shortcut, ReadsWhatTheDeviceShellRuns) {
    // Every row here is expected to parse, even when the count does not match the target or the
    // encoding differs.
    TempFolder dir;
    // The explicit length of 20 keeps the embedded NULs, which would otherwise end the string at
    // its first "\\0". It is a two-byte mark followed by nine two-byte characters. The text
    // "22#\\a.exe" carries a count that does not match its 6-character target.
    const std::string utf16(
        "\xFF\xFE" "2\0" "2\0" "#\0" "\\\0" "a\0" ".\0" "e\0" "x\0" "e\0", 20);
    // Dropping the first two bytes leaves the same UTF-16 text with no mark.
    const std::string utf16NoMark = utf16.substr(2);
    struct Row {
        const wchar_t* name;
        std::string bytes;
        const wchar_t* target;
    } rows[] = {
        {L"miscounted.lnk", "22#\\Windows\\ctlpnl.exe", L"\\Windows\\ctlpnl.exe"},
        {L"short.lnk", "40#\\Windows\\fo", L"\\Windows\\fo"},
        {L"bom.lnk", "\xEF\xBB\xBF" "7#\\a.exe\r\n", L"\\a.exe"},
        {L"utf16.lnk", utf16, L"\\a.exe"},
        {L"utf16bare.lnk", utf16NoMark, L"\\a.exe"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "file " << r.name);
        dir.Write(r.name, r.bytes);
        wchar_t got[MAX_PATH] = {};
        EXPECT_TRUE(ce::SHGetShortcutTarget(dir.File(r.name).c_str(), got, MAX_PATH));
        EXPECT_STREQ(got, r.target);
    }
}

// Each folder ID must yield a device path with no drive letter. The buffer starts as "junk", so a
// pass shows the call overwrote it.
TEST(SpecialFolder, DeviceFoldersWithoutDrive) {
    struct Row {
        int csidl;
        const wchar_t* path;
    } rows[] = {
        {CSIDL_PERSONAL, L"\\My Documents"},
        {CSIDL_STARTUP, L"\\Windows\\StartUp"},
        {CSIDL_WINDOWS, L"\\Windows"},
        {CSIDL_PROGRAM_FILES, L"\\Program Files"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "csidl " << r.csidl);
        wchar_t path[MAX_PATH] = L"junk";
        ASSERT_TRUE(ce::SHGetSpecialFolderPath(nullptr, path, r.csidl, FALSE));
        EXPECT_STREQ(path, r.path);
    }
    // CSIDL_NETHOOD is not among the IDs that succeed here, and the call returns false for it.
    wchar_t path[MAX_PATH] = L"junk";
    EXPECT_FALSE(ce::SHGetSpecialFolderPath(nullptr, path, CSIDL_NETHOOD, FALSE));
}

// With the create flag TRUE, the folder must afterwards exist as a directory at
// C:\\Windows\\StartUp on the host.
TEST(SpecialFolder, CreateMakesTheFolderOnTheDeviceDrive) {
    wchar_t path[MAX_PATH] = {};
    ASSERT_TRUE(ce::SHGetSpecialFolderPath(nullptr, path, CSIDL_STARTUP, TRUE));
    const DWORD attrs = GetFileAttributesW(L"C:\\Windows\\StartUp");
    ASSERT_NE(attrs, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// The expected value is the host's own module path run through DevicePathFromWin32. The call with
// a null module handle must return exactly that string's length.
TEST(ModuleFileName, OwnExecutableAndProcessHandleInDeviceForm) {
    wchar_t real[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, real, MAX_PATH), 0u);
    const std::wstring want = ce::detail::DevicePathFromWin32(real);

    wchar_t got[MAX_PATH] = {};
    EXPECT_EQ(ce::GetModuleFileNameW(nullptr, got, MAX_PATH), want.size());
    EXPECT_EQ(std::wstring(got), want);

    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, GetCurrentProcessId());
    ASSERT_NE(process, nullptr);
    wchar_t viaProcess[MAX_PATH] = {};
    // Lookups by a real process handle and by the pseudo-handle are compared ignoring case.
    EXPECT_GT(ce::GetModuleFileNameW(process, viaProcess, MAX_PATH), 0u);
    EXPECT_EQ(_wcsicmp(viaProcess, want.c_str()), 0) << "got " << viaProcess;
    CloseHandle(process);

    wchar_t viaPseudo[MAX_PATH] = {};
    EXPECT_GT(ce::GetModuleFileNameW(GetCurrentProcess(), viaPseudo, MAX_PATH), 0u);
    EXPECT_EQ(_wcsicmp(viaPseudo, want.c_str()), 0) << "got " << viaPseudo;

    // With a size of 5, the result is 5: four characters and a NUL are written at indexes 0 to 4,
    // and the sentinel at index 5 stays '#'.
    wchar_t small[6];
    wmemset(small, L'#', 6);
    EXPECT_EQ(ce::GetModuleFileNameW(nullptr, small, 5), 5u);
    EXPECT_EQ(small[4], L'\0');
    EXPECT_EQ(small[5], L'#');

    wchar_t bad[MAX_PATH];
    // A handle value that resolves to no process gives 0.
    EXPECT_EQ(ce::GetModuleFileNameW(reinterpret_cast<HANDLE>(0x12340000), bad, MAX_PATH), 0u);
}

// The expected path is the copy's full path with its first two characters, "C:", skipped. The
// assertion on the next lines checks first that the temporary folder really is on C.
TEST(ModuleFileName, ProcessOnDeviceDriveLosesItsDrive) {
    // A copy of this program started from C: reports its path without the drive.
    TempFolder dir;
    ASSERT_EQ(dir.path().rfind(L"C:\\", 0), 0u) << "the temporary folder is on the device drive";
    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::wstring copy = dir.File(L"idle.exe");
    ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
    PROCESS_INFORMATION pi = {};
    // qktest::StartIdleProcess and qktest::EndIdleProcess bracket the child's lifetime, so the
    // handle in pi stays open for the lookup.
    ASSERT_TRUE(qktest::StartIdleProcess(copy.c_str(), &pi));
    wchar_t got[MAX_PATH] = {};
    EXPECT_GT(ce::GetModuleFileNameW(pi.hProcess, got, MAX_PATH), 0u);
    EXPECT_EQ(_wcsicmp(got, copy.c_str() + 2), 0) << "got " << got;
    qktest::EndIdleProcess(&pi);
}

// The size of C: is reported as its low 32 bits when it fits in a DWORD, and as 0xFFFFFFFF when it
// is larger. Free space never exceeds that size.
TEST(Store, FiguresOfTheDeviceDriveFitInDwords) {
    ce::STORE_INFORMATION info = {};
    ASSERT_TRUE(ce::GetStoreInformation(&info));
    EXPECT_GT(info.dwStoreSize, 0u);
    EXPECT_LE(info.dwFreeSize, info.dwStoreSize);
    ULARGE_INTEGER avail, total, free;
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &avail, &total, &free));
    if (total.QuadPart <= 0xFFFFFFFFull) {
        EXPECT_EQ(info.dwStoreSize, total.LowPart);
    } else {
        EXPECT_EQ(info.dwStoreSize, 0xFFFFFFFFu);
    }
    // A null output pointer makes the call fail.
    EXPECT_FALSE(ce::GetStoreInformation(nullptr));
}

// SetProcPermissions returns the previous mask. The last set restores the saved value, so later
// tests see the original permissions.
TEST(Permissions, SaveWidenRestoreRoundTrips) {
    const DWORD saved = ce::GetCurrentPermissions();
    EXPECT_EQ(ce::SetProcPermissions(0xFFFFFFFF), saved);
    EXPECT_EQ(ce::GetCurrentPermissions(), 0xFFFFFFFFu);
    EXPECT_EQ(ce::SetProcPermissions(saved), 0xFFFFFFFFu);
    EXPECT_EQ(ce::GetCurrentPermissions(), saved);
}

}  // namespace

// The device lists no "." and ".." entries: a listing holds exactly what the folder holds, and an
// empty folder gives nothing at all.
TEST(FolderListing, HasNoDotEntries) {
    TempFolder dir;
    dir.Write(L"a.txt", "a");
    dir.Write(L".keep", "");
    ASSERT_TRUE(CreateDirectoryW(dir.File(L"sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(dir.File(L"empty").c_str(), nullptr));

    // Every pattern except the last resolves under the temporary folder. "missing\\*" names a
    // folder that does not exist, and both it and the empty folder must give no entries.
    struct Case {
        const wchar_t* pattern;
        std::vector<std::wstring> want;
    } cases[] = {
        {L"*", {L".keep", L"a.txt", L"empty", L"sub"}},
        {L"empty\\*", {}},
        {L"*.txt", {L"a.txt"}},
        {L"missing\\*", {}},
    };
    for (const Case& c : cases) {
        // The wide pattern is narrowed character by character for the trace, which is enough for
        // these ASCII patterns.
        SCOPED_TRACE(std::string(c.pattern, c.pattern + wcslen(c.pattern)));
        std::vector<std::wstring> got;
        WIN32_FIND_DATAW data;
        HANDLE search = ce::FindFirstFileW(dir.File(c.pattern).c_str(), &data);
        // An invalid handle from the first call means no entries, so FindNextFileW is reached only
        // after a first entry was returned.
        if (search != INVALID_HANDLE_VALUE) {
            do
                got.push_back(data.cFileName);
            while (ce::FindNextFileW(search, &data));
            FindClose(search);
        }
        // The entries are sorted before comparison, so the test does not depend on the order in
        // which they are returned.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.want);
    }
    // Desktop Win32 itself does list them: the layer is what keeps them out.
    WIN32_FIND_DATAW data;
    // For contrast, the plain Win32 call on the empty folder must return an entry beginning with
    // '.'.
    HANDLE raw = ::FindFirstFileW(dir.File(L"empty\\*").c_str(), &data);
    ASSERT_NE(raw, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.cFileName[0], L'.');
    FindClose(raw);
}
