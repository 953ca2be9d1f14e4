// The least a program can do to show a JPEG at a given size: decode it with
// the library (float inverse DCT, blue-first rows), stretch it nearest-
// neighbour into a 32-bit surface, and write that surface as a BMP. It is the
// yardstick for pelorim-render's whole-process time and memory.
//
//   jpeg-render-minimal IN.jpg OUT.bmp [WIDTHxHEIGHT]   (default 1920x1080)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "huge_page_buffer.h"
#include "minimal_bmp_writer.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::size_t stride = 0;
    std::unique_ptr<HugePageBuffer<std::uint8_t>> bgr;
};

bool Decode(const char* path, Picture& picture) {
    FILE* in = std::fopen(path, "rb");
    if (in == nullptr)
        return false;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, in);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGR;
    d.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&d);
    picture.width = int(d.output_width);
    picture.height = int(d.output_height);
    picture.stride = std::size_t(picture.width) * 3;
    picture.bgr = std::make_unique<HugePageBuffer<std::uint8_t>>(picture.stride * picture.height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[16];
        JDIMENSION n = d.output_height - d.output_scanline < 16 ? d.output_height - d.output_scanline : 16;
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = &(*picture.bgr)[(d.output_scanline + i) * picture.stride];
        jpeg_read_scanlines(&d, rows, n);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(in);
    return true;
}

std::unique_ptr<HugePageBuffer<std::uint32_t>> Stretch(const Picture& p, int width, int height) {
    auto surface = std::make_unique<HugePageBuffer<std::uint32_t>>(std::size_t(width) * height);
    std::vector<int> sourceX(width);
    for (int x = 0; x < width; ++x)
        sourceX[x] = int(std::int64_t(x) * p.width / width);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = &(*p.bgr)[std::size_t(std::int64_t(y) * p.height / height) * p.stride];
        std::uint32_t* dst = &(*surface)[std::size_t(y) * width];
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* s = src + 3 * sourceX[x];
            dst[x] = std::uint32_t(s[0]) | std::uint32_t(s[1]) << 8 | std::uint32_t(s[2]) << 16;
        }
    }
    return surface;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s IN.jpg OUT.bmp [WIDTHxHEIGHT]\n", argv[0]);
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
