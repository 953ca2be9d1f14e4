/*
 * Draws icons onto small green surfaces and reads the resulting pixels straight from memory, then
 * checks who owns icon and clipboard handles. Which drawing rule applies depends on the icon's
 * data: alpha in the colours means blending, otherwise the AND mask and the XOR image decide each
 * pixel. Most comparisons drop the top byte and look at the colour alone.
 */
#include "gdi_test_support.h"

#include <cstring>

using namespace gdi_test;

namespace {

class Icons : public GdiTest {};

constexpr std::uint32_t kGreen = 0x0000FF00;

// A 2x1 surface filled with green, as the background icons are drawn over.
struct Background {
    // The DC draws into this memory, so it must outlive the DC: the destructor body deletes the DC
    // before the vector is freed. Pixel (x, y) is at y * width + x, top row first.
    std::vector<std::uint32_t> pixels;
    HDC dc;
    explicit Background(int width = 2, int height = 1) : pixels(std::size_t(width) * height, kGreen) {
        dc = CreateSurfaceDC(pixels.data(), width, height, width * 4);
    }
    ~Background() { DeleteDC(dc); }
};

TEST_F(Icons, MaskAndsAndColourXors) {
    // Bits run from the highest down: 0x40 is 01 for the first two pixels. The second byte only
    // pads the row to 16 bits.
    const BYTE andBits[2] = {0x40, 0}; // pixel 0 opaque, pixel 1 transparent
    const std::uint32_t colour[2] = {0x00FF0000, 0x00000000};
    HICON icon = CreateIcon(nullptr, 2, 1, 1, 32, andBits, reinterpret_cast<const BYTE*>(colour));
    ASSERT_TRUE(icon);
    Background bg;
    EXPECT_TRUE(DrawIconEx(bg.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    // Green AND 0 is black, and black XOR red is red. Pixel 1 keeps green, as AND 1 and XOR 0
    // change nothing.
    EXPECT_EQ(bg.pixels[0], 0x00FF0000u);
    EXPECT_EQ(bg.pixels[1], kGreen);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
}

// In the third pixel red is 32 * 128 / 255 = 16 (0x10), green 64 * 128 / 255 + 127 = 159 (0x9F)
// and blue 192 * 128 / 255 = 96 (0x60). Colours taken as premultiplied would leave red at 32.
TEST_F(Icons, ColourWithAlphaIsBlendedInsteadOfMasked) {
    const BYTE andBits[2] = {0x00, 0}; // the mask claims all opaque; alpha wins
    // Opaque red, transparent, and a half-covering colour whose channels all
    // differ; an icon's colours are straight, not premultiplied.
    const std::uint32_t colour[3] = {0xFFFF0000, 0x00000000, 0x802040C0};
    HICON icon = CreateIcon(nullptr, 3, 1, 1, 32, andBits, reinterpret_cast<const BYTE*>(colour));
    Background bg(3, 1);
    DrawIconEx(bg.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    EXPECT_EQ(bg.pixels[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(bg.pixels[1] & 0xFFFFFF, kGreen);
    // 0x20, 0x40 and 0xC0 at 128/255, with the green background at 127/255 beneath.
    EXPECT_EQ(bg.pixels[2] & 0xFFFFFF, 0x109F60u);
    DestroyIcon(icon);
}

TEST_F(Icons, MonochromeIconInvertsWhereMaskAndImageAreSet) {
    const BYTE andBits[2] = {0xC0, 0}; // both transparent...
    const BYTE xorBits[2] = {0x40, 0}; // ...the second inverted
    HICON icon = CreateIcon(nullptr, 2, 1, 1, 1, andBits, xorBits);
    Background bg;
    DrawIconEx(bg.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    EXPECT_EQ(bg.pixels[0], kGreen);
    // Green XOR white: 0x00FF00 becomes 0xFF00FF.
    EXPECT_EQ(bg.pixels[1] & 0xFFFFFF, 0xFF00FFu);
    DestroyIcon(icon);
}

TEST_F(Icons, DrawsStretchedAndCopiesAreIndependent) {
    const BYTE andBits[2] = {0x00, 0};
    const std::uint32_t colour[2] = {0x000000FF, 0x00FF0000};
    HICON icon = CreateIcon(nullptr, 2, 1, 1, 32, andBits, reinterpret_cast<const BYTE*>(colour));
    HICON copy = CopyIcon(icon);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(copy, &info));
    EXPECT_TRUE(info.fIcon);
    BITMAP bm;
    GetObject(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 2);
    // These bitmaps and the original icon are all gone before the copy is drawn, so the drawing
    // below shows that the copy has its own image.
    EXPECT_TRUE(DeleteObject(info.hbmMask));
    EXPECT_TRUE(DeleteObject(info.hbmColor));
    DestroyIcon(icon);

    Background bg(4, 2);
    // Each source pixel becomes a 2 x 2 block, so indices 0 and 1 are the first pixel and index 7,
    // at (3, 1), is the second.
    EXPECT_TRUE(DrawIconEx(bg.dc, 0, 0, copy, 4, 2, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(bg.pixels[0], 0x0000FFu);
    EXPECT_EQ(bg.pixels[1], 0x0000FFu);
    EXPECT_EQ(bg.pixels[7], 0xFF0000u);
    DestroyIcon(copy);
}

TEST_F(Icons, BuiltInApplicationIconAndMetrics) {
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
    HICON app = LoadIcon(nullptr, IDI_APPLICATION);
    ASSERT_TRUE(app);
    // Loading again gives the same shared handle, not a new icon.
    EXPECT_EQ(LoadIcon(nullptr, IDI_APPLICATION), app);
    EXPECT_FALSE(LoadIcon(nullptr, 1));
    Background bg(32, 32);
    DrawIconEx(bg.dc, 0, 0, app, 0, 0, 0, nullptr, DI_NORMAL);
    struct Spot {
        const char* what;
        int x, y;
        std::uint32_t colour;
    } spots[] = {{"transparent corner", 0, 0, kGreen},
                 {"frame", 0, 5, 0x5A3A1E},
                 {"sun", 22, 9, 0xFFD23C},
                 {"sky", 16, 16, 0x78C4F0},
                 {"hill", 16, 25, 0x3C9A3C}};
    for (const Spot& s : spots)
        EXPECT_EQ(bg.pixels[std::size_t(s.y) * 32 + s.x] & 0xFFFFFF, s.colour) << s.what;
    // Reports success without destroying anything, which the drawing after it confirms.
    EXPECT_TRUE(DestroyIcon(app)); // shared: stays usable
    EXPECT_TRUE(DrawIconEx(bg.dc, 0, 0, app, 0, 0, 0, nullptr, DI_NORMAL));
}

TEST_F(Icons, ClipboardHoldsAndReleasesHandles) {
    HBITMAP first = CreateBitmap(2, 2, 1, 32, nullptr);
    HBITMAP second = CreateBitmap(2, 2, 1, 32, nullptr);
    EXPECT_FALSE(GetClipboardData(CF_BITMAP)); // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    // From here the clipboard owns the bitmap, so the test never deletes either one itself.
    SetClipboardData(CF_BITMAP, first);
    EXPECT_EQ(HBITMAP(HGDIOBJ(GetClipboardData(CF_BITMAP))), first);
    SetClipboardData(CF_BITMAP, second); // the clipboard owned the first
    // Type 0 means the handle is no longer live: putting in the second bitmap deleted the first.
    EXPECT_EQ(GetObjectType(first), 0u);
    EXPECT_FALSE(GetClipboardData(CF_PALETTE));
    EXPECT_TRUE(EmptyClipboard());
    // Emptying deletes what is still held, here the second bitmap.
    EXPECT_EQ(GetObjectType(second), 0u);
    EXPECT_TRUE(CloseClipboard());
}

} // namespace
