/*
 * Keeps a picture in up to two forms: compressed bytes in the shared FImage and decoded pixels in
 * the private FBitmap. Loading fills the first and reads its header; drawing, copying out and the
 * clipboard go through GetBitmap for the second. A setting that affects decoding drops FBitmap, so
 * the next request for pixels decodes again. A picture assigned from a TBitmap starts with pixels
 * alone and is compressed when it is saved to a stream. InitializeJPEGUnit has to run before
 * pictures are made if they are to get the pixel format chosen for the screen.
 */
#include "jpeg/jpeg_image.h"

#include <utility>

#include "bitmap/bitmap.h"
#include "bitmap/embedded_jpeg.h"
#include "jpeg/jpeg_decode.h"
#include "jpeg/jpeg_glue.h"
#include "picture/canvas.h"
#include "picture/graphic_errors.h"
#include "picture/picture.h"
#include "platform/imaging/jpeg_metadata.h"
#include "platform/rtl/string_table.h"
#include "resources/strings.h"

using namespace jpeg_glue;

TJPEGDefaults JPEGDefaults;

PELORIM_DEFINE_GRAPHIC_CLASS(TJPEGImage, TGraphic)

namespace {

// The screen shows at most 256 colours.
bool PaletteScreen() {
    HDC dc = GetDC(nullptr);
    // Colour depth is spread over planes on some devices, so both factors count: 1 bit on 4 planes
    // gives 4 and passes as a palette screen, 32 bits on 1 plane does not.
    int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ReleaseDC(nullptr, dc);
    return bits <= 8;
}

// A decompressor that only reads the header of the image's data.
struct THeaderReader {
    TJPEGErrorMgr err;
    jpeg_decompress_struct cinfo;
    bool created = false;

    THeaderReader() {
        // The error manager goes on first, because GuardedCall inside CreateDecompressor finds its
        // jump target through cinfo.err.
        AttachErrorManager(cinfo, err);
        CreateDecompressor(cinfo);
        created = true;
    }
    ~THeaderReader() {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
    // A copy's cinfo.err would still point at the err member of the object it was copied from.
    THeaderReader(const THeaderReader&) = delete;
    THeaderReader& operator=(const THeaderReader&) = delete;
};

} // namespace

void InitDefaults() {
    JPEGDefaults.PixelFormat = PaletteScreen() ? jf8Bit : jf24Bit;
}

// The defaults are copied here, so a later change to JPEGDefaults reaches only pictures made
// afterwards. NewImage gives FImage an object at once, which the other methods rely on when they
// use it without a null check.
TJPEGImage::TJPEGImage() {
    NewImage();
    FQuality = JPEGDefaults.CompressionQuality;
    FGrayScale = JPEGDefaults.Grayscale;
    FPerformance = JPEGDefaults.Performance;
    FPixelFormat = JPEGDefaults.PixelFormat;
    FProgressiveDisplay = JPEGDefaults.ProgressiveDisplay;
    FProgressiveEncoding = JPEGDefaults.ProgressiveEncoding;
    FScale = JPEGDefaults.Scale;
    FSmoothing = JPEGDefaults.Smoothing;
}

TJPEGImage::~TJPEGImage() {
    if (FTempPal)
        DeleteObject(FTempPal);
    FBitmap.reset();
    TSharedImage::Release(FImage);
}

// --- data object and bitmap --------------------------------------------------

void TJPEGImage::NewImage() {
    TSharedImage::Release(std::exchange(FImage, nullptr));
    FImage = new TJPEGData;
    FImage->Reference();
}

void TJPEGImage::NewBitmap() {
    FBitmap = std::make_unique<TBitmap>();
}

void TJPEGImage::FreeBitmap() {
    FBitmap.reset();
}

// --- loading -----------------------------------------------------------------

void TJPEGImage::LoadFromStream(TStream& stream) {
    // Takes everything from the current position to the end; a position past the end counts as
    // zero bytes.
    std::int64_t size = stream.Size() - stream.Position();
    ReadStream(size > 0 ? size : 0, stream);
}

void TJPEGImage::ReadData(TStream& stream) {
    // The stored form starts with a 32-bit little-endian byte count, as WriteData puts it there.
    ReadStream(ReadInt32LE(stream), stream);
}

void TJPEGImage::ReadStream(std::int64_t size, TStream& stream) {
    NewImage();
    FreeBitmap();
    // A count larger than what the stream holds fails like a short read,
    // before a lying count can make us allocate it.
    if (size < 0 || size > Remaining(stream))
        ReadError();
    auto data = std::make_unique<TMemoryStream>();
    data->SetSize(size);
    stream.ReadBuffer(data->Memory(), size);
    // The bytes are attached only once they have been read in full, and before ReadHeader, which
    // reads them from FImage.
    FImage->FData = std::move(data);
    // With no bytes at all the source manager would raise the library's empty-input error, so the
    // header is skipped.
    if (size >= 1)
        ReadHeader();
    FPaletteModified = true;
    Changed(this);
}

void TJPEGImage::ReadHeader() {
    THeaderReader reader;
    FImage->FData->SetPosition(0);
    JpegStreamSource(reader.cinfo, *FImage->FData);
    // Has to come before jpeg_read_header, because the library discards application markers it was
    // not told beforehand to keep.
    GuardedCall(&reader.cinfo, imaging::KeepPictureMetadata, &reader.cinfo);
    GuardedCall(&reader.cinfo, jpeg_read_header, &reader.cinfo, TRUE);
    // A frame header can claim 65500 x 65500 pixels in a few bytes: refuse a
    // picture past the pixel limit now, before decoding allocates anything for it.
    const jpeg_decompress_struct& c = reader.cinfo;
    const int bitsPerPixel =
        c.jpeg_color_space == JCS_GRAYSCALE
            ? 8
            : (c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK ? 32 : 24);
    // Bitmap rows are padded to 4 bytes: 101 pixels at 24 bits are 2424 bits, (2424 + 31) / 32 =
    // 76 words, 304 bytes. The sum is done in 64 bits because 65500 x 65500 at 24 bits comes to
    // 12,870,750,000 bytes.
    const std::int64_t rowBytes = (std::int64_t(c.image_width) * bitsPerPixel + 31) / 32 * 4;
    if (rowBytes * std::int64_t(c.image_height) > std::int64_t(MaxPictureBytes())) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        GDIError();
    }
    FImage->FOrientation = imaging::JpegOrientation(c);
    FImage->FColourProfile = imaging::JpegColourProfile(c);
    // A stored 4000 x 3000 picture that is shown turned by a quarter reports width 3000 and height
    // 4000.
    const bool swapped = imaging::SwapsAxes(FImage->FOrientation);
    FImage->FWidth = static_cast<int>(swapped ? c.image_height : c.image_width);
    FImage->FHeight = static_cast<int>(swapped ? c.image_width : c.image_height);
    FImage->FGrayscale = reader.cinfo.jpeg_color_space == JCS_GRAYSCALE;
    FProgressiveEncoding = GuardedCall(&reader.cinfo, jpeg_has_multiple_scans, &reader.cinfo) != 0;
}

// --- stored form -------------------------------------------------------------

void TJPEGImage::WriteData(TStream& stream) {
    TMemoryStream* data = FImage->FData.get();
    auto size = static_cast<std::int32_t>(data ? data->Size() : 0);
    WriteInt32LE(stream, size);
    if (size > 0)
        stream.WriteBuffer(data->Memory(), size);
}

void TJPEGImage::SaveToStream(TStream& stream) {
    JPEGNeeded();
    if (TMemoryStream* data = FImage->FData.get())
        stream.WriteBuffer(data->Memory(), data->Size());
}

void TJPEGImage::JPEGNeeded() {
    if (!FImage->FData)
        Compress();
}

// --- size and emptiness ------------------------------------------------------

bool TJPEGImage::GetEmpty() {
    return !FImage->FData && (!FBitmap || FBitmap->Empty());
}

// A decoded bitmap has the last word on size; without one the header's figure serves at full size,
// and other scales are worked out by the library without decoding pixels.
int TJPEGImage::GetWidth() {
    if (FBitmap)
        return FBitmap->Width();
    if (FScale == jsFullSize)
        return FImage->FWidth;
    CalcOutputDimensions();
    return FScaledWidth;
}

int TJPEGImage::GetHeight() {
    if (FBitmap)
        return FBitmap->Height();
    if (FScale == jsFullSize)
        return FImage->FHeight;
    CalcOutputDimensions();
    return FScaledHeight;
}

void TJPEGImage::SetWidth(int) {
    InvalidOperation(SChangeJPGSize);
}
void TJPEGImage::SetHeight(int) {
    InvalidOperation(SChangeJPGSize);
}

void TJPEGImage::CalcOutputDimensions() {
    if (!FNeedRecalc)
        return;
    // A picture without bytes has nothing to measure.
    if (!FImage->FData) {
        FScaledWidth = FScaledHeight = 0;
        return;
    }
    TJPEGContext jc;
    InitDecompressor(this, jc);
    // Set up only after InitDecompressor has returned, as that function cleans up after itself
    // when it fails.
    TContextRelease release(jc);
    // Measuring is not decoding, so no progress is reported for it.
    jc.d.progress = nullptr;
    // The library rounds scaled sizes up: at half scale 1001 x 750 becomes 501 x 375.
    GuardedCall(&jc.d, jpeg_calc_output_dimensions, &jc.d);
    const bool swapped = imaging::SwapsAxes(FImage->FOrientation);
    FScaledWidth = static_cast<int>(swapped ? jc.d.output_height : jc.d.output_width);
    FScaledHeight = static_cast<int>(swapped ? jc.d.output_width : jc.d.output_height);
    FProgressiveEncoding = GuardedCall(&jc.d, jpeg_has_multiple_scans, &jc.d) != 0;
}

// --- drawing and palette -----------------------------------------------------

void TJPEGImage::Draw(TCanvas* canvas, const TRect& rect) {
    if (TBitmap* bitmap = GetBitmap())
        canvas->StretchDraw(rect, bitmap);
}

// Answers without decoding. The halftone palette is made once, kept in FTempPal and deleted by the
// destructor or SetPalette.
HPALETTE TJPEGImage::GetPalette() {
    if (FBitmap)
        return FBitmap->Palette();
    if (FTempPal)
        return FTempPal;
    if (FPixelFormat == jf24Bit && PaletteScreen()) {
        HDC dc = GetDC(nullptr);
        FTempPal = CreateHalftonePalette(dc);
        ReleaseDC(nullptr, dc);
        return FTempPal;
    }
    return HPALETTE{};
}

void TJPEGImage::SetPalette(HPALETTE value) {
    // Going on with the same handle would delete the palette and then keep it.
    if (value == FTempPal)
        return;
    // Decided before FreeBitmap, while the bitmap's palette can still be compared.
    bool signalChange = FBitmap && value != FBitmap->Palette();
    if (signalChange)
        FreeBitmap();
    if (FTempPal)
        DeleteObject(FTempPal);
    FTempPal = value;
    if (signalChange) {
        FPaletteModified = true;
        Changed(this);
    }
}

// --- setters -----------------------------------------------------------------

void TJPEGImage::SetGrayscale(bool value) {
    if (value == FGrayScale)
        return;
    FreeBitmap();
    FGrayScale = value;
    FPaletteModified = true;
    Changed(this);
}

void TJPEGImage::SetPixelFormat(TJPEGPixelFormat value) {
    if (value == FPixelFormat)
        return;
    FreeBitmap();
    FPixelFormat = value;
    FPaletteModified = true;
    Changed(this);
}

void TJPEGImage::SetPerformance(TJPEGPerformance value) {
    if (value == FPerformance)
        return;
    FreeBitmap();
    FPerformance = value;
    FPaletteModified = true;
    Changed(this);
}

void TJPEGImage::SetScale(TJPEGScale value) {
    if (value == FScale)
        return;
    FreeBitmap();
    FScale = value;
    // Makes GetWidth and GetHeight measure again instead of returning the sizes of the former
    // scale.
    FNeedRecalc = true;
    Changed(this);
}

void TJPEGImage::SetSmoothing(bool value) {
    if (value == FSmoothing)
        return;
    FreeBitmap();
    FSmoothing = value;
    Changed(this);
}

// --- assignment and comparison -----------------------------------------------

void TJPEGImage::Assign(TPersistent* source) {
    if (auto* jpeg = dynamic_cast<TJPEGImage*>(source)) {
        if (jpeg == this)
            return;
        // The source still holds its own reference, so the object outlives the moment before ours
        // is added.
        TSharedImage::Release(std::exchange(FImage, jpeg->FImage));
        FImage->Reference();
        // Pixels decoded from other bytes would no longer belong to these.
        FreeBitmap();
        // Copying pixels the source has already decoded saves decoding them again here.
        if (jpeg->FBitmap) {
            NewBitmap();
            FBitmap->Assign(jpeg->FBitmap.get());
        }
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
        // The fresh data object has no bytes, which is what makes JPEGNeeded compress the new
        // pixels later.
        NewImage();
        NewBitmap();
        FBitmap->Assign(bitmap);
        return;
    }
    TGraphic::Assign(source);
}

void TJPEGImage::AssignTo(TPersistent* dest) {
    if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
        bitmap->Assign(GetBitmap());
        return;
    }
    TGraphic::AssignTo(dest);
}

bool TJPEGImage::Equals(TGraphic* graphic) {
    auto* other = dynamic_cast<TJPEGImage*>(graphic);
    if (other == nullptr)
        return false;
    // Bytes on both sides are left to the general comparison; if either side lacks them, only
    // pictures sharing one data object are equal.
    if (FImage->FData && other->FImage->FData)
        return TGraphic::Equals(graphic);
    return FImage == other->FImage;
}

// --- clipboard ---------------------------------------------------------------

void TJPEGImage::LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) {
    if (!FBitmap)
        NewBitmap();
    FBitmap->LoadFromClipboardFormat(format, data, palette);
}

void TJPEGImage::SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) {
    // With neither bytes nor bitmap the caller's format, data and palette stay untouched.
    if (TBitmap* bitmap = GetBitmap())
        bitmap->SaveToClipboardFormat(format, data, palette);
}

// --- module start-up -----------------------------------------------------------

namespace {

// A JPEG stream that a BMP file carries as its pixels, for the bitmap reader:
// full size, 24 bits (32 for CMYK), whatever the screen.
HBITMAP DecodeJPEGInBitmapFile(TStream& stream) {
    TJPEGImage jpeg;
    // Set explicitly, because the defaults may ask for 8-bit output on a palette screen.
    jpeg.SetPixelFormat(jf24Bit);
    jpeg.SetScale(jsFullSize);
    jpeg.SetPerformance(jpBestQuality);
    jpeg.LoadFromStream(stream);
    TBitmap* bitmap = jpeg.GetBitmap();
    if (bitmap == nullptr)
        return HBITMAP{};
    // Any other format, such as 8 bits per pixel, is widened to 24; 32 bits stay as they are.
    if (bitmap->PixelFormat() != pf24bit && bitmap->PixelFormat() != pf32bit)
        bitmap->SetPixelFormat(pf24bit);
    bitmap->SetHandleType(bmDIB);
    // The handle is detached for the caller, since the bitmap itself goes away with the local
    // picture.
    return bitmap->ReleaseHandle();
}

} // namespace

void InitializeJPEGUnit() {
    InitDefaults();
    SetEmbeddedJPEGDecoder(DecodeJPEGInBitmapFile);
    const std::string description = LoadStr(SJPEGImageFile);
    TPicture::RegisterFileFormat("jpeg", description, TJPEGImage::StaticClass());
    TPicture::RegisterFileFormat("jpg", description, TJPEGImage::StaticClass());
}

void FinalizeJPEGUnit() {
    // The hook is cleared so that the bitmap reader no longer calls into this module;
    // unregistering goes by class, not by extension.
    SetEmbeddedJPEGDecoder(nullptr);
    TPicture::UnregisterGraphicClass(TJPEGImage::StaticClass());
}
