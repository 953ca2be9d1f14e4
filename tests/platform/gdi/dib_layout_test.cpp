/*
 * Checks how DIB sections lie in memory: row padding, row order, the packing of small pixels,
 * channel masks and colour tables. Most tests draw or write on one side and read on the other,
 * setting pixels through a context and inspecting the raw bytes, or the reverse. Another test
 * makes sure that invalid descriptions are refused with the right error. The last one covers
 * GetBitmapBits, whose rows are padded to 16 bits instead of 32.
 */
#include "gdi_test_support.h"

#include <cstring>

using namespace gdi_test;

namespace {

class DibLayout : public GdiTest {};

// The stride is the row's bits rounded up to a multiple of 32, in bytes. A width of 33 at 1 bit
// gives 64 bits or 8 bytes; 5 pixels at 24 bits are 120 bits, rounded to 128, or 16 bytes.
struct LayoutCase {
    int width, bpp, stride;
};

TEST_F(DibLayout, RowsArePaddedToFourBytesAndMemoryIsZeroed) {
    const LayoutCase cases[] = {{1, 1, 4}, {33, 1, 8}, {7, 4, 4},  {9, 4, 8},   {3, 8, 4},
                                {5, 8, 8}, {3, 16, 8}, {1, 24, 4}, {5, 24, 16}, {3, 32, 12}};
    for (const auto& c : cases) {
        Dib dib = makeDib(c.width, 3, c.bpp);
        ASSERT_TRUE(dib.handle) << c.width << "x" << c.bpp;
        // Given a buffer of this size, GetObject also returns the section's header, from which the
        // image size is read.
        DIBSECTION ds{};
        GetObject(dib.handle, sizeof ds, &ds);
        EXPECT_EQ(ds.dsBm.bmWidthBytes, c.stride) << c.width << "x" << c.bpp;
        EXPECT_EQ(ds.dsBmih.biSizeImage, DWORD(c.stride * 3));
        // The loop covers whole strides, so the padding must be zero as well.
        for (int i = 0; i < c.stride * 3; ++i)
            ASSERT_EQ(dib.bits[i], 0);
        DeleteObject(dib.handle);
    }
}

TEST_F(DibLayout, BottomUpStoresTheTopRowLastAndTopDownFirst) {
    for (int height : {3, -3}) {
        Dib dib = makeDib(DibInfo::make(2, height, 32));
        MemoryDc dc(dib.handle);
        SetPixel(dc, 1, 0, RGB(0x11, 0x22, 0x33)); // top row
        std::uint32_t first, last;
        // A row is 8 bytes, so offset 4 is pixel 1 of the first stored row and 2 * 8 + 4 the same
        // pixel of the third.
        std::memcpy(&first, dib.bits + 4, 4);
        std::memcpy(&last, dib.bits + 2 * 8 + 4, 4);
        std::uint32_t expected = 0x112233; // BGRX in memory
        EXPECT_EQ(height < 0 ? first : last, expected) << height;
        EXPECT_EQ(height < 0 ? last : first, 0u) << height;
    }
}

TEST_F(DibLayout, SubBytePixelsArePackedHighBitsFirst) {
    Dib mono = makeDib(10, 1, 1);
    Dib nibble = makeDib(3, 1, 4);
    {
        MemoryDc dc(mono.handle);
        SetPixel(dc, 0, 0, RGB(255, 255, 255));
        // Pixel 9 is the second pixel of the second byte: 0x80 >> 1 = 0x40.
        SetPixel(dc, 9, 0, RGB(255, 255, 255));
    }
    EXPECT_EQ(mono.bits[0], 0x80);
    EXPECT_EQ(mono.bits[1], 0x40);
    {
        MemoryDc dc(nibble.handle);
        SetPixel(dc, 0, 0, RGB(255, 255, 255)); // index 15 of the grey table
        SetPixel(dc, 1, 0, RGB(17, 17, 17));    // index 1
    }
    // Pixel 0 fills the high half: 15 << 4 | 1 = 0xF1. The grey table rises in steps of 17, so
    // white is index 15.
    EXPECT_EQ(nibble.bits[0], 0xF1);
    DeleteObject(mono.handle);
    DeleteObject(nibble.handle);
}

TEST_F(DibLayout, MasksFollowA40ByteHeaderOrSitInsideLongerOnes) {
    // 16 bpp with 5-6-5 masks after a 40-byte header.
    DibInfo info = DibInfo::make(1, 1, 16, BI_BITFIELDS);
    info.setMasks(0xF800, 0x07E0, 0x001F);
    Dib d565 = makeDib(info);
    ASSERT_TRUE(d565.handle);
    {
        MemoryDc dc(d565.handle);
        SetPixel(dc, 0, 0, RGB(255, 0, 0));
    }
    // The low byte comes first in memory. Full red sets the top five bits and nothing else.
    EXPECT_EQ(d565.bits[0] | (d565.bits[1] << 8), 0xF800);

    // Longer headers hold the masks at offsets 40..51 (here a 10-10-10 layout).
    for (DWORD size : {52u, 56u, 64u, 108u, 124u}) {
        // The 16 spare bytes leave room for four masks from offset 40, which reach to byte 56 and
        // so past the end of the 52-byte header.
        std::vector<std::uint8_t> header(size + 16, 0);
        BITMAPINFOHEADER h = DibInfo::make(1, 1, 32, BI_BITFIELDS).header;
        // The header was built with the size of the short form; the larger value tells the call to
        // look for the masks inside the header.
        h.biSize = size;
        std::memcpy(header.data(), &h, sizeof h);
        std::uint32_t masks[4] = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
        std::memcpy(header.data() + 40, masks, sizeof masks);
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(header.data()), DIB_RGB_COLORS,
                                       &bits, nullptr, 0);
        ASSERT_TRUE(dib) << size;
        DIBSECTION ds{};
        GetObject(dib, sizeof ds, &ds);
        EXPECT_EQ(ds.dsBitfields[0], 0x3FF00000u) << size;
        // All ten green bits are set, 1023 of 1023, so the channel must read back as exactly 255.
        std::uint32_t raw = 0x000FFC00; // full green
        std::memcpy(bits, &raw, 4);
        {
            MemoryDc dc(dib);
            EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0)) << size;
        }
        DeleteObject(dib);
    }
    DeleteObject(d565.handle);
}

TEST_F(DibLayout, UnsoundDescriptionsAreRefused) {
    struct Bad {
        const char* what;
        int width, height, bpp;
        DWORD compression;
        DWORD size;
    };
    const Bad cases[] = {{"zero width", 0, 1, 32, BI_RGB, 40},
                         {"zero height", 1, 0, 32, BI_RGB, 40},
                         {"negative width", -1, 1, 32, BI_RGB, 40},
                         {"2 bpp", 1, 1, 2, BI_RGB, 40},
                         {"bitfields at 24", 1, 1, 24, BI_BITFIELDS, 40},
                         {"RLE section", 1, 1, 8, BI_RLE8, 40},
                         {"jpeg", 1, 1, 0, 4, 40},
                         {"odd header", 1, 1, 32, BI_RGB, 41}};
    for (const Bad& c : cases) {
        DibInfo info = DibInfo::make(c.width, c.height, c.bpp, c.compression);
        // Set after make, so that each case can state a header size of its own.
        info.header.biSize = c.size;
        void* bits = nullptr;
        // Cleared in each round, so an error left by the previous case cannot satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, &bits, nullptr, 0)) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
    }
    // The masks are never set, and a bit-field format with empty masks describes no channels.
    DibInfo zeroMasks = DibInfo::make(1, 1, 16, BI_BITFIELDS);
    EXPECT_FALSE(CreateDIBSection(nullptr, zeroMasks.info(), DIB_RGB_COLORS, nullptr, nullptr, 0));
    EXPECT_FALSE(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0));
}

TEST_F(DibLayout, ColorTableIsReadAndWrittenThroughTheSelectedSection) {
    DibInfo info = DibInfo::make(2, 2, 8);
    info.header.biClrUsed = 2;
    info.colors[0] = RGBQUAD{0, 0, 255, 0};
    info.colors[1] = RGBQUAD{255, 0, 0, 0};
    Dib dib = makeDib(info);
    MemoryDc dc(dib.handle);
    RGBQUAD table[256];
    // The table has all 256 entries although only two were given; the entry at index 2 reads as
    // black.
    EXPECT_EQ(GetDIBColorTable(dc, 0, 256, table), 256u);
    EXPECT_EQ(table[0].rgbRed, 255);
    EXPECT_EQ(table[1].rgbBlue, 255);
    EXPECT_EQ(table[2].rgbRed, 0);
    RGBQUAD green{0, 255, 0, 0};
    EXPECT_EQ(SetDIBColorTable(dc, 1, 1, &green), 1u);
    // The byte is an index, not a colour. It is looked up when the pixel is read, so it shows the
    // green just put into entry 1.
    dib.bits[0] = 1;
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 255, 0)); // bottom-up: first byte is the bottom-left pixel
    // The start lies beyond the 256 entries, so none is set.
    EXPECT_EQ(SetDIBColorTable(dc, 300, 1, &green), 0u);
}

TEST_F(DibLayout, GetBitmapBitsGivesWordAlignedRowsTopFirst) {
    const BYTE rows[] = {0xA0, 0x00, 0x50, 0x00}; // 3x2 monochrome, rows padded to 16 bits
    HBITMAP mono = CreateBitmap(3, 2, 1, 1, rows);
    BYTE out[4] = {};
    // The result counts bytes: two rows of three bits, each padded to two bytes.
    EXPECT_EQ(GetBitmapBits(mono, sizeof out, out), 4);
    EXPECT_EQ(out[0], 0xA0);
    EXPECT_EQ(out[2], 0x50);
    // Without a buffer the call returns the number of bytes needed.
    EXPECT_EQ(GetBitmapBits(mono, 0, nullptr), 4);
    DeleteObject(mono);
}

} // namespace
