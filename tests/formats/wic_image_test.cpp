// The codec picture: loading by content, the first page, alpha over the
// destination, the shared factory, size changes, writing and conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <png.h>

#include "bitmap/bitmap.h"
#include "codec_images.h"
#include "formats/wic_image.h"
#include "picture/canvas.h"
#include "picture/colors.h"
#include "picture/file_formats.h"
#include "picture/graphic_errors.h"
#include "picture/picture.h"
#include "platform/rtl/streams.h"
#include "tests/test_files.h"

namespace {

using imaging::ContainerFormat;
using imaging::PixelFormat;

// Encodes raw pixels with a factory of its own, released before returning. The height follows from
// the pixel count, so 12 pixels at width 4 make 3 rows. The row stride is fixed at width * 4, so
// the format must take four bytes a pixel.
Bytes Encoded(const std::vector<Pixel>& pixels, int width, PixelFormat format, ContainerFormat container) {
    imaging::Factory* factory = imaging::Factory::Create();
    std::shared_ptr<imaging::Bitmap> bitmap;
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size() * 4);
    factory->CreateBitmapFromMemory(width, int(pixels.size()) / width, format, std::size_t(width) * 4, bytes,
                                    bitmap);
    Bytes out;
    factory->Encode(*bitmap, container, out);
    factory->Release();
    return out;
}

// Each pixel's colour tells its position: red is x * 30, green y * 40, blue 7, so the pixel at (2,
// 1) is 60, 40, 7. Red wraps past 255 from x = 9 on, which gives 270 - 256 = 14.
Bytes RgbTiff(std::uint32_t width = 8, std::uint32_t height = 6) {
    return MakeTiff({TiffPage{
        .width = width, .height = height, .compression = COMPRESSION_LZW, .pixel = [](auto x, auto y) {
            return std::vector<std::uint32_t>{x * 30 % 256, y * 40 % 256, 7};
        }}});
}

// The stream, and often the bytes too, are gone once this returns, so whatever the picture needs
// for later drawing or saving it must have kept for itself.
std::unique_ptr<TWICImage> Load(const Bytes& bytes) {
    auto image = std::make_unique<TWICImage>();
    TBytesStream stream(std::as_bytes(std::span(bytes.data(), bytes.size())));
    image->LoadFromStream(stream);
    return image;
}

Bytes Saved(TWICImage& image) {
    TMemoryStream out;
    image.SaveToStream(out);
    auto* p = reinterpret_cast<const std::uint8_t*>(out.Memory());
    return Bytes(p, p + out.Size());
}

// Draws the picture stretched over a 32-bit surface filled with `background`
// and returns the surface's pixels.
std::vector<Pixel> DrawnOver(TGraphic& picture, int width, int height, TColor background) {
    TBitmap surface;
    // The format fixes the row layout: with 32 bits each scan line can be read below as an array
    // of four-byte pixels.
    surface.SetPixelFormat(pf32bit);
    surface.SetSize(width, height);
    surface.Canvas()->Brush().SetColor(background);
    surface.Canvas()->FillRect(TRect{0, 0, width, height});
    surface.Canvas()->StretchDraw(TRect{0, 0, width, height}, &picture);
    std::vector<Pixel> pixels;
    for (int y = 0; y < height; ++y) {
        // The top byte is masked off each pixel, so callers compare colours only and mask their
        // expected values the same way.
        auto* row = static_cast<const Pixel*>(surface.ScanLine(y));
        for (int x = 0; x < width; ++x)
            pixels.push_back(row[x] & 0xFFFFFF);
    }
    return pixels;
}

// Returns an empty string when nothing is raised, so comparing with a real message also fails if
// the action wrongly succeeds.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

TEST(WICImage, RegisteredForTiffAndTifBesideTheBitmaps) {
    // The extension is looked up without its dot and in either case.
    EXPECT_EQ(GetFileFormats().FindExt("tif"), TWICImage::StaticClass());
    EXPECT_EQ(GetFileFormats().FindExt("TIFF"), TWICImage::StaticClass());
    const std::string filter = GraphicFilter(TGraphic::StaticClass());
    EXPECT_NE(filter.find("|Bitmaps (*.bmp)|*.bmp|TIFF Images (*.tif)|*.tif|TIFF Images (*.tiff)|*.tiff"),
              std::string::npos)
        << filter;
    // The combined entry for all pictures must list the same masks, in the same order as the
    // single entries.
    EXPECT_NE(filter.find("*.bmp;*.tif;*.tiff"), std::string::npos) << filter;
}

TEST(WICImage, TiffLoadsThroughThePictureHolderWithItsSizeBeforeAnyDrawing) {
    TPicture picture;
    picture.LoadFromFile(WriteScratchFile("photo.TIF", RgbTiff(10, 7)));
    auto* wic = dynamic_cast<TWICImage*>(picture.Graphic());
    ASSERT_NE(wic, nullptr);
    EXPECT_EQ(wic->ImageFormat(), wifTiff);
    EXPECT_EQ(wic->EncoderContainerFormat(), imaging::IdOfContainer(ContainerFormat::Tiff));
    EXPECT_EQ(picture.Width(), 10);
    EXPECT_EQ(picture.Height(), 7);
    EXPECT_FALSE(wic->Empty());
}

TEST(WICImage, ContainerComesFromTheBytesNotTheName) {
    // Twelve pixels at width 4 make a 4 x 3 picture, the size the GIF and WebP cases use too, so
    // one pair of size checks serves all the cases.
    const std::vector<Pixel> pixels(12, Bgra(200, 10, 10));
    struct Case {
        const char* name;
        Bytes bytes;
        TWICImageFormat format;
    } cases[] = {
        {"png.tif", Encoded(pixels, 4, PixelFormat::Bgr32, ContainerFormat::Png), wifPng},
        {"jpeg.tif", Encoded(pixels, 4, PixelFormat::Bgr32, ContainerFormat::Jpeg), wifJpeg},
        {"gif.tif", MakeGif(4, 3, kNoTransparency, false), wifGif},
        {"bmp.tiff", Encoded(pixels, 4, PixelFormat::Bgr32, ContainerFormat::Bmp), wifBmp},
        {"webp.tif", MakeWebp(pixels, 4, 3), wifOther},
    };
    // The extensions only bring each file to this class; the format reported must come from the
    // content. WebP has no value of its own here and reports wifOther.
    for (const Case& c : cases) {
        TPicture picture;
        picture.LoadFromFile(WriteScratchFile(c.name, c.bytes));
        auto* wic = dynamic_cast<TWICImage*>(picture.Graphic());
        ASSERT_NE(wic, nullptr) << c.name;
        EXPECT_EQ(wic->ImageFormat(), c.format) << c.name;
        EXPECT_EQ(picture.Width(), 4) << c.name;
        EXPECT_EQ(picture.Height(), 3) << c.name;
    }
}

TEST(WICImage, BadDataIsRefusedAtLoadAndThePreviousPictureStays) {
    // The good file and the truncated one share these bytes, so the cut alone makes the difference
    // between them.
    const Bytes tiff = RgbTiff();
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"text.tif", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e', '\n'}},
        {"empty.tif", Bytes{}},
        {"truncated.tif", Bytes(tiff.begin(), tiff.begin() + std::ptrdiff_t(tiff.size() / 3))},
        {"header.tif", Bytes{'M', 'M', 0, 42, 0, 0, 0, 8}},
    };
    TPicture picture;
    picture.LoadFromFile(WriteScratchFile("good.tif", tiff));
    TGraphic* before = picture.Graphic();
    int changes = 0;
    // Set after the good load, so any count comes from a refused file.
    picture.SetOnChange([&](TPersistent*) { ++changes; });
    for (const Case& c : cases) {
        const std::string path = WriteScratchFile(c.name, c.bytes);
        try {
            picture.LoadFromFile(path);
            ADD_FAILURE() << c.name << " loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), "Invalid image") << c.name;
        }
        EXPECT_EQ(picture.Graphic(), before) << c.name;
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(picture.Width(), 8);
}

TEST(WICImage, PicturesPastThePixelLimitFailWithTheMemoryError) {
    const Bytes tiff = RgbTiff(64, 64);
    // The limit outlives the test, so the old value is kept here and put back after the load.
    const std::size_t saved = MaxPictureBytes();
    // A 64 x 64 picture at four bytes a pixel needs 16384 bytes, and the limit is one byte less.
    // It is the decoded size that counts, not the file's.
    SetMaxPictureBytes(64 * 64 * 4 - 1);
    TPicture picture;
    try {
        picture.LoadFromFile(WriteScratchFile("big.tif", tiff));
        ADD_FAILURE() << "loaded past the limit";
    } catch (const EOutOfMemory& e) {
        EXPECT_EQ(e.Message(), "Out of memory");
    }
    SetMaxPictureBytes(saved);
    // The holder had no picture before, and a failed load must not leave a half-made one in it.
    EXPECT_EQ(picture.Graphic(), nullptr);
}

TEST(WICImage, ClipboardRoundTripThroughTheBitmapCopy) {
    auto image = Load(RgbTiff(3, 2));
    WORD format = 0;
    HANDLE data{};
    HPALETTE palette{};
    image->SaveToClipboardFormat(format, data, palette);
    TWICImage pasted;
    pasted.LoadFromClipboardFormat(format, data, palette);
    // The test owns the handles it was given. Deleting them before the pixels are compared also
    // shows that the pasted picture does not lean on them.
    DeleteObject(HGDIOBJ(data));
    if (palette)
        DeleteObject(palette);
    EXPECT_EQ(pasted.Width(), 3);
    EXPECT_EQ(pasted.Height(), 2);
    EXPECT_EQ(PixelsOf(*pasted.Handle(), PixelFormat::Bgra32),
              PixelsOf(*image->Handle(), PixelFormat::Bgra32));
    // A copy made from a bitmap has no bytes of its own until it is saved.
    EXPECT_EQ(Saved(pasted)[0], 'B');
}

TEST(WICImage, AlphaBlendsOverTheDestinationAndOpaquePicturesCoverIt) {
    // Transparent, half-covering red and opaque green over a blue background.
    auto alphaTiff = MakeTiff({TiffPage{.width = 3,
                                        .height = 1,
                                        .samples = 4,
                                        .extraSample = EXTRASAMPLE_UNASSALPHA,
                                        .pixel = [](auto x, auto) {
                                            // The samples are straight, not multiplied by alpha:
                                            // the middle pixel is full red with alpha 128.
                                            return x == 0   ? std::vector<std::uint32_t>{255, 255, 255, 0}
                                                   : x == 1 ? std::vector<std::uint32_t>{255, 0, 0, 128}
                                                            : std::vector<std::uint32_t>{0, 255, 0, 255};
                                        }}});
    auto withAlpha = Load(alphaTiff);
    // TColor keeps blue in its high byte, so 0xFF0000 is blue here, while as a stored pixel it
    // would be red.
    std::vector<Pixel> drawn = DrawnOver(*withAlpha, 3, 1, TColor(0xFF0000)); // blue
    EXPECT_EQ(drawn[0], Bgra(0, 0, 255) & 0xFFFFFF);
    // Red gives 255 * 128 / 255 = 128, and the background keeps 255 * 127 / 255 = 127 of its blue.
    EXPECT_EQ(drawn[1], Bgra(128, 0, 127) & 0xFFFFFF); // red half in, blue half left
    EXPECT_EQ(drawn[2], Bgra(0, 255, 0) & 0xFFFFFF);

    auto opaque = Load(RgbTiff(3, 1));
    // The same blue background must leave no trace: each pixel's blue has to be the picture's own
    // 7.
    drawn = DrawnOver(*opaque, 3, 1, TColor(0xFF0000));
    for (std::uint32_t x = 0; x < 3; ++x)
        EXPECT_EQ(drawn[x], Bgra(int(x * 30), 0, 7) & 0xFFFFFF) << x;
}

TEST(WICImage, SmallPicturesStretchOverTheWholeRectangle) {
    auto image = Load(MakeTiff({TiffPage{.width = 2, .height = 2, .pixel = [](auto x, auto y) {
                                             return std::vector<std::uint32_t>{x * 255, y * 255, 0};
                                         }}}));
    // The four source pixels are black, red, green and yellow. The corners of the 40 x 20 result
    // must show them unmixed, so stretching may not blend in anything from beyond the picture's
    // edge.
    std::vector<Pixel> drawn = DrawnOver(*image, 40, 20, TColor(0));
    EXPECT_EQ(drawn[0], 0u);
    EXPECT_EQ(drawn[39], Bgra(255, 0, 0) & 0xFFFFFF);
    // Pixels are stored row by row, so 19 * 40 is the first pixel of the last row.
    EXPECT_EQ(drawn[19 * 40], Bgra(0, 255, 0) & 0xFFFFFF);
    EXPECT_EQ(drawn[19 * 40 + 39], Bgra(255, 255, 0) & 0xFFFFFF);
}

TEST(WICImage, PicturesAliveAtOnceShareOneFactory) {
    // Holds only if no picture from an earlier test is still alive.
    ASSERT_EQ(TWICImage::ImagingFactory(), nullptr);
    {
        TWICImage first;
        imaging::Factory* shared = TWICImage::ImagingFactory();
        ASSERT_NE(shared, nullptr);
        {
            TWICImage second;
            EXPECT_EQ(TWICImage::ImagingFactory(), shared);
        }
        // The end of the second picture must not take the factory away from the first.
        EXPECT_EQ(TWICImage::ImagingFactory(), shared);
    }
    // With the last picture gone the factory goes too, and the next picture has to be able to make
    // one again.
    EXPECT_EQ(TWICImage::ImagingFactory(), nullptr);
    TWICImage next;
    EXPECT_NE(TWICImage::ImagingFactory(), nullptr);
}

TEST(WICImage, AFactoryThatCannotBeMadeFailsTheLoadInOrder) {
    const Bytes tiff = RgbTiff();
    // The failure hits the next factory made, so it has to be set up right before the picture that
    // is meant to suffer it.
    imaging::Factory::FailNextCreationForTesting();
    // Construction itself does not raise; the missing factory shows only as the load error below.
    TWICImage orphan;
    EXPECT_EQ(TWICImage::ImagingFactory(), nullptr);
    TBytesStream stream(std::as_bytes(std::span(tiff.data(), tiff.size())));
    EXPECT_EQ(MessageOf([&] { orphan.LoadFromStream(stream); }), "Invalid image");
    EXPECT_TRUE(orphan.Empty());
    DrawnOver(orphan, 2, 2, TColor(0)); // draws nothing, raises nothing
    // The next picture makes a factory of its own.
    EXPECT_EQ(Load(tiff)->Width(), 8);
}

TEST(WICImage, SizeCannotChange) {
    auto image = Load(RgbTiff());
    // The lambdas have different types, so each is wrapped in std::function to let the list have a
    // single element type.
    for (auto change : {std::function<void()>([&] { image->SetWidth(3); }),
                        std::function<void()>([&] { image->SetHeight(3); }),
                        std::function<void()>([&] { image->SetSize(3, 3); })}) {
        try {
            change();
            ADD_FAILURE() << "the size changed";
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_EQ(e.Message(), "Cannot change the size of a WIC Image");
        }
    }
    EXPECT_EQ(image->Width(), 8);
}

TEST(WICImage, SavingGivesTheLoadedBytesUntilTheFormatChanges) {
    const Bytes tiff = RgbTiff();
    auto image = Load(tiff);
    // The bytes must be identical, so an unchanged picture is written from what was loaded and not
    // encoded again.
    EXPECT_EQ(Saved(*image), tiff);

    // Choosing another format sets the container id to match and makes the next save encode the
    // decoded pixels.
    image->SetImageFormat(wifPng);
    EXPECT_EQ(image->EncoderContainerFormat(), imaging::IdOfContainer(ContainerFormat::Png));
    const Bytes png = Saved(*image);
    ASSERT_GT(png.size(), 8u);
    // The PNG signature starts with a non-letter byte, so its P is the second one.
    EXPECT_EQ(png[1], 'P');
    auto reloaded = Load(png);
    EXPECT_EQ(reloaded->ImageFormat(), wifPng);
    // PNG is lossless, so the pixels must match exactly after the round trip.
    EXPECT_EQ(PixelsOf(*reloaded->Handle(), PixelFormat::Bgra32),
              PixelsOf(*image->Handle(), PixelFormat::Bgra32));

    // It works in the other direction too: the container id sets the format, and one that matches
    // no known format gives wifOther.
    image->SetEncoderContainerFormat(imaging::kNullContainerId);
    EXPECT_EQ(image->ImageFormat(), wifOther);
}

// A 3 x 2 bitmap of the given straight colours; a 24-bit one drops their alpha,
// a 32-bit one with defined alpha holds them premultiplied.
std::unique_ptr<TBitmap> BitmapOf(const std::vector<Pixel>& straight, TPixelFormat format,
                                  TAlphaFormat alpha) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(format);
    bitmap->SetSize(3, 2);
    // Pixels are stored blue, green, red, alpha, so copying only the first three bytes drops the
    // alpha.
    const int bytes = format == pf24bit ? 3 : 4;
    for (int y = 0; y < 2; ++y) {
        auto* row = static_cast<std::uint8_t*>(bitmap->ScanLine(y));
        for (int x = 0; x < 3; ++x)
            std::memcpy(row + bytes * x, &straight[std::size_t(y * 3 + x)], std::size_t(bytes));
    }
    // This comes after the pixels are written because it is the step that premultiplies them; set
    // earlier, the straight values would be taken as already premultiplied.
    bitmap->SetAlphaFormat(alpha);
    return bitmap;
}

TEST(WICImage, BitmapsGoInAndComeOut) {
    // Each bitmap assigned in reads back from the decoded image as its straight colours.
    const std::vector<Pixel> colours = {Bgra(0, 0, 10),          Bgra(0, 50, 10),
                                        Bgra(0, 100, 10),        Bgra(100, 0, 10, 255),
                                        Bgra(200, 100, 50, 128), Bgra(40, 220, 90, 64)};
    struct Case {
        const char* what;
        TPixelFormat format;
        TAlphaFormat alpha;
        std::vector<Pixel> expected;
    } cases[] = {
        {"24-bit",
         pf24bit,
         afIgnored,
         {Bgra(0, 0, 10), Bgra(0, 50, 10), Bgra(0, 100, 10), Bgra(100, 0, 10), Bgra(200, 100, 50),
          Bgra(40, 220, 90)}},
        {"32-bit with defined alpha", pf32bit, afDefined, colours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = BitmapOf(colours, c.format, c.alpha);
        TWICImage image;
        image.Assign(source.get());
        EXPECT_EQ(image.ImageFormat(), wifBmp);
        EXPECT_EQ(image.Width(), 3);
        const std::vector<Pixel> got = PixelsOf(*image.Handle(), PixelFormat::Bgra32);
        // Stops the test on a wrong count, as the loop below indexes both lists together.
        ASSERT_EQ(got.size(), c.expected.size());
        // A green of 220 at alpha 64 is held as 55 and comes back as 55 * 255 / 64 = 219, so the
        // comparison allows a difference of 2.
        for (std::size_t i = 0; i < got.size(); ++i) // premultiplying rounds each channel
            for (int shift = 0; shift < 32; shift += 8)
                EXPECT_NEAR(int(got[i] >> shift & 0xFF), int(c.expected[i] >> shift & 0xFF), 2)
                    << "pixel " << i << " byte " << shift / 8;
    }

    TBitmap out;
    auto loaded = Load(RgbTiff(3, 2));
    loaded->AssignTo(&out);
    EXPECT_EQ(out.PixelFormat(), pf32bit);
    EXPECT_EQ(out.AlphaFormat(), afDefined);
    // Row 1, column 2 of the TIFF is 2 * 30, 1 * 40 and 7. Its alpha is compared too, so a picture
    // without alpha must come out opaque.
    EXPECT_EQ(static_cast<const Pixel*>(out.ScanLine(1))[2], Bgra(60, 40, 7));

    TWICImage copy;
    copy.Assign(loaded.get());
    // Assigning shares the decoded image instead of copying its pixels, and the format and the
    // loaded bytes come along, as the next two checks show.
    EXPECT_EQ(copy.Handle(), loaded->Handle());
    EXPECT_EQ(copy.ImageFormat(), wifTiff);
    EXPECT_EQ(Saved(copy), Saved(*loaded));
}

TEST(WICImage, TheDecodedImageOutlivesThePictureThatDrewIt) {
    // Declared outside the block so that it becomes the last holder of the decoded image once the
    // picture is destroyed.
    TWICBitmapHandle handle;
    {
        auto image = Load(RgbTiff(64, 48));
        DrawnOver(*image, 16, 16, TColor(0)); // the copy now shares the decoded pixels
        handle = image->Handle();
    }
    // With 64 pixels a row, index 65 is column 1 of row 1: 30, 40, 7. With no other picture alive
    // the shared factory is gone by now as well, so reading the pixels may not depend on it.
    EXPECT_EQ(PixelsOf(*handle, PixelFormat::Bgra32)[65], Bgra(30, 40, 7));
    TWICImage other;
    other.SetHandle(handle);
    EXPECT_EQ(other.Width(), 64);
    // Drawn at its own size, so index 65 is still the same pixel.
    EXPECT_EQ(DrawnOver(other, 64, 48, TColor(0))[65], Bgra(30, 40, 7) & 0xFFFFFF);
    const Bytes encoded = Saved(other); // a new source is encoded in the default container
    ASSERT_GT(encoded.size(), 2u);
    EXPECT_EQ(encoded[0], 'B');
}

} // namespace
