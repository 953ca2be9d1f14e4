// Decoding: pixels against the reference decoder, pixel formats, palettes,
// notifications, cancelling, and the progressive display loop.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_decode.h"
#include "jpeg/jpeg_image.h"
#include "jpeg/jpeg_progress_clock.h"
#include "jpeg_test_support.h"

namespace {

// One call of the progress listener, held by value. The listener receives its rectangle by
// reference, so a copy is needed to look at it after the call. The tests read these records in
// order to check stages, percentages and bands.
struct Notification {
    TProgressStage stage;
    int percent;
    bool redrawNow;
    TRect r;
};

// Records every progress notification of a picture; optionally throws from one.
struct ProgressLog {
    std::vector<Notification> items;
    int changes = 0;

    // Both listeners capture this log's address, so the log must stay in place for as long as the
    // image may notify. Assigning a fresh value to the log clears its records and leaves it
    // attached.
    void Attach(TJPEGImage& image) {
        image.SetOnProgress([this](TPersistent*, TProgressStage stage, std::uint8_t pct, bool redraw,
                                   TRect& r, std::string&) {
            items.push_back({stage, pct, redraw, r});
        });
        image.SetOnChange([this](TPersistent*) { ++changes; });
    }
    int Count(TProgressStage stage) const {
        int n = 0;
        for (const auto& item : items)
            n += item.stage == stage;
        return n;
    }
};

// A clock that moves a fixed step on every reading, so pacing is deterministic.
std::uint32_t clockNow = 0;
// With a step of 0 the clock stands still, and code that waits for time to pass sees none.
std::uint32_t clockStep = 0;
std::uint32_t SteppingClock() {
    // The step is added before the value is returned, so with a step of 1000 the first reading is
    // 101000.
    return clockNow += clockStep;
}

// Sets the shared clock back to 100000 and installs it for one scope, so each test sees the same
// series of readings. The variables are global, so two of these scopes must not overlap. The
// destructor removes the clock by passing nullptr.
struct SteppingClockScope {
    explicit SteppingClockScope(std::uint32_t step) {
        clockNow = 100000;
        clockStep = step;
        SetProgressClock(SteppingClock);
    }
    ~SteppingClockScope() { SetProgressClock(nullptr); }
};

const std::uint8_t* Row(TBitmap& bitmap, int y) {
    return static_cast<const std::uint8_t*>(bitmap.ScanLine(y));
}

// The colour of pixel x of row y: blue, green, red as the bitmap shows it,
// through the palette for an 8-bit bitmap.
const std::uint8_t* BlueFirstPixel(TBitmap& bitmap, const PALETTEENTRY* palette, int x, int y,
                                   std::uint8_t (&looked)[3]) {
    // Without a palette the result points straight into the bitmap's row and looked is not
    // touched. With one, the colour is written to the caller's looked, reversed from the entry's
    // order to blue first, and the result is valid until looked is written again.
    if (!palette)
        return Row(bitmap, y) + 3 * x;
    const PALETTEENTRY& e = palette[Row(bitmap, y)[x]];
    looked[0] = e.peBlue, looked[1] = e.peGreen, looked[2] = e.peRed;
    return looked;
}

// Blue-first bitmap pixels equal the reference's red-first pixels, byte for byte.
void ExpectSamePixels(TBitmap& bitmap, const RefImage& ref, TPixelFormat format = pf24bit) {
    // A failed ASSERT returns from this helper alone; the calling test goes on after it.
    ASSERT_EQ(bitmap.PixelFormat(), format);
    ASSERT_EQ(bitmap.Width(), ref.width);
    ASSERT_EQ(bitmap.Height(), ref.height);
    PALETTEENTRY palette[256];
    // The count stays 0 for 24-bit bitmaps and so also serves below as the sign that there is no
    // palette to look through.
    const UINT colours = format == pf8bit ? GetPaletteEntries(bitmap.Palette(), 0, 256, palette) : 0;
    if (format == pf8bit) {
        // The lower bound rules out a palette that is nearly empty, while the supplied palette of
        // 27 colours still passes. The upper bound is the 236 colours asked of the reference
        // decoder.
        ASSERT_GT(colours, 16u);
        ASSERT_LE(colours, 236u);
    }
    int mismatches = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            // Entries from colours upwards were not filled in, so an index must be checked before
            // it is looked up.
            if (format == pf8bit) {
                ASSERT_LT(Row(bitmap, y)[x], colours);
            }
            std::uint8_t looked[3];
            const std::uint8_t* bgr = BlueFirstPixel(bitmap, colours ? palette : nullptr, x, y, looked);
            const std::uint8_t* rgb = ref.Pixel(x, y);
            if (bgr[0] != rgb[2] || bgr[1] != rgb[1] || bgr[2] != rgb[0]) {
                // The first three differing pixels are named and the rest are just counted, so a
                // wholly wrong picture does not flood the output.
                if (++mismatches <= 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs from the reference decoder";
            }
        }
    EXPECT_EQ(mismatches, 0);
}

// One decode and the djpeg arguments that should give the same pixels. The last three members have
// defaults, so a plain 24-bit case needs to list just the file, the scale and the arguments.
struct ColourCase {
    const char* file;
    TJPEGScale scale;
    const char* djpegArgs;
    TJPEGPixelFormat format = jf24Bit;
    bool progressiveDisplay = false;
    bool cubePalette = false; // a 27-colour palette is supplied, the reference maps to it
};

// The colours 0, 128 and 255 in every channel: as a palette, and as the map
// file the reference decoder takes them from.
HPALETTE CubePalette(std::string& mapArgs) {
    // The structure starts zeroed, so palNumEntries can act as both the next free index and the
    // final count of 3 * 3 * 3 = 27. The version 0x300 is the one a LOGPALETTE must carry.
    TMaxLogPalette log{};
    log.palVersion = 0x300;
    // A binary PPM picture of 27 by 1 pixels: after this text header come three raw bytes for each
    // colour.
    std::string ppm = "P6 27 1 255\n";
    for (int r : {0, 128, 255})
        for (int g : {0, 128, 255})
            for (int b : {0, 128, 255}) {
                log.palPalEntry[log.palNumEntries++] = PALETTEENTRY{BYTE(r), BYTE(g), BYTE(b), 0};
                ppm += {char(r), char(g), char(b)};
            }
    // The leading space separates the option from the arguments it is appended to, and the quotes
    // hold a path with spaces together.
    mapArgs = " -map '" +
              WriteScratchFile("cube.ppm",
                               std::span(reinterpret_cast<const std::uint8_t*>(ppm.data()), ppm.size())) +
              "'";
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&log));
}

std::string CaseName(const ColourCase& c) {
    // Cutting at the first dot drops the extension, as a test name may not contain dots. The shift
    // reads the scale as a power of two, so a value of 1 gives "_scale2". The suffix for a
    // supplied palette keeps apart the two 8-bit cases of color_baseline.jpg.
    std::string name = std::string(c.file).substr(0, std::string(c.file).find('.')) + "_scale" +
                       std::to_string(1 << int(c.scale)) + (c.format == jf8Bit ? "_8bit" : "_24bit");
    return name + (c.progressiveDisplay ? "_progressive" : "") + (c.cubePalette ? "_supplied_palette" : "");
}

// Shown by name: the case's bytes hold pointers, which change from one build to the next.
void PrintTo(const ColourCase& c, std::ostream* out) {
    *out << CaseName(c);
}

class ColourDecode : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourDecode, MatchesTheReferenceDecoderBlueFirst) {
    const ColourCase& c = GetParam();
    auto image = LoadJpeg(ReadFileBytes(FixturePath(c.file)));
    // The settings are made after loading and before the first GetBitmap, so the one decode
    // already follows them.
    image->SetScale(c.scale);
    image->SetPixelFormat(c.format);
    image->SetProgressiveDisplay(c.progressiveDisplay);
    std::string mapArgs;
    if (c.cubePalette)
        image->SetPalette(CubePalette(mapArgs));
    // This must come after CubePalette, which fills mapArgs and writes the file named there; for
    // the other cases mapArgs stays empty.
    RefImage ref = Djpeg(c.djpegArgs + mapArgs, FixturePath(c.file));
    // Sizes known before decoding agree with the decoded bitmap.
    EXPECT_EQ(image->Width(), ref.width);
    EXPECT_EQ(image->Height(), ref.height);
    TBitmap* bitmap = image->GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bool(bitmap->Palette()), c.format == jf8Bit);
    ExpectSamePixels(*bitmap, ref, c.format == jf8Bit ? pf8bit : pf24bit);
    // Asked again after decoding, because the size reported from then on must not differ from the
    // one given before.
    EXPECT_EQ(image->Width(), ref.width);
}

// The scale and the djpeg arguments are matched by hand: jsHalf needs "-scale 1/2", and a change
// to one needs the same change to the other.
INSTANTIATE_TEST_SUITE_P(
    Files, ColourDecode,
    testing::Values(ColourCase{"color_baseline.jpg", jsFullSize, "-dct float"},
                    ColourCase{"color_progressive.jpg", jsFullSize, "-dct float"},
                    ColourCase{"one_row.jpg", jsFullSize, "-dct float"},
                    ColourCase{"color_baseline.jpg", jsHalf, "-dct float -scale 1/2"},
                    ColourCase{"color_progressive.jpg", jsEighth, "-dct float -scale 1/8"},
                    // Quantized by the library to 236 colours; the palette gives each pixel its colour.
                    ColourCase{"color_baseline.jpg", jsFullSize, "-dct float -colors 236", jf8Bit},
                    ColourCase{"color_progressive.jpg", jsFullSize, "-dct float -colors 236", jf8Bit, true},
                    // A palette supplied beforehand: the library maps every pixel to its colours.
                    ColourCase{"color_baseline.jpg", jsFullSize, "-dct float", jf8Bit, false, true}),
    [](const testing::TestParamInfo<ColourCase>& info) { return CaseName(info.param); });

TEST(JpegDecode, HalfScaleHalvesTheSize) {
    auto image = LoadJpeg(ReadFileBytes(FixturePath("color_baseline.jpg")));
    image->SetScale(jsHalf);
    // Halves are rounded up: 121 / 2 = 60.5 gives 61, and 79 / 2 = 39.5 gives 40.
    EXPECT_EQ(image->Width(), 61);
    EXPECT_EQ(image->Height(), 40);
    TBitmap* bitmap = image->GetBitmap();
    EXPECT_EQ(bitmap->Width(), 61);
    EXPECT_EQ(bitmap->Height(), 40);
}

TEST(JpegDecode, GrayscaleGivesEightBitsWithAGrayPaletteOfAtMost236Levels) {
    struct Case {
        const char* file;
        bool requested; // else the file is gray itself
        const char* djpegArgs;
    } cases[] = {{"gray.jpg", false, "-dct float -colors 236"},
                 {"color_baseline.jpg", true, "-grayscale -dct float -colors 236"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto image = LoadJpeg(ReadFileBytes(FixturePath(c.file)));
        if (c.requested)
            image->SetGrayscale(true);
        // The gray file must answer true without being asked for gray, and both do so before any
        // decode.
        EXPECT_TRUE(image->Grayscale());
        TBitmap* bitmap = image->GetBitmap();
        ASSERT_EQ(bitmap->PixelFormat(), pf8bit);
        PALETTEENTRY entries[256];
        UINT count = GetPaletteEntries(bitmap->Palette(), 0, 256, entries);
        ASSERT_GT(count, 0u);
        EXPECT_LE(count, 236u);
        // All three channels must be equal in each entry, which is what allows the pixel
        // comparison below to look at red alone.
        for (UINT i = 0; i < count; ++i) {
            EXPECT_EQ(entries[i].peRed, entries[i].peGreen);
            EXPECT_EQ(entries[i].peGreen, entries[i].peBlue);
        }
        // The library's own quantization of the same file, looked up through the palette.
        RefImage ref = Djpeg(c.djpegArgs, FixturePath(c.file));
        // With one channel, Pixel points at a single gray byte for each pixel.
        ASSERT_EQ(ref.channels, 1);
        ASSERT_EQ(bitmap->Width(), ref.width);
        int mismatches = 0;
        for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x) {
                std::uint8_t index = Row(*bitmap, y)[x];
                ASSERT_LT(index, count);
                mismatches += entries[index].peRed != *ref.Pixel(x, y);
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(JpegDecode, CmykConversionTable) {
    struct Case {
        RGBQUAD in, out;
    };
    // The input fields hold cyan, magenta, yellow and black in the places of blue, green, red and
    // reserved. Each output colour is ink * black / 255, cut to a whole number, with yellow giving
    // blue and cyan giving red. In the last row 30 * 128 / 255 = 15, 20 * 128 / 255 = 10 and 10 *
    // 128 / 255 = 5.
    const Case cases[] = {
        {{255, 128, 0, 255}, {0, 128, 255, 255}},
        {{200, 100, 50, 0}, {0, 0, 0, 255}},
        {{255, 255, 255, 255}, {255, 255, 255, 255}},
        {{10, 20, 30, 128}, {15, 10, 5, 255}},
    };
    for (const Case& c : cases) {
        RGBQUAD got = CMYKToRGB(c.in);
        EXPECT_EQ(std::memcmp(&got, &c.out, 4), 0) << int(got.rgbBlue) << " " << int(got.rgbGreen) << " "
                                                   << int(got.rgbRed) << " " << int(got.rgbReserved);
    }
}

// The file's CMYK samples as the library delivers them.
std::vector<std::uint8_t> LibraryCmyk(const Bytes& bytes, int& width, int& height) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    // The error manager must be set before the decompressor is created, since creating it can
    // already report errors. The standard manager ends the process on a fatal error, so this
    // helper is meant for good files.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), bytes.size());
    jpeg_read_header(&d, TRUE);
    // Reading the header sets the defaults, so the method is chosen after it and before
    // decompression starts.
    d.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&d);
    width = int(d.output_width);
    height = int(d.output_height);
    std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
    while (d.output_scanline < d.output_height) {
        // The library advances output_scanline with each row read, so it gives both the place to
        // write and the end of the loop.
        JSAMPROW row = out.data() + std::size_t(d.output_scanline) * width * 4;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

TEST(JpegDecode, CmykGivesThirtyTwoBitsByTheConversionFormula) {
    Bytes bytes = ReadFileBytes(FixturePath("cmyk.jpg"));
    int width = 0, height = 0;
    std::vector<std::uint8_t> cmyk = LibraryCmyk(bytes, width, height);
    auto image = LoadJpeg(bytes);
    TBitmap* bitmap = image->GetBitmap();
    ASSERT_EQ(bitmap->PixelFormat(), pf32bit);
    ASSERT_EQ(bitmap->Width(), width);
    ASSERT_EQ(bitmap->Height(), height);
    int mismatches = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* s = &cmyk[(std::size_t(y) * width + x) * 4];
            const std::uint8_t* p = Row(*bitmap, y) + 4 * x;
            unsigned c = s[0], m = s[1], yl = s[2], k = s[3];
            // The expected bytes are blue, green, red and 255, computed with the same truncating
            // division as in the conversion table. A pixel counts once however many of its bytes
            // differ.
            mismatches += p[0] != yl * k / 255 || p[1] != m * k / 255 || p[2] != c * k / 255 || p[3] != 255;
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(JpegDecode, FirstDecodeAfterLoadNotifiesOnceAndLaterDrawsNever) {
    auto image = LoadJpeg(ReadFileBytes(FixturePath("color_baseline.jpg")));
    ProgressLog log;
    // Attached after loading, so the log holds the notifications of the decode and none from the
    // load.
    log.Attach(*image);
    TBitmap* first = image->GetBitmap();
    ASSERT_GE(log.items.size(), 2u);
    EXPECT_EQ(log.items.front().stage, psStarting);
    EXPECT_EQ(log.items.back().stage, psEnding);
    EXPECT_EQ(log.items.back().percent, 100);
    EXPECT_EQ(log.changes, 1); // the palette flag loading set
    // Clears the records but keeps the listeners, so anything the second call sent would show up
    // here.
    log = {};
    EXPECT_EQ(image->GetBitmap(), first);
    EXPECT_TRUE(log.items.empty());
    EXPECT_EQ(log.changes, 0);
}

TEST(JpegDecode, DecodeWithThePaletteFlagClearSendsNoChange) {
    auto image = LoadJpeg(ReadFileBytes(FixturePath("color_baseline.jpg")));
    // Loading leaves this flag set, and the decode then sends one change; with it cleared
    // beforehand, the decode still reports its end but no change.
    image->SetPaletteModified(false);
    ProgressLog log;
    log.Attach(*image);
    image->GetBitmap();
    EXPECT_EQ(log.changes, 0);
    EXPECT_EQ(log.Count(psEnding), 1);
}

TEST(JpegDecode, ProgressIsPacedByTheClock) {
    struct Case {
        std::uint32_t step;
        bool expectRunning;
    };
    // A clock that stands still must give no running reports at all, and one that jumps 1000 on
    // each reading must give at least one.
    for (Case c : {Case{0, false}, Case{1000, true}}) {
        SteppingClockScope clock(c.step);
        auto image = LoadJpeg(ReadFileBytes(FixturePath("color_baseline.jpg")));
        ProgressLog log;
        log.Attach(*image);
        image->GetBitmap();
        EXPECT_EQ(log.Count(psRunning) > 0, c.expectRunning) << "step " << c.step;
        int last = -1, bandTop = 0;
        for (const auto& item : log.items)
            if (item.stage == psRunning) {
                EXPECT_GT(item.percent, last); // only a changed percentage is reported
                last = item.percent;
                // Each report's band runs from where the one before ended to the row reached.
                EXPECT_EQ(item.r.Left, 0);
                EXPECT_EQ(item.r.Right, 121);
                EXPECT_EQ(item.r.Top, bandTop);
                EXPECT_GE(item.r.Bottom, item.r.Top);
                // A redraw is asked for once the band is at least four rows high: rows 0 to 4 give
                // true, rows 0 to 3 give false.
                EXPECT_EQ(item.redrawNow, item.r.Bottom - item.r.Top >= 4);
                bandTop = item.r.Bottom;
            }
    }
}

TEST(JpegDecode, AbortFromAListenerReturnsThePartialBitmap) {
    SteppingClockScope clock(1000);
    auto image = LoadJpeg(ReadFileBytes(FixturePath("color_baseline.jpg")));
    ProgressLog log;
    log.Attach(*image);
    // This replaces the progress listener that Attach installed, so it has to record the
    // notification itself before it aborts.
    image->SetOnProgress(
        [&](TPersistent*, TProgressStage stage, std::uint8_t pct, bool redraw, TRect& r, std::string&) {
            log.items.push_back({stage, pct, redraw, r});
            if (stage == psRunning)
                Abort();
        });
    TBitmap* bitmap = nullptr;
    ASSERT_NO_THROW(bitmap = image->GetBitmap());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 121);
    EXPECT_EQ(log.Count(psRunning), 1);
    ASSERT_EQ(log.items.back().stage, psEnding);
    // The closing percentage tells the two endings apart: 100 after a complete decode, 0 after one
    // that was broken off.
    EXPECT_EQ(log.items.back().percent, 0);

    // The top rows are decoded, the bottom row is not.
    RefImage ref = Djpeg("-dct float", FixturePath("color_baseline.jpg"));
    const std::uint8_t* top = Row(*bitmap, 0);
    EXPECT_EQ(top[0], ref.Pixel(0, 0)[2]);
    const std::uint8_t* bottom = Row(*bitmap, ref.height - 1);
    // One differing blue byte is enough to show that the row was not decoded, so the flag survives
    // only if the whole row matches.
    bool bottomDecoded = true;
    for (int x = 0; x < ref.width; ++x)
        bottomDecoded &= bottom[3 * x] == ref.Pixel(x, ref.height - 1)[2];
    EXPECT_FALSE(bottomDecoded);

    log.items.clear();
    // The partial bitmap counts as the result: the same object comes back and no notification is
    // sent.
    EXPECT_EQ(image->GetBitmap(), bitmap); // no second decode
    EXPECT_TRUE(log.items.empty());
}

TEST(JpegDecode, OtherListenerExceptionsCrossTheLibraryAndPassOn) {
    SteppingClockScope clock(1000);
    auto image = LoadJpeg(ReadFileBytes(FixturePath("color_progressive.jpg")));
    std::vector<TProgressStage> stages;
    image->SetOnProgress(
        [&](TPersistent*, TProgressStage stage, std::uint8_t pct, bool, TRect&, std::string&) {
            // Stages are recorded before the throw, so the list also shows that the ending was
            // still announced after the failure.
            stages.push_back(stage);
            if (stage == psRunning)
                throw EInvalidGraphic("listener failed");
            if (stage == psEnding) {
                EXPECT_EQ(pct, 0);
            }
        });
    try {
        image->GetBitmap();
        FAIL() << "the listener's exception was swallowed";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "listener failed");
    }
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.back(), psEnding);
    // The bitmap keeps what was done; later draws raise nothing.
    EXPECT_NE(image->GetBitmap(), nullptr);
}

TEST(JpegDecode, ProgressiveDisplayRedrawsPerScanAndEndsWithTheFullQualityPicture) {
    SteppingClockScope clock(1000);
    auto image = LoadJpeg(ReadFileBytes(FixturePath("color_progressive.jpg")));
    image->SetProgressiveDisplay(true);
    ProgressLog log;
    log.Attach(*image);
    TBitmap* bitmap = image->GetBitmap();
    // The passes shown on the way may be coarse, but the final pixels must equal those of a decode
    // in one go.
    ExpectSamePixels(*bitmap, Djpeg("-dct float", FixturePath("color_progressive.jpg")));
    int redraws = 0;
    for (const auto& item : log.items)
        redraws += item.stage == psRunning && item.redrawNow;
    // More than one redraw shows that the picture was brought up in steps and not just once at the
    // end.
    EXPECT_GT(redraws, 1);
}

TEST(JpegDecode, GrayscaleRequestedOnACmykFileFailsWithCode27) {
    auto image = LoadJpeg(ReadFileBytes(FixturePath("cmyk.jpg")));
    // The request is accepted here, outside the try block; the error belongs to the decode,
    // because the library has no conversion from CMYK to gray.
    image->SetGrayscale(true);
    try {
        image->GetBitmap();
        FAIL() << "no error";
    } catch (const EJPEG& e) {
        EXPECT_EQ(e.Message(), "JPEG error #27");
    }
}

} // namespace
