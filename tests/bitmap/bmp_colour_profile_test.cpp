// BMP files whose version 5 header embeds a colour profile after the pixels:
// the colour table and the 24- and 32-bit rows converted as the reference
// converts the same pixels; sRGB, linked, misplaced and damaged profiles
// leaving the picture as stored.
#include <gtest/gtest.h>

#include <string>

#include "bmp_builder.h"
#include "tests/bitmap_colours.h"
#include "tests/colour_reference.h"

namespace {

using namespace colour_reference;

// Put32 copies the value in the machine's byte order, so on a little-endian machine these four
// letters stand reversed in the file, as "DEBM".
constexpr DWORD kEmbedded = 0x4D424544; // 'MBED'
constexpr DWORD kLinked = 0x4C494E4B;   // 'LINK'
// Seven pixels leave row padding in two of the depths: 21 bytes become 24 at 24 bits, 7 become 8
// at 8 bits, while 28 at 32 bits need none.
constexpr int kWidth = 7, kHeight = 3;

// Overwrites four bytes in place and never grows the file, so at + 4 must not exceed its size.
void Put32(Bytes& bmp, std::size_t at, DWORD value) {
    std::memcpy(bmp.data() + at, &value, 4);
}

// The file with `data` after its pixels, named by the header's profile
// fields (offset from the info header, 14 bytes into the file).
Bytes WithProfileData(Bytes bmp, DWORD type, const Bytes& data, DWORD offsetChange = 0) {
    // Taken before the data is appended, while the end of the file is still where the data will
    // begin. The 24-bit file has 14 + 124 + 3 * 24 = 210 bytes, which gives 196. offsetChange
    // falsifies only this field; the data stays where it is.
    const DWORD offset = DWORD(bmp.size() - 14) + offsetChange;
    bmp.insert(bmp.end(), data.begin(), data.end());
    Put32(bmp, 2, DWORD(bmp.size()));
    // These fields exist only in a 124-byte header; with a shorter one the writes would land in
    // the colour table or the pixels.
    Put32(bmp, 14 + 56, type);
    Put32(bmp, 14 + 112, offset);
    Put32(bmp, 14 + 116, DWORD(data.size()));
    return bmp;
}

struct Kind {
    const char* name;
    Bytes bmp;
};

std::vector<Kind> Kinds() {
    // Blue, green, red and a spare byte; Rows copies only the first three for 24 bits.
    auto pixel = [](int x, int y) {
        return std::vector<std::uint8_t>{BYTE(x * 30), BYTE(200 - y * 50), BYTE(x * y * 9), 0};
    };
    std::vector<RGBQUAD> table;
    for (int i = 0; i < 16; ++i)
        table.push_back(RGBQUAD{BYTE(i * 16), BYTE(255 - i * 8), BYTE(i * 5), 0});
    return {
        {"24-bit", BuildBmp(With([&](BmpLayout& s) {
             s.headerSize = 124, s.width = kWidth, s.height = kHeight,
             s.pixels = Rows(kWidth, kHeight, 3, pixel);
         }))},
        {"32-bit top-down", BuildBmp(With([&](BmpLayout& s) {
             // The negative height makes the first stored row the top one, so this picture is the
             // 24-bit one upside down.
             s.headerSize = 124, s.width = kWidth, s.height = -kHeight, s.bitCount = 32;
             s.pixels = Rows(kWidth, kHeight, 4, pixel);
         }))},
        {"8-bit", BuildBmp(With([&](BmpLayout& s) {
             s.headerSize = 124, s.width = kWidth, s.height = kHeight, s.bitCount = 8, s.clrUsed = 16;
             s.colors = table;
             // The three rows hold indexes 0 to 6, 5 to 11, and 10 to 15 then 0, so each of the 16
             // table entries is used.
             s.pixels = Rows(kWidth, kHeight, 1,
                             [](int x, int y) { return std::vector<std::uint8_t>{BYTE((x + 5 * y) % 16)}; });
         }))},
        {"8-bit of one colour", BuildBmp(With([&](BmpLayout& s) {
             s.headerSize = 124, s.width = kWidth, s.height = kHeight, s.bitCount = 8, s.clrUsed = 1;
             s.colors = {RGBQUAD{40, 60, 220, 0}};
             s.pixels = Rows(kWidth, kHeight, 1, [](int, int) { return std::vector<std::uint8_t>{0}; });
         }))},
    };
}

Bytes Shown(const Bytes& bmp) {
    TBytesStream stream(std::as_bytes(std::span(bmp.data(), bmp.size())));
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    return ShownColours(bitmap);
}

TEST(BmpColourProfile, AnEmbeddedProfileConvertsTableAndRowsAsTheReferenceDoes) {
    for (const Kind& kind : Kinds())
        for (const char* name : {"AdobeRGB1998.icc", "SwappedRedAndGreen.icc"}) {
            SCOPED_TRACE(std::string(kind.name) + " with " + name);
            const Bytes profile = ColordProfile(name);
            const Bytes stored = Shown(kind.bmp);
            const Bytes shown = Shown(WithProfileData(kind.bmp, kEmbedded, profile));
            EXPECT_LE(LargestDifference(shown, ReferenceToSrgb(profile, Mode::Rgb, kWidth, kHeight, stored)),
                      1);
            // Guards the check above: if the profile hardly changed these colours, a loader that
            // ignored it would pass there too.
            EXPECT_GE(LargestDifference(shown, stored), 8);
        }
}

TEST(BmpColourProfile, SrgbLinkedMisplacedAndDamagedProfilesLeaveThePictureAsStored) {
    const std::string path = ProfilePath("SwappedRedAndGreen.icc");
    const Bytes linkPath(path.begin(), path.end() + 1); // with its zero
    const Bytes swapped = ColordProfile("SwappedRedAndGreen.icc");
    for (const Kind& kind : Kinds()) {
        const Bytes stored = Shown(kind.bmp);
        // The labels of the last three select how the file is built below, and their empty
        // profiles are not used. A label changed in one place only would fall through to embedding
        // an empty profile.
        std::vector<Damaged> cases = {
            {"sRGB", ColordProfile("sRGB.icc")},
            // A linked profile names a file: it is never opened.
            {"linked", {}},
            {"past the end", {}},
            {"reaching past the end", {}},
        };
        for (Damaged& d : DamagedProfiles())
            cases.push_back(std::move(d));
        for (const Damaged& c : cases) {
            Bytes bmp;
            // Moved by 100000 the data would start beyond the file; moved by 10 it starts inside
            // but runs 10 bytes over, as the data ends the file exactly.
            if (std::string(c.what) == "linked")
                bmp = WithProfileData(kind.bmp, kLinked, linkPath);
            else if (std::string(c.what) == "past the end")
                bmp = WithProfileData(kind.bmp, kEmbedded, swapped, 100000);
            else if (std::string(c.what) == "reaching past the end")
                bmp = WithProfileData(kind.bmp, kEmbedded, swapped, 10);
            else
                bmp = WithProfileData(kind.bmp, kEmbedded, c.profile);
            // Equality is exact here, without the tolerance of 1 that converted colours get.
            EXPECT_EQ(Shown(bmp), stored) << kind.name << ": " << c.what;
        }
    }
}

} // namespace
