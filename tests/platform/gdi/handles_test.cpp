/*
 * Follows handles through their life: creation, type checks, selection into device contexts,
 * deletion and the count of those still live. The fixture resets the screen depth, the allocation
 * limit and the last error around each test, and several expectations rest on those defaults.
 * Within a test the order of calls matters, since whether a bitmap can be deleted depends on
 * whether a DC still holds it.
 */
#include "gdi_test_support.h"

using namespace gdi_test;

namespace {

class Handles : public GdiTest {};

TEST_F(Handles, NullStaleAndWrongTypedHandlesFailWithInvalidHandle) {
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    ASSERT_TRUE(DeleteObject(bitmap));
    BITMAP bm;
    // Three kinds of bad handle: null, one whose bitmap was just deleted, and a value that was
    // made up.
    for (HGDIOBJ bad : {HGDIOBJ(), HGDIOBJ(bitmap), HGDIOBJ::fromValue(0xDEADBEEF)}) {
        // Cleared on each pass, so an error left by the previous handle cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(GetObject(bad, sizeof bm, &bm), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    // A brush where a bitmap belongs; a bitmap where a DC belongs.
    SetLastError(0);
    EXPECT_EQ(GetBitmapBits(HBITMAP(HGDIOBJ(brush)), 0, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(BitBlt(HDC(HGDIOBJ(brush)), 0, 0, 1, 1, nullptr, 0, 0, BLACKNESS));
    EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
    EXPECT_FALSE(DeleteDC(HDC(HGDIOBJ(brush))));
    EXPECT_FALSE(DeleteObject(bitmap)); // twice
    EXPECT_TRUE(DeleteObject(brush));
}

TEST_F(Handles, ReusedSlotDoesNotRevivePreviousHandle) {
    HBRUSH first = CreateSolidBrush(0);
    DeleteObject(first);
    HBRUSH second = CreateSolidBrush(0);
    // The second brush is made right after the first is deleted, when its slot is free to be taken
    // again. If the values were equal, a kept copy of the first handle would reach the second
    // brush.
    EXPECT_NE(first.value, second.value);
    EXPECT_EQ(GetObjectType(first), 0u);
    EXPECT_EQ(GetObjectType(second), OBJ_BRUSH);
    DeleteObject(second);
}

TEST_F(Handles, MemoryDcStartsMonochromeAndSelectReturnsPrevious) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ initial = GetCurrentObject(dc, OBJ_BITMAP);
    BITMAP bm{};
    ASSERT_EQ(GetObject(initial, sizeof bm, &bm), int(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // What is compatible with a fresh memory DC is monochrome; with the screen, colour.
    HBITMAP mono = CreateCompatibleBitmap(dc, 8, 8);
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateCompatibleBitmap(screen, 8, 8);
    GetObject(mono, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    GetObject(colour, sizeof bm, &bm);
    // This depth comes from the 32 bits per pixel that SetUp() gives the screen.
    EXPECT_EQ(bm.bmBitsPixel, 32);

    EXPECT_EQ(SelectObject(dc, colour), initial);
    EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
    EXPECT_EQ(GetObjectType(screen), OBJ_DC);
    // Selected bitmaps cannot be deleted nor selected into a second DC.
    EXPECT_FALSE(DeleteObject(colour));
    // The colour bitmap is still held by the first DC, so this one is refused it until the first
    // DC takes its initial bitmap back.
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(SelectObject(other, colour));
    EXPECT_EQ(SelectObject(dc, initial), HGDIOBJ(colour));
    EXPECT_TRUE(SelectObject(other, colour));
    DeleteDC(other); // releases it
    // Succeeds although nothing was selected in its place, because deleting the other DC ended the
    // selection.
    EXPECT_TRUE(DeleteObject(colour));
    EXPECT_TRUE(DeleteObject(mono));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST_F(Handles, GetObjectTellsDibSectionsFromDeviceBitmaps) {
    DibInfo info = DibInfo::make(5, -3, 24);
    Dib dib = makeDib(info);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(dib.handle, sizeof ds, &ds), int(sizeof(DIBSECTION)));
    EXPECT_EQ(ds.dsBm.bmBits, dib.bits);
    // 5 pixels of 3 bytes are 15, padded to 16; three such rows make the 48 bytes of biSizeImage.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 16);
    EXPECT_EQ(ds.dsBm.bmHeight, 3);
    EXPECT_EQ(ds.dsBmih.biSize, 40u);
    EXPECT_EQ(ds.dsBmih.biHeight, -3); // top-down stays visible
    EXPECT_EQ(ds.dsBmih.biSizeImage, 48u);

    HBITMAP ddb = CreateBitmap(5, 3, 1, 32, nullptr);
    DIBSECTION dds{};
    EXPECT_EQ(GetObject(ddb, sizeof dds, &dds), int(sizeof(BITMAP)));
    // Only the BITMAP part is written for a device bitmap, so the header keeps the zero it was
    // initialised with.
    EXPECT_EQ(dds.dsBmih.biSize, 0u);
    EXPECT_EQ(dds.dsBm.bmBits, nullptr);
    EXPECT_EQ(dds.dsBm.bmWidth, 5);

    // Sizes counted with 32-bit pointers still describe everything but the pointer.
    DIBSECTION narrow{};
    // 84 is 24 for BITMAP with a 4-byte pointer, 40 for the header, 12 for the masks, and 4 each
    // for the section handle and offset.
    EXPECT_EQ(GetObject(dib.handle, 84, &narrow), 84);
    EXPECT_EQ(narrow.dsBmih.biSize, 40u);
    EXPECT_EQ(narrow.dsBm.bmBits, dib.bits);
    BITMAP small{};
    EXPECT_EQ(GetObject(ddb, 24, &small), 24);
    EXPECT_EQ(small.bmBitsPixel, 32);
    // 19 bytes cannot hold even the 24-byte form, so nothing is reported.
    EXPECT_EQ(GetObject(ddb, 19, &small), 0);

    HPALETTE palette = CreateHalftonePalette(nullptr);
    WORD count = 0;
    // For a palette the answer is its number of entries, as one 2-byte WORD.
    EXPECT_EQ(GetObject(palette, sizeof count, &count), 2);
    EXPECT_EQ(count, 256);
    for (HGDIOBJ h : {HGDIOBJ(dib.handle), HGDIOBJ(ddb), HGDIOBJ(palette)})
        EXPECT_TRUE(DeleteObject(h));
}

TEST_F(Handles, AllocationAboveTheLimitFailsWithNotEnoughMemory) {
    // 1 MiB, while the 1024 x 1024 bitmap at 4 bytes a pixel needs 4 MiB.
    SetMaxPictureBytes(1 << 20);
    // Not null to begin with, so the check below proves that the failed call cleared it.
    void* bits = reinterpret_cast<void*>(1);
    DibInfo info = DibInfo::make(1024, 1024, 32);
    SetLastError(0);
    EXPECT_FALSE(CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, &bits, nullptr, 0));
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    HDC screen = GetDC(nullptr);
    SetLastError(0);
    EXPECT_FALSE(CreateCompatibleBitmap(screen, 100000, 100000));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    SetMaxPictureBytes(std::size_t(1) << 30);
    // Sizes that could never be allocated fail the same way rather than abort.
    info = DibInfo::make(0x7FFFFFFF, 0x7FFFFFFF, 32);
    EXPECT_FALSE(CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, &bits, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    ReleaseDC(nullptr, screen);
}

TEST_F(Handles, NoObjectsLeakThroughCommonSequences) {
    DeleteDC(CreateCompatibleDC(nullptr)); // stock objects are made on first use
    // Taken after the stock objects exist; otherwise they would be counted as leaks.
    std::size_t before = LiveHandleCount();
    Dib dib = makeDib(4, 4, 8);
    {
        // The inner scope ends the selection before the bitmap is deleted below; while selected it
        // could not be deleted.
        MemoryDc dc(dib.handle);
        HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
        RECT r{0, 0, 4, 4};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        HICON icon = CopyIcon(LoadIcon(nullptr, IDI_APPLICATION));
        DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
        ICONINFO ii;
        GetIconInfo(icon, &ii);
        // GetIconInfo() hands out bitmaps that belong to the caller, apart from the icon's own, so
        // both need deleting as well as the icon.
        DeleteObject(ii.hbmMask);
        DeleteObject(ii.hbmColor);
        DestroyIcon(icon);
    }
    DeleteObject(dib.handle);
    EXPECT_EQ(LiveHandleCount(), before + 3); // the built-in icon stays, with its two bitmaps
}

} // namespace
