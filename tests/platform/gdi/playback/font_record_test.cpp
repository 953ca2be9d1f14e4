// Fonts made by EXTCREATEFONTINDIRECTW: the fields of the record as another
// writer lays them out, and the face each name is drawn in.
#include "platform/gdi/playback/objects.h"
#include "playback_test_support.h"
#include "record_builders.h"

#include <QFontDatabase>
#include <QRawFont>

#include <string>

using namespace emf_test;
using namespace pelorim::gdi::playback;

namespace {

std::vector<std::uint8_t> recordBytes(DWORD type, const Fields& fields) {
    Fields record;
    record.u32(type).u32(std::uint32_t(8 + fields.size()));
    record.raw(fields.bytes().data(), fields.size());
    return record.bytes();
}

const FontDef& fontOf(const ObjectRef& object) {
    return std::get<FontDef>(*object);
}

std::vector<std::uint8_t> fromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(FontRecord, ReadsTheFieldsOfARecordAnotherWriterMade) {
    // The first 104 bytes of a 332-byte EXTCREATEFONTINDIRECTW written by
    // LibreOffice Draw for bold italic Times New Roman text (its remaining
    // bytes are all zero): slot 1, height -1058, weight 700, italic,
    // pitch and family 2.
    std::vector<std::uint8_t> bytes =
        fromHex("520000004c01000001000000defbffff000000000000000000000000bc02000001000000000000025400"
                "69006d006500730020004e0065007700200052006f006d0061006e000000000000000000000000000000"
                "0000000000000000000000000000000000000000");
    ASSERT_EQ(bytes.size(), 104u);
    bytes.resize(332, 0);
    const ObjectRef font = fontFromLogFont(RecordReader(bytes.data(), std::uint32_t(bytes.size())));
    ASSERT_TRUE(font);
    const FontDef& f = fontOf(font);
    EXPECT_EQ(f.face.toStdString(), "Times New Roman");
    EXPECT_EQ(f.height, -1058);
    EXPECT_EQ(f.width, 0);
    EXPECT_EQ(f.weight, 700);
    EXPECT_TRUE(f.italic);
    EXPECT_FALSE(f.underline);
    EXPECT_FALSE(f.strikeOut);
}

TEST(FontRecord, EachFaceNameReachesItsMetricCompatibleFace) {
    struct Case {
        std::u16string face;
        const char* drawnIn;
    } cases[] = {
        {u"Times New Roman", "Liberation Serif"},
        {u"Arial", "Liberation Sans"},
        {u"Courier New", "Liberation Mono"},
        {u"Calibri", "Carlito"},
        {u"Cambria", "Caladea"},
        {u"Tahoma", "Liberation Sans"},
        {u"DejaVu Sans", "DejaVu Sans"}, // installed under its own name
        {u"No Such Face", "Liberation Sans"},
        {u"", "Liberation Sans"},
    };
    for (const Case& c : cases) {
        const auto bytes = recordBytes(EMR_EXTCREATEFONTINDIRECTW,
                                       extCreateFontIndirectW(1, {.height = -20, .face = c.face}));
        const ObjectRef font = fontFromLogFont(RecordReader(bytes.data(), std::uint32_t(bytes.size())));
        ASSERT_TRUE(font);
        const std::string face = QString::fromStdU16String(c.face).toStdString();
        EXPECT_EQ(fontOf(font).face.toStdString(), face);
        EXPECT_EQ(substituteFace(fontOf(font).face).toStdString(), c.drawnIn) << face;
    }
}

std::vector<std::uint32_t> drawnText(const LogFont& font, const std::u16string& text,
                                     std::uint32_t options = 0, const std::vector<std::int32_t>& dx = {}) {
    auto b = pixelPicture(240, 40).handles(2);
    b.add(EMR_EXTCREATEFONTINDIRECTW, extCreateFontIndirectW(1, font));
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_SETBKMODE, u32s({1 /* TRANSPARENT */}));
    addText(b, POINTL{4, 4}, text, options, RECTL{0, 0, 0, 0}, dx);
    PlaybackSurface s(240, 40);
    s.play(b.finish());
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 240; ++x)
            pixels.push_back(s.at(x, y));
    return pixels;
}

std::vector<std::uint32_t> drawnText(const std::u16string& face, const std::u16string& text,
                                     std::uint32_t options = 0, const std::vector<std::int32_t>& dx = {}) {
    return drawnText(LogFont{.height = -28, .face = face}, text, options, dx);
}

TEST(FontRecord, TextInANamedFaceIsDrawnInItsSubstitute) {
    const std::u16string text = u"Hamburgefonts";
    const auto named = drawnText(u"Times New Roman", text);
    EXPECT_NE(named, std::vector<std::uint32_t>(named.size(), 0xFFFFFF)) << "no text drawn";
    EXPECT_EQ(named, drawnText(u"Liberation Serif", text));
    EXPECT_NE(named, drawnText(u"Liberation Sans", text));
}

// Glyph numbers are the named face's own: drawn from it when a face of that
// very name is installed (here by the test, privately), else not at all.
TEST(FontRecord, GlyphNumbersAreDrawnFromTheNamedFaceWhenItIsInstalled) {
    const QString file = QStringLiteral("/usr/share/fonts/truetype/crosextra/Caladea-Regular.ttf");
    const int id = QFontDatabase::addApplicationFont(file);
    ASSERT_GE(id, 0) << "fonts-crosextra-caladea is not installed";
    ASSERT_EQ(QFontDatabase::applicationFontFamilies(id).value(0).toStdString(), "Caladea");
    const std::u16string text = u"Hamburg";
    std::u16string glyphs;
    for (quint32 glyph : QRawFont(file, 28).glyphIndexesForString(QString::fromStdU16String(text)))
        glyphs.push_back(char16_t(glyph));
    ASSERT_EQ(glyphs.size(), text.size());
    ASSERT_NE(glyphs, text);
    const std::vector<std::int32_t> dx(text.size(), 24);
    const std::uint32_t ETO_GLYPH_INDEX = 0x10;

    const auto byGlyph = drawnText(u"Caladea", glyphs, ETO_GLYPH_INDEX, dx);
    EXPECT_NE(byGlyph, std::vector<std::uint32_t>(byGlyph.size(), 0xFFFFFF)) << "no glyphs drawn";
    EXPECT_EQ(byGlyph, drawnText(u"Caladea", text, 0, dx));
    // Underline and strike-out: a thin band across the whole run, the gaps
    // between its glyphs included.
    int gap = 10;
    const auto inkAt = [](const std::vector<std::uint32_t>& pixels, int x, int y) {
        return pixels[std::size_t(y) * 240 + x] != 0xFFFFFF;
    };
    const auto columnInk = [&](const std::vector<std::uint32_t>& pixels, int x) {
        for (int y = 0; y < 40; ++y)
            if (inkAt(pixels, x, y))
                return true;
        return false;
    };
    while (gap < 100 && columnInk(byGlyph, gap))
        ++gap;
    ASSERT_LT(gap, 100);
    for (const LogFont& lines : {LogFont{.height = -28, .underline = 1, .face = u"Caladea"},
                                 LogFont{.height = -28, .strikeOut = 1, .face = u"Caladea"}}) {
        const auto withLine = drawnText(lines, glyphs, ETO_GLYPH_INDEX, dx);
        int changedRows = 0;
        for (int y = 0; y < 40; ++y) {
            bool changed = false;
            for (int x = 0; x < 240; ++x)
                changed = changed || inkAt(withLine, x, y) != inkAt(byGlyph, x, y);
            changedRows += changed;
        }
        EXPECT_GT(changedRows, 0) << "underline " << int(lines.underline);
        EXPECT_LE(changedRows, 3) << "underline " << int(lines.underline);
        EXPECT_TRUE(columnInk(withLine, gap)) << "underline " << int(lines.underline);
    }
    // Arial stands in as Liberation Sans, whose glyph numbers are not Arial's.
    const auto substituted = drawnText(u"Arial", glyphs, ETO_GLYPH_INDEX, dx);
    EXPECT_EQ(substituted, std::vector<std::uint32_t>(substituted.size(), 0xFFFFFF));
}

// A string placed by a wide spacing array is underlined or struck through by
// one line from its reference point to the end of its last advance, across
// the gaps, at the same height whether it gives characters or glyph numbers.
TEST(FontRecord, LinesOfSpacedTextRunUnbrokenAcrossTheWholeString) {
    const QString file = QStringLiteral("/usr/share/fonts/truetype/crosextra/Caladea-Regular.ttf");
    ASSERT_GE(QFontDatabase::addApplicationFont(file), 0) << "fonts-crosextra-caladea is not installed";
    const std::u16string text = u"Hamburg";
    std::u16string glyphs;
    for (quint32 glyph : QRawFont(file, 28).glyphIndexesForString(QString::fromStdU16String(text)))
        glyphs.push_back(char16_t(glyph));
    const std::vector<std::int32_t> dx(text.size(), 30);
    const int start = 4, end = start + 30 * int(text.size()); // the reference point and the last advance
    const std::uint32_t ETO_GLYPH_INDEX = 0x10;
    const auto white = [](const std::vector<std::uint32_t>& pixels, int x, int y) {
        return pixels[std::size_t(y) * 240 + x] == 0xFFFFFF;
    };
    for (const LogFont& font : {LogFont{.height = -28, .underline = 1, .face = u"Caladea"},
                                LogFont{.height = -28, .strikeOut = 1, .face = u"Caladea"}}) {
        SCOPED_TRACE(font.underline ? "underline" : "strike-out");
        const auto characters = drawnText(font, text, 0, dx);
        EXPECT_TRUE(characters == drawnText(font, glyphs, ETO_GLYPH_INDEX, dx)) << "the two paths differ";
        int unbrokenRows = 0;
        for (int y = 0; y < 40; ++y) {
            bool unbroken = true;
            for (int x = start; x < end && unbroken; ++x)
                unbroken = !white(characters, x, y);
            if (unbroken) {
                ++unbrokenRows;
                EXPECT_TRUE(white(characters, start - 2, y) && white(characters, end + 1, y)) << "row " << y;
            }
        }
        EXPECT_GE(unbrokenRows, 1);
        EXPECT_LE(unbrokenRows, 3);
    }
}

} // namespace
