/*
 * Verifies the conversion of pixels between bitmap formats, through GetDIBits and SetDIBits,
 * CreateDIBitmap, and BitBlt to and from monochrome. The main test takes six colours through every
 * pair of the listed formats and back into a 32-bit section. It decodes the raw bytes with
 * decodePixel, so the results do not depend on the library's own reading. The other tests fix
 * single rules: rounding, queries without a buffer, the order of scan lines, and the part the
 * background colour plays.
 */
#include "gdi_test_support.h"

#include <cstring>
#include <string>

using namespace gdi_test;

namespace {

class DibConversion : public GdiTest {};

// The masks count only with BI_BITFIELDS; the other entries leave them zero and use the standard
// layout of their depth.
struct Format {
    const char* name;
    int bpp;
    DWORD compression;
    std::uint32_t masks[3];
};

const Format kFormats[] = {
    {"1", 1, BI_RGB, {}},
    {"4", 4, BI_RGB, {}},
    {"8", 8, BI_RGB, {}},
    {"555", 16, BI_RGB, {}},
    {"565", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
    {"24", 24, BI_RGB, {}},
    {"32", 32, BI_RGB, {}},
    {"32-bgr-swapped", 32, BI_BITFIELDS, {0x0000FF, 0x00FF00, 0xFF0000}},
};

// The masks are stored where a colour table would begin, so they are written only for formats that
// use them.
DibInfo infoFor(const Format& f, int width, int height) {
    DibInfo info = DibInfo::make(width, height, f.bpp, f.compression);
    if (f.compression == BI_BITFIELDS)
        info.setMasks(f.masks[0], f.masks[1], f.masks[2]);
    return info;
}

// Every channel is 0 or 255. Such colours pass through five- and six-bit channels without loss,
// which allows exact comparison.
const COLORREF kColors[] = {RGB(0, 0, 0),   RGB(255, 255, 255), RGB(255, 0, 0),
                            RGB(0, 255, 0), RGB(0, 0, 255),     RGB(255, 255, 0)};
constexpr int kCount = 6;

// Reads pixel x of the first stored row of a DIB buffer, as a COLORREF.
COLORREF decodePixel(const DibInfo& info, const std::uint8_t* bits, int x) {
    const int bpp = info.header.biBitCount;
    std::uint32_t v = 0;
    // Pixels smaller than a byte lie high bits first. At 4 bits, pixel 0 shifts by 8 - 4 - 0 = 4
    // and pixel 1 by 8 - 4 - 4 = 0, which takes the low half of the byte. Wider pixels are copied
    // into the low bytes of v, which assumes a little-endian machine.
    if (bpp < 8)
        v = (bits[x * bpp / 8] >> (8 - bpp - (x * bpp) % 8)) & ((1u << bpp) - 1);
    else
        std::memcpy(&v, bits + x * bpp / 8, bpp / 8);
    // Up to 8 bits the value is an index, so the result depends on the colour table in info being
    // the one that belongs to these bits.
    if (bpp <= 8) {
        RGBQUAD q = info.colors[v];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    // The masks come from the header for BI_BITFIELDS; otherwise they are 5-5-5 at 16 bits and one
    // byte per channel, with blue lowest, above that.
    std::uint32_t masks[3];
    if (info.header.biCompression == BI_BITFIELDS)
        std::memcpy(masks, info.colors, sizeof masks);
    else if (bpp == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    else
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    BYTE c[3];
    for (int i = 0; i < 3; ++i) {
        std::uint32_t m = masks[i], shift = 0;
        // Finds the lowest set bit, so the mask must not be zero or the loop would not end. For
        // 0x07E0 the shift is 5 and the maximum 63.
        while (!((m >> shift) & 1))
            ++shift;
        std::uint32_t max = m >> shift;
        c[i] = BYTE(((v & m) >> shift) * 255 / max); // exact for the full-scale colours used here
    }
    return RGB(c[0], c[1], c[2]);
}

COLORREF nearestBlackOrWhite(COLORREF c) {
    int sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
    // squared distance to white is smaller when more than half the range is lit
    int toBlack = GetRValue(c) * GetRValue(c) + GetGValue(c) * GetGValue(c) + GetBValue(c) * GetBValue(c);
    int toWhite = (255 - GetRValue(c)) * (255 - GetRValue(c)) + (255 - GetGValue(c)) * (255 - GetGValue(c)) +
                  (255 - GetBValue(c)) * (255 - GetBValue(c));
    (void)sum;
    // Yellow is 2 * 255² from black and 255² from white, so it turns white. Pure red has the
    // distances the other way round and turns black. A tie would give black.
    return toWhite < toBlack ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

TEST_F(DibConversion, EveryDepthConvertsToEveryOtherThroughGetAndSetDIBits) {
    HDC screen = GetDC(nullptr);
    for (const Format& from : kFormats) {
        // The source holds the test colours (indexed ones get a table that has them).
        DibInfo srcInfo = infoFor(from, kCount, 1);
        if (from.bpp <= 8) {
            // A 1-bit table has room for the first two colours only, black and white, which is why
            // these come first in kColors.
            for (int i = 0; i < kCount && i < (1 << from.bpp); ++i)
                srcInfo.colors[i] =
                    RGBQUAD{GetBValue(kColors[i]), GetGValue(kColors[i]), GetRValue(kColors[i]), 0};
        }
        Dib src = makeDib(srcInfo);
        ASSERT_TRUE(src.handle) << from.name;
        {
            MemoryDc dc(src.handle);
            // SetPixel stores the nearest colour the format can hold, so in the 1-bit source the
            // coloured pixels are already black or white here.
            for (int i = 0; i < kCount; ++i)
                SetPixel(dc, i, 0, kColors[i]);
        }
        for (const Format& to : kFormats) {
            const std::string label = std::string(from.name) + " -> " + to.name;
            // The colours are lost as soon as either end has one bit, so the expectation is the
            // same in both directions.
            const bool viaMono = from.bpp == 1 || to.bpp == 1;
            DibInfo outInfo = infoFor(to, kCount, 1);
            // The fill value makes bytes that were not written stand out. The longest row, six
            // pixels of 32 bits, takes 24 of the 64 bytes.
            std::vector<std::uint8_t> out(64, 0xCD);
            // The result is the number of scan lines copied. For indexed formats the call also
            // fills the table in outInfo, which decodePixel and the way back both need.
            ASSERT_EQ(GetDIBits(screen, src.handle, 0, 1, out.data(), outInfo.info(), DIB_RGB_COLORS), 1)
                << label;
            for (int i = 0; i < kCount; ++i) {
                COLORREF expected = viaMono ? nearestBlackOrWhite(kColors[i]) : kColors[i];
                EXPECT_EQ(decodePixel(outInfo, out.data(), i), expected) << label << " pixel " << i;
            }
            // And back: the converted row written into a 32-bit section.
            Dib back = makeDib(kCount, 1, 32);
            ASSERT_EQ(SetDIBits(screen, back.handle, 0, 1, out.data(), outInfo.info(), DIB_RGB_COLORS), 1)
                << label;
            for (int i = 0; i < kCount; ++i) {
                COLORREF expected = viaMono ? nearestBlackOrWhite(kColors[i]) : kColors[i];
                std::uint32_t v = pixel32(back, i, 0, 1);
                // The pixel holds red in bits 16 to 23 and blue lowest. RGB keeps only the low
                // byte of each argument, so the shifts need no masks.
                EXPECT_EQ(RGB(v >> 16, v >> 8, v), expected) << label << " back, pixel " << i;
            }
            DeleteObject(back.handle);
        }
        DeleteObject(src.handle);
    }
    ReleaseDC(nullptr, screen);
}

TEST_F(DibConversion, WideningAChannelRoundsRatherThanShifts) {
    HDC screen = GetDC(nullptr);
    struct Case {
        DWORD compression;
        std::uint32_t masks[3];
        std::uint16_t value;
        BYTE red, green, blue;
    };
    // The 4-bit case scales exactly: 15 stands for 255, so each step is worth 17, and 0x0123 gives
    // 17, 34 and 51.
    const Case cases[] = {
        {BI_RGB, {}, std::uint16_t(3 << 10), 25, 0, 0},                            // 3*255/31 = 24.7
        {BI_BITFIELDS, {0x0F00, 0x00F0, 0x000F}, 0x0123, 17, 34, 51},              // 4-bit channels
        {BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, std::uint16_t(5 << 5), 0, 20, 0}, // 5*255/63 = 20.2
        // 17*255/31 = 139.8 and 33*255/63 = 133.6, where a shift gives 136 and 132.
        {BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, std::uint16_t(17 << 11 | 33 << 5 | 1), 140, 134, 8},
    };
    for (const Case& c : cases) {
        DibInfo info = DibInfo::make(1, 1, 16, c.compression);
        if (c.compression == BI_BITFIELDS)
            info.setMasks(c.masks[0], c.masks[1], c.masks[2]);
        Dib dib = makeDib(info);
        std::memcpy(dib.bits, &c.value, 2);
        DibInfo out = DibInfo::make(1, 1, 24);
        // One 24-bit pixel takes three bytes, but a row is padded to four, so the buffer needs the
        // extra byte.
        BYTE px[4] = {};
        ASSERT_EQ(GetDIBits(screen, dib.handle, 0, 1, px, out.info(), DIB_RGB_COLORS), 1);
        // The bytes are stored blue, green, red, hence the falling indices.
        EXPECT_EQ(px[2], c.red);
        EXPECT_EQ(px[1], c.green);
        EXPECT_EQ(px[0], c.blue);
        DeleteObject(dib.handle);
    }
    ReleaseDC(nullptr, screen);
}

TEST_F(DibConversion, NullBufferFillsHeaderAndColorTable) {
    HDC screen = GetDC(nullptr);
    HBITMAP ddb = CreateCompatibleBitmap(screen, 10, 7);
    // A bit count of zero asks only for a description of the bitmap. The header size must still be
    // set, as it tells the call which structure it has been given.
    DibInfo own{};
    own.header.biSize = 40;
    EXPECT_NE(GetDIBits(screen, ddb, 0, 7, nullptr, own.info(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(own.header.biWidth, 10);
    EXPECT_EQ(own.header.biHeight, 7);
    EXPECT_EQ(own.header.biBitCount, 32);
    // 10 pixels of 4 bytes make 40 bytes a row, times 7 rows.
    EXPECT_EQ(own.header.biSizeImage, 280u);

    // Here the header names a depth, so the call keeps it and computes the size and colour table
    // for that format.
    DibInfo eight = DibInfo::make(10, 7, 8);
    EXPECT_NE(GetDIBits(screen, ddb, 0, 7, nullptr, eight.info(), DIB_RGB_COLORS), 0);
    // Ten bytes a row are padded to 12.
    EXPECT_EQ(eight.header.biSizeImage, 12u * 7);
    // A true-colour bitmap read as 8 bits gets a table covering the colour cube.
    bool hasRed = false;
    // The position of an entry is not fixed by this test, so the whole table is searched for pure
    // red.
    for (const RGBQUAD& q : eight.colors)
        hasRed |= q.rgbRed == 255 && q.rgbGreen == 0 && q.rgbBlue == 0;
    EXPECT_TRUE(hasRed);

    // No masks are set beforehand, so the value read below was put there by the call: the green
    // mask of the 5-6-5 layout.
    DibInfo bitfields = DibInfo::make(10, 7, 16, BI_BITFIELDS);
    EXPECT_NE(GetDIBits(screen, ddb, 0, 7, nullptr, bitfields.info(), DIB_RGB_COLORS), 0);
    std::uint32_t masks[3];
    std::memcpy(masks, bitfields.colors, sizeof masks);
    EXPECT_EQ(masks[1], 0x07E0u);
    DeleteObject(ddb);
    ReleaseDC(nullptr, screen);
}

TEST_F(DibConversion, ScanLineBandsAddressRowsInDibOrder) {
    HDC screen = GetDC(nullptr);
    Dib dib = makeDib(1, 4, 32); // bottom-up
    for (int stored = 0; stored < 4; ++stored) {
        // From the bottom row up, the rows hold 0x10, 0x20, 0x30 and 0x40.
        std::uint32_t v = 0x10 * (stored + 1);
        std::memcpy(dib.bits + 4 * stored, &v, 4);
    }
    // The sign belongs to the requested layout, not to the bitmap, and also changes how the start
    // scan is counted. Read top-down, the scans are 0x40, 0x30, 0x20 and 0x10, so two from scan 1
    // give 0x30 and 0x20.
    for (int height : {4, -4}) {
        DibInfo info = DibInfo::make(1, height, 32);
        std::uint32_t out[2] = {};
        EXPECT_EQ(GetDIBits(screen, dib.handle, 1, 2, out, info.info(), DIB_RGB_COLORS), 2);
        if (height > 0) { // scan 1 is the second row from the bottom
            EXPECT_EQ(out[0], 0x20u);
            EXPECT_EQ(out[1], 0x30u);
        } else { // scan 1 is the second row from the top
            EXPECT_EQ(out[0], 0x30u);
            EXPECT_EQ(out[1], 0x20u);
        }
    }
    DibInfo info = DibInfo::make(1, 4, 32);
    std::uint32_t band[1] = {0x99};
    // Five lines from scan 3 are requested, but the bitmap ends after one. The clipping also keeps
    // the read within band, which holds a single pixel.
    EXPECT_EQ(SetDIBits(screen, dib.handle, 3, 5, band, info.info(), DIB_RGB_COLORS),
              1); // clipped to one line
    std::uint32_t top;
    // Offset 12 is the fourth stored row, which is the top one in a bottom-up bitmap.
    std::memcpy(&top, dib.bits + 12, 4);
    EXPECT_EQ(top, 0x99u);
    DeleteObject(dib.handle);
    ReleaseDC(nullptr, screen);
}

TEST_F(DibConversion, ColourToMonochromeMakesTheBackgroundColourWhite) {
    DibInfo info = DibInfo::make(3, 1, 32);
    Dib colour = makeDib(info);
    // Green, blue, green, with red in the high colour byte.
    std::uint32_t px[3] = {0x00FF00, 0x0000FF, 0x00FF00};
    std::memcpy(colour.bits, px, sizeof px);
    HBITMAP mono = CreateBitmap(3, 1, 1, 1, nullptr);
    {
        MemoryDc src(colour.handle), dst(mono);
        // In this direction the background colour is taken from the source context. Pixels equal
        // to it become 1 and the others 0.
        SetBkColor(src, RGB(0, 255, 0));
        ASSERT_TRUE(BitBlt(dst, 0, 0, 3, 1, src, 0, 0, SRCCOPY));
    }
    BYTE bits[2];
    GetBitmapBits(mono, 2, bits);
    // Only the top three bits are pixels; the rest of the row is padding and is masked out.
    EXPECT_EQ(bits[0] & 0xE0, 0xA0); // 1 0 1

    // Monochrome to colour: 0 takes the text colour, 1 the background colour.
    Dib target = makeDib(3, 1, 32);
    {
        MemoryDc src(mono), dst(target.handle);
        // In this direction both colours are taken from the destination context, so setting them
        // on src would have no effect.
        SetTextColor(dst, RGB(255, 0, 0));
        SetBkColor(dst, RGB(0, 0, 255));
        ASSERT_TRUE(BitBlt(dst, 0, 0, 3, 1, src, 0, 0, SRCCOPY));
    }
    EXPECT_EQ(pixel32(target, 0, 0, 1), 0x0000FFu);
    EXPECT_EQ(pixel32(target, 1, 0, 1), 0xFF0000u);
    EXPECT_EQ(pixel32(target, 2, 0, 1), 0x0000FFu);
    DeleteObject(mono);
    DeleteObject(colour.handle);
    DeleteObject(target.handle);
}

TEST_F(DibConversion, PaletteRelativeBackgroundMatchesTheNearestEntry) {
    DibInfo info = DibInfo::make(2, 1, 8);
    // Limits the table to the two entries below, so the nearest colour is sought between these.
    info.header.biClrUsed = 2;
    info.colors[0] = RGBQUAD{0, 0, 200, 0}; // red 200
    info.colors[1] = RGBQUAD{200, 0, 0, 0}; // blue 200
    Dib colour = makeDib(info);
    colour.bits[0] = 0;
    colour.bits[1] = 1;
    HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
    {
        MemoryDc src(colour.handle), dst(mono);
        // The colour is in neither entry. Its squared distance to entry 0 is 10² + 10² = 200 and
        // to entry 1 it is 210² + 10² + 200² = 84200, so it becomes red 200 and matches pixel 0.
        SetBkColor(src, PALETTE_RELATIVE_FLAG | RGB(210, 10, 0)); // nearest is entry 0
        BitBlt(dst, 0, 0, 2, 1, src, 0, 0, SRCCOPY);
    }
    BYTE bits[2];
    GetBitmapBits(mono, 2, bits);
    // Two pixels, 1 then 0.
    EXPECT_EQ(bits[0] & 0xC0, 0x80);
    DeleteObject(mono);
    DeleteObject(colour.handle);
}

TEST_F(DibConversion, CreateDIBitmapDecodesIntoAScreenFormatBitmap) {
    for (int screenBpp : {32, 16, 8}) {
        // The depth is set before the contexts and bitmaps are made, as they take their format
        // from the screen.
        SetScreenBitsPerPixel(screenBpp);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP one = CreateCompatibleBitmap(screen, 1, 1);
        // A new memory context holds a 1x1 monochrome bitmap. Selecting a compatible one first
        // gives it the screen's format, which the new bitmap is then expected to have.
        HGDIOBJ old = SelectObject(memory, one);
        DibInfo info = DibInfo::make(2, 1, 24);
        // Two pixels take six bytes, and the row is padded to eight.
        BYTE bits[8] = {0, 0, 255, 255, 255, 255, 0, 0}; // red, white
        HBITMAP ddb = CreateDIBitmap(memory, &info.header, CBM_INIT, bits, info.info(), DIB_RGB_COLORS);
        ASSERT_TRUE(ddb) << screenBpp;
        BITMAP bm;
        GetObject(ddb, sizeof bm, &bm);
        EXPECT_EQ(bm.bmBitsPixel, screenBpp);
        HDC view = CreateCompatibleDC(nullptr);
        HGDIOBJ viewOld = SelectObject(view, ddb);
        EXPECT_EQ(GetPixel(view, 0, 0), RGB(255, 0, 0)) << screenBpp;
        EXPECT_EQ(GetPixel(view, 1, 0), RGB(255, 255, 255)) << screenBpp;
        // The old bitmap goes back in first, since ddb cannot be deleted while it is selected.
        SelectObject(view, viewOld);
        DeleteDC(view);
        DeleteObject(ddb);
        SelectObject(memory, old);
        DeleteObject(one);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }
}

} // namespace
