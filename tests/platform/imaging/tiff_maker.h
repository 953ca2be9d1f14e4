#pragma once
// Small TIFF files made with the library's own writer, one layout at a time,
// so that every decoding path has a fixture whose pixels are known.
#include <cstdint>
#include <functional>
#include <vector>

#include <tiffio.h>

using Bytes = std::vector<std::uint8_t>;

struct TiffPage {
    std::uint32_t width = 8;
    std::uint32_t height = 6;
    std::uint16_t bits = 8;
    std::uint16_t samples = 3;
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t predictor = 0; // 0: no predictor tag
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t orientation = 0;      // 0: no orientation tag
    std::uint16_t fillOrder = 0;        // 0: no fill-order tag (the most significant bit first)
    std::uint16_t extraSample = 0xFFFF; // 0xFFFF: no extra-samples tag
    std::uint16_t sampleFormat = 0;     // 0: no sample-format tag (unsigned samples)
    std::uint32_t rowsPerStrip = 2;
    std::uint32_t tile = 0;                 // tile side, 0 for strips
    std::vector<std::uint16_t> colormap{};  // red, green, blue runs of 1 << bits entries
    std::vector<std::uint8_t> iccProfile{}; // empty: no profile tag
    // The samples of one pixel: `samples` values of `bits` bits.
    std::function<std::vector<std::uint32_t>(std::uint32_t x, std::uint32_t y)> pixel{};
};

// One file holding the pages in order; bigEndian picks the byte order.
Bytes MakeTiff(const std::vector<TiffPage>& pages, bool bigEndian = false);
