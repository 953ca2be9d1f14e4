// The codec layer: containers told by their bytes, TIFF layouts that decode
// differently, the other decoders, conversions, encoders and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include <png.h>

#include "codec_images.h"
#include "tests/colour_reference.h"

namespace {

using imaging::ContainerFormat;
using imaging::PixelFormat;
using imaging::Status;

// --- containers ------------------------------------------------------------------

TEST(ImagingContainers, AreRecognisedByTheirBytes) {
    auto rgb = [](int x, int y, int c) -> std::uint32_t {
        return std::uint32_t(c == 0 ? x * 30 : c == 1 ? y * 40 : 7);
    };
    std::shared_ptr<imaging::Bitmap> any;
    imaging::BitmapWriter writer;
    // No pixel is written to this picture: it is only encoded to get a JPEG and a BMP file, whose
    // leading bytes are all the test looks at.
    ASSERT_EQ(imaging::BitmapWriter::Allocate(2, 2, PixelFormat::Bgr32, writer), Status::Ok);
    std::shared_ptr<imaging::Bitmap> small = writer.Finish();
    imaging::Factory* factory = imaging::Factory::Create();
    Bytes jpeg, bmp;
    ASSERT_EQ(factory->Encode(*small, ContainerFormat::Jpeg, jpeg), Status::Ok);
    ASSERT_EQ(factory->Encode(*small, ContainerFormat::Bmp, bmp), Status::Ok);
    // TIFF appears in both byte orders because its files begin differently, with II or with MM.
    // JPEG and BMP come from the factory's own encoder, the rest from the makers.
    struct Case {
        const char* name;
        Bytes bytes;
        ContainerFormat expected;
    } cases[] = {
        {"tiff little-endian",
         MakeTiff({TiffPage{.pixel =
                                [](auto, auto) {
                                    return std::vector<std::uint32_t>{1, 2, 3};
                                }}}),
         ContainerFormat::Tiff},
        {"tiff big-endian",
         MakeTiff({TiffPage{.pixel =
                                [](auto, auto) {
                                    return std::vector<std::uint32_t>{1, 2, 3};
                                }}},
                  true),
         ContainerFormat::Tiff},
        {"png", MakePng({PNG_COLOR_TYPE_RGB}, rgb), ContainerFormat::Png},
        {"jpeg", jpeg, ContainerFormat::Jpeg},
        {"gif", MakeGif(4, 4, kNoTransparency, false), ContainerFormat::Gif},
        {"bmp", bmp, ContainerFormat::Bmp},
        {"webp", MakeWebp(std::vector<Pixel>(4, Bgra(1, 2, 3)), 2, 2), ContainerFormat::Webp},
    };
    for (const Case& c : cases) {
        ContainerFormat found;
        EXPECT_EQ(factory->DetectContainer(c.bytes, found), Status::Ok) << c.name;
        EXPECT_EQ(found, c.expected) << c.name;
    }
    // Too little to tell must not be guessed at: no bytes at all, the first two bytes of a
    // little-endian TIFF without the 42 that follows them, and plain text.
    for (std::string text :
         {std::string(), std::string("II"), std::string("hello, this is not a picture\n")}) {
        ContainerFormat found;
        Bytes bytes(text.begin(), text.end());
        EXPECT_EQ(factory->DetectContainer(bytes, found), Status::UnknownFormat) << text;
    }
    // The factory is counted by reference, so it is given back once the last detection is done.
    factory->Release();
}

TEST(ImagingContainers, IdsMapBothWays) {
    // The list is written by hand; a container added to the enumeration is tested only once it is
    // added here too.
    for (ContainerFormat f : {ContainerFormat::Tiff, ContainerFormat::Png, ContainerFormat::Jpeg,
                              ContainerFormat::Gif, ContainerFormat::Bmp, ContainerFormat::Webp}) {
        ContainerFormat back;
        ASSERT_TRUE(imaging::ContainerOfId(imaging::IdOfContainer(f), back));
        EXPECT_EQ(back, f);
    }
    // The null id stands for no container, so the lookup has to report failure instead of choosing
    // one.
    ContainerFormat none;
    EXPECT_FALSE(imaging::ContainerOfId(imaging::kNullContainerId, none));
}

// --- TIFF layouts ----------------------------------------------------------------

// Levels that wrap past 255, so that pictures wider than 8 pixels still
// have 8-bit samples.
std::uint32_t Red(std::uint32_t x) {
    // The product is taken before the mask: at x = 9 it is 270, stored as 14.
    return x * 30 & 0xFF;
}
std::uint32_t Green(std::uint32_t y) {
    return y * 40 & 0xFF;
}
std::uint32_t Blue(std::uint32_t x, std::uint32_t y) {
    return (x + y) * 10 & 0xFF;
}
// Clear only where x is 6 (or 70, ...): the first column has colour to lose.
std::uint32_t Alpha(std::uint32_t x) {
    // At x = 5 this is 220, and at x = 6 it is 256, which the mask turns into 0, the clear column.
    return (x * 36 + 40) & 0xFF;
}

// A 16-bit sample half a level above or below the 8-bit level v, so that
// only rounding to the nearest level gives v back (cutting the low byte
// gives v + 1 for the upper half of the levels, v - 1 for the lower).
std::uint32_t Wide(std::uint32_t v, std::uint32_t x) {
    // For v = 100 an even x gives 25572, which is 99.5 levels of 257 and rounds to 100, while its
    // high byte is 99. An odd x gives 25828, or 100.498 levels, which rounds to 100 as well. Level
    // 0 always goes up, since below it the subtraction would wrap, and 255 is held at 65535.
    return x % 2 || v == 0 ? std::min(v * 257 + 128, 65535u) : v * 257 - 128;
}

std::vector<std::uint32_t> RgbSamples(std::uint32_t x, std::uint32_t y) {
    return {Red(x), Green(y), Blue(x, y)};
}

// Ties a page to be written to a function that says what its pixels must decode to. The page's
// sample function and `expected` are built from the same Red, Green, Blue and Alpha, so a change
// to one of those formulas reaches both sides.
struct Layout {
    const char* name;
    TiffPage page;
    // The decoded pixel, read in the given format.
    Pixel (*expected)(std::uint32_t x, std::uint32_t y);
    // The largest difference allowed in a channel; 0 asks for the exact pixel. Layouts where alpha
    // is multiplied in and divided out again get 3, and the JPEG-compressed one 12.
    int tolerance = 0;
    bool bigEndian = false;
    // Pages with associated alpha are read as Pbgra32, so that the stored values are compared as
    // they are, without the rounding of a division by alpha.
    PixelFormat read = PixelFormat::Bgra32;
};

Pixel RgbPixel(std::uint32_t x, std::uint32_t y) {
    return Bgra(int(Red(x)), int(Green(y)), int(Blue(x, y)));
}
Pixel GrayPixel(std::uint32_t x, std::uint32_t) {
    return Bgra(int(Red(x)), int(Red(x)), int(Red(x)));
}
// Min-is-white counts ink, so the level shown is what is missing to 255.
Pixel InvertedGrayPixel(std::uint32_t x, std::uint32_t) {
    const int v = 255 - int(Red(x));
    return Bgra(v, v, v);
}
// The bilevel pages are min-is-white: a sample of 1 is black, and (x + y) % 2 makes a
// checkerboard.
Pixel BilevelPixel(std::uint32_t x, std::uint32_t y) {
    return (x + y) % 2 ? Bgra(0, 0, 0) : Bgra(255, 255, 255);
}
// Colormap writes these to the file and PalettePixel looks them up again, so one table serves both
// sides.
const Pixel kPaletteColours[4] = {Bgra(255, 0, 0), Bgra(0, 128, 0), Bgra(0, 0, 255), Bgra(250, 250, 10)};
Pixel PalettePixel(std::uint32_t x, std::uint32_t y) {
    return kPaletteColours[(x + y) % 4];
}
Pixel StraightAlphaPixel(std::uint32_t x, std::uint32_t y) {
    return Bgra(int(Red(x)), int(Green(y)), int(Blue(x, y)), int(Alpha(x)));
}
// The gray level changes down the picture and alpha across it, so each level meets eight different
// alphas on a page eight wide.
Pixel GrayAlphaPixel(std::uint32_t x, std::uint32_t y) {
    const int v = int(Green(y));
    return Bgra(v, v, v, int(Alpha(x)));
}
// Only the gray level is inverted; alpha means the same under both photometric readings.
Pixel InvertedGrayAlphaPixel(std::uint32_t x, std::uint32_t y) {
    const int v = 255 - int(Green(y));
    return Bgra(v, v, v, int(Alpha(x)));
}
// Stored already weighted by alpha, and read so.
std::uint32_t PremultipliedGray(std::uint32_t x, std::uint32_t y) {
    // The division cuts: Green(2) = 80 with Alpha(5) = 220 gives 69.01, stored as 69. The expected
    // pixels call this same function, so the cut does not show up as a difference.
    return Green(y) * Alpha(x) / 255;
}
Pixel PremultipliedGrayPixel(std::uint32_t x, std::uint32_t y) {
    const int v = int(PremultipliedGray(x, y));
    return Bgra(v, v, v, int(Alpha(x)));
}
// Ink weighted by alpha leaves alpha minus it as light.
Pixel PremultipliedInvertedGrayPixel(std::uint32_t x, std::uint32_t y) {
    // With alpha 220 and weighted ink 69 the light is 151. The ink never exceeds alpha, since
    // Green is at most 255, so the subtraction cannot wrap.
    const int v = int(Alpha(x) - PremultipliedGray(x, y));
    return Bgra(v, v, v, int(Alpha(x)));
}

// A TIFF colour map holds all reds, then all greens, then all blues, each with 2^bits entries. For
// 4 bits the greens start at 16 and the blues at 32. Four entries are filled, so `bits` must be at
// least 2; the others stay black and are not used by any index.
std::vector<std::uint16_t> Colormap(int bits) {
    const std::size_t n = std::size_t(1) << bits;
    std::vector<std::uint16_t> map(3 * n, 0);
    for (std::size_t i = 0; i < 4; ++i) {
        const Pixel p = kPaletteColours[i];
        // Map entries are 16 bits wide: 128 becomes 32896, which comes back as 128 whether it is
        // rounded or cut to its high byte.
        map[i] = std::uint16_t((p >> 16 & 0xFF) * 257);
        map[n + i] = std::uint16_t((p >> 8 & 0xFF) * 257);
        map[2 * n + i] = std::uint16_t((p & 0xFF) * 257);
    }
    return map;
}

// Feeds two tests: the whole-page decoder must give the expected pixels for each entry, and the
// row reader must either give the same rows or refuse the page. A layout added here goes through
// both.
std::vector<Layout> Layouts() {
    auto gray = [](std::uint32_t x, std::uint32_t) { return std::vector<std::uint32_t>{Red(x)}; };
    auto rgba = [](std::uint32_t x, std::uint32_t y) {
        return std::vector<std::uint32_t>{Red(x), Green(y), Blue(x, y), Alpha(x)};
    };
    auto grayAlpha = [](std::uint32_t x, std::uint32_t y) {
        return std::vector<std::uint32_t>{Green(y), Alpha(x)};
    };
    auto bilevel = [](std::uint32_t x, std::uint32_t y) { return std::vector<std::uint32_t>{(x + y) % 2}; };
    auto index = [](std::uint32_t x, std::uint32_t y) { return std::vector<std::uint32_t>{(x + y) % 4}; };
    // The parities differ between the channels, so one pixel has samples on both sides of their
    // levels: at (1, 1) red is 30 * 257 + 128 = 7838 and green 40 * 257 - 128 = 10152.
    auto rgb16 = [](std::uint32_t x, std::uint32_t y) {
        return std::vector<std::uint32_t>{Wide(Red(x), x), Wide(Green(y), x + 1), Wide(Blue(x, y), y)};
    };
    // Alpha takes its parity from the next row, so it also falls on both sides of its level.
    auto rgba16 = [](std::uint32_t x, std::uint32_t y) {
        return std::vector<std::uint32_t>{Wide(Red(x), x), Wide(Green(y), x + 1), Wide(Blue(x, y), y),
                                          Wide(Alpha(x), y + 1)};
    };
    auto gray16 = [](std::uint32_t x, std::uint32_t y) {
        return std::vector<std::uint32_t>{Wide(Red(x), y)};
    };
    auto grayAlpha16 = [](std::uint32_t x, std::uint32_t y) {
        return std::vector<std::uint32_t>{Wide(Green(y), x), Wide(Alpha(x), y)};
    };
    auto premultipliedGrayAlpha = [](std::uint32_t x, std::uint32_t y) {
        return std::vector<std::uint32_t>{PremultipliedGray(x, y), Alpha(x)};
    };
    // The weighting is done on 8-bit levels before widening, so rounding each sample to its
    // nearest level gives back exactly the pair that PremultipliedGrayPixel expects.
    auto premultipliedGrayAlpha16 = [](std::uint32_t x, std::uint32_t y) {
        return std::vector<std::uint32_t>{Wide(PremultipliedGray(x, y), x), Wide(Alpha(x), y)};
    };
    // With no black, the light left by each ink is 255 minus it, which is the colour of RgbPixel
    // again.
    auto cmyk = [](std::uint32_t x, std::uint32_t y) {
        return std::vector<std::uint32_t>{255 - Red(x), 255 - Green(y), 255 - Blue(x, y), 0};
    };
    // After the expected function come tolerance, byte order and reading format, by position. That
    // is why entries that need only the format still spell out 0 and false. Pages without a size
    // of their own are 8 x 6. The JPEG page has 8 rows a strip because JPEG codes blocks of 8
    // rows, and the 40 x 20 pages need 3 x 2 tiles of 16, the last ones partly empty.
    return {
        {"rgb uncompressed", {.pixel = RgbSamples}, RgbPixel},
        // Rows of four pixels at a time, and five left over.
        {"rgb nine wide", {.width = 9, .pixel = RgbSamples}, RgbPixel},
        // Strips of one byte, read as the library asks for them.
        {"gray one pixel",
         {.width = 1, .height = 1, .samples = 1, .photometric = PHOTOMETRIC_MINISBLACK, .pixel = gray},
         GrayPixel},
        {"rgb lzw predictor",
         {.compression = COMPRESSION_LZW, .predictor = 2, .pixel = RgbSamples},
         RgbPixel},
        {"rgb deflate", {.compression = COMPRESSION_ADOBE_DEFLATE, .pixel = RgbSamples}, RgbPixel},
        // Six rows in strips of four: the last strip holds two.
        {"rgb short last strip", {.rowsPerStrip = 4, .pixel = RgbSamples}, RgbPixel},
        {"rgb lzw short last strip",
         {.compression = COMPRESSION_LZW, .rowsPerStrip = 4, .pixel = RgbSamples},
         RgbPixel},
        {"rgb deflate predictor",
         {.compression = COMPRESSION_ADOBE_DEFLATE, .predictor = 2, .pixel = RgbSamples},
         RgbPixel},
        {"rgb packbits", {.compression = COMPRESSION_PACKBITS, .pixel = RgbSamples}, RgbPixel},
        {"rgb big-endian lzw", {.compression = COMPRESSION_LZW, .pixel = RgbSamples}, RgbPixel, 0, true},
        {"rgb tiled", {.tile = 16, .pixel = RgbSamples}, RgbPixel},
        {"rgb separate planes", {.planar = PLANARCONFIG_SEPARATE, .pixel = RgbSamples}, RgbPixel},
        // Through the library's reader, which premultiplies whatever lies in
        // separate planes, gray too.
        {"rgba unassociated separate planes",
         {.samples = 4,
          .planar = PLANARCONFIG_SEPARATE,
          .extraSample = EXTRASAMPLE_UNASSALPHA,
          .pixel = rgba},
         StraightAlphaPixel,
         3},
        // Signed samples, which only the library's reader takes: it hands
        // their bytes on as stored for gray packed with straight alpha, and
        // premultiplies colour.
        {"rgba signed samples",
         {.samples = 4,
          .extraSample = EXTRASAMPLE_UNASSALPHA,
          .sampleFormat = SAMPLEFORMAT_INT,
          .pixel = rgba},
         StraightAlphaPixel,
         3},
        {"gray signed samples with unassociated alpha",
         {.samples = 2,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .extraSample = EXTRASAMPLE_UNASSALPHA,
          .sampleFormat = SAMPLEFORMAT_INT,
          .pixel = grayAlpha},
         GrayAlphaPixel},
        {"gray unassociated alpha separate planes",
         {.samples = 2,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .planar = PLANARCONFIG_SEPARATE,
          .extraSample = EXTRASAMPLE_UNASSALPHA,
          .pixel = grayAlpha},
         GrayAlphaPixel,
         3},
        {"rgb jpeg", {.compression = COMPRESSION_JPEG, .rowsPerStrip = 8, .pixel = RgbSamples}, RgbPixel, 12},
        {"rgb 16-bit", {.bits = 16, .pixel = rgb16}, RgbPixel},
        {"rgb 16-bit big-endian", {.bits = 16, .pixel = rgb16}, RgbPixel, 0, true},
        {"gray min-is-black",
         {.samples = 1, .photometric = PHOTOMETRIC_MINISBLACK, .pixel = gray},
         GrayPixel},
        {"gray min-is-white",
         {.samples = 1, .photometric = PHOTOMETRIC_MINISWHITE, .pixel = gray},
         InvertedGrayPixel},
        {"palette 8-bit",
         {.samples = 1, .photometric = PHOTOMETRIC_PALETTE, .colormap = Colormap(8), .pixel = index},
         PalettePixel},
        {"palette 4-bit",
         {.bits = 4,
          .samples = 1,
          .photometric = PHOTOMETRIC_PALETTE,
          .colormap = Colormap(4),
          .pixel = index},
         PalettePixel},
        {"cmyk", {.samples = 4, .photometric = PHOTOMETRIC_SEPARATED, .pixel = cmyk}, RgbPixel},
        {"bilevel g4",
         {.bits = 1,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISWHITE,
          .compression = COMPRESSION_CCITTFAX4,
          .pixel = bilevel},
         BilevelPixel},
        {"bilevel g3",
         {.bits = 1,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISWHITE,
          .compression = COMPRESSION_CCITTFAX3,
          .pixel = bilevel},
         BilevelPixel},
        {"rgba unassociated",
         {.samples = 4, .extraSample = EXTRASAMPLE_UNASSALPHA, .pixel = rgba},
         StraightAlphaPixel},
        {"rgba unassociated 16-bit",
         {.bits = 16, .samples = 4, .extraSample = EXTRASAMPLE_UNASSALPHA, .pixel = rgba16},
         StraightAlphaPixel},
        {"gray unassociated alpha",
         {.samples = 2,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .extraSample = EXTRASAMPLE_UNASSALPHA,
          .pixel = grayAlpha},
         GrayAlphaPixel},
        {"gray min-is-white unassociated alpha",
         {.samples = 2,
          .photometric = PHOTOMETRIC_MINISWHITE,
          .extraSample = EXTRASAMPLE_UNASSALPHA,
          .pixel = grayAlpha},
         InvertedGrayAlphaPixel},
        {"gray associated alpha",
         {.samples = 2,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .extraSample = EXTRASAMPLE_ASSOCALPHA,
          .pixel = premultipliedGrayAlpha},
         PremultipliedGrayPixel,
         0,
         false,
         PixelFormat::Pbgra32},
        {"gray min-is-white associated alpha",
         {.samples = 2,
          .photometric = PHOTOMETRIC_MINISWHITE,
          .extraSample = EXTRASAMPLE_ASSOCALPHA,
          .pixel = premultipliedGrayAlpha},
         PremultipliedInvertedGrayPixel,
         0,
         false,
         PixelFormat::Pbgra32},
        // 16-bit samples are brought to the nearest 8-bit level, alpha too.
        {"gray 16-bit",
         {.bits = 16, .samples = 1, .photometric = PHOTOMETRIC_MINISBLACK, .pixel = gray16},
         GrayPixel},
        {"gray 16-bit unassociated alpha",
         {.bits = 16,
          .samples = 2,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .extraSample = EXTRASAMPLE_UNASSALPHA,
          .pixel = grayAlpha16},
         GrayAlphaPixel},
        {"gray 16-bit unassociated alpha big-endian",
         {.bits = 16,
          .samples = 2,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .compression = COMPRESSION_LZW,
          .extraSample = EXTRASAMPLE_UNASSALPHA,
          .pixel = grayAlpha16},
         GrayAlphaPixel,
         0,
         true},
        {"gray 16-bit min-is-white unassociated alpha",
         {.bits = 16,
          .samples = 2,
          .photometric = PHOTOMETRIC_MINISWHITE,
          .extraSample = EXTRASAMPLE_UNASSALPHA,
          .pixel = grayAlpha16},
         InvertedGrayAlphaPixel},
        {"gray 16-bit associated alpha",
         {.bits = 16,
          .samples = 2,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .extraSample = EXTRASAMPLE_ASSOCALPHA,
          .pixel = premultipliedGrayAlpha16},
         PremultipliedGrayPixel,
         0,
         false,
         PixelFormat::Pbgra32},
        // Tiles: one tile larger than the picture, and 3 x 2 tiles of which
        // the last across and the last down are cut by the picture's edges.
        {"gray tiled",
         {.samples = 1, .photometric = PHOTOMETRIC_MINISBLACK, .tile = 16, .pixel = gray},
         GrayPixel},
        {"gray tiled across tiles",
         {.width = 40,
          .height = 20,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .tile = 16,
          .pixel = gray},
         GrayPixel},
        {"gray unassociated alpha tiled",
         {.samples = 2,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .extraSample = EXTRASAMPLE_UNASSALPHA,
          .tile = 16,
          .pixel = grayAlpha},
         GrayAlphaPixel},
        {"gray unassociated alpha tiled across tiles",
         {.width = 40,
          .height = 20,
          .samples = 2,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .extraSample = EXTRASAMPLE_UNASSALPHA,
          .tile = 16,
          .pixel = grayAlpha},
         GrayAlphaPixel},
        {"gray 16-bit associated alpha tiled across tiles",
         {.width = 40,
          .height = 20,
          .bits = 16,
          .samples = 2,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .compression = COMPRESSION_ADOBE_DEFLATE,
          .extraSample = EXTRASAMPLE_ASSOCALPHA,
          .tile = 16,
          .pixel = premultipliedGrayAlpha16},
         PremultipliedGrayPixel,
         0,
         false,
         PixelFormat::Pbgra32},
        {"rgb tiled across tiles", {.width = 40, .height = 20, .tile = 16, .pixel = RgbSamples}, RgbPixel},
        {"rgb 16-bit tiled across tiles",
         {.width = 40, .height = 20, .bits = 16, .compression = COMPRESSION_LZW, .tile = 16, .pixel = rgb16},
         RgbPixel},
        {"rgba unassociated tiled",
         {.samples = 4, .extraSample = EXTRASAMPLE_UNASSALPHA, .tile = 16, .pixel = rgba},
         StraightAlphaPixel},
        {"rgba unassociated tiled across tiles",
         {.width = 40,
          .height = 20,
          .samples = 4,
          .extraSample = EXTRASAMPLE_UNASSALPHA,
          .tile = 16,
          .pixel = rgba},
         StraightAlphaPixel},
        // The least significant bit first: the library turns each byte round
        // as it reads, for plain bytes and for fax codes alike.
        {"gray lsb-first",
         {.samples = 1, .photometric = PHOTOMETRIC_MINISBLACK, .fillOrder = FILLORDER_LSB2MSB, .pixel = gray},
         GrayPixel},
        {"bilevel lsb-first",
         {.bits = 1,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISWHITE,
          .fillOrder = FILLORDER_LSB2MSB,
          .pixel = bilevel},
         BilevelPixel},
        {"bilevel g4 lsb-first",
         {.bits = 1,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISWHITE,
          .compression = COMPRESSION_CCITTFAX4,
          .fillOrder = FILLORDER_LSB2MSB,
          .pixel = bilevel},
         BilevelPixel},
        {"bilevel g3 lsb-first",
         {.bits = 1,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISWHITE,
          .compression = COMPRESSION_CCITTFAX3,
          .fillOrder = FILLORDER_LSB2MSB,
          .pixel = bilevel},
         BilevelPixel},
    };
}

// Hands each entry of the first directory of a little-endian TIFF, with its
// tag, to `change`.
template <typename Change> Bytes WithEntriesChanged(Bytes tiff, Change change) {
    // Bytes 4 to 7 of the header hold the offset of the first directory. The values are copied
    // with memcpy because they may lie at odd addresses, and read in the machine's own order,
    // which is why the file must be little-endian.
    std::uint32_t ifd;
    std::memcpy(&ifd, &tiff[4], 4);
    std::uint16_t count;
    std::memcpy(&count, &tiff[ifd], 2);
    for (std::uint16_t i = 0; i < count; ++i) {
        // A directory is a two-byte count followed by entries of 12 bytes: tag at 0, type at 2,
        // number of values at 4, and at 8 the value itself or, if it needs more than four bytes,
        // its offset in the file.
        std::uint8_t* entry = &tiff[ifd + 2 + 12u * i];
        std::uint16_t tag;
        std::memcpy(&tag, entry, 2);
        // The tag is passed as it was read, so a callback that renames the entry still compares
        // against the old one. It may write to the entry, which lies in this function's own copy
        // of the file.
        change(tag, entry);
    }
    return tiff;
}

// The rows a streamed read hands on, in the order they come.
class CollectedRows : public imaging::RowSink {
  public:
    Status Begin(int width, int height, PixelFormat format) override {
        // Set so that a test can tell a read refused before anything was handed on from one that
        // broke off later.
        begun = true;
        // The parameters hide the members of the same name, hence `this`.
        this->width = width;
        this->height = height;
        this->format = format;
        return Status::Ok;
    }
    void Row(int y, const std::uint8_t* pixels) override {
        // The row number is kept apart from the pixels, so that a row skipped, repeated or out of
        // turn can be seen afterwards.
        order.push_back(y);
        // Copies the row so that it can be compared once the read is over. The length comes from
        // the width that Begin stored, so Begin has to come first.
        rows.emplace_back(pixels, pixels + 4 * std::size_t(width));
    }

    bool begun = false;
    int width = 0, height = 0;
    PixelFormat format = PixelFormat::Bgr32;
    std::vector<int> order;
    std::vector<Bytes> rows;
};

// Reads the file's rows as the thumbnailer does, from an open file.
Status ReadRows(const Bytes& tiff, CollectedRows& rows) {
    // The row reader takes an open file, and a memory file gives it one without touching the disk.
    // After the write the file position is at the end and is not set back, so the reader has to
    // find the start itself.
    const int fd = memfd_create("tiff", MFD_CLOEXEC);
    if (fd < 0 || write(fd, tiff.data(), tiff.size()) != ssize_t(tiff.size()))
        return Status::OutOfMemory;
    const Status status = imaging::ReadTiffRows(fd, tiff.size(), rows);
    close(fd);
    return status;
}

// Rows handed on one by one, top first, each as the whole page decodes it.
void ExpectRowsOfTheDecodedPage(const CollectedRows& rows, const Bytes& tiff) {
    std::shared_ptr<imaging::Bitmap> frame;
    // The measure is the whole-page decoder, not the sample formulas. The two ways of reading must
    // therefore agree to the byte, even for layouts that are allowed a tolerance against their
    // formulas.
    ASSERT_EQ(DecodeBytes(tiff, frame), Status::Ok);
    EXPECT_EQ(rows.format, frame->Format());
    ASSERT_EQ(rows.width, frame->Width());
    ASSERT_EQ(rows.height, frame->Height());
    // Comparing with 0, 1, 2 and so on checks number, order and repetition at once. Only after
    // that can rows.rows be indexed by y.
    std::vector<int> topFirst(std::size_t(frame->Height()));
    std::iota(topFirst.begin(), topFirst.end(), 0);
    ASSERT_EQ(rows.order, topFirst);
    for (int y = 0; y < frame->Height(); ++y)
        EXPECT_EQ(rows.rows[std::size_t(y)], Bytes(frame->Row(y), frame->Row(y) + frame->Stride()))
            << "row " << y;
}

// The largest difference over all four bytes, alpha included: 0xFF102030 against 0xFF0E2531
// differs by 2, 5 and 1, which gives 5.
int ChannelDistance(Pixel a, Pixel b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return worst;
}

TEST(ImagingTiff, LayoutsDecodeToTheirPixels) {
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE(layout.name);
        std::shared_ptr<imaging::Bitmap> frame;
        // The page goes alone into a file in the byte order the layout asks for.
        ASSERT_EQ(DecodeBytes(MakeTiff({layout.page}, layout.bigEndian), frame), Status::Ok);
        const std::uint32_t width = layout.page.width, height = layout.page.height;
        ASSERT_EQ(frame->Width(), int(width));
        ASSERT_EQ(frame->Height(), int(height));
        std::vector<Pixel> pixels = PixelsOf(*frame, layout.read);
        // Only the worst difference is kept, so a broken layout reports one failure and not one
        // for each pixel.
        int worst = 0;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                // Fully transparent pixels have no straight colour to compare.
                const Pixel expected = layout.expected(x, y);
                const Pixel got = pixels[y * width + x];
                // Where the expected alpha is 0, as at x = 6, the pixel passes if its decoded
                // alpha is within the tolerance. Premultiplied pixels are compared in full,
                // because there a clear pixel must have colour 0.
                const bool colourless = expected >> 24 == 0 && layout.read == PixelFormat::Bgra32;
                worst = std::max(worst, colourless ? int(got >> 24) : ChannelDistance(got, expected));
            }
        EXPECT_LE(worst, layout.tolerance);
    }
}

// Strips of 8- or 16-bit gray or colour samples, alone or with alpha, in one
// plane, are handed on row by row as they are read, exactly as the whole
// page decodes; every other layout is left to the whole-page decoder
// before a row is read.
TEST(ImagingTiff, StripsOfPlainSamplesAreHandedOnRowByRow) {
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE(layout.name);
        const TiffPage& page = layout.page;
        // Restates in terms of the page which layouts the row reader takes. Compression, bit order
        // and byte order play no part, so LZW, JPEG and lsb-first strips count as plain. Signed
        // samples fall out because their format is above SAMPLEFORMAT_UINT, and palette and CMYK
        // pages by their photometric value.
        const bool plain =
            page.tile == 0 && page.planar == PLANARCONFIG_CONTIG && (page.bits == 8 || page.bits == 16) &&
            page.sampleFormat <= SAMPLEFORMAT_UINT &&
            (page.photometric == PHOTOMETRIC_MINISBLACK || page.photometric == PHOTOMETRIC_MINISWHITE ||
             page.photometric == PHOTOMETRIC_RGB);
        const Bytes tiff = MakeTiff({page}, layout.bigEndian);
        CollectedRows rows;
        const Status status = ReadRows(tiff, rows);
        if (!plain) {
            // The refusal must come before Begin, so that the caller can turn to the whole-page
            // decoder with a sink that has received nothing.
            EXPECT_EQ(status, Status::Unsupported);
            EXPECT_FALSE(rows.begun);
            continue;
        }
        ASSERT_EQ(status, Status::Ok);
        ExpectRowsOfTheDecodedPage(rows, tiff);
    }
    // Pages with a colour profile: converted row by row as the whole page is.
    for (const TiffPage& page :
         {TiffPage{.iccProfile = colour_reference::ColordProfile("AdobeRGB1998.icc"), .pixel = RgbSamples},
          TiffPage{.samples = 1,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .iccProfile = colour_reference::GrayProfile(),
          .pixel = [](std::uint32_t x, std::uint32_t) { return std::vector<std::uint32_t>{Red(x)}; }}}) {
        SCOPED_TRACE(page.samples == 1 ? "gray with its profile" : "rgb with its profile");
        const Bytes tiff = MakeTiff({page});
        CollectedRows rows;
        ASSERT_EQ(ReadRows(tiff, rows), Status::Ok);
        ExpectRowsOfTheDecodedPage(rows, tiff);
        std::shared_ptr<imaging::Bitmap> converted, plain;
        // Rows and page would also agree if both ignored the profile. Decoding the same page
        // without it shows that the colours did change.
        TiffPage without = page;
        without.iccProfile.clear();
        ASSERT_EQ(DecodeBytes(tiff, converted), Status::Ok);
        ASSERT_EQ(DecodeBytes(MakeTiff({without}), plain), Status::Ok);
        EXPECT_NE(PixelsOf(*converted, PixelFormat::Bgra32), PixelsOf(*plain, PixelFormat::Bgra32));
    }
}

// Warnings are the library's remarks on a page it still reads: a tag it
// does not know (out of order, too) leaves the page as good as it was.
TEST(ImagingTiff, APageTheLibraryOnlyWarnsAboutDecodes) {
    const Bytes plain = MakeTiff({TiffPage{.pixel = RgbSamples}});
    const Bytes remarked = WithEntriesChanged(plain, [](std::uint16_t tag, std::uint8_t* entry) {
        const std::uint16_t unknown = 65000;
        // The entry for planar configuration is the one given up, since a reader that does not
        // find it assumes samples packed together, which is how this page stores them.
        if (tag == TIFFTAG_PLANARCONFIG)
            std::memcpy(entry, &unknown, 2);
    });
    // Makes sure the tag was found and renamed; otherwise the test would compare the file with
    // itself.
    ASSERT_NE(remarked, plain);
    std::shared_ptr<imaging::Bitmap> frame, expected;
    ASSERT_EQ(DecodeBytes(plain, expected), Status::Ok);
    ASSERT_EQ(DecodeBytes(remarked, frame), Status::Ok);
    EXPECT_EQ(PixelsOf(*frame, PixelFormat::Bgra32), PixelsOf(*expected, PixelFormat::Bgra32));
    CollectedRows rows;
    ASSERT_EQ(ReadRows(remarked, rows), Status::Ok);
    // The rows of the altered file are held against the page decoded from the untouched one.
    ExpectRowsOfTheDecodedPage(rows, plain);
}

// The file with every strip's byte count set to `count`, the strips left
// where they are; the counts are an array of their own, not in the entry.
Bytes WithStripByteCounts(Bytes tiff, std::uint32_t count) {
    std::uint16_t type = 0;
    std::uint32_t strips = 0, at = 0;
    // Used here only to read: the callback writes nothing and the returned copy is dropped, while
    // the type, the number and the offset of the byte counts are noted.
    WithEntriesChanged(tiff, [&](std::uint16_t tag, std::uint8_t* entry) {
        if (tag != TIFFTAG_STRIPBYTECOUNTS)
            return;
        std::memcpy(&type, entry + 2, 2);
        std::memcpy(&strips, entry + 4, 4);
        std::memcpy(&at, entry + 8, 4);
    });
    // The counts are stored as two-byte or four-byte numbers, depending on the type of the entry.
    const std::size_t width = type == TIFF_SHORT ? 2 : 4;
    // Up to four bytes would lie in the entry itself, and `at` would then be a count and not an
    // offset. This checks that the array is a separate one before it is written to.
    EXPECT_GT(strips * width, 4u);
    // Copies the low bytes of `count`, which in a little-endian machine come first. The values
    // used, up to 0xFFFF, fit either width.
    for (std::uint32_t i = 0; i < strips; ++i)
        std::memcpy(&tiff[at + width * i], &count, width);
    return tiff;
}

// Writers get the byte counts of plain strips wrong (too short, zero, past
// the end of the file) while the rows lie whole at the strips' offsets:
// those rows are shown, by the viewer as by the thumbnailer.
TEST(ImagingTiff, UncompressedStripsAreReadWhateverTheirByteCountsSay) {
    const Bytes honest = MakeTiff({TiffPage{.pixel = RgbSamples}});
    std::shared_ptr<imaging::Bitmap> expected;
    ASSERT_EQ(DecodeBytes(honest, expected), Status::Ok);
    // Zero, far too short, and more than the file holds: the decoder has to work out the length of
    // a strip from the size of the page instead.
    for (std::uint32_t count : {0u, 1u, 0xFFFFu}) {
        SCOPED_TRACE(count);
        const Bytes lying = WithStripByteCounts(honest, count);
        ASSERT_NE(lying, honest);
        std::shared_ptr<imaging::Bitmap> frame;
        ASSERT_EQ(DecodeBytes(lying, frame), Status::Ok);
        EXPECT_EQ(PixelsOf(*frame, PixelFormat::Bgra32), PixelsOf(*expected, PixelFormat::Bgra32));
        CollectedRows rows;
        ASSERT_EQ(ReadRows(lying, rows), Status::Ok);
        // The rows are compared with those of the honest file, so the altered counts must make no
        // difference to them either.
        ExpectRowsOfTheDecodedPage(rows, honest);
    }
}

// Tiles one pixel wide and one row high, which the format's writers never
// make (sides are multiples of 16) but the library reads with a warning:
// here made from a page of one-row strips of a picture one pixel wide, its
// strip tags renamed to the tile tags and its planar configuration (1) to
// the tile width.
TEST(ImagingTiff, TilesOfOnePixelDecode) {
    // The picture is one pixel wide, so the level depends on the row alone, and tiles read in the
    // wrong order would show.
    auto gray = [](std::uint32_t, std::uint32_t y) { return std::vector<std::uint32_t>{Green(y)}; };
    const TiffPage strips{
        .width = 1, .samples = 1, .photometric = PHOTOMETRIC_MINISBLACK, .rowsPerStrip = 1, .pixel = gray};
    const Bytes tiles = WithEntriesChanged(MakeTiff({strips}), [](std::uint16_t tag, std::uint8_t* entry) {
        // Only the tag numbers change, while types, counts and values stay. The 1 row a strip
        // becomes a tile length of 1, and the 1 for packed samples a tile width of 1. The lists of
        // strip offsets and sizes serve as those of the tiles, since each strip held just the one
        // pixel.
        const std::pair<std::uint16_t, std::uint16_t> renamed[] = {
            {TIFFTAG_STRIPOFFSETS, TIFFTAG_TILEOFFSETS},
            {TIFFTAG_ROWSPERSTRIP, TIFFTAG_TILELENGTH},
            {TIFFTAG_STRIPBYTECOUNTS, TIFFTAG_TILEBYTECOUNTS},
            {TIFFTAG_PLANARCONFIG, TIFFTAG_TILEWIDTH}};
        for (const auto& [from, to] : renamed)
            if (tag == from)
                std::memcpy(entry, &to, 2);
    });
    std::shared_ptr<imaging::Bitmap> frame;
    ASSERT_EQ(DecodeBytes(tiles, frame), Status::Ok);
    std::vector<Pixel> expected;
    for (std::uint32_t y = 0; y < strips.height; ++y)
        expected.push_back(Bgra(int(Green(y)), int(Green(y)), int(Green(y))));
    EXPECT_EQ(PixelsOf(*frame, PixelFormat::Bgra32), expected);
}

TEST(ImagingTiff, AssociatedAlphaIsKeptPremultiplied) {
    // The colours are a half and a quarter of alpha, so none exceeds it, as premultiplied values
    // require. At x = 5 the samples are 110, 55, 0 and 220.
    TiffPage page{
        .samples = 4, .extraSample = EXTRASAMPLE_ASSOCALPHA, .pixel = [](std::uint32_t x, std::uint32_t) {
            return std::vector<std::uint32_t>{Alpha(x) / 2, Alpha(x) / 4, 0, Alpha(x)};
        }};
    std::shared_ptr<imaging::Bitmap> frame;
    ASSERT_EQ(DecodeBytes(MakeTiff({page}), frame), Status::Ok);
    // The page must keep the premultiplied format: turned into straight alpha and back, the values
    // could lose a level to rounding.
    EXPECT_EQ(frame->Format(), PixelFormat::Pbgra32);
    std::vector<Pixel> pixels = PixelsOf(*frame, PixelFormat::Pbgra32);
    // Index 5 is x = 5 in the first row. Bitmap and reading share a format, so the stored samples
    // must come back as they were.
    EXPECT_EQ(pixels[5], Bgra(int(Alpha(5) / 2), int(Alpha(5) / 4), 0, int(Alpha(5))));
}

TEST(ImagingTiff, OpaquePicturesGetAlpha255) {
    std::shared_ptr<imaging::Bitmap> frame;
    ASSERT_EQ(DecodeBytes(MakeTiff({TiffPage{.compression = COMPRESSION_LZW, .pixel = RgbSamples}}), frame),
              Status::Ok);
    // A page without an alpha sample is marked as opaque in its format; reading it as Bgra32 then
    // has to supply the 255.
    EXPECT_EQ(frame->Format(), PixelFormat::Bgr32);
    for (Pixel p : PixelsOf(*frame, PixelFormat::Bgra32))
        ASSERT_EQ(p >> 24, 255u);
}

TEST(ImagingTiff, OrientationTagIsHonoured) {
    // A 3 x 2 stored picture; the expected visual rows for each orientation.
    auto stored = [](std::uint32_t x, std::uint32_t y) {
        return std::vector<std::uint32_t>{x * 50, y * 100, 0};
    };
    // Names a stored pixel by its place in the file, so the table below reads as a map from shown
    // positions to stored ones.
    auto at = [](int x, int y) { return Bgra(x * 50, y * 100, 0); };
    // Orientations that exchange rows and columns show the 3 x 2 picture as 2 x 3. `visual` lists
    // the shown pixels row by row: for ORIENTATION_RIGHTTOP the first row is at(0, 1), at(0, 0),
    // so the stored left column, read upwards, becomes the top row.
    struct Case {
        std::uint16_t orientation;
        int width, height;
        std::vector<Pixel> visual;
    } cases[] = {
        {ORIENTATION_TOPLEFT, 3, 2, {at(0, 0), at(1, 0), at(2, 0), at(0, 1), at(1, 1), at(2, 1)}},
        {ORIENTATION_TOPRIGHT, 3, 2, {at(2, 0), at(1, 0), at(0, 0), at(2, 1), at(1, 1), at(0, 1)}},
        {ORIENTATION_BOTRIGHT, 3, 2, {at(2, 1), at(1, 1), at(0, 1), at(2, 0), at(1, 0), at(0, 0)}},
        {ORIENTATION_BOTLEFT, 3, 2, {at(0, 1), at(1, 1), at(2, 1), at(0, 0), at(1, 0), at(2, 0)}},
        // The stored rows become columns: row 0 is the visual left column.
        {ORIENTATION_LEFTTOP, 2, 3, {at(0, 0), at(0, 1), at(1, 0), at(1, 1), at(2, 0), at(2, 1)}},
        // Row 0 is the right column (turned clockwise to show).
        {ORIENTATION_RIGHTTOP, 2, 3, {at(0, 1), at(0, 0), at(1, 1), at(1, 0), at(2, 1), at(2, 0)}},
        {ORIENTATION_RIGHTBOT, 2, 3, {at(2, 1), at(2, 0), at(1, 1), at(1, 0), at(0, 1), at(0, 0)}},
        {ORIENTATION_LEFTBOT, 2, 3, {at(2, 0), at(2, 1), at(1, 0), at(1, 1), at(0, 0), at(0, 1)}},
    };
    for (const Case& c : cases)
        // Strips and tiles of our own rows, and ink through the library's reader.
        for (const char* variant : {"strips", "tiles", "cmyk"}) {
            SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " " << variant);
            TiffPage page{.width = 3, .height = 2, .orientation = c.orientation, .pixel = stored};
            // Compared as strings, because comparing the two pointers would not compare their
            // text.
            if (variant == std::string("tiles"))
                page.tile = 16;
            if (variant == std::string("cmyk")) {
                page.samples = 4;
                page.photometric = PHOTOMETRIC_SEPARATED;
                // Inks are the complement of the colour with no black, so the same `visual` table
                // serves for this variant.
                page.pixel = [&stored](std::uint32_t x, std::uint32_t y) {
                    const std::vector<std::uint32_t> rgb = stored(x, y);
                    return std::vector<std::uint32_t>{255 - rgb[0], 255 - rgb[1], 255 - rgb[2], 0};
                };
            }
            const Bytes tiff = MakeTiff({page});
            std::shared_ptr<imaging::Bitmap> frame;
            ASSERT_EQ(DecodeBytes(tiff, frame), Status::Ok);
            EXPECT_EQ(frame->Width(), c.width);
            EXPECT_EQ(frame->Height(), c.height);
            EXPECT_EQ(PixelsOf(*frame, PixelFormat::Bgra32), c.visual);
            // Rows are handed on as they come only when they come the right way up.
            CollectedRows rows;
            // Even an upright page is refused when it is tiled or CMYK, in line with the layouts
            // the row reader leaves to the whole-page decoder.
            const bool upright = c.orientation == ORIENTATION_TOPLEFT && variant == std::string("strips");
            EXPECT_EQ(ReadRows(tiff, rows), upright ? Status::Ok : Status::Unsupported);
        }
}

TEST(ImagingTiff, MultiPageFileShowsItsFirstPage) {
    // The pages differ in size and colour, so showing the second one, or mixing the two, would
    // change the width or the pixel below.
    TiffPage first{.compression = COMPRESSION_LZW, .pixel = RgbSamples};
    TiffPage second{.width = 4, .height = 4, .pixel = [](auto, auto) {
                        return std::vector<std::uint32_t>{9, 9, 9};
                    }};
    std::shared_ptr<imaging::Bitmap> frame;
    ASSERT_EQ(DecodeBytes(MakeTiff({first, second}), frame), Status::Ok);
    EXPECT_EQ(frame->Width(), 8);
    // Index 9 is (1, 1) in a row of eight: 30, 40, 20 on the first page, where the second has 9,
    // 9, 9.
    EXPECT_EQ(PixelsOf(*frame, PixelFormat::Bgra32)[9], RgbPixel(1, 1));
}

// --- other containers ------------------------------------------------------------

std::uint32_t PngSample(int x, int y, int c) {
    // On the default 8 x 6 picture these values equal Red, Green and Blue without wrapping, with
    // highest values of 210, 200 and 120, so RgbPixel gives the expected colours.
    switch (c) {
    case 0:
        return std::uint32_t(x * 30);
    case 1:
        return std::uint32_t(y * 40);
    case 2:
        return std::uint32_t((x + y) * 10);
    default:
        return Alpha(std::uint32_t(x));
    }
}
std::uint32_t PngSample16(int x, int y, int c) {
    // A multiple of 257 has equal high and low bytes, so it comes back as the same 8-bit level
    // whether it is rounded or cut.
    return PngSample(x, y, c) * 257;
}
std::uint32_t PngGray(int x, int, int c) {
    // Channel 0 is the gray level and channel 1, where there is one, a constant alpha of 200.
    return c == 0 ? std::uint32_t(x * 30) : 200;
}
std::uint32_t PngIndex(int x, int y, int) {
    return std::uint32_t((x + y) % 16);
}

TEST(ImagingPng, ColourTypesDepthsTransparencyAndInterlacing) {
    // A file with alpha or a tRNS chunk must come out as Bgra32, others as Bgr32. The gray tRNS
    // value is 60, which PngGray gives at x = 2, so just that column is clear. The palette's tRNS
    // has two entries, 0 and 128, and the colours after them stay opaque.
    struct Case {
        const char* name;
        PngSpec spec;
        std::uint32_t (*sample)(int, int, int);
        Pixel (*expected)(int x, int y);
        PixelFormat format;
    } cases[] = {
        {"rgb",
         {PNG_COLOR_TYPE_RGB},
         PngSample,
         [](int x, int y) { return RgbPixel(x, y); },
         PixelFormat::Bgr32},
        {"rgb interlaced",
         {PNG_COLOR_TYPE_RGB, 8, true},
         PngSample,
         [](int x, int y) { return RgbPixel(x, y); },
         PixelFormat::Bgr32},
        {"rgb 16-bit",
         {PNG_COLOR_TYPE_RGB, 16},
         PngSample16,
         [](int x, int y) { return RgbPixel(x, y); },
         PixelFormat::Bgr32},
        // Samples between two 8-bit levels are scaled to the nearer, not cut.
        {"rgb 16-bit between levels",
         {PNG_COLOR_TYPE_RGB, 16},
         [](int x, int y, int c) { return PngSample(x, y, c) * 256; },
         [](int x, int y) {
             // Rounds to the nearest level on a scale of 65535. For v = 200 the sample is 51200,
             // which is 199.2 levels and gives 199, where its high byte alone would give 200. The
             // largest product is far below the limit of 32 bits.
             auto scaled = [](std::uint32_t v) { return int((v * 256 * 255 + 32767) / 65535); };
             return Bgra(scaled(Red(x)), scaled(Green(y)), scaled(Blue(x, y)));
         },
         PixelFormat::Bgr32},
        {"rgba",
         {PNG_COLOR_TYPE_RGB_ALPHA},
         PngSample,
         [](int x, int y) { return StraightAlphaPixel(x, y); },
         PixelFormat::Bgra32},
        {"gray",
         {PNG_COLOR_TYPE_GRAY},
         PngGray,
         [](int x, int y) { return GrayPixel(x, y); },
         PixelFormat::Bgr32},
        {"gray alpha",
         {PNG_COLOR_TYPE_GRAY_ALPHA},
         PngGray,
         [](int x, int) { return Bgra(x * 30, x * 30, x * 30, 200); },
         PixelFormat::Bgra32},
        {"gray with transparent value",
         {PNG_COLOR_TYPE_GRAY, 8, false, {60}},
         PngGray,
         [](int x, int) { return x == 2 ? Bgra(0, 0, 0, 0) : Bgra(x * 30, x * 30, x * 30); },
         PixelFormat::Bgra32},
        {"palette 4-bit with tRNS",
         {PNG_COLOR_TYPE_PALETTE, 4, false, {0, 128}},
         PngIndex,
         [](int x, int y) {
             // Works out the palette colour and not the index, so these formulas have to match the
             // palette that MakePng writes.
             const int i = (x + y) % 16;
             return Bgra(i * 16, 255 - i * 16, i * 8, i == 0 ? 0 : i == 1 ? 128 : 255);
         },
         PixelFormat::Bgra32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<imaging::Bitmap> frame;
        ASSERT_EQ(DecodeBytes(MakePng(c.spec, c.sample), frame), Status::Ok);
        EXPECT_EQ(frame->Format(), c.format);
        std::vector<Pixel> pixels = PixelsOf(*frame, PixelFormat::Bgra32);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const Pixel expected = c.expected(x, y);
                // Only alpha is checked for a clear pixel, as its colour cannot be seen.
                if (expected >> 24 == 0)
                    EXPECT_EQ(pixels[std::size_t(y * 8 + x)] >> 24, 0u);
                else
                    EXPECT_EQ(pixels[std::size_t(y * 8 + x)], expected) << x << "," << y;
            }
    }
}

TEST(ImagingGif, FirstFrameWithTransparencyPlainOrInterlaced) {
    // Has to match the colour table that MakeGif writes, entry by entry.
    const Pixel colours[4] = {Bgra(255, 0, 0), Bgra(0, 255, 0), Bgra(0, 0, 255), Bgra(255, 255, 255)};
    for (int transparent : {3, 0}) // the first colour of the table can be the transparent one too
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (interlaced ? "interlaced" : "plain") << ", transparent " << transparent);
            std::shared_ptr<imaging::Bitmap> frame;
            // Eleven rows give each of GIF's four interlacing passes something to do: rows 0 and
            // 8, row 4, rows 2, 6 and 10, then the odd ones. The two further frames must not show
            // in the result.
            ASSERT_EQ(DecodeBytes(MakeGif(5, 11, transparent, interlaced, 3), frame), Status::Ok);
            ASSERT_EQ(frame->Width(), 5);
            ASSERT_EQ(frame->Height(), 11);
            std::vector<Pixel> pixels = PixelsOf(*frame, PixelFormat::Bgra32);
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 5; ++x) {
                    const int index = (x + y) % 4;
                    const Pixel got = pixels[std::size_t(y * 5 + x)];
                    // Any alpha but 0 fails here, so transparent index 0 cannot be confused with
                    // having no transparent colour.
                    if (index == transparent)
                        EXPECT_EQ(got >> 24, 0u);
                    else
                        EXPECT_EQ(got, colours[index]) << x << "," << y;
                }
        }
}

std::uint8_t CmykSample(int x, int y, int component) {
    // All values stay within a byte on 8 x 6 pixels. Black runs from 255 down to 115, so both
    // meanings of the marker leave some light in parts of the picture.
    const int samples[4] = {x * 30, y * 40, (x + y) * 10, 255 - x * 20};
    return std::uint8_t(samples[component]);
}

// What each stored sample means: with the Adobe marker 255 is no ink, without
// it 0 is; the colour is the ink left over, each channel times the black's.
TEST(ImagingJpeg, CmykSamplesBecomeTheColourOfTheInkLeft) {
    for (bool adobe : {true, false}) {
        SCOPED_TRACE(adobe ? "Adobe, inverted" : "plain");
        std::shared_ptr<imaging::Bitmap> frame;
        ASSERT_EQ(DecodeBytes(MakeCmykJpeg(8, 6, adobe, CmykSample), frame), Status::Ok);
        const std::vector<Pixel> pixels = PixelsOf(*frame, PixelFormat::Bgra32);
        int worst = 0;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // Brings both ways of storing to one measure, the light an ink lets through. A
                // stored 60 leaves 60 with the marker and 195 without it.
                auto left = [&](int component) {
                    const int v = CmykSample(x, y, component);
                    return adobe ? v : 255 - v;
                };
                const int k = left(3);
                // At (2, 1) with the marker, red leaves 60 and black 215, and 60 * 215 / 255 =
                // 50.6 is cut to 50. The cut is one of the small differences the tolerance has to
                // cover.
                const Pixel expected = Bgra(left(0) * k / 255, left(1) * k / 255, left(2) * k / 255);
                worst = std::max(worst, ChannelDistance(pixels[std::size_t(y * 8 + x)], expected));
            }
        EXPECT_LE(worst, 4); // the best quality still rounds a little
    }
}

// Two flat blocks, which come back exactly at the best quality, so the
// rounding shows: 91 of black times 7 of an ink left is 2.498 levels, shown
// as 2, and times 248 is 88.502, shown as 89.
int InkLeftOnARoundingEdge(int x, int component) {
    // Component 3 is black, the same everywhere. The other three share one value on each side of x
    // = 8, the border between two JPEG blocks, so each block is flat.
    return component == 3 ? 91 : x < 8 ? 7 : 248;
}

TEST(ImagingJpeg, CmykInkLeftIsRoundedToTheNearestLevel) {
    for (bool adobe : {true, false}) {
        SCOPED_TRACE(adobe ? "Adobe, inverted" : "plain");
        // The two samplers are complements, so the files with and without the marker describe the
        // same ink and must decode to the same grays.
        const auto inverted = [](int x, int, int c) { return std::uint8_t(InkLeftOnARoundingEdge(x, c)); };
        const auto plain = [](int x, int, int c) { return std::uint8_t(255 - InkLeftOnARoundingEdge(x, c)); };
        std::shared_ptr<imaging::Bitmap> frame;
        // The plus signs turn the two lambdas into function pointers; without them the conditional
        // would have operands of two unrelated types.
        ASSERT_EQ(DecodeBytes(MakeCmykJpeg(16, 8, adobe, adobe ? +inverted : +plain), frame), Status::Ok);
        const std::vector<Pixel> pixels = PixelsOf(*frame, PixelFormat::Bgra32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(pixels[std::size_t(y * 16 + x)], x < 8 ? Bgra(2, 2, 2) : Bgra(89, 89, 89))
                    << x << "," << y;
    }
}

TEST(ImagingWebp, LosslessPictureWithAlpha) {
    // Takes in the clear column at x = 6 along with seven other alphas.
    std::vector<Pixel> pixels;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            pixels.push_back(StraightAlphaPixel(x, y));
    std::shared_ptr<imaging::Bitmap> frame;
    ASSERT_EQ(DecodeBytes(MakeWebp(pixels, 8, 6), frame), Status::Ok);
    EXPECT_EQ(frame->Format(), PixelFormat::Bgra32);
    std::vector<Pixel> got = PixelsOf(*frame, PixelFormat::Bgra32);
    // Pixels of alpha 0 are left out, since their colour is not part of what the picture shows.
    for (std::size_t i = 0; i < got.size(); ++i)
        if (pixels[i] >> 24) {
            EXPECT_EQ(got[i], pixels[i]) << i;
        }
}

TEST(ImagingWebp, AnimationShowsItsFirstFrame) {
    // The first frame leaves its right half transparent, the second is all blue.
    std::vector<Pixel> first;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            first.push_back(x < 4 ? Bgra(200, 30 * y, 10 * x) : Bgra(0, 0, 0, 0));
    // The second frame is opaque blue all over, so showing it, or drawing it over the first, would
    // fill the transparent half.
    const Bytes animation = MakeAnimatedWebp({first, std::vector<Pixel>(8 * 6, Bgra(0, 0, 255))}, 8, 6);
    std::shared_ptr<imaging::Bitmap> frame;
    ASSERT_EQ(DecodeBytes(animation, frame), Status::Ok);
    ASSERT_EQ(frame->Width(), 8);
    ASSERT_EQ(frame->Height(), 6);
    EXPECT_EQ(frame->Format(), PixelFormat::Bgra32);
    std::vector<Pixel> got = PixelsOf(*frame, PixelFormat::Bgra32);
    // Both halves matter: the left must keep its colours exactly, and the right must stay clear
    // and not take on a background.
    for (std::size_t i = 0; i < got.size(); ++i)
        if (first[i] >> 24)
            EXPECT_EQ(got[i], first[i]) << i;
        else
            EXPECT_EQ(got[i] >> 24, 0u) << i;
}

// --- conversions and encoders ----------------------------------------------------

std::shared_ptr<imaging::Bitmap> FromPixels(const std::vector<Pixel>& pixels, int width, PixelFormat format) {
    imaging::Factory* factory = imaging::Factory::Create();
    std::shared_ptr<imaging::Bitmap> bitmap;
    // The height follows from the number of pixels, so that number has to be a multiple of the
    // width.
    const int height = int(pixels.size()) / width;
    // The words are handed over as the bytes they occupy, which on a little-endian machine are
    // blue, green, red, alpha. Rows follow each other without padding, hence a stride of four
    // times the width.
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size() * 4);
    EXPECT_EQ(factory->CreateBitmapFromMemory(width, height, format, std::size_t(width) * 4, bytes, bitmap),
              Status::Ok);
    // The bitmap is shared on its own account, and the callers go on using it after the factory
    // has been released.
    factory->Release();
    return bitmap;
}

TEST(ImagingConversions, BetweenStraightPremultipliedAndOpaque) {
    // 201 * 128 / 255 = 100.9 and 3 * 128 / 255 = 1.5 round up; 50 * 255 / 128 = 99.6 back too.
    const std::vector<Pixel> straight = {Bgra(200, 100, 50, 128), Bgra(10, 20, 30, 0), Bgra(1, 2, 3, 255),
                                         Bgra(201, 3, 2, 128)};
    // Going to premultiplied loses detail: 200 at alpha 128 becomes 100, and 100 * 255 / 128 =
    // 199.2 gives 199 on the way back. At alpha 0 the colour becomes 0. Reading as opaque drops
    // alpha without darkening: straight colours stay as they are, and premultiplied ones are
    // divided by alpha first.
    struct Case {
        const char* what;
        PixelFormat stored;
        std::vector<Pixel> pixels;
        PixelFormat read;
        std::vector<Pixel> expected;
    } cases[] = {
        {"straight as premultiplied",
         PixelFormat::Bgra32,
         straight,
         PixelFormat::Pbgra32,
         {Bgra(100, 50, 25, 128), Bgra(0, 0, 0, 0), Bgra(1, 2, 3, 255), Bgra(101, 2, 1, 128)}},
        {"straight as opaque",
         PixelFormat::Bgra32,
         straight,
         PixelFormat::Bgr32,
         {Bgra(200, 100, 50), Bgra(10, 20, 30), Bgra(1, 2, 3), Bgra(201, 3, 2)}},
        {"premultiplied as straight",
         PixelFormat::Pbgra32,
         {Bgra(100, 50, 25, 128)},
         PixelFormat::Bgra32,
         {Bgra(199, 100, 50, 128)}},
        {"premultiplied as opaque",
         PixelFormat::Pbgra32,
         {Bgra(100, 50, 25, 128)},
         PixelFormat::Bgr32,
         {Bgra(199, 100, 50)}},
        // Memory said to be opaque reads opaque whatever its fourth byte held.
        {"opaque as straight", PixelFormat::Bgr32, {Bgra(1, 2, 3, 7)}, PixelFormat::Bgra32, {Bgra(1, 2, 3)}},
        {"opaque as premultiplied",
         PixelFormat::Bgr32,
         {Bgra(1, 2, 3, 7)},
         PixelFormat::Pbgra32,
         {Bgra(1, 2, 3)}},
    };
    for (const Case& c : cases) {
        // Each case becomes a picture one row high, as wide as its list of pixels.
        auto bitmap = FromPixels(c.pixels, int(c.pixels.size()), c.stored);
        EXPECT_EQ(PixelsOf(*bitmap, c.read), c.expected) << c.what;
    }
}

TEST(ImagingEncoders, LosslessContainersRoundTripAndJpegComesClose) {
    std::vector<Pixel> pixels;
    // Only the first row carries varying alpha, including a clear pixel at x = 6; the rest is
    // opaque.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            pixels.push_back(y == 0 ? StraightAlphaPixel(x, y) : RgbPixel(x, y));
    imaging::Factory* factory = imaging::Factory::Create();
    for (PixelFormat format : {PixelFormat::Bgr32, PixelFormat::Bgra32}) {
        auto source = FromPixels(pixels, 8, format);
        // Read back from the source bitmap and not taken from `pixels`, because a Bgr32 source
        // gives alpha 255 in its first row too.
        const std::vector<Pixel> expected = PixelsOf(*source, PixelFormat::Bgra32);
        for (ContainerFormat container :
             {ContainerFormat::Tiff, ContainerFormat::Png, ContainerFormat::Bmp}) {
            SCOPED_TRACE(testing::Message() << "container " << int(container) << " format " << int(format));
            Bytes encoded;
            ASSERT_EQ(factory->Encode(*source, container, encoded), Status::Ok);
            // What the buffer held is replaced, not written over.
            Bytes reused(encoded.size() * 2, 0x5A);
            // The buffer starts out twice as long as the file, so an encoder that wrote over it or
            // appended to it would leave bytes behind and fail the comparison.
            ASSERT_EQ(factory->Encode(*source, container, reused), Status::Ok);
            EXPECT_EQ(reused, encoded);
            std::shared_ptr<imaging::Bitmap> decoded;
            ASSERT_EQ(DecodeBytes(encoded, decoded), Status::Ok);
            // For TIFF and PNG the comparison is exact down to the colour of the clear pixel, so
            // those files have to store the colours unweighted.
            std::vector<Pixel> got = PixelsOf(*decoded, PixelFormat::Bgra32);
            // A BMP file keeps no alpha a viewer honours.
            if (container == ContainerFormat::Bmp && format == PixelFormat::Bgra32)
                for (Pixel& p : got)
                    p = p & 0xFFFFFF;
            // The same bytes are masked on both sides. An opaque source is not masked, so a BMP
            // made from one must come back with alpha 255.
            std::vector<Pixel> want = expected;
            if (container == ContainerFormat::Bmp && format == PixelFormat::Bgra32)
                for (Pixel& p : want)
                    p = p & 0xFFFFFF;
            EXPECT_EQ(got, want);
        }
    }
    Bytes jpeg;
    ASSERT_EQ(factory->Encode(*FromPixels(pixels, 8, PixelFormat::Bgr32), ContainerFormat::Jpeg, jpeg),
              Status::Ok);
    std::shared_ptr<imaging::Bitmap> decoded;
    ASSERT_EQ(DecodeBytes(jpeg, decoded), Status::Ok);
    std::vector<Pixel> got = PixelsOf(*decoded, PixelFormat::Bgra32);
    // Starts after the first row: the list has varying alpha there, the JPEG comes back opaque,
    // and ChannelDistance counts alpha as well. The wide tolerance leaves room for what JPEG
    // loses.
    for (std::size_t i = 8; i < got.size(); ++i)
        EXPECT_LE(ChannelDistance(got[i], pixels[i]), 48) << i;
    Bytes none;
    // There is no GIF encoder, and asking for one has to be reported as unsupported.
    EXPECT_EQ(factory->Encode(*decoded, ContainerFormat::Gif, none), Status::Unsupported);
    factory->Release();
}

// --- failures --------------------------------------------------------------------

// Sets the width and height entries of the first directory of a
// little-endian TIFF to the given value.
Bytes WithClaimedSize(Bytes tiff, std::uint32_t size) {
    return WithEntriesChanged(std::move(tiff), [size](std::uint16_t tag, std::uint8_t* entry) {
        // Only the claim changes: the strips and their lists stay as they were written for the
        // true size.
        if (tag != TIFFTAG_IMAGEWIDTH && tag != TIFFTAG_IMAGELENGTH)
            return;
        // Type 4 is a 32-bit number. The type is written along with the value because 200000 does
        // not fit the 16-bit type, which ends at 65535.
        const std::uint16_t longType = 4;
        std::memcpy(entry + 2, &longType, 2);
        std::memcpy(entry + 8, &size, 4);
    });
}

Bytes Truncated(Bytes bytes, std::size_t keep) {
    // `keep` has to be below the present size: a larger one would add zero bytes instead of
    // cutting.
    bytes.resize(keep);
    return bytes;
}

// The samples of a colour page that stores one a pixel, fewer than its colours need.
std::vector<std::uint32_t> OneSample(std::uint32_t x, std::uint32_t) {
    return {Red(x)};
}

TEST(ImagingFailures, DamagedTruncatedAndAbsurdDataFailCleanly) {
    const Bytes lzw = MakeTiff({TiffPage{
        .width = 64, .height = 64, .compression = COMPRESSION_LZW, .rowsPerStrip = 64, .pixel = RgbSamples}});
    // One strip of 8 x 6 pixels said to start ten bytes before the end.
    const Bytes plainStrip = MakeTiff({TiffPage{.rowsPerStrip = 6, .pixel = RgbSamples}});
    const auto endsTooSoon = [size = std::uint32_t(plainStrip.size())](std::uint16_t tag,
                                                                       std::uint8_t* entry) {
        // The strip needs 8 * 6 * 3 = 144 bytes, and from here only ten are left in the file.
        const std::uint32_t offset = size - 10;
        if (tag == TIFFTAG_STRIPOFFSETS)
            std::memcpy(entry + 8, &offset, 4);
    };
    const Bytes stripPastTheEnd = WithEntriesChanged(plainStrip, endsTooSoon);
    const Bytes png = MakePng({PNG_COLOR_TYPE_RGB}, PngSample, 64, 64);
    Bytes badCrc = png;
    // Flipping bits always changes the byte, so the checksum of the chunk it lies in no longer
    // fits.
    badCrc[badCrc.size() / 2] ^= 0x55;
    const Bytes gif = MakeGif(40, 40, kNoTransparency, false);
    const Bytes webp = MakeWebp(std::vector<Pixel>(64 * 64, Bgra(1, 2, 3)), 64, 64);
    const Bytes animation = MakeAnimatedWebp(
        {std::vector<Pixel>(64 * 64, Bgra(1, 2, 3)), std::vector<Pixel>(64 * 64, Bgra(4, 5, 6))}, 64, 64);
    std::shared_ptr<imaging::Bitmap> small =
        FromPixels(std::vector<Pixel>(64 * 64, Bgra(9, 8, 7)), 64, PixelFormat::Bgr32);
    imaging::Factory* factory = imaging::Factory::Create();
    Bytes jpeg, bmp;
    factory->Encode(*small, ContainerFormat::Jpeg, jpeg);
    factory->Encode(*small, ContainerFormat::Bmp, bmp);
    factory->Release();
    // The header-only TIFF gives its directory at offset 8, which is just where its eight bytes
    // end, and the next one at 65535. The claimed 200000 x 200000 pixels would take
    // 160,000,000,000 bytes at four a pixel, and must be refused by size before the missing data
    // is noticed.
    struct Case {
        const char* name;
        Bytes bytes;
        Status expected;
    } cases[] = {
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, Status::UnknownFormat},
        {"tiff header only", Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}, Status::BadData},
        {"tiff with a directory beyond the end", Bytes{'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}, Status::BadData},
        {"tiff truncated in its strips", Truncated(lzw, lzw.size() / 3), Status::BadData},
        {"uncompressed tiff whose strip runs past the end", stripPastTheEnd, Status::BadData},
        {"tiff claiming 200000 x 200000", WithClaimedSize(lzw, 200000), Status::TooLarge},
        {"tiff rgb of one sample a pixel", MakeTiff({TiffPage{.samples = 1, .pixel = OneSample}}),
         Status::BadData},
        {"png truncated", Truncated(png, png.size() / 2), Status::BadData},
        {"png with a damaged chunk", badCrc, Status::BadData},
        {"gif truncated", Truncated(gif, gif.size() / 2), Status::BadData},
        {"jpeg truncated", Truncated(jpeg, jpeg.size() / 2), Status::BadData},
        {"bmp truncated", Truncated(bmp, bmp.size() / 2), Status::BadData},
        {"webp truncated", Truncated(webp, webp.size() / 2), Status::BadData},
        {"animated webp truncated", Truncated(animation, animation.size() - 10), Status::BadData},
    };
    for (const Case& c : cases) {
        // A new pointer for each case, so that a frame seen after the call could only come from
        // that call.
        std::shared_ptr<imaging::Bitmap> frame;
        EXPECT_EQ(DecodeBytes(c.bytes, frame), c.expected) << c.name;
        EXPECT_FALSE(frame) << c.name;
    }
}

// The file with its last scan repeated `times` more before the end marker.
Bytes WithLastScanRepeated(const Bytes& jpeg, int times) {
    // Ends up at the last start-of-scan marker, since each later match replaces the one before.
    // The loop stops a byte early because it looks at pairs.
    std::size_t sos = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) // never inside entropy-coded data
            sos = i;
    // From the marker up to the two bytes of the end marker. The tables a scan relies on may stand
    // before it; they stay in force for the copies, which follow directly.
    const Bytes scan(jpeg.begin() + std::ptrdiff_t(sos), jpeg.end() - 2);
    Bytes out(jpeg.begin(), jpeg.end() - 2);
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), scan.begin(), scan.end());
    // The end marker was left out of both parts and is put back once, after the last copy.
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

TEST(ImagingFailures, JpegWithEndlessScansIsDamaged) {
    const Bytes jpeg = MakeProgressiveGrayJpeg(16, 16);
    // The simple progression writes a handful of scans; repeats up to a
    // thousand in all still decode, one more is taken as damage.
    std::shared_ptr<imaging::Bitmap> frame;
    // Adding 900 to the scans already there stays under a thousand, while adding 1000 goes over it
    // whatever their number.
    EXPECT_EQ(DecodeBytes(WithLastScanRepeated(jpeg, 900), frame), Status::Ok);
    // Drops the first picture, so that the last check speaks only of the damaged file.
    frame.reset();
    EXPECT_EQ(DecodeBytes(WithLastScanRepeated(jpeg, 1000), frame), Status::BadData);
    EXPECT_FALSE(frame);
}

TEST(ImagingFailures, DecodedSizeIsCappedByThePixelLimit) {
    const Bytes tiff = MakeTiff({TiffPage{.pixel = RgbSamples}});
    // Its one tile holds more than the picture: bounded with a floor, not by the picture's limit.
    const Bytes tiled = MakeTiff({TiffPage{.tile = 16, .pixel = RgbSamples}});
    const Bytes png = MakePng({PNG_COLOR_TYPE_RGB}, PngSample);
    const Bytes gif = MakeGif(8, 6, kNoTransparency, false);
    const Bytes webp = MakeWebp(std::vector<Pixel>(8 * 6, Bgra(1, 2, 3)), 8, 6);
    const Bytes animation = MakeAnimatedWebp(
        {std::vector<Pixel>(8 * 6, Bgra(1, 2, 3)), std::vector<Pixel>(8 * 6, Bgra(4, 5, 6))}, 8, 6);
    // The limit holds for the whole process, so it is noted here and put back at the end. The
    // checks between are EXPECT, which go on after a failure, so the restoring line is reached.
    const std::size_t saved = MaxPictureBytes();
    // The picture takes 8 * 6 * 4 = 192 bytes. A limit of 191 must refuse it and 192 accept it, so
    // the limit itself is still allowed.
    SetMaxPictureBytes(8 * 6 * 4 - 1);
    std::shared_ptr<imaging::Bitmap> frame;
    for (const Bytes* bytes : {&tiff, &tiled, &png, &gif, &webp, &animation})
        EXPECT_EQ(DecodeBytes(*bytes, frame), Status::TooLarge);
    SetMaxPictureBytes(8 * 6 * 4);
    for (const Bytes* bytes : {&tiff, &tiled, &png, &gif, &webp, &animation})
        EXPECT_EQ(DecodeBytes(*bytes, frame), Status::Ok);
    SetMaxPictureBytes(saved);
}

// The library's own buffers are held to the picture limit too (with a floor
// of 1 MiB): a picture one pixel wide in strips of one row each fits the
// limit, but the library's table of its 150,000 strips, eight bytes an
// entry, does not.
TEST(ImagingFailures, TheLibrarysOwnBuffersAreHeldToThePictureLimit) {
    // The picture needs 4 * 150000 = 600,000 bytes, but the strip table 8 * 150000 = 1,200,000,
    // which is more than the floor of 1,048,576. With fewer than about 131,000 rows the table
    // would fit the floor and the test would show nothing.
    constexpr std::uint32_t kRows = 150000;
    const Bytes tiff =
        MakeTiff({TiffPage{.width = 1,
                           .height = kRows,
                           .samples = 1,
                           .photometric = PHOTOMETRIC_MINISBLACK,
                           .rowsPerStrip = 1,
                           .pixel = [](auto, auto) { return std::vector<std::uint32_t>{7}; }}});
    const std::size_t saved = MaxPictureBytes();
    std::shared_ptr<imaging::Bitmap> frame;
    // Decoded first under the usual limit, to show that the file itself is in order.
    EXPECT_EQ(DecodeBytes(tiff, frame), Status::Ok);
    SetMaxPictureBytes(4 * kRows);
    // The failure comes from within the library and is reported as bad data, not as TooLarge,
    // since the picture itself fits the limit exactly.
    EXPECT_EQ(DecodeBytes(tiff, frame), Status::BadData);
    CollectedRows rows;
    EXPECT_EQ(ReadRows(tiff, rows), Status::BadData);
    SetMaxPictureBytes(saved);
}

TEST(ImagingFactory, FailedCreationIsReportedAsNoFactory) {
    // Affects one creation only: the next call returns null and the one after it works again.
    imaging::Factory::FailNextCreationForTesting();
    EXPECT_EQ(imaging::Factory::Create(), nullptr);
    imaging::Factory* factory = imaging::Factory::Create();
    ASSERT_NE(factory, nullptr);
    // Creation gives a count of one and this makes it two. Release returns the count that remains,
    // so the calls give 1 and then 0.
    factory->AddRef();
    EXPECT_EQ(factory->Release(), 1);
    EXPECT_EQ(factory->Release(), 0);
}

} // namespace
