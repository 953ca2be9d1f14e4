#pragma once
// Fixture files, the reference decoder (djpeg) and small helpers the JPEG tests share.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jpeg/jpeg_image.h"
#include "tests/test_files.h" // ReadFileBytes, WriteFileBytes, ScratchPath

using Bytes = std::vector<std::uint8_t>;

std::string FixturePath(const std::string& name);

// A picture loaded from bytes through LoadFromStream.
std::unique_ptr<TJPEGImage> LoadJpeg(const Bytes& bytes);

// A decoded picture as the reference decoder writes it: top-down rows of
// `channels` bytes per pixel (3 = red, green, blue; 1 = gray).
struct RefImage {
    int width = 0;
    int height = 0;
    int channels = 0;
    Bytes pixels;
    const std::uint8_t* Pixel(int x, int y) const {
        return pixels.data() + (std::size_t(y) * width + x) * channels;
    }
};
// Runs `djpeg <args> -pnm <file>` and parses its PPM/PGM output.
RefImage Djpeg(const std::string& args, const std::string& file);

// Start and end offsets of the longest stretch of entropy-coded scan data.
std::pair<std::size_t, std::size_t> LongestScanData(const Bytes& bytes);

// Offset of the first marker FF <code> at or after `from`; npos when none.
std::size_t FindMarker(const Bytes& bytes, std::uint8_t code, std::size_t from = 2);
