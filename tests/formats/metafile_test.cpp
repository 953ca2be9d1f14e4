// The metafile picture: sizes from the placeable header and the enhanced
// header, recognition by content, the palette, sharing and the stored form.
#include <gtest/gtest.h>

#include "formats/metafile.h"
#include "picture/graphic_errors.h"
#include "tests/formats/metafile_test_support.h"

using namespace metafile_test;
using wmf_test::WmfBuilder;

namespace {

// Pixel sizes can depend on the display, so each test starts from the same 1920 x 1080 screen.
// Without it the row for inch 0 below would change with the machine.
class MetafileTest : public ::testing::Test {
  protected:
    void SetUp() override { SetScreenSize(1920, 1080); }
};

TEST_F(MetafileTest, AldusChecksumOfTheHeaderExample) {
    // The checksum is the XOR of the header's 16-bit words before it. The key's two words give
    // 0x5711, the two 1440s cancel out, and 720 (0x02D0) turns that into 0x55C1.
    TMetafileHeader h{WMFKey, 0, 0, 0, 1440, 720, 1440, 0, 0};
    EXPECT_EQ(ComputeAldusChecksum(h), 0x55C1);
}

TEST_F(MetafileTest, PlaceableHeaderGivesSizesFromItsBox) {
    struct Case {
        const char* name;
        int left, top, right, bottom, inch;
        int mmWidth, mmHeight, width, height;
    } cases[] = {
        {"1440 x 720 at 1440 units per inch", 0, 0, 1440, 720, 1440, 2540, 1270, 96, 48},
        // Inch 0 counts as 96 for the box, and the pixel size then comes from
        // the converted picture's reference device, the 1920 x 1080 display
        // of 508 x 286 mm.
        {"inch 0", 0, 0, 1440, 720, 0, 38100, 19050, 1440, 719},
        {"box running backwards", 1440, 0, 0, 720, 1440, -2540, 1270, -96, 48},
        {"corners below zero", -720, -360, 720, 360, 1440, 2540, 1270, 96, 48},
    };
    // Box size times 2540 over inch gives the millimetre size, and times 96 over inch the pixels:
    // 720 * 2540 / 1440 = 1270 and 720 * 96 / 1440 = 48. For inch 0 the width is 1440 * 2540 / 96
    // = 38100, and the pixel height 19050 * 1080 / 28600 = 719.4, so 719. A backwards box keeps
    // its negative sign.
    for (const Case& c : cases) {
        TMetafile m;
        LoadBytes(m, RedRectangle().Placeable(c.left, c.top, c.right, c.bottom, c.inch));
        EXPECT_FALSE(m.Enhanced()) << c.name;
        // The header's own value is reported, so inch 0 stays 0 even though the sizes are worked
        // out with 96.
        EXPECT_EQ(m.Inch(), c.inch) << c.name;
        EXPECT_EQ(m.MMWidth(), c.mmWidth) << c.name;
        EXPECT_EQ(m.MMHeight(), c.mmHeight) << c.name;
        EXPECT_EQ(m.Width(), c.width) << c.name;
        EXPECT_EQ(m.Height(), c.height) << c.name;
    }
}

TEST_F(MetafileTest, EnhancedMetafileReportsItsFrameOnItsReferenceDevice) {
    TMetafile m;
    // The frame is in hundredths of a millimetre. On a device of 1920 pixels over 508 mm, 21000
    // becomes 21000 * 1920 / 50800 = 793.7, which rounds to 794.
    LoadBytes(m, SmallEmf({0, 0, 21000, 29700}));
    EXPECT_TRUE(m.Enhanced());
    EXPECT_EQ(m.Inch(), 0);
    EXPECT_EQ(m.MMWidth(), 21000);
    EXPECT_EQ(m.MMHeight(), 29700);
    EXPECT_EQ(m.Width(), 794);
    EXPECT_EQ(m.Height(), 1122); // 1121.54 rounds up

    // A reference device of 0 millimetres gives -1.
    TMetafile zero;
    emf_test::EmfBuilder b({0, 0, 100, 100}, {1920, 1080}, {0, 0});
    // The zero device size does not fail the load; it shows only when the pixel width is asked
    // for.
    LoadBytes(zero, b.finish());
    EXPECT_EQ(zero.Width(), -1);
}

TEST_F(MetafileTest, NewMetafileIsNotEmptyHasNoSizeAndDrawsNothing) {
    TMetafile m;
    // Empty() is false even with no handle, so it cannot tell whether there is a picture to draw;
    // HandleAllocated() can.
    EXPECT_FALSE(m.Empty());
    EXPECT_EQ(m.Width(), 0);
    EXPECT_EQ(m.Height(), 0);
    EXPECT_TRUE(m.Transparent());
    EXPECT_TRUE(m.Enhanced());
    EXPECT_FALSE(m.HandleAllocated());
    EXPECT_EQ(m.Palette(), HPALETTE{});
}

TEST_F(MetafileTest, SizesSetInPixelsGoThroughTheInchOrTheReferenceDevice) {
    TMetafile placeable;
    LoadBytes(placeable, RedRectangle().Placeable(0, 0, 1440, 720, 1440));
    // With an inch value pixels count as 96 to the inch: 192 * 2540 / 96 = 5080.
    placeable.SetSize(192, 96);
    EXPECT_EQ(placeable.MMWidth(), 5080);
    EXPECT_EQ(placeable.MMHeight(), 2540);

    TMetafile enhanced;
    LoadBytes(enhanced, SmallEmf());
    // Without an inch value the reference device decides: 1920 pixels are its whole width, 508 mm.
    enhanced.SetWidth(1920);
    EXPECT_EQ(enhanced.MMWidth(), 50800);

    // Neither handle nor inch: the size is only remembered.
    TMetafile empty;
    empty.SetSize(30, 40);
    EXPECT_EQ(empty.Width(), 30);
    EXPECT_EQ(empty.Height(), 40);
    // Setting the millimetre width drops the remembered 30 pixels, and with nothing to convert
    // through the pixel width reads 0.
    empty.SetMMWidth(100);
    EXPECT_EQ(empty.Width(), 0);
}

TEST_F(MetafileTest, PaletteKeepsOnlyTheLowEightBitsOfLargeCounts) {
    struct Case {
        int entries;
        int expected;
    } cases[] = {{16, 16}, {256, 256}, {300, 44}, {512, 0}};
    // 300 entries leave 300 - 256 = 44 and 512 leave none, but exactly 256 stay whole although
    // their low byte is 0 too.
    for (const Case& c : cases) {
        std::vector<PALETTEENTRY> palette(std::size_t(c.entries));
        // Red holds the low byte of the index, so an entry read back tells where it came from.
        for (int i = 0; i < c.entries; ++i)
            palette[std::size_t(i)] = {BYTE(i), BYTE(i >> 8), 7, 0};
        TMetafile m;
        LoadBytes(m, SmallEmf({0, 0, 100, 100}, u"", palette));
        const HPALETTE pal = m.Palette();
        if (c.expected == 0) {
            EXPECT_EQ(pal, HPALETTE{}) << c.entries;
            EXPECT_FALSE(m.PaletteModified());
            continue;
        }
        ASSERT_TRUE(pal) << c.entries;
        EXPECT_TRUE(m.PaletteModified());
        // Asked for no entries and given no buffer, the call returns the number of entries in the
        // palette.
        EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), UINT(c.expected)) << c.entries;
        PALETTEENTRY last{};
        GetPaletteEntries(pal, UINT(c.expected - 1), 1, &last);
        // For 300 entries the last one kept is number 43, so the palette takes the first 44
        // entries.
        EXPECT_EQ(last.peRed, BYTE(c.expected - 1));
        EXPECT_EQ(m.Palette(), pal); // made once
    }
}

TEST_F(MetafileTest, DescriptionSplitsIntoCreatorAndTitle) {
    TMetafile m;
    // The length is given because the text holds null characters, and without it the string would
    // end after the first word. It counts 7 + 1 + 7 + 2 = 17.
    LoadBytes(m, SmallEmf({0, 0, 100, 100}, std::u16string(u"Desenho\0Gr\u00E1fico\0\0", 17)));
    EXPECT_EQ(m.CreatedBy(), "Desenho");
    // The literal is split because f is a hex digit and would otherwise be read as part of the
    // \xA1 escape.
    EXPECT_EQ(m.Description(), "Gr\xC3\xA1"
                               "fico");
    TMetafile none;
    LoadBytes(none, SmallEmf());
    EXPECT_EQ(none.CreatedBy(), "");
    EXPECT_EQ(none.Description(), "");
}

TEST_F(MetafileTest, WindowsMetafileWritesBackItsOwnRecords) {
    const auto wmf = RedRectangle();
    TMetafile m;
    LoadBytes(m, wmf.Placeable(0, 0, 1440, 720, 1440));
    TMemoryStream out;
    m.SaveToStream(out);
    // The comparison covers the placeable header as well as the records, so box, inch and checksum
    // must all come back unchanged.
    EXPECT_EQ(StreamBytes(out), wmf.Placeable(0, 0, 1440, 720, 1440));

    // Saved enhanced, the same picture is its converted metafile.
    m.SetEnhanced(true);
    TMemoryStream enhanced;
    m.SaveToStream(enhanced);
    TMetafile again;
    LoadBytes(again, StreamBytes(enhanced));
    EXPECT_TRUE(again.Enhanced());
}

TEST_F(MetafileTest, EnhancedMetafileWritesItsBytes) {
    const auto emf = SmallEmf();
    TMetafile m;
    LoadBytes(m, emf);
    TMemoryStream out;
    m.SaveToStream(out);
    EXPECT_EQ(StreamBytes(out), emf);
}

TEST_F(MetafileTest, StoredFormCountsItsOwnLength) {
    TMetafile m;
    LoadBytes(m, SmallEmf());
    TMemoryStream stored;
    m.WriteData(stored);
    const auto bytes = StreamBytes(stored);
    ASSERT_GE(bytes.size(), 4u);
    // The first four bytes hold the length, lowest byte first, and count themselves: a picture of
    // 100 bytes would be stored as 104.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24), int(bytes.size()));

    TMetafile read;
    // Writing leaves the position at the end, so the stream has to be rewound before it is read.
    stored.SetPosition(0);
    read.ReadData(stored);
    EXPECT_EQ(read.MMWidth(), 21000);
    EXPECT_TRUE(read.Enhanced());

    // The placeable form reads with the stored length.
    TMetafile wmf;
    LoadBytes(wmf, RedRectangle().Placeable(0, 0, 1440, 720, 1440));
    TMemoryStream storedWmf;
    wmf.WriteData(storedWmf);
    storedWmf.SetPosition(0);
    // The same object is read into again, so the placeable picture must replace both the enhanced
    // flag and the size of the one before.
    read.ReadData(storedWmf);
    EXPECT_FALSE(read.Enhanced());
    EXPECT_EQ(read.MMWidth(), 2540);

    // A length of 4 or less is an empty picture.
    const std::vector<std::uint8_t> empty{4, 0, 0, 0};
    TBytesStream emptyStream(std::as_bytes(std::span(empty)));
    read.ReadData(emptyStream);
    EXPECT_FALSE(read.HandleAllocated());
    EXPECT_TRUE(read.Enhanced());
}

TEST_F(MetafileTest, AssignedPicturesShareUntilOneChanges) {
    TMetafile a;
    LoadBytes(a, SmallEmf());
    TMetafile b;
    b.Assign(&a);
    EXPECT_EQ(a.Image(), b.Image());
    EXPECT_EQ(a.Image()->RefCount(), 2);
    // The size belongs to the shared image, so changing it first gives b an image and a handle of
    // its own; otherwise a would change size too.
    b.SetMMWidth(500);
    EXPECT_NE(a.Image(), b.Image());
    EXPECT_EQ(a.MMWidth(), 21000);
    EXPECT_EQ(b.MMWidth(), 500);
    EXPECT_TRUE(b.HandleAllocated());
    EXPECT_NE(a.Handle(), b.Handle());

    a.Assign(&a); // assigning itself keeps the picture
    EXPECT_EQ(a.MMWidth(), 21000);
    a.Assign(nullptr);
    EXPECT_FALSE(a.HandleAllocated());
}

TEST_F(MetafileTest, SetHandleTakesTheFrameAndRefusesUnreadableHandles) {
    // The frame does not start at zero, so the sizes must be differences: 1010 - 10 = 1000 and 520
    // - 20 = 500.
    const auto emf = SmallEmf({10, 20, 1010, 520});
    TMetafile m;
    m.SetHandle(SetEnhMetaFileBits(UINT(emf.size()), emf.data()));
    EXPECT_EQ(m.MMWidth(), 1000);
    EXPECT_EQ(m.MMHeight(), 500);
    // Releasing passes ownership to the caller: the picture no longer has the handle, and the test
    // must delete it.
    const HENHMETAFILE released = m.ReleaseHandle();
    EXPECT_TRUE(released);
    EXPECT_FALSE(m.HandleAllocated());
    DeleteEnhMetaFile(released);

    try {
        m.SetHandle(HENHMETAFILE(HGDIOBJ::fromValue(0x7FFFFF)));
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Metafile is not valid");
    }
}

TEST_F(MetafileTest, ClipboardCarriesAnEnhancedCopy) {
    TMetafile m;
    LoadBytes(m, SmallEmf());
    WORD format = 0;
    HANDLE data;
    HPALETTE palette;
    m.SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, CF_ENHMETAFILE);
    ASSERT_TRUE(data);

    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    TMetafile fromClipboard;
    try {
        // The clipboard has just been emptied, so there is no enhanced metafile to find. The same
        // call succeeds further down, once the data is there.
        fromClipboard.LoadFromClipboardFormat(CF_ENHMETAFILE, {}, {});
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Unsupported clipboard format");
    }
    // From here the system owns the handle, so the test does not delete it.
    SetClipboardData(CF_ENHMETAFILE, data);
    fromClipboard.LoadFromClipboardFormat(CF_ENHMETAFILE, {}, {});
    // Emptying frees the clipboard's metafile. The checks after it pass only because the loaded
    // picture has a copy of its own.
    EmptyClipboard();
    CloseClipboard();
    EXPECT_TRUE(fromClipboard.Enhanced());
    EXPECT_EQ(fromClipboard.MMWidth(), 21000);
    EXPECT_TRUE(fromClipboard.HandleAllocated());
}

} // namespace
