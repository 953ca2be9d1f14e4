// Windows-format records into enhanced-metafile bytes: structure refusals,
// the translated records, the frame and the kept original.
#include "platform/gdi/metafiles/wmf_conversion.h"
#include "platform/gdi/metafiles/wmf_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "tests/platform/gdi/metafiles/wmf_builder.h"

using namespace pelorim::gdi;
using wmf_test::Params;
using wmf_test::WmfBuilder;

namespace {

const ReferenceDevice kDisplay{{1920, 1080}, {508, 286}};
constexpr std::size_t kLimit = 64 << 20;

std::uint32_t U32(const std::vector<std::uint8_t>& d, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}
std::int32_t S32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return std::int32_t(U32(d, at));
}

struct EmfRecord {
    std::uint32_t type;
    std::size_t offset;
    std::uint32_t size;
};

// Walks the records, checking the layout every enhanced reader relies on.
std::vector<EmfRecord> Walk(const std::vector<std::uint8_t>& emf) {
    std::vector<EmfRecord> out;
    EXPECT_EQ(U32(emf, 48), emf.size());
    for (std::size_t at = 0; at < emf.size();) {
        const std::uint32_t type = U32(emf, at), size = U32(emf, at + 4);
        EXPECT_EQ(size % 4, 0u);
        EXPECT_GE(size, 8u);
        EXPECT_LE(at + size, emf.size());
        if (size < 8 || size % 4 || at + size > emf.size())
            break;
        out.push_back({type, at, size});
        at += size;
    }
    EXPECT_EQ(U32(emf, 52), out.size());
    EXPECT_EQ(out.back().type, 14u);
    return out;
}

std::vector<std::uint32_t> Types(const std::vector<EmfRecord>& records) {
    std::vector<std::uint32_t> t;
    for (const auto& r : records)
        t.push_back(r.type);
    return t;
}

// The values of the first record of a type after its own header.
std::vector<std::int32_t> Values(const std::vector<std::uint8_t>& emf, std::uint32_t type, int index = 0) {
    for (const auto& r : Walk(emf)) {
        if (r.type != type || index-- > 0)
            continue;
        std::vector<std::int32_t> v;
        for (std::size_t at = 8; at < r.size; at += 4)
            v.push_back(S32(emf, r.offset + at));
        return v;
    }
    return {};
}

std::vector<std::uint8_t> Convert(const std::vector<std::uint8_t>& wmf,
                                  const SuggestedPicture* pict = nullptr) {
    return ConvertWinMetaFileToEnhanced(wmf, pict, kDisplay, kLimit);
}

// The translated body: everything after the mapping records and before the end.
std::vector<std::uint32_t> BodyTypes(const std::vector<std::uint8_t>& emf) {
    auto types = Types(Walk(emf));
    // header, comment, map mode, window org, window ext, viewport org, viewport ext ... end
    return {types.begin() + 7, types.end() - 1};
}

} // namespace

TEST(WmfConversion, KeepsTheOriginalRecordsAndGivesThemBackUnchanged) {
    const auto wmf = WmfBuilder().Window(0, 0, 100, 50).Rectangle(10, 10, 90, 40).Bytes();
    auto emf = Convert(wmf);
    ASSERT_FALSE(emf.empty());
    const auto kept = FindEmbeddedWinMetaFile(emf);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(kept->begin(), kept->end()), wmf);

    // A metafile changed after the conversion no longer vouches for them.
    emf[emf.size() - 8] ^= 1;
    EXPECT_FALSE(FindEmbeddedWinMetaFile(emf).has_value());
}

TEST(WmfConversion, HeaderDescribesTheDisplayAndTheRecords) {
    const auto emf = Convert(
        WmfBuilder().Window(0, 0, 1440, 720).Pen(0, 1, 0).Brush(0, 0xFF).Rectangle(0, 0, 10, 10).Bytes());
    ASSERT_FALSE(emf.empty());
    EXPECT_EQ(U32(emf, 0), 1u);
    EXPECT_EQ(U32(emf, 40), 0x464D4520u);
    EXPECT_EQ(U32(emf, 4), 108u);
    EXPECT_EQ(S32(emf, 72), 1920);
    EXPECT_EQ(S32(emf, 76), 1080);
    EXPECT_EQ(S32(emf, 80), 508);
    EXPECT_EQ(S32(emf, 84), 286);
    EXPECT_EQ(U32(emf, 56) & 0xFFFF, 3u); // two objects and the metafile itself
    Walk(emf);
}

TEST(WmfConversion, FrameFollowsTheRecordsWindowOrTheSuggestedSize) {
    const auto wmf = WmfBuilder().Window(100, 200, 1440, 720).Rectangle(100, 200, 1540, 920).Bytes();
    // No suggested size: the window's extent, one unit per display pixel.
    auto emf = Convert(wmf);
    EXPECT_EQ(S32(emf, 24), 0);
    EXPECT_EQ(S32(emf, 32), 38100); // 1440 px of 508 mm / 1920 px, in 0.01 mm
    EXPECT_EQ(S32(emf, 36), 19067);
    EXPECT_EQ(Values(emf, 10), (std::vector<std::int32_t>{100, 200})); // window origin
    EXPECT_EQ(Values(emf, 9), (std::vector<std::int32_t>{1440, 720}));
    EXPECT_EQ(Values(emf, 11), (std::vector<std::int32_t>{1440, 720})); // viewport extent in pixels

    // A suggested size becomes the frame, and the window is mapped onto it.
    const SuggestedPicture suggested{kMapAnisotropic, 2540, 1270};
    emf = Convert(wmf, &suggested);
    EXPECT_EQ(S32(emf, 32), 2540);
    EXPECT_EQ(S32(emf, 36), 1270);
    EXPECT_EQ(Values(emf, 11), (std::vector<std::int32_t>{96, 48}));
    EXPECT_EQ(Values(emf, 17), (std::vector<std::int32_t>{8}));
}

TEST(WmfConversion, WithoutWindowRecordsTheDrawingsRightAndBottomEdgesMakeTheExtent) {
    const auto emf = Convert(WmfBuilder().Rectangle(10, 20, 300, 150).LineTo(200, 400).Bytes());
    EXPECT_EQ(Values(emf, 10), (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(Values(emf, 9), (std::vector<std::int32_t>{300, 400}));

    // A window set only after the first drawing record still makes the extent.
    const auto late = Convert(WmfBuilder().Rectangle(10, 20, 300, 150).Window(0, 0, 640, 480).Bytes());
    EXPECT_EQ(Values(late, 9), (std::vector<std::int32_t>{640, 480}));
}

TEST(WmfConversion, APlaceableBoxIsTheWindowOnlyWhenTheRecordsSetNone) {
    const RECT box{-10, 5, 990, 505};
    auto emf = ConvertWinMetaFileToEnhanced(WmfBuilder().Rectangle(10, 20, 300, 150).Bytes(), nullptr,
                                            kDisplay, kLimit, &box);
    EXPECT_EQ(Values(emf, 10), (std::vector<std::int32_t>{-10, 5}));
    EXPECT_EQ(Values(emf, 9), (std::vector<std::int32_t>{1000, 500}));
    EXPECT_EQ(S32(emf, 32), 26458); // 1000 display pixels in 0.01 mm

    emf = ConvertWinMetaFileToEnhanced(WmfBuilder().Window(0, 0, 40, 30).Rectangle(0, 0, 40, 30).Bytes(),
                                       nullptr, kDisplay, kLimit, &box);
    EXPECT_EQ(Values(emf, 9), (std::vector<std::int32_t>{40, 30}));

    // An empty box says nothing; the drawing's edges make the extent.
    const RECT empty{0, 0, 0, 100};
    emf = ConvertWinMetaFileToEnhanced(WmfBuilder().Rectangle(10, 20, 300, 150).Bytes(), nullptr, kDisplay,
                                       kLimit, &empty);
    EXPECT_EQ(Values(emf, 9), (std::vector<std::int32_t>{300, 150}));
}

TEST(WmfConversion, NegativeWindowExtentFlipsAndStaysInTheMapping) {
    const auto emf = Convert(WmfBuilder().Window(0, 1000, 2000, -1000).Rectangle(0, 0, 10, 10).Bytes());
    EXPECT_EQ(Values(emf, 9), (std::vector<std::int32_t>{2000, -1000}));
    EXPECT_EQ(Values(emf, 11), (std::vector<std::int32_t>{2000, 1000}));
}

TEST(WmfConversion, TranslatesDrawingRecordsWithTheirParametersInReadingOrder) {
    WmfBuilder b;
    b.Window(0, 0, 100, 100)
        .MoveTo(1, 2)
        .LineTo(3, 4)
        .Rectangle(5, 6, 7, 8)
        .Record(0x061C, {9, 8, 40, 30, 20, 10})       // round rect: corner 8 x 9
        .Record(0x0817, {1, 2, 3, 4, 40, 30, 20, 10}) // arc
        .Polygon({{0, 0}, {10, 0}, {5, 9}})
        .Record(0x0538, {2, 3, 3, 0, 0, 1, 0, 1, 1, 5, 5, 6, 5, 6, 6}) // two triangles
        .Record(0x061D, Params{}.D(0x00F00021).W(4).W(3).W(2).W(1))    // pattern blit at (1, 2), 3 x 4
        .Record(0x041F, Params{}.D(0x123456).W(7).W(6));               // pixel at (6, 7)
    const auto emf = Convert(b.Bytes());
    EXPECT_EQ(BodyTypes(emf), (std::vector<std::uint32_t>{10, 9, 27, 54, 43, 44, 45, 86, 91, 76, 15}));
    EXPECT_EQ(Values(emf, 27), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(Values(emf, 43), (std::vector<std::int32_t>{5, 6, 7, 8}));
    EXPECT_EQ(Values(emf, 44), (std::vector<std::int32_t>{10, 20, 30, 40, 8, 9}));
    EXPECT_EQ(Values(emf, 45), (std::vector<std::int32_t>{10, 20, 30, 40, 4, 3, 2, 1}));
    // bounds, count, then x/y pairs of 16 bits
    EXPECT_EQ(Values(emf, 86), (std::vector<std::int32_t>{0, 0, 10, 9, 3, 0, 10, 5 | (9 << 16)}));
    const auto poly = Values(emf, 91);
    EXPECT_EQ(std::vector<std::int32_t>(poly.begin() + 4, poly.begin() + 8),
              (std::vector<std::int32_t>{2, 6, 3, 3}));
    const auto blt = Values(emf, 76);
    EXPECT_EQ(std::vector<std::int32_t>(blt.begin() + 4, blt.begin() + 9),
              (std::vector<std::int32_t>{1, 2, 3, 4, 0x00F00021}));
    EXPECT_EQ(U32(emf, Walk(emf)[16].offset + 96), 0u); // no source bitmap
    EXPECT_EQ(Values(emf, 15), (std::vector<std::int32_t>{6, 7, 0x123456}));
}

TEST(WmfConversion, ObjectsTakeTheLowestFreeSlot) {
    WmfBuilder b;
    b.Pen(0, 3, 0x0000FF)   // slot 0
        .Brush(0, 0x00FF00) // slot 1
        .Select(0)
        .Select(1)
        .Delete(0)
        .Brush(2, 0xFF0000, 3) // reuses slot 0
        .Select(0)
        .Record(0x06FF,
                Params{}.W(0).W(6).D(0).W(0).W(0).W(0).W(0).W(0).W(0).W(0)) // region: slot 2, untranslated
        .Select(2)                                                          // the region: skipped
        .Select(9)                                                          // never created: skipped
        .Delete(9)
        .Delete(2)     // frees the region's slot without a record
        .Pen(5, 0, 0); // slot 2 again
    const auto emf = Convert(b.Bytes());
    EXPECT_EQ(BodyTypes(emf), (std::vector<std::uint32_t>{38, 39, 37, 37, 40, 39, 37, 38}));
    EXPECT_EQ(Values(emf, 38), (std::vector<std::int32_t>{1, 0, 3, 0, 0x0000FF}));
    EXPECT_EQ(Values(emf, 39, 1), (std::vector<std::int32_t>{1, 2, 0xFF0000, 3}));
    EXPECT_EQ(Values(emf, 37, 2), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(Values(emf, 38, 1)[0], 3);
}

TEST(WmfConversion, TextBecomesWideTextWithItsSpacingAndRectangle) {
    WmfBuilder b;
    b.Font(-20, 700, "Arial").Select(0).TextOut(10, 20, "Hi\x80");
    // y, x, count, options (opaque), rectangle, string, dx
    b.Record(0x0A32, Params{}.W(5).W(6).W(2).W(2).W(1).W(2).W(3).W(4).Str("ok").W(7).W(8));
    const auto emf = Convert(b.Bytes());
    const auto font = Values(emf, 82);
    EXPECT_EQ(font[0], 1);
    EXPECT_EQ(font[1], -20);
    EXPECT_EQ(font[5], 700);
    EXPECT_EQ(font[8], 'A' | ('r' << 16));

    const auto text = Values(emf, 84);
    // bounds(4), mode, scales(2), reference, count, offString, options, rect(4), offDx, string
    EXPECT_EQ(text[7], 10);
    EXPECT_EQ(text[8], 20);
    EXPECT_EQ(text[9], 3);
    EXPECT_EQ(text[16], 0); // no spacing given
    EXPECT_EQ(text[17], 'H' | ('i' << 16));
    EXPECT_EQ(text[18], 0x20AC); // the euro sign of the Western code page

    const auto ext = Values(emf, 84, 1);
    EXPECT_EQ(ext[7], 6);
    EXPECT_EQ(ext[8], 5);
    EXPECT_EQ(ext[11], 2);
    EXPECT_EQ(std::vector<std::int32_t>(ext.begin() + 12, ext.begin() + 16),
              (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(ext[16], 76 + 4);
    EXPECT_EQ(std::vector<std::int32_t>(ext.begin() + 18, ext.end()), (std::vector<std::int32_t>{7, 8}));
}

TEST(WmfConversion, StretchedDibKeepsItsHeaderAndBits) {
    const auto dib = WmfBuilder::Dib24(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    const auto emf = Convert(WmfBuilder().StretchDib(10, 20, 40, 30, dib, 2, 2).Bytes());
    const auto records = Walk(emf);
    const auto& r = records[7];
    ASSERT_EQ(r.type, 81u);
    const std::size_t at = r.offset;
    EXPECT_EQ(S32(emf, at + 24), 10);
    EXPECT_EQ(S32(emf, at + 28), 20);
    EXPECT_EQ(S32(emf, at + 40), 2);  // source size
    EXPECT_EQ(S32(emf, at + 72), 40); // destination size
    EXPECT_EQ(S32(emf, at + 76), 30);
    EXPECT_EQ(U32(emf, at + 68), 0x00CC0020u);
    const std::uint32_t offBmi = U32(emf, at + 48), cbBmi = U32(emf, at + 52);
    const std::uint32_t offBits = U32(emf, at + 56), cbBits = U32(emf, at + 60);
    EXPECT_EQ(cbBmi, 40u);
    EXPECT_EQ(cbBits, 16u);
    EXPECT_EQ(std::vector<std::uint8_t>(emf.begin() + at + offBmi, emf.begin() + at + offBmi + 40),
              std::vector<std::uint8_t>(dib.begin(), dib.begin() + 40));
    EXPECT_EQ(std::vector<std::uint8_t>(emf.begin() + at + offBits, emf.begin() + at + offBits + 16),
              std::vector<std::uint8_t>(dib.begin() + 40, dib.end()));
}

TEST(WmfConversion, RefusesBrokenStructure) {
    const auto good = WmfBuilder().Rectangle(0, 0, 1, 1).Bytes();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"shorter than the header", {good.begin(), good.begin() + 17}},
        {"header size not 9 words",
         [&] {
             auto b = good;
             b[2] = 8;
             return b;
         }()},
        {"unknown type",
         [&] {
             auto b = good;
             b[0] = 3;
             return b;
         }()},
        {"record past the end", WmfBuilder().Record(0x041B, {1, 2, 3, 4}, 400).Bytes()},
        {"record of zero words", WmfBuilder().Record(0x041B, {1, 2, 3, 4}, 0).Record(0x0000, {}, 1).Bytes()},
        {"record size overflowing", WmfBuilder().Record(0x041B, {1, 2, 3, 4}, 0x80000005).Bytes()},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Convert(c.bytes).empty()) << c.name;
    EXPECT_FALSE(Convert(good).empty());
    // The end of the data ends the records when the end record is missing.
    EXPECT_FALSE(Convert({good.begin(), good.end() - 6}).empty());
}

TEST(WmfConversion, SkipsRecordsThatDoNotFitWhatTheyAnnounce) {
    WmfBuilder b;
    b.Record(0x0324, {50, 0, 0, 1, 1})            // 50 points announced, 2 given
        .Record(0x0538, {3, 1, 1})                // counts cut short
        .Record(0x0521, Params{}.W(40).Str("ab")) // text longer than its record
        .Record(0x02FA, {0})                      // pen too short: still takes slot 0
        .Select(0)
        .Record(
            0x0F43,
            Params{}.D(0xCC0020).W(0).W(2).W(2).W(0).W(0).W(2).W(2).W(0).W(0).D(40).D(1000).D(1000).W(1).W(
                24))
        .Record(0x0142, Params{}.W(5).W(0).D(12)) // pattern brush with a cut DIB: slot 1, untranslated
        .Brush(0, 0xFF)                           // slot 2
        .Select(2)
        .Rectangle(0, 0, 5, 5);
    const auto emf = Convert(b.Bytes());
    EXPECT_EQ(BodyTypes(emf), (std::vector<std::uint32_t>{39, 37, 43}));
    EXPECT_EQ(Values(emf, 37), (std::vector<std::int32_t>{3}));
}

TEST(WmfConversion, OutputLimitRefusesRunawayGrowth) {
    WmfBuilder b;
    for (int i = 0; i < 2000; ++i)
        b.Rectangle(0, 0, i, i);
    EXPECT_TRUE(ConvertWinMetaFileToEnhanced(b.Bytes(), nullptr, kDisplay, 10000).empty());
}

TEST(EmfToWmf, WritesTheEnhancedRecordsInAWindowOverTheFrame) {
    // Converted once and back again without the kept original: the frame is
    // 100 x 50 display pixels, written as a window of 16000 x 8000 units.
    WmfBuilder b;
    b.Window(0, 0, 100, 50)
        .Pen(0, 2, 0x0000FF)
        .Select(0)
        .Brush(0, 0x00FF00)
        .Select(1)
        .Rectangle(10, 10, 90, 40)
        .Polygon({{0, 0}, {50, 0}, {25, 50}})
        .Delete(0)
        .TextOut(5, 5, "Ol\xE1");
    const auto emf = Convert(b.Bytes());
    const auto wmf = ConvertEnhancedToWinMetaFile(emf);
    const auto parsed = ParseWmfRecords(wmf);
    ASSERT_TRUE(parsed.has_value());
    std::vector<std::uint16_t> functions;
    for (const auto& r : parsed->records)
        functions.push_back(r.function);
    EXPECT_EQ(functions,
              (std::vector<std::uint16_t>{META_SETMAPMODE, META_SETWINDOWORG, META_SETWINDOWEXT,
                                          META_SETBKMODE, META_CREATEPENINDIRECT, META_SELECTOBJECT,
                                          META_CREATEBRUSHINDIRECT, META_SELECTOBJECT, META_RECTANGLE,
                                          META_POLYGON, META_DELETEOBJECT, META_EXTTEXTOUT}));
    const auto& ext = parsed->records[2].params;
    // The frame is kept in 0.01 mm, so a pixel's fraction may be lost on the way.
    EXPECT_NEAR(ext.S16(0), 8000, 1);
    EXPECT_NEAR(ext.S16(1), 16000, 1);
    const auto& pen = parsed->records[4].params;
    EXPECT_EQ(pen.S16(1), 320); // width 2 scaled like the points
    const auto& rect = parsed->records[8].params;
    EXPECT_NEAR(rect.S16(3), 1600, 1);
    EXPECT_NEAR(rect.S16(2), 1600, 1);
    EXPECT_NEAR(rect.S16(1), 14400, 1);
    EXPECT_NEAR(rect.S16(0), 6400, 1);
    const auto& text = parsed->records[11].params;
    EXPECT_NEAR(text.S16(1), 800, 1);
    EXPECT_EQ(text.U16(2), 3);
    EXPECT_EQ(text.From(4)[2], 0xE1); // back to the single-byte code page
    EXPECT_EQ(parsed->header.objectCount, 2);
}

TEST(EmfToWmf, RefusesBrokenRecordStructure) {
    auto emf = Convert(WmfBuilder().Rectangle(0, 0, 5, 5).Bytes());
    emf[Walk(emf)[2].offset + 4] = 6; // a record of 6 bytes
    EXPECT_TRUE(ConvertEnhancedToWinMetaFile(emf).empty());
}

TEST(WmfConversion, MonochromePatternBrushBecomesAMonoBrushWithRowsBottomUp) {
    // 8 x 8, two bytes per row, top row 0x80, the others 0x01.
    Params p;
    p.W(0).W(8).W(8).W(2).B(1).B(1).D(0);
    for (int i = 0; i < 18; ++i)
        p.B(0);
    for (int row = 0; row < 8; ++row)
        p.B(row == 0 ? 0x80 : 0x01).B(0);
    Params colour = p;
    colour.bytes[9] = 8; // eight bits per pixel: device-dependent, not translated
    const auto emf =
        Convert(WmfBuilder().Record(0x01F9, p).Record(0x01F9, colour).Select(0).Select(1).Bytes());
    EXPECT_EQ(BodyTypes(emf), (std::vector<std::uint32_t>{93, 37}));
    const auto records = Walk(emf);
    const auto& r = records[7];
    const std::uint32_t offBits = U32(emf, r.offset + 24), cbBits = U32(emf, r.offset + 28);
    ASSERT_EQ(cbBits, 32u);
    EXPECT_EQ(emf[r.offset + offBits], 0x01);      // bottom row first
    EXPECT_EQ(emf[r.offset + offBits + 28], 0x80); // top row last
}

TEST(WmfConversion, RegionsAreFilledFromTheirScansAndBrokenOnesOnlyHoldTheirSlot) {
    // nextInChain, type, object count, size, scan count, largest scan, bounds, then the scans.
    const auto region = [](int scans, std::initializer_list<int> words) {
        Params p;
        p.W(0).W(6).D(0).W(0).W(scans).W(0).W(0).W(0).W(0).W(0);
        for (int w : words)
            p.W(w);
        return p;
    };
    WmfBuilder b;
    b.Brush(0, 0xFF); // slot 0
    // Slot 1: rows 0..10 with spans 0..4 and 6..8, then rows 10..20 with the same spans: one band.
    b.Record(0x06FF, region(2, {4, 0, 10, 0, 4, 6, 8, 4, 4, 10, 20, 0, 4, 6, 8, 4}));
    b.Record(0x06FF, region(1, {3, 0, 10, 0, 4, 6, 3}));     // slot 2: an odd count of x values
    b.Record(0x06FF, region(2, {2, 0, 10, 0, 4, 2, 2, 10})); // slot 3: the second scan runs past the end
    b.Record(0x0228, {1, 0}).Record(0x0228, {2, 0}).Record(0x0228, {3, 0});
    b.Brush(0, 0xFF00).Select(4); // the broken regions kept slots 2 and 3
    const auto emf = Convert(b.Bytes());
    EXPECT_EQ(BodyTypes(emf), (std::vector<std::uint32_t>{39, 71, 39, 37}));
    // bounds, data size, brush, then the region data: header and rectangles
    EXPECT_EQ(Values(emf, 71), (std::vector<std::int32_t>{0, 0, 8,  20, 64, 1, 32, 1, 2, 32, 0,
                                                          0, 8, 20, 0,  0,  4, 20, 6, 0, 8,  20}));
    EXPECT_EQ(Values(emf, 37), (std::vector<std::int32_t>{5}));
}
