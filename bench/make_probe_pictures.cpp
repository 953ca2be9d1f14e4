// Writes the pictures the whole-process runs with first_draw_probe.cpp use,
// each with a middle of one colour the probe looks for, into FOLDER:
//   small.bmp           100 x 100, ff00ff
//   step/a.jpg, b.jpg   24 megapixels (6000 x 4000), middles ff00ff and 00ffff
//   large.jpg           108 megapixels (12000 x 9000), ff00ff
//   drawing.emf         a chart of 20,000 shapes over an ff00ff ground
// usage: make-probe-pictures FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "synthetic_jpeg.h"
#include "tests/platform/gdi/metafiles/emf_builder.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The middle quarter of the picture in one colour.
void PaintMiddle(std::vector<unsigned char>& rgb, int width, int height, std::uint32_t colour) {
    for (int y = height * 3 / 8; y < height * 5 / 8; ++y)
        for (int x = width * 3 / 8; x < width * 5 / 8; ++x) {
            unsigned char* pixel = &rgb[(std::size_t(y) * width + x) * 3];
            pixel[0] = std::uint8_t(colour >> 16), pixel[1] = std::uint8_t(colour >> 8),
            pixel[2] = std::uint8_t(colour);
        }
}

void WriteJpeg(const fs::path& path, int width, int height, std::uint32_t middle) {
    std::vector<unsigned char> rgb = bench_jpeg::SyntheticRgb(width, height);
    PaintMiddle(rgb, width, height, middle);
    Write(path, bench_jpeg::EncodeJpeg(rgb, width, height, false));
}

void WriteBitmap(const fs::path& path, int side) {
    const std::uint32_t row = std::uint32_t(side) * 3, size = row * std::uint32_t(side);
    std::vector<unsigned char> file{'B', 'M'};
    auto put = [&file](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(std::uint8_t(v >> (8 * i)));
    };
    put(54 + size, 4), put(0, 4), put(54, 4), put(40, 4), put(std::uint32_t(side), 4),
        put(std::uint32_t(side), 4);
    put(1, 2), put(24, 2);
    for (int i = 0; i < 6; ++i)
        put(i == 1 ? size : 0, 4);
    for (std::uint32_t i = 0; i < std::uint32_t(side) * side; ++i)
        file.insert(file.end(), {0xFF, 0x00, 0xFF});
    Write(path, file);
}

// A ground of ff00ff under small outlined shapes that leave the middle
// pixel alone, so that the probe sees the drawing once it is played.
void WriteMetafile(const fs::path& path) {
    constexpr int kSide = 2000, kShapes = 20000;
    emf_test::EmfBuilder b(RECTL{0, 0, kSide * 10, kSide * 10}, SIZEL{kSide, kSide},
                           SIZEL{kSide / 10, kSide / 10});
    b.handles(3);
    b.add(EMR_CREATEBRUSHINDIRECT, emf_test::Fields().u32(1).u32(0).u32(0x00FF00FF).u32(0));
    b.add(EMR_SELECTOBJECT, emf_test::Fields().u32(1));
    b.add(EMR_RECTANGLE, emf_test::Fields().rect(0, 0, kSide, kSide));
    b.add(EMR_CREATEPEN, emf_test::Fields().u32(2).u32(0).i32(1).i32(0).u32(0x00303030));
    b.add(EMR_SELECTOBJECT, emf_test::Fields().u32(2));
    std::mt19937 random(7);
    for (int i = 0; i < kShapes; ++i) {
        const int x = int(random() % (kSide / 2 - 40)) + (i % 2 ? kSide / 2 + 20 : 0);
        const int y = int(random() % (kSide - 40));
        b.add(i % 2 ? EMR_ELLIPSE : EMR_RECTANGLE, emf_test::Fields().rect(x, y, x + 30, y + 30));
    }
    Write(path, b.finish());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make-probe-pictures FOLDER\n", stderr);
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder / "step");
    WriteBitmap(folder / "small.bmp", 100);
    WriteJpeg(folder / "step" / "a.jpg", 6000, 4000, 0xFF00FF);
    WriteJpeg(folder / "step" / "b.jpg", 6000, 4000, 0x00FFFF);
    WriteJpeg(folder / "large.jpg", 12000, 9000, 0xFF00FF);
    WriteMetafile(folder / "drawing.emf");
    return 0;
}
