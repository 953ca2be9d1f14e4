/*
 * Writes test bitmaps to fixed paths in /tmp and returns the path. The headers carry the pixel
 * data's size and go out first, so MakeUncompressed works that size out from the stride, while
 * MakeRle8 codes the whole picture in memory before it opens its file. Both then go through
 * WriteHeaders and PutBytes. The height is positive, so the first row written is the bottom one.
 */
#pragma once
// The large BMP files the benchmarks read, made in /tmp when a bench starts so
// that nothing large is stored: 6000 x 4000 pixels, uncompressed or RLE8.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace bench_files {

inline constexpr int kWidth = 6000;
inline constexpr int kHeight = 4000;

inline void PutBytes(std::ofstream& out, const void* p, std::size_t n) {
    out.write(static_cast<const char*>(p), std::streamsize(n));
}

inline void WriteHeaders(std::ofstream& out, int bits, DWORD compression, DWORD pixelBytes, int colors) {
    // Pixels start after the two headers and the palette: 54 without colours, 14 + 40 + 256 * 4 =
    // 1078 with 256.
    const DWORD offBits = 14 + 40 + DWORD(colors) * 4;
    BITMAPFILEHEADER bmf{0x4D42, offBits + pixelBytes, 0, 0, offBits};
    BITMAPINFOHEADER bi{40, kWidth, kHeight, 1, WORD(bits), compression, pixelBytes, 0, 0, DWORD(colors), 0};
    PutBytes(out, &bmf, sizeof(bmf));
    PutBytes(out, &bi, sizeof(bi));
    for (int i = 0; i < colors; ++i) {
        const RGBQUAD q{BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
        PutBytes(out, &q, sizeof(q));
    }
}

inline std::string MakeUncompressed(int bits) {
    const std::string path = "/tmp/pelorim_bench_" + std::to_string(bits) + ".bmp";
    // BMP rows are padded to whole 4-byte units: 6000 pixels of 24 bits are 144000 bits, 4500
    // units, 18000 bytes.
    const std::size_t stride = ((std::size_t(kWidth) * bits + 31) / 32) * 4;
    std::ofstream out(path, std::ios::binary);
    WriteHeaders(out, bits, BI_RGB, DWORD(stride * kHeight), bits == 8 ? 256 : 0);
    std::vector<std::uint8_t> row(stride);
    for (int y = 0; y < kHeight; ++y) {
        for (std::size_t i = 0; i < stride; ++i)
            row[i] = std::uint8_t(i * 3 + y);
        PutBytes(out, row.data(), row.size());
    }
    return path;
}

inline std::string MakeRle8() {
    const std::string path = "/tmp/pelorim_bench_rle8.bmp";
    std::vector<std::uint8_t> data;
    for (int y = 0; y < kHeight; ++y) {
        // Runs of varying length with an absolute stretch, like a scanned drawing.
        int x = 0;
        while (x < kWidth) {
            // A run is 40 to 239 pixels, cut at the row's end. It is at least 1, which matters
            // because a count byte of 0 starts an escape.
            const int run = std::min(kWidth - x, 40 + (x + y) % 200);
            data.push_back(std::uint8_t(std::min(run, 255)));
            data.push_back(std::uint8_t((x / 7 + y) & 0xFF));
            x += std::min(run, 255);
            if (x + 8 <= kWidth && (y + x) % 5 == 0) {
                // Escape 0 with count 8 introduces eight literal pixels; an even count needs no
                // padding byte.
                data.insert(data.end(), {0, 8, 1, 2, 3, 4, 5, 6, 7, 8});
                x += 8;
            }
        }
        // 0, 0 ends the row; 0, 1 below ends the bitmap.
        data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    std::ofstream out(path, std::ios::binary);
    WriteHeaders(out, 8, BI_RLE8, DWORD(data.size()), 256);
    PutBytes(out, data.data(), data.size());
    return path;
}

} // namespace bench_files
