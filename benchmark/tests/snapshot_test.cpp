// The screen snapshot: pixel conversion, the JPEG of a known bitmap read back with libjpeg, the
// file naming, and the failures that must leave no file behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "jpeg_reader.h"
#include "snapshot.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder under the temporary folder, removed with what it holds.
class TempFolder {
public:
    TempFolder()
    {
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                (L"qk-snapshot-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
        fs::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::wstring path() const { return path_.wstring(); }
    std::wstring operator/(const wchar_t* name) const { return (path_ / name).wstring(); }

private:
    fs::path path_;
};

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Touch(const std::wstring& path)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
}

struct Rgb {
    int r, g, b;
};

// Blocks of 16 by 16 pixels (one JPEG MCU with 2x2 subsampling) in eight colours; the top-left
// block is red, so a swapped channel or a flipped picture shows.
const Rgb kPalette[8] = {{255, 0, 0},   {0, 160, 0},     {0, 0, 255},   {255, 255, 255},
                         {40, 40, 40},  {255, 140, 140}, {201, 199, 199}, {250, 220, 30}};

Rgb BlockColour(int x, int y) { return kPalette[(x / 16 + 3 * (y / 16)) % 8]; }

// A 32-bit top-down DIB section (as the platform's image loader makes) with the block picture.
HBITMAP MakeBlockBitmap(int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return nullptr;
    auto* p = static_cast<DWORD*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb c = BlockColour(x, y);
            p[y * width + x] = (DWORD(c.r) << 16) | (DWORD(c.g) << 8) | DWORD(c.b);
        }
    return bitmap;
}

// The standard tables of the JPEG standard (Annex K.1), in natural order, scaled for quality 90
// as the standard's reference encoder does: factor 200 - 2 * 90 = 20 %, rounded, at least 1.
const int kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                            14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                            18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                            49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const int kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                              24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                              99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                              99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
int Quality90(int base)
{
    int q = (base * 20 + 50) / 100;
    return q < 1 ? 1 : q;
}

TEST(SnapshotPixels, StrideRoundsToFourPixels)
{
    EXPECT_EQ(DibStride(1), 4);
    EXPECT_EQ(DibStride(230), 232);
    EXPECT_EQ(DibStride(240), 240);
    EXPECT_EQ(DibStride(241), 244);
}

TEST(SnapshotPixels, BottomUpBgrBecomesTopDownRgb)
{
    // Two rows of two pixels with stride 4: the bottom row comes first in the DIB.
    const unsigned char dib[2 * 4 * 3] = {
        // bottom row: blue, white, then padding
        255, 0, 0, 255, 255, 255, 9, 9, 9, 9, 9, 9,
        // top row: red, green, then padding
        0, 0, 255, 0, 255, 0, 9, 9, 9, 9, 9, 9};
    unsigned char rgb[2 * 2 * 3] = {};
    DibToRgbRows(dib, 2, 2, 4, rgb);
    const unsigned char want[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(rgb[i], want[i]) << "byte " << i;
}

TEST(SnapshotJpeg, KnownBitmapDecodesToTheSamePicture)
{
    // 230 is not a multiple of 4 (the buffer pads its rows) nor of 16 (the last MCU is partial).
    for (auto size : {std::pair{230, 320}, std::pair{480, 640}}) {
        auto [width, height] = size;
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        TempFolder folder;
        std::wstring path = folder / L"1.jpg";
        HBITMAP bitmap = MakeBlockBitmap(width, height);
        ASSERT_NE(bitmap, nullptr);
        SnapshotFailure failure = SnapshotFailure::NotWritten;
        EXPECT_EQ(SaveBitmapAsJpeg(path.c_str(), kSnapshotQuality, bitmap, &failure), 1);
        EXPECT_EQ(failure, SnapshotFailure::None);
        DeleteObject(bitmap);

        DecodedJpeg jpeg = DecodeJpeg(path);
        ASSERT_EQ(jpeg.width, width);
        ASSERT_EQ(jpeg.height, height);
        EXPECT_EQ(jpeg.components, 3);
        EXPECT_EQ(jpeg.colourSpace, JCS_YCbCr);
        EXPECT_FALSE(jpeg.progressive);
        EXPECT_FALSE(jpeg.arithmetic);
        EXPECT_TRUE(HasBaselineFrame(path));
        EXPECT_EQ(jpeg.sampling[0][0], 2);
        EXPECT_EQ(jpeg.sampling[0][1], 2);
        for (int c = 1; c < 3; ++c) {
            EXPECT_EQ(jpeg.sampling[c][0], 1) << "component " << c;
            EXPECT_EQ(jpeg.sampling[c][1], 1) << "component " << c;
        }
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(jpeg.quant[0][i], Quality90(kLuminance[i])) << "luminance " << i;
            EXPECT_EQ(jpeg.quant[1][i], Quality90(kChrominance[i])) << "chrominance " << i;
        }

        int worst = 0, worstX = 0, worstY = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                Rgb want = BlockColour(x, y);
                const unsigned char* got = &jpeg.rgb[(size_t(y) * width + x) * 3];
                int e = std::max({std::abs(got[0] - want.r), std::abs(got[1] - want.g), std::abs(got[2] - want.b)});
                if (e > worst) worst = e, worstX = x, worstY = y;
            }
        EXPECT_LE(worst, 6) << "largest error at " << worstX << "," << worstY;
    }
}

TEST(SnapshotNames, NextFreeNumberReusesGaps)
{
    TempFolder folder;
    wchar_t path[MAX_PATH];
    ASSERT_TRUE(NextSnapshotPath(path, MAX_PATH, folder.path().c_str()));
    EXPECT_EQ(std::wstring(path), folder / L"1.jpg");

    Touch(folder / L"1.jpg");
    Touch(folder / L"2.jpg");
    ASSERT_TRUE(NextSnapshotPath(path, MAX_PATH, folder.path().c_str()));
    EXPECT_EQ(std::wstring(path), folder / L"3.jpg");

    DeleteFileW((folder / L"2.jpg").c_str());
    Touch(folder / L"3.jpg");
    ASSERT_TRUE(NextSnapshotPath(path, MAX_PATH, folder.path().c_str()));
    EXPECT_EQ(std::wstring(path), folder / L"2.jpg");

    // A folder of that name keeps its number too: nothing that is there is replaced.
    CreateDirectoryW((folder / L"2.jpg").c_str(), nullptr);
    ASSERT_TRUE(NextSnapshotPath(path, MAX_PATH, folder.path().c_str()));
    EXPECT_EQ(std::wstring(path), folder / L"4.jpg");

    // Without a documents folder the name starts with the backslash (the root folder).
    ASSERT_TRUE(FormatSnapshotPath(path, MAX_PATH, L"", 7));
    EXPECT_STREQ(path, L"\\7.jpg");
    // A folder whose names would not fit gives no name at all rather than a cut one.
    std::wstring deep(MAX_PATH - 4, L'd');
    EXPECT_FALSE(NextSnapshotPath(path, MAX_PATH, deep.c_str()));
    EXPECT_STREQ(path, L"");
}

TEST(SnapshotFailures, MissingFolderIsReportedAndNothingIsLeft)
{
    TempFolder folder;
    std::wstring path = folder / L"gone\\1.jpg";
    HBITMAP bitmap = MakeBlockBitmap(32, 32);
    SnapshotFailure failure = SnapshotFailure::None;
    EXPECT_EQ(SaveBitmapAsJpeg(path.c_str(), kSnapshotQuality, bitmap, &failure), 0);
    EXPECT_EQ(failure, SnapshotFailure::FolderMissing);
    EXPECT_FALSE(Exists(folder / L"gone"));
    DeleteObject(bitmap);
}

TEST(SnapshotFailures, EncoderErrorReturnsZeroAndRemovesThePartFile)
{
    // The library refuses an empty picture and one beyond its largest dimension: the fatal error
    // comes back to the writer, which removes the file it had created.
    TempFolder folder;
    std::vector<unsigned char> rgb(70000 * 3, 128);
    struct Case {
        int width, height;
    } cases[] = {{0, 10}, {10, 0}, {70000, 1}};
    for (const auto& c : cases) {
        std::wstring path = folder / L"1.jpg";
        SnapshotFailure failure = SnapshotFailure::None;
        EXPECT_EQ(WriteJpegFile(path.c_str(), c.width, c.height, kSnapshotQuality, rgb.data(), &failure), 0)
            << c.width << "x" << c.height;
        EXPECT_EQ(failure, SnapshotFailure::Encoder) << c.width << "x" << c.height;
        EXPECT_FALSE(Exists(path)) << c.width << "x" << c.height;
    }
    // The writer is usable again after a failure.
    std::wstring path = folder / L"2.jpg";
    EXPECT_EQ(WriteJpegFile(path.c_str(), 16, 16, kSnapshotQuality, rgb.data()), 1);
    EXPECT_TRUE(Exists(path));
}

TEST(SnapshotFailures, NoBitmapIsNoPicture)
{
    TempFolder folder;
    std::wstring path = folder / L"1.jpg";
    SnapshotFailure failure = SnapshotFailure::None;
    EXPECT_EQ(SaveBitmapAsJpeg(path.c_str(), kSnapshotQuality, nullptr, &failure), 0);
    EXPECT_EQ(failure, SnapshotFailure::NoPicture);
    EXPECT_FALSE(Exists(path));
}

// Run by run-readonly.sh with QK_READONLY_FOLDER naming a folder that refuses new files; the
// ordinary run of the executable leaves it out.
TEST(SnapshotReadOnly, ReadOnlyFolderIsReportedAndNothingIsLeft)
{
    const wchar_t* folder = _wgetenv(L"QK_READONLY_FOLDER");
    ASSERT_NE(folder, nullptr) << "run through benchmark/tests/run-readonly.sh";
    wchar_t path[MAX_PATH];
    ASSERT_TRUE(NextSnapshotPath(path, MAX_PATH, folder));
    EXPECT_EQ(std::wstring(path), std::wstring(folder) + L"\\1.jpg");
    HBITMAP bitmap = MakeBlockBitmap(64, 64);
    SnapshotFailure failure = SnapshotFailure::None;
    EXPECT_EQ(SaveBitmapAsJpeg(path, kSnapshotQuality, bitmap, &failure), 0);
    EXPECT_EQ(failure, SnapshotFailure::FolderReadOnly);
    EXPECT_FALSE(Exists(path));
    DeleteObject(bitmap);
}

}  // namespace

// Run by run-readonly.sh with QK_FULL_FOLDER naming a folder on a storage of 16 KB, where the
// picture's file fills the storage part-way through; left out where the script cannot make one.
TEST(SnapshotStorageFull, FullStorageIsReportedAndThePartFileRemoved)
{
    const wchar_t* folder = _wgetenv(L"QK_FULL_FOLDER");
    ASSERT_NE(folder, nullptr) << "run through benchmark/tests/run-readonly.sh";
    // Noise compresses badly: far more than 16 KB of JPEG.
    const int width = 480, height = 640;
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    unsigned seed = 12345;
    for (auto& byte : rgb) byte = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 24);
    std::wstring path = std::wstring(folder) + L"\\1.jpg";
    SnapshotFailure failure = SnapshotFailure::None;
    EXPECT_EQ(WriteJpegFile(path.c_str(), width, height, kSnapshotQuality, rgb.data(), &failure), 0);
    EXPECT_EQ(failure, SnapshotFailure::StorageFull);
    EXPECT_FALSE(Exists(path)) << "the part of the picture that was written stays behind";
}
