#pragma once
// A photograph-like picture and its JPEG, made when a benchmark starts so
// that nothing large is stored.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/jpeg_segments.h"

namespace bench_jpeg {

// Smooth gradients with texture, so the entropy coder has realistic work;
// red, green and blue bytes, top row first.
inline std::vector<unsigned char> SyntheticRgb(int width, int height) {
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = &rgb[std::size_t(y) * width * 3];
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int noise = int(seed >> 27) - 16;
            row[3 * x + 0] = static_cast<unsigned char>(std::clamp((x * 255) / width + noise, 0, 255));
            row[3 * x + 1] = static_cast<unsigned char>(std::clamp((y * 255) / height + noise, 0, 255));
            row[3 * x + 2] =
                static_cast<unsigned char>(std::clamp(((x ^ y) & 0xFF) / 2 + 64 + noise, 0, 255));
        }
    }
    return rgb;
}

// The picture as a 4:2:0 JPEG of quality 90, baseline or progressive.
inline std::vector<unsigned char> EncodeJpeg(const std::vector<unsigned char>& rgb, int width, int height,
                                             bool progressive) {
    return jpeg_segments::Encode(
        width, height, 3, [&](int x, int y, int c) { return rgb[(std::size_t(y) * width + x) * 3 + c]; },
        [progressive](jpeg_compress_struct& c) {
            jpeg_set_quality(&c, 90, TRUE);
            c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 2;
            if (progressive)
                jpeg_simple_progression(&c);
        });
}

} // namespace bench_jpeg
