// Pictures that embed a colour profile, in every container that can carry
// one: their colours against the reference conversion of the same decoded
// pixels, sRGB profiles leaving every byte as it was, alpha untouched, and
// damaged profiles ignored.
#include <gtest/gtest.h>

#include <png.h>

#include <functional>
#include <string>

#include "codec_images.h"
#include "platform/icm/colour_profile.h"
#include "tests/colour_reference.h"
#include "tests/jpeg_segments.h"

namespace {

using namespace colour_reference;

// The sample formulas in these tests lean on this size: x * 17 reaches 255 at x = 15, 255 - y * 36
// falls to 3 at y = 7, and the gray and ink formulas reach 247 and 240. In a larger picture they
// would leave the range of a byte.
constexpr int kWidth = 16, kHeight = 8;

// The first two channels are plain ramps, across and down. The alpha runs from 60 to 240, so no
// pixel of a picture with alpha is fully clear or fully opaque.
std::uint8_t Sample(int x, int y, int channel) {
    switch (channel) {
    case 0:
        return std::uint8_t(x * 17);
    case 1:
        return std::uint8_t(255 - y * 36);
    case 2:
        // The one channel that wraps: at (15, 7) the sum is 105 + 203 = 308, stored as 52.
        return std::uint8_t((x * 7 + y * 29) % 256);
    default:
        return std::uint8_t(60 + x * 12); // alpha
    }
}

// One container's picture of the sample colours, with a profile or none.
struct Container {
    // Names the container in failure messages, and is also compared with "PNG" to leave that
    // container out of the damaged profile test.
    const char* name;
    // An empty argument asks for the same picture without a profile, which is what the tests
    // measure against.
    std::function<Bytes(const Bytes& profile)> make;
};

// The pictures share their sample colours but not their coding. The tests therefore compare each
// container with its own picture made without a profile, not with Sample itself.
std::vector<Container> ColourContainers() {
    return {
        {"PNG",
         [](const Bytes& profile) {
             // The empty profile needs no case of its own here, as PngSpec takes empty to mean no
             // chunk.
             return MakePng(
                 {.colorType = PNG_COLOR_TYPE_RGB, .iccProfile = profile},
                 [](int x, int y, int c) { return std::uint32_t(Sample(x, y, c)); }, kWidth, kHeight);
         }},
        {"TIFF",
         [](const Bytes& profile) {
             return MakeTiff({{.width = kWidth,
                               .height = kHeight,
                               .iccProfile = profile,
                               .pixel = [](std::uint32_t x, std::uint32_t y) {
                                   return std::vector<std::uint32_t>{Sample(int(x), int(y), 0),
                                                                     Sample(int(x), int(y), 1),
                                                                     Sample(int(x), int(y), 2)};
                               }}});
         }},
        {"WebP",
         [](const Bytes& profile) {
             // WebP takes whole pixels instead of a sample function, so they are laid out row by
             // row, top first, opaque by Bgra's default alpha.
             std::vector<Pixel> pixels;
             for (int y = 0; y < kHeight; ++y)
                 for (int x = 0; x < kWidth; ++x)
                     pixels.push_back(Bgra(Sample(x, y, 0), Sample(x, y, 1), Sample(x, y, 2)));
             const Bytes plain = MakeWebp(pixels, kWidth, kHeight);
             // The empty profile must give the plain file back: otherwise make({}) would produce a
             // file with a profile chunk of no bytes instead of one without a profile.
             return profile.empty() ? plain : WithWebpProfile(plain, profile);
         }},
        {"JPEG",
         [](const Bytes& profile) {
             // The picture is encoded before the profile comes into play, so both variants start
             // from the same coded samples.
             const Bytes plain = jpeg_segments::Encode(kWidth, kHeight, 3, Sample);
             return profile.empty() ? plain : jpeg_segments::WithColourProfile(plain, profile);
         }},
    };
}

// The status is checked with EXPECT_EQ because ASSERT_EQ returns without a value and cannot be
// used in a function that returns one.
std::shared_ptr<imaging::Bitmap> Decoded(const Bytes& bytes) {
    std::shared_ptr<imaging::Bitmap> frame;
    EXPECT_EQ(DecodeBytes(bytes, frame), imaging::Status::Ok);
    return frame;
}

// Red, green, blue (or the gray level) of each pixel, and the alphas apart.
Bytes Channels(const imaging::Bitmap& frame, bool gray = false) {
    // Gives three bytes a pixel, or one with `gray`, in the order the reference conversion takes
    // its input. Gray is read from one byte because a decoded gray pixel has three equal colour
    // bytes.
    Bytes out;
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) {
            // A pixel lies in memory as blue, green, red, alpha, so red is p[2].
            const std::uint8_t* p = frame.Row(y) + 4 * x;
            if (gray)
                out.push_back(p[0]);
            else
                out.insert(out.end(), {p[2], p[1], p[0]});
        }
    return out;
}

Bytes Alphas(const imaging::Bitmap& frame) {
    Bytes out;
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x)
            out.push_back(frame.Row(y)[4 * x + 3]);
    return out;
}

// Compares more than Channels does: the fourth byte of each pixel counts too, even where the
// format has no alpha, and so does whatever the stride adds to a row.
Bytes AllBytes(const imaging::Bitmap& frame) {
    return Bytes(frame.Pixels(), frame.Pixels() + frame.Stride() * std::size_t(frame.Height()));
}

TEST(ImagingColour, ColourPicturesAreConvertedAsTheReferenceConvertsTheirPixels) {
    for (const Container& container : ColourContainers()) {
        // The reference is fed the decoded pixels of the picture without a profile. What a lossy
        // container such as JPEG changed is thus in both sides of the comparison, and a tolerance
        // of one level is enough.
        const auto stored = Decoded(container.make({}));
        for (const char* name : {"AdobeRGB1998.icc", "ProPhotoRGB.icc", "SwappedRedAndGreen.icc"}) {
            SCOPED_TRACE(std::string(container.name) + " with " + name);
            const Bytes profile = ColordProfile(name);
            const auto shown = Decoded(container.make(profile));
            const Bytes expected = ReferenceToSrgb(profile, Mode::Rgb, kWidth, kHeight, Channels(*stored));
            // The swapped profile is told by its first letter. At (0, 0) red is 0 and green 255,
            // so exchanging them moves a channel by 255, well past the 200 asked for.
            EXPECT_LE(LargestDifference(Channels(*shown), expected), 1);
            // The profile was used: the colours moved, and far for the swapped one.
            EXPECT_GE(LargestDifference(Channels(*shown), Channels(*stored)),
                      std::string(name)[0] == 'S' ? 200 : 8);
            EXPECT_EQ(Alphas(*shown), Alphas(*stored));
        }
    }
}

// Equality is exact here, without the one level of tolerance: a conversion from sRGB to sRGB that
// merely rounded a few pixels would fail. Two sRGB profiles of different origin are tried.
TEST(ImagingColour, AnSrgbProfileLeavesEveryByteAsItWas) {
    for (const Container& container : ColourContainers())
        for (const Bytes& srgb : {ColordProfile("sRGB.icc"), LibrarySrgb()})
            EXPECT_EQ(AllBytes(*Decoded(container.make(srgb))), AllBytes(*Decoded(container.make({}))))
                << container.name;
}

TEST(ImagingColour, StraightAlphaIsCarriedThroughUntouched) {
    const Bytes profile = ColordProfile("AdobeRGB1998.icc");
    auto make = [](const Bytes& p) {
        return MakePng(
            {.colorType = PNG_COLOR_TYPE_RGB_ALPHA, .iccProfile = p},
            [](int x, int y, int c) { return std::uint32_t(Sample(x, y, c)); }, kWidth, kHeight);
    };
    const auto stored = Decoded(make({}));
    const auto shown = Decoded(make(profile));
    // Channels reads the colour bytes as they lie, so the comparison with the reference holds only
    // for straight alpha; in premultiplied pixels the colours would be scaled by alpha first.
    ASSERT_EQ(shown->Format(), imaging::PixelFormat::Bgra32);
    EXPECT_EQ(Alphas(*shown), Alphas(*stored));
    EXPECT_LE(LargestDifference(Channels(*shown),
                                ReferenceToSrgb(profile, Mode::Rgb, kWidth, kHeight, Channels(*stored))),
              1);
}

TEST(ImagingColour, GrayPicturesTakeTheirGrayProfile) {
    const Bytes profile = GrayProfile();
    // Gives each of the 128 pixels a level of its own, from 0 to 15 * 16 + 7 = 247.
    auto gray = [](int x, int y, int) { return std::uint8_t(x * 16 + y); };
    // WebP is absent because it has no gray pictures.
    const std::function<Bytes(const Bytes&)> makers[] = {
        [&](const Bytes& p) {
            // MakePng takes a plain function pointer, which a capturing lambda cannot become, so
            // the formula of `gray` is written out again and has to be kept the same.
            return MakePng(
                {.colorType = PNG_COLOR_TYPE_GRAY, .iccProfile = p},
                [](int x, int y, int) { return std::uint32_t(x * 16 + y); }, kWidth, kHeight);
        },
        [&](const Bytes& p) {
            return MakeTiff({{.width = kWidth,
                              .height = kHeight,
                              .samples = 1,
                              .photometric = PHOTOMETRIC_MINISBLACK,
                              .iccProfile = p,
                              .pixel = [&](std::uint32_t x, std::uint32_t y) {
                                  return std::vector<std::uint32_t>{gray(int(x), int(y), 0)};
                              }}});
        },
        [&](const Bytes& p) {
            const Bytes plain = jpeg_segments::Encode(kWidth, kHeight, 1, gray);
            return p.empty() ? plain : jpeg_segments::WithColourProfile(plain, p);
        },
    };
    for (const auto& make : makers) {
        const auto stored = Decoded(make({}));
        const auto shown = Decoded(make(profile));
        // The reference takes one gray byte a pixel and gives three colour bytes, hence `true` for
        // its input but not for the decoded picture it is compared with.
        const Bytes expected = ReferenceToSrgb(profile, Mode::Gray, kWidth, kHeight, Channels(*stored, true));
        EXPECT_LE(LargestDifference(Channels(*shown), expected), 1);
        EXPECT_GE(LargestDifference(Channels(*shown), Channels(*stored)), 8);
    }
}

// A profile says nothing about samples that count ink as gray does (min-is-white)
// or that hold a colour space of their own (CIE L*a*b*): such pages are shown
// as stored, whatever profile they carry.
TEST(ImagingColour, PagesNoProfileAppliesToAreShownAsStored) {
    const struct {
        const char* name;
        std::uint16_t photometric;
        std::uint16_t samples;
        Bytes profile;
    } pages[] = {
        {"min-is-white gray", PHOTOMETRIC_MINISWHITE, 1, GrayProfile()},
        {"CIE L*a*b*", PHOTOMETRIC_CIELAB, 3, ColordProfile("AdobeRGB1998.icc")},
    };
    for (const auto& page : pages) {
        auto make = [&page](const Bytes& profile) {
            return MakeTiff({{.width = kWidth,
                              .height = kHeight,
                              .samples = page.samples,
                              .photometric = page.photometric,
                              .iccProfile = profile,
                              .pixel = [&page](std::uint32_t x, std::uint32_t y) {
                                  std::vector<std::uint32_t> samples;
                                  // One sample for the gray page and three for the L*a*b* page, to
                                  // match the sample count the page declares.
                                  for (int c = 0; c < page.samples; ++c)
                                      samples.push_back(Sample(int(x), int(y), c));
                                  return samples;
                              }}});
        };
        EXPECT_EQ(AllBytes(*Decoded(make(page.profile))), AllBytes(*Decoded(make({})))) << page.name;
    }
}

TEST(ImagingColour, CmykTiffIsConvertedThroughItsProfile) {
    const Bytes profile = CmykProfile();
    // All four inks stay below 256 on this size: at (15, 7) they are 240, 224, 220 and 210.
    auto ink = [](std::uint32_t x, std::uint32_t y) {
        return std::vector<std::uint32_t>{x * 16, y * 32, (x + y) * 10, x * y * 2};
    };
    auto make = [&](const Bytes& p) {
        return MakeTiff({{.width = kWidth,
                          .height = kHeight,
                          .samples = 4,
                          .photometric = PHOTOMETRIC_SEPARATED,
                          .iccProfile = p,
                          .pixel = ink}});
    };
    // Decoding turns inks into colours, so a decoded page cannot serve as the reference's input.
    // The stored inks are listed instead, row by row as the page holds them.
    Bytes samples;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x)
            for (std::uint32_t v : ink(x, y))
                samples.push_back(std::uint8_t(v));
    const auto shown = Decoded(make(profile));
    EXPECT_LE(
        LargestDifference(Channels(*shown), ReferenceToSrgb(profile, Mode::Cmyk, kWidth, kHeight, samples)),
        1);
    EXPECT_EQ(Alphas(*shown), Bytes(kWidth * kHeight, 255));
    // Without a usable profile the ink left over shows, as before.
    EXPECT_EQ(AllBytes(*Decoded(make(DamagedProfiles()[0].profile))), AllBytes(*Decoded(make({}))));
}

TEST(ImagingColour, DamagedProfilesAreIgnored) {
    for (const Damaged& damaged : DamagedProfiles()) {
        // A null result means that no conversion is to be done, the same answer a true sRGB
        // profile gets.
        EXPECT_EQ(icm::ConversionToSrgb(damaged.profile), nullptr) << damaged.what;
        for (const Container& container : ColourContainers()) {
            if (std::string(container.name) == "PNG") // libpng refuses most of them itself
                continue;
            EXPECT_EQ(AllBytes(*Decoded(container.make(damaged.profile))),
                      AllBytes(*Decoded(container.make({}))))
                << damaged.what << " in " << container.name;
        }
    }
}

// Little CMS's sRGB with one change made by `change`.
Bytes SrgbChanged(void (*change)(cmsHPROFILE)) {
    // The change is made on the open profile, which is then turned back into bytes, because
    // ConversionToSrgb takes bytes.
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    change(profile);
    return Saved(profile);
}

TEST(ImagingColour, OnlyTrueSrgbProfilesAreLeftAlone) {
    // The unchanged profile must give null first; only then does a conversion below show that the
    // change was noticed.
    ASSERT_EQ(icm::ConversionToSrgb(LibrarySrgb()), nullptr);
    // Curves that are sRGB's at every level but black.
    EXPECT_NE(icm::ConversionToSrgb(SrgbChanged([](cmsHPROFILE p) {
                  // The curve read from the profile still belongs to it and must not be freed
                  // here.
                  cmsToneCurve* srgb = static_cast<cmsToneCurve*>(cmsReadTag(p, cmsSigRedTRCTag));
                  cmsUInt16Number levels[256];
                  // Multiplying by 257 spreads 0 to 255 over the full 16-bit range, 255 * 257
                  // being 65535.
                  for (int i = 0; i < 256; ++i)
                      levels[i] = cmsEvalToneCurve16(srgb, cmsUInt16Number(i * 257));
                  levels[0] = 1300;
                  cmsToneCurve* lifted = cmsBuildTabulatedToneCurve16(nullptr, 256, levels);
                  // cmsWriteTag stores a copy, so one curve serves all three tags and is freed
                  // once afterwards.
                  for (cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
                      cmsWriteTag(p, tag, lifted);
                  cmsFreeToneCurve(lifted);
              })),
              nullptr);
    // sRGB's matrix and curves beside a table of its own, which is what is used.
    EXPECT_NE(icm::ConversionToSrgb(SrgbChanged([](cmsHPROFILE p) {
                  // An identity matrix followed by linear curves: the table leaves values as they
                  // are and so does not describe sRGB's curves.
                  const cmsFloat64Number identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                  cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
                  cmsPipelineInsertStage(table, cmsAT_END,
                                         cmsStageAllocMatrix(nullptr, 3, 3, identity, nullptr));
                  cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
                  cmsWriteTag(p, cmsSigAToB0Tag, table);
                  cmsPipelineFree(table);
                  cmsSetProfileVersion(p, 2.1); // the table as a lut16, which this table fits
              })),
              nullptr);
}

// The same profile under another profile ID, which the library does not check:
// other bytes, the same colours.
Bytes Renamed(Bytes profile, int id) {
    // Distinct ids from 1 up give distinct bytes; an id of 0 would give the profile back
    // unchanged.
    profile[84] ^= std::uint8_t(id);
    return profile;
}

TEST(ImagingColour, AConversionIsMadeOncePerProfileWhileItIsAmongTheLastEightUsed) {
    const Bytes profile = ColordProfile("AdobeRGB1998.icc");
    const auto first = icm::ConversionToSrgb(profile);
    ASSERT_NE(first, nullptr);
    // A copy of the bytes gets the same conversion, so a profile is recognised by its content, not
    // by its address.
    EXPECT_EQ(icm::ConversionToSrgb(Bytes(profile)), first);
    EXPECT_NE(icm::ConversionToSrgb(ColordProfile("ProPhotoRGB.icc")), first);
    // With ProPhoto these six make seven other profiles since the last use, so the first is the
    // eighth and still kept. Asking for it again makes it the latest, and it takes the eight below
    // to push it out.
    for (int id = 1; id <= 6; ++id)
        ASSERT_NE(icm::ConversionToSrgb(Renamed(profile, id)), nullptr) << id;
    EXPECT_EQ(icm::ConversionToSrgb(profile), first) << "made anew with seven others used since";
    for (int id = 7; id <= 14; ++id)
        ASSERT_NE(icm::ConversionToSrgb(Renamed(profile, id)), nullptr) << id;
    EXPECT_NE(icm::ConversionToSrgb(profile), first) << "still kept with eight others used since";
}

} // namespace
