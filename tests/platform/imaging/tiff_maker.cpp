/*
 * Builds TIFF files in memory from page descriptions whose pixels come from a callback. MakeTiff
 * opens a memory-backed libtiff handle and hands it to WritePage once per page. WritePage sets the
 * tags first, because they fix the layout, then sends strips or tiles whose rows PackRow has
 * packed to the page's bit depth. Closing the handle comes before the bytes are returned.
 */
#include "tiff_maker.h"

#include <cstring>
#include <stdexcept>

#include "platform/imaging/tiff_glue.h"

namespace {

// Packs the samples of one row (or one sample plane) MSB first at any depth.
void PackRow(const TiffPage& page, std::uint32_t y, int plane, std::uint32_t x0, std::uint32_t count,
             std::vector<std::uint8_t>& out) {
    // A negative plane means interleaved samples; otherwise just the one named sample of each
    // pixel is packed.
    const int perPixel = plane < 0 ? page.samples : 1;
    const std::size_t bitsPerRow = std::size_t(count) * perPixel * page.bits;
    // Rounds up to whole bytes and clears them, since the loop below only sets bits. Thirteen
    // 1-bit samples take (13 + 7) / 8 = 2 bytes, the last three bits staying zero.
    out.assign((bitsPerRow + 7) / 8, 0);
    std::size_t bit = 0;
    for (std::uint32_t x = x0; x < x0 + count; ++x) {
        // Tiles at the right and bottom edges reach past the picture. The callback is not asked
        // about those positions; they are filled with zeros.
        std::vector<std::uint32_t> s = x < page.width && y < page.height
                                           ? page.pixel(x, y)
                                           : std::vector<std::uint32_t>(page.samples, 0);
        for (int i = 0; i < page.samples; ++i) {
            if (plane >= 0 && i != plane)
                continue;
            const std::uint32_t v = s[std::size_t(i)];
            if (page.bits == 16) {
                std::uint16_t word = std::uint16_t(v);
                std::memcpy(&out[bit / 8], &word, 2); // native order: the library swaps when needed
            } else {
                // With 4-bit samples, the value 5 (0101) starting at bit 4 sets bits 5 and 7,
                // giving 0x04 | 0x01 = 0x05 in the low half of the byte.
                for (int b = page.bits - 1; b >= 0; --b, ++bit)
                    if (v >> b & 1)
                        out[bit / 8] |= std::uint8_t(0x80 >> (bit % 8));
                // The loop has already moved bit forward, so the addition below must be skipped.
                continue;
            }
            bit += page.bits;
        }
    }
}

void WritePage(TIFF* tif, const TiffPage& page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, page.planar);
    // Must come before the quality and predictor tags: libtiff knows those only once the codec
    // that defines them has been selected.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, page.compression);
    if (page.compression == COMPRESSION_JPEG)
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
    if (page.predictor)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, page.predictor);
    if (page.orientation)
        TIFFSetField(tif, TIFFTAG_ORIENTATION, page.orientation);
    if (page.sampleFormat != 0)
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, page.sampleFormat);
    if (!page.iccProfile.empty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, std::uint32_t(page.iccProfile.size()), page.iccProfile.data());
    // The library reverses the bits of each byte as it writes them.
    if (page.fillOrder)
        TIFFSetField(tif, TIFFTAG_FILLORDER, page.fillOrder);
    if (page.extraSample != 0xFFFF)
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &page.extraSample);
    if (page.photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    if (!page.colormap.empty()) {
        // The three runs lie end to end. For 8 bits, 768 entries give n = 256, so red starts at 0,
        // green at 256 and blue at 512.
        const std::size_t n = page.colormap.size() / 3;
        TIFFSetField(tif, TIFFTAG_COLORMAP, &page.colormap[0], &page.colormap[n], &page.colormap[2 * n]);
    }
    // Separate planes are written one sample at a time; contiguous data goes out in a single pass,
    // with -1 passed to PackRow.
    const int planes = page.planar == PLANARCONFIG_SEPARATE ? page.samples : 1;
    std::vector<std::uint8_t> row;
    if (page.tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, page.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, page.tile);
        // The size is asked for only after the tile dimensions are set, as libtiff computes it
        // from them and from the depth and planar tags.
        std::vector<std::uint8_t> tile(std::size_t(TIFFTileSize(tif)));
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t ty = 0; ty < page.height; ty += page.tile)
                for (std::uint32_t tx = 0; tx < page.width; tx += page.tile) {
                    const std::size_t rowBytes = std::size_t(TIFFTileRowSize(tif));
                    for (std::uint32_t r = 0; r < page.tile; ++r) {
                        PackRow(page, ty + r, planes > 1 ? plane : -1, tx, page.tile, row);
                        std::memcpy(&tile[r * rowBytes], row.data(), std::min(rowBytes, row.size()));
                    }
                    TIFFWriteTile(tif, tile.data(), tx, ty, 0, std::uint16_t(plane));
                }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.rowsPerStrip);
        // Plane is the outer loop, so all rows of one sample are written in order before the next
        // sample begins.
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t y = 0; y < page.height; ++y) {
                PackRow(page, y, planes > 1 ? plane : -1, 0, page.width, row);
                if (TIFFWriteScanline(tif, row.data(), y, std::uint16_t(plane)) < 0)
                    throw std::runtime_error("TIFFWriteScanline failed");
            }
    }
    // Finishes this page and leaves the handle with a fresh directory, so the next page starts
    // without these tags.
    TIFFWriteDirectory(tif);
}

} // namespace

Bytes MakeTiff(const std::vector<TiffPage>& pages, bool bigEndian) {
    Bytes out;
    {
        // libtiff reads "b" and "l" after the "w" as big-endian and little-endian. The inner scope
        // destroys the handle, which refers to out, before out is returned.
        imaging::tiff_glue::MemoryFile file(out, bigEndian ? "wb" : "wl");
        if (!file.tif())
            throw std::runtime_error("cannot open a TIFF for writing");
        for (const TiffPage& page : pages)
            WritePage(file.tif(), page);
        if (!file.Close())
            throw std::runtime_error("the library refused the TIFF");
    }
    return out;
}
