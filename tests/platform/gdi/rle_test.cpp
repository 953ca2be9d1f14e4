/*
 * Feeds small RLE8 and RLE4 streams to CreateDIBitmap and reads the pixels back with GetDIBits.
 * The colour table keeps each index in the blue channel, so the results can be compared with the
 * numbers in the stream. Damaged streams are expected to give a whole picture, clipped to 4 x 2
 * pixels, while headers that do not fit the compression give no bitmap.
 */
#include "gdi_test_support.h"

#include <string>

using namespace gdi_test;

namespace {

class Rle : public GdiTest {};

// Decodes a 4x2 RLE picture whose colour table maps index i to blue = i,
// and returns the indices top row first.
std::vector<int> decode(DWORD compression, const std::vector<BYTE>& data, HBITMAP* keep = nullptr) {
    int bpp = compression == BI_RLE8 ? 8 : 4;
    DibInfo info = DibInfo::make(4, 2, bpp, compression);
    for (int i = 0; i < (1 << bpp); ++i)
        info.colors[i] = RGBQUAD{BYTE(i), 0, 0, 0};
    // The call takes no separate length for the data, so this field tells the decoder where the
    // stream stops.
    info.header.biSizeImage = DWORD(data.size());
    HDC screen = GetDC(nullptr);
    HBITMAP ddb = CreateDIBitmap(screen, &info.header, CBM_INIT, data.data(), info.info(), DIB_RGB_COLORS);
    std::vector<int> result;
    // A refused bitmap leaves the result empty, which cannot match an expected list of eight
    // indices.
    if (ddb) {
        // The negative height asks for top-down rows, so the top row comes first in px although
        // RLE data starts with the bottom row.
        DibInfo out = DibInfo::make(4, -2, 32);
        std::uint32_t px[8] = {};
        GetDIBits(screen, ddb, 0, 2, px, out.info(), DIB_RGB_COLORS);
        for (std::uint32_t p : px)
            result.push_back(int(p & 0xFF));
        if (keep)
            *keep = ddb;
        else
            DeleteObject(ddb);
    }
    ReleaseDC(nullptr, screen);
    return result;
}

struct RleCase {
    const char* what;
    DWORD compression;
    std::vector<BYTE> data;
    std::vector<int> expected; // top row, then bottom row
};

TEST_F(Rle, DecodesRunsDeltasAndAbsoluteRunsAndClipsBadData) {
    // In the first case 3, 5 writes three fives on the bottom row, 0, 0 ends the line, 4, 7 fills
    // the top row and 0, 1 ends the picture. Pixels that no command reaches are expected as index
    // 0.
    const RleCase cases[] = {
        {"runs, end of line, end of bitmap", BI_RLE8, {3, 5, 0, 0, 4, 7, 0, 1}, {7, 7, 7, 7, 5, 5, 5, 0}},
        {"delta", BI_RLE8, {0, 2, 1, 1, 2, 9, 0, 1}, {0, 9, 9, 0, 0, 0, 0, 0}},
        {"absolute run with padding", BI_RLE8, {0, 3, 1, 2, 3, 0, 1, 4, 0, 1}, {0, 0, 0, 0, 1, 2, 3, 4}},
        {"run past the right edge", BI_RLE8, {10, 6, 0, 1}, {0, 0, 0, 0, 6, 6, 6, 6}},
        {"data ends early", BI_RLE8, {2, 8}, {0, 0, 0, 0, 8, 8, 0, 0}},
        {"data ends inside a command", BI_RLE8, {2, 8, 0}, {0, 0, 0, 0, 8, 8, 0, 0}},
        {"delta out of the picture", BI_RLE8, {0, 2, 0, 200, 2, 9, 0, 0, 4, 9}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"absolute run cut short", BI_RLE8, {0, 5, 1, 2}, {0, 0, 0, 0, 1, 2, 0, 0}},
        {"rows past the top", BI_RLE8, {1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1, 4}, {2, 0, 0, 0, 1, 0, 0, 0}},
        {"rle4 runs and absolute nibbles",
         BI_RLE4,
         {4, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1},
         {3, 4, 5, 0, 1, 2, 1, 2}},
        {"rle4 odd absolute run padding",
         BI_RLE4,
         {0, 5, 0x12, 0x34, 0x50, 0, 3, 0x77},
         {0, 0, 0, 0, 1, 2, 3, 4}},
        // Three nibbles fill two bytes: no padding follows.
        {"rle4 absolute run of an even byte count",
         BI_RLE4,
         {0, 3, 0x12, 0x30, 1, 0x40, 0, 1},
         {0, 0, 0, 0, 1, 2, 3, 4}},
    };
    for (const RleCase& c : cases)
        EXPECT_EQ(decode(c.compression, c.data), c.expected) << c.what;
}

TEST_F(Rle, RefusesWhatItCannotBound) {
    HDC screen = GetDC(nullptr);
    DibInfo info = DibInfo::make(4, 2, 8, BI_RLE8);
    BYTE data[] = {4, 1, 0, 1};
    info.header.biSizeImage = 0; // the end of the stream is unknown
    SetLastError(0);
    EXPECT_FALSE(CreateDIBitmap(screen, &info.header, CBM_INIT, data, info.info(), DIB_RGB_COLORS));
    EXPECT_NE(GetLastError(), 0u);
    info = DibInfo::make(4, 2, 4, BI_RLE8); // RLE8 needs 8 bits per pixel
    // The header was replaced, so the stream's size is set again, which leaves the depth as the
    // mismatch.
    info.header.biSizeImage = sizeof data;
    EXPECT_FALSE(CreateDIBitmap(screen, &info.header, CBM_INIT, data, info.info(), DIB_RGB_COLORS));
    info = DibInfo::make(4, -2, 8, BI_RLE8); // and bottom-up rows
    EXPECT_FALSE(CreateDIBitmap(screen, &info.header, CBM_INIT, data, info.info(), DIB_RGB_COLORS));
    ReleaseDC(nullptr, screen);
}

TEST_F(Rle, SurvivesEveryShortPrefixOfAStream) {
    // A delta, an absolute run of five with its padding byte, an end of line, two runs and the end
    // mark, so cuts fall both between commands and inside them.
    const std::vector<BYTE> stream = {0, 2, 1, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 3, 9, 9, 9, 0, 1};
    for (std::size_t n = 0; n <= stream.size(); ++n)
        EXPECT_EQ(decode(BI_RLE8, std::vector<BYTE>(stream.begin(), stream.begin() + n)).size(), 8u) << n;
}

} // namespace
