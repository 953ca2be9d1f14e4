// The least a program can do to show a TIFF at a given size: let libtiff read
// the file (mapped, as it does by default) into 32-bit pixels with its RGBA
// reader, stretch them nearest-neighbour into a 32-bit surface, and write that
// surface as a BMP. It is the yardstick for pelorim-render's whole-process
// time and memory on TIFF files.
//
//   tiff-render-minimal IN.tif OUT.bmp [WIDTHxHEIGHT]   (default 1920x1080)
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <tiffio.h>

#include "huge_page_buffer.h"
#include "minimal_bmp_writer.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::unique_ptr<HugePageBuffer<std::uint32_t>> abgr; // libtiff's order: R in the low byte, top row first
};

bool Decode(const char* path, Picture& picture) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(path, "r");
    if (tif == nullptr)
        return false;
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    picture.width = int(width);
    picture.height = int(height);
    picture.abgr = std::make_unique<HugePageBuffer<std::uint32_t>>(std::size_t(width) * height);
    const bool ok =
        TIFFReadRGBAImageOriented(tif, width, height, picture.abgr->data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
    return ok;
}

std::unique_ptr<HugePageBuffer<std::uint32_t>> Stretch(const Picture& p, int width, int height) {
    auto surface = std::make_unique<HugePageBuffer<std::uint32_t>>(std::size_t(width) * height);
    std::vector<int> sourceX(width);
    for (int x = 0; x < width; ++x)
        sourceX[x] = int(std::int64_t(x) * p.width / width);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* src = &(*p.abgr)[std::size_t(std::int64_t(y) * p.height / height) * p.width];
        std::uint32_t* dst = &(*surface)[std::size_t(y) * width];
        for (int x = 0; x < width; ++x) {
            const std::uint32_t s = src[sourceX[x]];
            dst[x] = (s & 0xFF) << 16 | (s & 0xFF00) | (s >> 16 & 0xFF); // to blue first
        }
    }
    return surface;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s IN.tif OUT.bmp [WIDTHxHEIGHT]\n", argv[0]);
        return 2;
    }
    int width = 1920, height = 1080;
    if (argc > 3 && std::sscanf(argv[3], "%dx%d", &width, &height) != 2)
        return 2;
    Picture picture;
    if (!Decode(argv[1], picture))
        return 1;
    auto surface = Stretch(picture, width, height);
    return WriteBmp(argv[2], *surface, width, height) ? 0 : 1;
}
