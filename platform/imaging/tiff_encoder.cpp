// TIFF writing: 8-bit RGB, or RGBA with the alpha kind of the picture, LZW
// with the horizontal predictor.
#include <vector>

#include "platform/imaging/tiff_glue.h"

namespace imaging {

// Writes the bitmap through libtiff into the caller's vector, which MemoryFile empties first. The
// tags describe the layout and so are set before the first scanline; each row is then reordered to
// red first and handed over. A failure at any stage returns OutOfMemory and may leave a partial
// file in the vector.
Status EncodeTiff(const Bitmap& bitmap, std::vector<std::uint8_t>& out) {
    tiff_glue::MemoryFile file(out);
    TIFF* tif = file.tif();
    if (!tif)
        return Status::OutOfMemory;
    const bool alpha = bitmap.Format() != PixelFormat::Bgr32;
    const int samples = alpha ? 4 : 3;
    Tiff().TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(bitmap.Width()));
    Tiff().TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(bitmap.Height()));
    Tiff().TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    Tiff().TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    Tiff().TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    Tiff().TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    Tiff().TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Must follow the compression tag, because the predictor tag belongs to the LZW codec and is
    // unknown until that is selected.
    Tiff().TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (alpha) {
        const std::uint16_t kind =
            bitmap.Format() == PixelFormat::Pbgra32 ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        Tiff().TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    // The default strip size is worked out from the row size, so width, depth and sample count
    // must already be set.
    Tiff().TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, Tiff().TIFFDefaultStripSize(tif, 0));
    std::vector<std::uint8_t> bgra(bitmap.Stride()), row(std::size_t(bitmap.Width()) * samples);
    for (int y = 0; y < bitmap.Height(); ++y) {
        bitmap.CopyRow(y, bitmap.Format(), bgra.data());
        for (int x = 0; x < bitmap.Width(); ++x) {
            std::uint8_t* dst = &row[std::size_t(x) * samples];
            // Stored B,G,R,A of 10,20,30,255 becomes 30,20,10, followed by 255 only with alpha.
            dst[0] = bgra[4 * x + 2];
            dst[1] = bgra[4 * x + 1];
            dst[2] = bgra[4 * x + 0];
            if (alpha)
                dst[3] = bgra[4 * x + 3];
        }
        if (Tiff().TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) < 0)
            return Status::OutOfMemory;
    }
    // Closed explicitly because errors in the final flush would go unseen in the destructor.
    return file.Close() ? Status::Ok : Status::OutOfMemory;
}

} // namespace imaging
