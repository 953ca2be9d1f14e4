// The picture object: header values, stored form, sharing, setters, defaults
// and registration.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_image.h"
#include "jpeg_test_support.h"
#include "picture/file_formats.h"
#include "picture/picture.h"
#include "platform/rtl/streams.h"

namespace {

// Checks TJPEGImage from outside, comparing header values, stored bytes and decoded pixels with
// those of fixture files. The usual path is bytes into a TMemoryStream, a rewind, a load into the
// picture, then getters or a save into a second stream. The rewind matters because reading goes on
// from the stream's position, while StreamBytes copies the whole stream wherever that position is.
// The tests that register the class or change the screen depth alter process-wide state, and put
// it back at their end.
Bytes StreamBytes(TMemoryStream& stream) {
    auto* p = reinterpret_cast<const std::uint8_t*>(stream.Memory());
    return Bytes(p, p + stream.Size());
}

TEST(JpegImage, LoadingReadsOnlyTheHeader) {
    struct Case {
        const char* file;
        int width, height;
        bool grayscale, progressive;
    };
    for (Case c : {Case{"color_baseline.jpg", 121, 79, false, false},
                   Case{"color_progressive.jpg", 121, 79, false, true},
                   Case{"gray.jpg", 121, 79, true, false}, Case{"cmyk.jpg", 121, 79, false, false}}) {
        // GetBitmap is not called in this loop, so the size and both flags must be known from
        // loading alone.
        auto image = LoadJpeg(ReadFileBytes(FixturePath(c.file)));
        EXPECT_EQ(image->Width(), c.width) << c.file;
        EXPECT_EQ(image->Height(), c.height) << c.file;
        EXPECT_EQ(image->Grayscale(), c.grayscale) << c.file;
        EXPECT_EQ(image->ProgressiveEncoding(), c.progressive) << c.file;
        EXPECT_FALSE(image->Empty());
        EXPECT_TRUE(image->PaletteModified());
    }
}

// The owner hears of a load once it is done; a header that cannot be read
// tells it nothing, so it keeps the picture it had.
TEST(JpegImage, ALoadTellsTheOwnerOnceAndAFailedOneNotAtAll) {
    const Bytes good = ReadFileBytes(FixturePath("color_baseline.jpg"));
    Bytes noStartMarker = good;
    // A JPEG file begins with FF D8, so one changed byte spoils the start marker while the length
    // and the rest stay as they were.
    noStartMarker[0] = 0x00;
    for (bool loads : {true, false}) {
        const Bytes& bytes = loads ? good : noStartMarker;
        TJPEGImage image;
        int changes = 0;
        // Attached before the load, so that a notification sent during it is counted.
        image.SetOnChange([&](TPersistent*) { ++changes; });
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
        // Writing leaves the position at the end; without this step even the good file would offer
        // nothing to read.
        stream.SetPosition(0);
        if (loads)
            image.LoadFromStream(stream);
        else
            EXPECT_THROW(image.LoadFromStream(stream), EJPEG);
        EXPECT_EQ(changes, loads ? 1 : 0);
    }
}

TEST(JpegImage, ANewPictureIsEmptyAndDrawsNothing) {
    TJPEGImage image;
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.Width(), 0);
    // An empty picture gives a null bitmap instead of throwing, so callers have to test the
    // pointer.
    EXPECT_EQ(image.GetBitmap(), nullptr);
    // With no header there is no size to scale, and the width must stay 0.
    image.SetScale(jsHalf);
    EXPECT_EQ(image.Width(), 0);
}

TEST(JpegImage, LoadFromStreamStoresFromThePositionToTheEndTrailingBytesIncluded) {
    Bytes file = ReadFileBytes(FixturePath("color_baseline.jpg"));
    Bytes withJunk = {1, 2, 3};
    withJunk.insert(withJunk.end(), file.begin(), file.end());
    withJunk.insert(withJunk.end(), {'t', 'a', 'i', 'l'});
    TMemoryStream in;
    in.WriteBuffer(withJunk.data(), std::int64_t(withJunk.size()));
    // Skips the bytes 1, 2, 3, so the load begins exactly at the JPEG's first byte.
    in.SetPosition(3);
    TJPEGImage image;
    image.LoadFromStream(in);

    TMemoryStream saved;
    image.SaveToStream(saved);
    // Saving gives back the loaded bytes without encoding them again: the file and the four
    // letters of the tail, but not the three bytes before the position.
    Bytes expected(withJunk.begin() + 3, withJunk.end());
    EXPECT_EQ(StreamBytes(saved), expected);
}

TEST(JpegImage, StoredFormRoundTrip) {
    Bytes file = ReadFileBytes(FixturePath("color_progressive.jpg"));
    auto image = LoadJpeg(file);
    TMemoryStream stored;
    image->WriteData(stored);
    Bytes data = StreamBytes(stored);
    // The stored form is a four-byte count followed by the file. The test stops here on a wrong
    // size, since the next lines index into the data.
    ASSERT_EQ(data.size(), file.size() + 4);
    // The count is stored low byte first: a length of 0x1234 would be stored as 34 12 00 00.
    EXPECT_EQ(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24, int(file.size()));
    EXPECT_TRUE(std::equal(file.begin(), file.end(), data.begin() + 4));

    stored.SetPosition(0);
    TJPEGImage copy;
    copy.ReadData(stored);
    EXPECT_EQ(copy.Width(), 121);
    EXPECT_TRUE(copy.ProgressiveEncoding());
    EXPECT_TRUE(copy.Equals(image.get()));

    // An empty picture stores a zero count and nothing else.
    TJPEGImage empty;
    TMemoryStream emptyStored;
    empty.WriteData(emptyStored);
    EXPECT_EQ(StreamBytes(emptyStored), (Bytes{0, 0, 0, 0}));
}

TEST(JpegImage, StoredCountLargerThanTheDataIsAReadError) {
    Bytes file = ReadFileBytes(FixturePath("color_baseline.jpg"));
    // One byte too many, the largest signed 32-bit value, and a value that would be -1 if taken as
    // signed. Each must be refused, not cut down to the data at hand.
    for (std::uint32_t count : {std::uint32_t(file.size() + 1), 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        Bytes stored = {std::uint8_t(count), std::uint8_t(count >> 8), std::uint8_t(count >> 16),
                        std::uint8_t(count >> 24)};
        stored.insert(stored.end(), file.begin(), file.end());
        TMemoryStream stream;
        stream.WriteBuffer(stored.data(), std::int64_t(stored.size()));
        stream.SetPosition(0);
        TJPEGImage image;
        EXPECT_THROW(image.ReadData(stream), EReadError) << count;
    }
}

TEST(JpegImage, PictureStoredFormNamesTheClass) {
    // The stored form holds only the class's name, so the class is registered before the picture
    // is read back.
    InitializeJPEGUnit();
    auto image = LoadJpeg(ReadFileBytes(FixturePath("color_baseline.jpg")));
    TPicture source;
    source.SetGraphic(image.get());
    TMemoryStream stored;
    source.WriteData(stored);
    Bytes bytes = StreamBytes(stored);
    // The length byte and the ten letters of the name fill 11 bytes; anything beyond them is the
    // picture's own data.
    ASSERT_GT(bytes.size(), 11u);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 1 + bytes[0]), "TJPEGImage");

    stored.SetPosition(0);
    TPicture restored;
    restored.ReadData(stored);
    auto* jpeg = dynamic_cast<TJPEGImage*>(restored.Graphic());
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->Width(), 121);
    EXPECT_TRUE(jpeg->Equals(image.get()));
    FinalizeJPEGUnit();
}

TEST(JpegImage, AssignSharesTheBytesAndLoadingNewDataUnshares) {
    auto a = LoadJpeg(ReadFileBytes(FixturePath("color_baseline.jpg")));
    TJPEGImage b;
    b.Assign(a.get());
    // Compares the data objects themselves, not their contents: after Assign both pictures refer
    // to one object.
    EXPECT_EQ(b.Data(), a->Data());
    EXPECT_TRUE(b.Equals(a.get()));
    EXPECT_TRUE(a->Equals(&b));

    TMemoryStream gray;
    Bytes grayBytes = ReadFileBytes(FixturePath("gray.jpg"));
    gray.WriteBuffer(grayBytes.data(), std::int64_t(grayBytes.size()));
    gray.SetPosition(0);
    b.LoadFromStream(gray);
    // The load gives b a data object of its own. Writing into the shared one would have turned a
    // gray as well.
    EXPECT_NE(b.Data(), a->Data());
    EXPECT_FALSE(a->Grayscale());
    EXPECT_TRUE(b.Grayscale());
    EXPECT_FALSE(b.Equals(a.get()));
    // The other picture still decodes its own bytes.
    EXPECT_EQ(a->GetBitmap()->PixelFormat(), pf24bit);
}

TEST(JpegImage, EqualsComparesBytesAndKind) {
    Bytes file = ReadFileBytes(FixturePath("color_baseline.jpg"));
    auto a = LoadJpeg(file);
    auto b = LoadJpeg(file);
    // Two loads make two data objects, so the equality below can only come from comparing the
    // bytes.
    EXPECT_NE(a->Data(), b->Data());
    EXPECT_TRUE(a->Equals(b.get())); // same bytes in different data objects
    auto c = LoadJpeg(ReadFileBytes(FixturePath("one_row.jpg")));
    EXPECT_FALSE(a->Equals(c.get()));
    TBitmap bitmap;
    // Another class of picture and a null pointer both give false, without an exception.
    EXPECT_FALSE(a->Equals(&bitmap));
    EXPECT_FALSE(a->Equals(nullptr));
}

TEST(JpegImage, AssignCopiesADecodedBitmapAndAssignToGivesPixels) {
    auto a = LoadJpeg(ReadFileBytes(FixturePath("color_baseline.jpg")));
    // Decoded before the Assign, so that a already holds a bitmap when it is copied. The pointer
    // still belongs to a and is used again at the end.
    TBitmap* decoded = a->GetBitmap();
    TJPEGImage b;
    b.Assign(a.get());
    EXPECT_EQ(b.Width(), 121);

    TBitmap target;
    a->AssignTo(&target);
    EXPECT_EQ(target.Width(), 121);
    EXPECT_EQ(target.PixelFormat(), pf24bit);
    // Compares 121 * 3 = 363 bytes. Rows are padded to a multiple of four, here 364, and the
    // padding byte is not part of the picture.
    EXPECT_EQ(std::memcmp(target.ScanLine(40), decoded->ScanLine(40), 121 * 3), 0);
}

TEST(JpegImage, ABitmapAssignedIsCompressedWhenSaved) {
    auto a = LoadJpeg(ReadFileBytes(FixturePath("color_baseline.jpg")));
    TJPEGImage b;
    // From here b has pixels but no JPEG bytes; its size comes from the bitmap, and saving has to
    // compress first.
    b.Assign(a->GetBitmap());
    EXPECT_FALSE(b.Empty());
    EXPECT_EQ(b.Width(), 121);
    TMemoryStream saved;
    b.SaveToStream(saved);
    saved.SetPosition(0);
    TJPEGImage reread;
    reread.LoadFromStream(saved);
    // Only the size is compared, because JPEG compression is lossy and the pixels may differ.
    EXPECT_EQ(reread.Width(), 121);
    EXPECT_EQ(reread.Height(), 79);
}

TEST(JpegImage, SizeCannotBeChanged) {
    auto image = LoadJpeg(ReadFileBytes(FixturePath("color_baseline.jpg")));
    // The unary plus turns each lambda into a plain function pointer, giving the list a single
    // element type. Two of the calls ask for the size the picture already has, and are refused all
    // the same.
    for (auto change : {+[](TJPEGImage& i) { i.SetWidth(121); }, +[](TJPEGImage& i) { i.SetHeight(10); },
                        +[](TJPEGImage& i) { i.SetSize(121, 79); }}) {
        try {
            change(*image);
            // Records the failure without leaving the loop, so the remaining setters are still
            // tried.
            ADD_FAILURE() << "size changed";
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_EQ(e.Message(), "Cannot change the size of a JPEG image");
        }
    }
    EXPECT_EQ(image->Width(), 121);
}

TEST(JpegImage, SettersDropTheBitmapOnlyOnARealChange) {
    using Setter = void (*)(TJPEGImage&, bool sameValue);
    // For each setter, the "same" value is what a freshly loaded colour picture already has. For
    // the pixel format that is jf24Bit only while the defaults are those of a deep screen, not an
    // 8-bit one.
    const Setter setters[] = {
        [](TJPEGImage& i, bool same) { i.SetGrayscale(same ? false : true); },
        [](TJPEGImage& i, bool same) { i.SetPixelFormat(same ? jf24Bit : jf8Bit); },
        [](TJPEGImage& i, bool same) { i.SetPerformance(same ? jpBestQuality : jpBestSpeed); },
        [](TJPEGImage& i, bool same) { i.SetScale(same ? jsFullSize : jsQuarter); },
        [](TJPEGImage& i, bool same) { i.SetSmoothing(same ? true : false); },
    };
    for (Setter set : setters) {
        auto image = LoadJpeg(ReadFileBytes(FixturePath("color_baseline.jpg")));
        int changes = 0;
        image->SetOnChange([&](TPersistent*) { ++changes; });
        TBitmap* decoded = image->GetBitmap();
        // Discards anything reported while decoding, so that only the setter's notifications are
        // counted.
        changes = 0;
        set(*image, true);
        EXPECT_EQ(changes, 0);
        // The same pointer shows that the decoded bitmap was kept.
        EXPECT_EQ(image->GetBitmap(), decoded);
        set(*image, false);
        EXPECT_EQ(changes, 1);
        // Comparing with the old pointer would prove nothing, as a new bitmap may be given the
        // freed address.
        EXPECT_NE(image->GetBitmap(), nullptr); // decodes again with the new setting
    }
}

TEST(JpegImage, ScaleChangesTheReportedSizeBeforeDecoding) {
    auto image = LoadJpeg(ReadFileBytes(FixturePath("color_baseline.jpg")));
    struct Case {
        TJPEGScale scale;
        int width, height;
    };
    // Sizes round up: 121 / 2 = 60.5 gives 61, 79 / 4 = 19.75 gives 20, 121 / 8 = 15.125 gives 16.
    // Going back to full size shows that each scale applies to the header's size, not to the last
    // scaled one.
    for (Case c :
         {Case{jsHalf, 61, 40}, Case{jsQuarter, 31, 20}, Case{jsEighth, 16, 10}, Case{jsFullSize, 121, 79}}) {
        image->SetScale(c.scale);
        EXPECT_EQ(image->Width(), c.width);
        EXPECT_EQ(image->Height(), c.height);
    }
}

TEST(JpegImage, DefaultsFollowTheScreenDepth) {
    const int saved = ScreenBitsPerPixel();
    for (int bpp : {8, 32}) {
        SetScreenBitsPerPixel(bpp);
        // The order matters: the defaults are worked out from the depth just set, and a new
        // picture takes them when it is constructed.
        InitDefaults();
        TJPEGImage image;
        EXPECT_EQ(image.PixelFormat(), bpp == 8 ? jf8Bit : jf24Bit);
        EXPECT_EQ(image.CompressionQuality(), 90);
        EXPECT_TRUE(image.Smoothing());
        EXPECT_EQ(image.Scale(), jsFullSize);
        EXPECT_EQ(image.Performance(), jpBestQuality);
    }
    SetScreenBitsPerPixel(saved);
    // Restoring the depth alone would leave later tests with the defaults of the last round.
    InitDefaults();
}

TEST(JpegImage, RegistrationMapsBothExtensionsUntilFinalized) {
    InitializeJPEGUnit();
    EXPECT_EQ(GetFileFormats().FindExt("jpg"), TJPEGImage::StaticClass());
    // The extension is given without a dot, and its case does not matter.
    EXPECT_EQ(GetFileFormats().FindExt("JPEG"), TJPEGImage::StaticClass());
    EXPECT_EQ(GetFileFormats().FindClassName("TJPEGImage"), TJPEGImage::StaticClass());
    FinalizeJPEGUnit();
    EXPECT_EQ(GetFileFormats().FindExt("jpg"), nullptr);
}

TEST(JpegImage, AboutPhotographReadsWithoutDecoding) {
    std::string path = std::string(PELORIM_ABOUT_RESOURCES) + "/photo.jpg";
    // The photograph lies outside the fixtures, so its absence skips the test instead of failing
    // it.
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no About photograph";
    auto image = LoadJpeg(ReadFileBytes(path));
    EXPECT_EQ(image->Width(), 960);
    EXPECT_EQ(image->Height(), 540);
    EXPECT_TRUE(image->ProgressiveEncoding());
    EXPECT_FALSE(image->Grayscale());
    // The first request for pixels; the values above were answered before any decode.
    EXPECT_EQ(image->GetBitmap()->PixelFormat(), pf24bit);
}

} // namespace
