// Loading metafiles through the picture holder: the content decides the
// kind, every failure keeps the previous picture, and a converted Windows
// metafile draws.
#include <gtest/gtest.h>

#include <functional>

#include "formats/metafile.h"
#include "picture/canvas.h"
#include "picture/picture.h"
#include "platform/rtl/exceptions.h"
#include "tests/formats/metafile_test_support.h"

using namespace metafile_test;

namespace {

// Writes the value least significant byte first, the order both metafile formats use: 108 becomes
// 6C 00 00 00. The bytes come in by value, so the caller's copy stays whole, and at() throws if
// the offset lies outside them.
std::vector<std::uint8_t> Patched32(std::vector<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(at + std::size_t(i)) = std::uint8_t(value >> (8 * i));
    return bytes;
}

TEST(MetafileLoad, ContentNotExtensionDecidesTheKind) {
    TPicture picture;
    picture.LoadFromFile(WriteScratchFile("enhanced.wmf", SmallEmf()));
    auto* m = dynamic_cast<TMetafile*>(picture.Graphic());
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->Enhanced());

    // The box is 1440 units wide at 1440 units per inch, so one inch, which MMWidth() reports as
    // 2540 hundredths of a millimetre.
    picture.LoadFromFile(WriteScratchFile("placeable.emf", RedRectangle().Placeable(0, 0, 1440, 720, 1440)));
    m = dynamic_cast<TMetafile*>(picture.Graphic());
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->Enhanced());
    EXPECT_EQ(m->MMWidth(), 2540);
}

TEST(MetafileLoad, FailuresRaiseTheirMessageAndKeepThePreviousPicture) {
    const std::string notValid = "Metafile is not valid", readError = "Stream read error";
    const auto emf = [] { return SmallEmf(); };
    // Each case builds its bytes only when the loop reaches it. In the enhanced cases offset 48 is
    // the header's total size field, and 112 is the size field of the first record after the
    // 108-byte header.
    const struct {
        const char* name;
        std::function<std::vector<std::uint8_t>()> bytes;
        std::string message;
    } cases[] = {
        {"empty file", [] { return std::vector<std::uint8_t>{}; }, notValid},
        {"shorter than a placeable header", [] { return std::vector<std::uint8_t>(10, 0xD7); }, notValid},
        {"Windows metafile without placeable header", [] { return RedRectangle().Bytes(); }, notValid},
        {"checksum 0x55C0", [] { return RedRectangle().Placeable(0, 0, 1440, 720, 1440, 0x55C0); }, notValid},
        {"placeable header without records",
         [] {
             // Cutting to 22 bytes leaves exactly the placeable header, its checksum still
             // correct, so the refusal can only come from the missing records.
             auto b = RedRectangle().Placeable(0, 0, 1440, 720, 1440);
             b.resize(22);
             return b;
         },
         notValid},
        {"record running past the end",
         [] {
             return wmf_test::WmfBuilder().Record(0x041B, {1, 2, 3, 4}, 900).Placeable(0, 0, 10, 10, 96);
         },
         notValid},
        {"enhanced metafile of exactly 108 bytes",
         [&] {
             // The size field is patched along with the cut, so header and length agree. What is
             // refused is a header with no record behind it.
             auto b = emf();
             b.resize(108);
             return Patched32(b, 48, 108);
         },
         notValid},
        {"enhanced size below its header", [&] { return Patched32(emf(), 48, 100); }, notValid},
        {"enhanced size past the end", [&] { return Patched32(emf(), 48, std::uint32_t(emf().size() + 4)); },
         readError},
        {"enhanced size far past the end", [&] { return Patched32(emf(), 48, 0xFFFFFFF0u); }, readError},
        {"enhanced record of 6 bytes", [&] { return Patched32(emf(), 112, 6); }, notValid},
    };
    TPicture picture;
    picture.LoadFromFile(WriteScratchFile("good.wmf", RedRectangle().Placeable(0, 0, 1440, 720, 1440)));
    TGraphic* before = picture.Graphic();
    int changes = 0;
    // Attached after the good load, so the counter sees only what the failing loads do.
    picture.SetOnChange([&](TPersistent*) { ++changes; });
    for (const auto& c : cases) {
        try {
            picture.LoadFromFile(WriteScratchFile("bad.wmf", c.bytes()));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
        }
        // Compares pointers: the holder must keep the very same object, not an equal copy.
        EXPECT_EQ(picture.Graphic(), before) << c.name;
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(picture.Width(), 96);
}

} // namespace
