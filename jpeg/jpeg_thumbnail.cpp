#include "jpeg/jpeg_thumbnail.h"

#include <algorithm>

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_decode.h"
#include "jpeg/jpeg_upright.h"
#include "platform/gdi/gdi.h"
#include "platform/imaging/jpeg_metadata.h"

using namespace jpeg_glue;

namespace {

constexpr JDIMENSION kRowsPerCall = 16;
// The library's fast Huffman path runs only while the buffer holds a few
// whole MCUs' worth of data; a large picture is mostly entropy decoding.
constexpr std::size_t kFileBufferSize = 64 * 1024;

void PrepareScaledDecode(jpeg_decompress_struct& d, int minLargerSide) {
    d.scale_num = 1;
    d.scale_denom = ThumbnailScaleDenominator(d.image_width, d.image_height, minLargerSide);
    // The library converts gray and YCbCr to the bitmap's byte order itself;
    // CMYK comes as it is stored and is converted row by row.
    if (d.out_color_space != JCS_CMYK)
        d.out_color_space = JCS_EXT_BGRX;
    d.dct_method = JDCT_ISLOW;
}

// CMYK rows become colours as they come, through the file's profile when it
// has one that fits them.
void ReadAllRows(jpeg_decompress_struct& d, const icm::ColourConversion* colour, TBitmap& bitmap) {
    const bool cmyk = d.out_color_space == JCS_CMYK;
    const icm::PixelLayout cmykLayout = CmykLayoutOf(d);
    const bool cmykProfile = cmyk && colour != nullptr && colour->Fits(cmykLayout);
    const int width = bitmap.Width();
    JSAMPROW rows[kRowsPerCall];
    while (d.output_scanline < d.output_height) {
        const JDIMENSION first = d.output_scanline;
        const JDIMENSION count = std::min(kRowsPerCall, d.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = static_cast<JSAMPROW>(bitmap.ScanLine(int(first + i)));
        const JDIMENSION read = GuardedCall(&d, jpeg_read_scanlines, &d, rows, count);
        if (read == 0)
            break;
        if (cmykProfile)
            for (JDIMENSION i = 0; i < read; ++i)
                colour->Convert(cmykLayout, rows[i], 0, width, 1);
        else if (cmyk)
            for (JDIMENSION i = 0; i < read; ++i) {
                auto* pixels = reinterpret_cast<RGBQUAD*>(rows[i]);
                std::transform(pixels, pixels + width, pixels, CMYKToRGB);
            }
    }
}

} // namespace

unsigned ThumbnailScaleDenominator(unsigned width, unsigned height, int minLargerSide) {
    const unsigned larger = std::max(width, height);
    for (unsigned denominator = 8; denominator > 1; denominator /= 2)
        if ((larger + denominator - 1) / denominator >= unsigned(std::max(minLargerSide, 1)))
            return denominator;
    return 1;
}

void DecodeJpegThumbnail(TStream& stream, int minLargerSide, TBitmap& bitmap) {
    TJPEGContext jc;
    jpeg_decompress_struct& d = jc.d;
    AttachErrorManager(d, jc.err);
    CreateDecompressor(d);
    TContextRelease release(jc);
    d.mem->max_memory_to_use = static_cast<long>(std::min<std::size_t>(MaxPictureBytes(), 0x7FFFFFFF));
    JpegStreamSource(d, stream, kFileBufferSize);
    GuardedCall(&d, imaging::KeepPictureMetadata, &d);
    GuardedCall(&d, jpeg_read_header, &d, TRUE);
    // The kept markers go with the library's image memory when it finishes.
    const imaging::Orientation orientation = imaging::JpegOrientation(d);
    const std::shared_ptr<const icm::ColourConversion> colour =
        icm::ConversionToSrgb(imaging::JpegColourProfile(d));
    const bool gray = d.jpeg_color_space == JCS_GRAYSCALE;
    PrepareScaledDecode(d, minLargerSide);
    GuardedCall(&d, jpeg_start_decompress, &d);
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetSize(int(d.output_width), int(d.output_height));
    ReadAllRows(d, colour.get(), bitmap);
    GuardedCall(&d, jpeg_finish_decompress, &d);
    if (colour && d.out_color_space != JCS_CMYK)
        colour->Convert(gray ? icm::PixelLayout::GrayBgrx : icm::PixelLayout::Bgrx,
                        static_cast<std::uint8_t*>(bitmap.ScanLine(0)), RowStep(bitmap), bitmap.Width(),
                        bitmap.Height());
    TurnUpright(bitmap, orientation);
}
