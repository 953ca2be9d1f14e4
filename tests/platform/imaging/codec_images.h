#pragma once
// Small pictures in every container, made with the libraries' own encoders,
// and the decoded pixels read back as blue, green, red, alpha words.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/imaging/imaging.h"
#include "tiff_maker.h"

// One pixel as it is stored in memory: 0xAARRGGBB.
using Pixel = std::uint32_t;
constexpr Pixel Bgra(int r, int g, int b, int a = 255) {
    return Pixel(a) << 24 | Pixel(r) << 16 | Pixel(g) << 8 | Pixel(b);
}

// The pixels of a decoded bitmap in the given format, rows top first.
std::vector<Pixel> PixelsOf(const imaging::Bitmap& bitmap, imaging::PixelFormat format);

struct PngSpec {
    int colorType;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<std::uint8_t> trns{};       // tRNS chunk payload, empty for none
    std::vector<std::uint8_t> iccProfile{}; // iCCP chunk's profile, empty for none
};
// A 8 x 6 PNG whose samples come from `sample(x, y, channel)` at the bit depth the description asks for.
Bytes MakePng(const PngSpec& spec, std::uint32_t (*sample)(int x, int y, int channel), int width = 8,
              int height = 6);

// A GIF of `width` x `height` on a screen of the same size; index = (x + y) % 4;
// colour `transparent` transparent (kNoTransparency: none); further frames after the first.
constexpr int kNoTransparency = -1;
Bytes MakeGif(int width, int height, int transparent, bool interlaced, int frames = 1);

// A lossless WebP of the given straight BGRA pixels.
Bytes MakeWebp(const std::vector<Pixel>& pixels, int width, int height);
// The WebP file with the colour profile in an ICCP chunk.
Bytes WithWebpProfile(const Bytes& webp, const Bytes& profile);
// A lossless animated WebP, one frame of straight BGRA pixels per entry.
Bytes MakeAnimatedWebp(const std::vector<std::vector<Pixel>>& frames, int width, int height);

// A progressive one-component JPEG, the library's simple progression.
Bytes MakeProgressiveGrayJpeg(int width, int height);
// A four-component JPEG of the samples as given, at the best quality; with or
// without the Adobe marker that says they are stored inverted (255: no ink).
Bytes MakeCmykJpeg(int width, int height, bool adobe, std::uint8_t (*sample)(int x, int y, int component));

// Decodes with a fresh factory; the status, with the frame when it is Ok.
imaging::Status DecodeBytes(const Bytes& bytes, std::shared_ptr<imaging::Bitmap>& frame);
