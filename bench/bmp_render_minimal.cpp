// The least a BMP render can do: read an uncompressed 24- or 32-bit file's
// pixels into one buffer, nearest-pixel stretch them onto a 32-bit surface and
// write a PPM. pelorim-render is measured against this program.
//
// usage: bmp-render-minimal IN.bmp OUT.ppm WIDTH HEIGHT
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "huge_page_buffer.h"

namespace {

// One read may return fewer bytes than asked, so this loops until the buffer is full. End of file
// before that counts as failure, just as an error does.
bool ReadAll(int fd, void* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, size - done);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

std::uint32_t Le32(const std::uint8_t* p) {
    // The top byte is widened to unsigned first, as shifting 0x80 or more by 24 would run into an
    // int's sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    const int outW = std::atoi(argv[3]), outH = std::atoi(argv[4]);
    const int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0)
        return 1;
    std::uint8_t head[54];
    if (!ReadAll(fd, head, sizeof head))
        return 1;
    const std::uint32_t offBits = Le32(head + 10);
    const int width = int(Le32(head + 18));
    const int height = int(Le32(head + 22));
    const int bits = head[28];
    // A negative height, which marks a top-down file, is refused here, so the row arithmetic below
    // can count on bottom-up rows.
    if ((bits != 24 && bits != 32) || width <= 0 || height <= 0)
        return 1;
    const std::size_t stride = ((std::size_t(width) * bits + 31) / 32) * 4;
    const std::size_t size = stride * std::size_t(height);
    auto file = std::make_unique<HugePageBuffer<std::uint8_t>>(size);
    std::uint8_t* pixels = file->data();
    // The seek goes by the header's offset, since a longer info header may lie before the pixels.
    if (::lseek(fd, offBits, SEEK_SET) < 0 || !ReadAll(fd, pixels, size))
        return 1;
    ::close(fd);

    HugePageBuffer<std::uint32_t> surface(std::size_t(outW) * outH);
    const int bpp = bits / 8;
    for (int y = 0; y < outH; ++y) {
        // The product is taken in 64 bits. With 4000 rows onto 1080, y = 540 gives row 2000, and
        // the result stays below height because y is below outH.
        const int sy = int(std::int64_t(y) * height / outH);
        // Row 0 of the picture is the last one stored.
        const std::uint8_t* row = pixels + std::size_t(height - 1 - sy) * stride;
        std::uint32_t* out = &surface[std::size_t(y) * outW];
        for (int x = 0; x < outW; ++x) {
            const std::uint8_t* p = row + std::size_t(std::int64_t(x) * width / outW) * bpp;
            // Blue ends up in the low byte; the fourth byte of a 32-bit pixel is dropped.
            out[x] = p[0] | (p[1] << 8) | (std::uint32_t(p[2]) << 16);
        }
    }
    // The output needs only the surface, so the file's pixels are released before it is written.
    file.reset();

    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f)
        return 1;
    std::fprintf(f, "P6\n%d %d\n255\n", outW, outH);
    std::vector<std::uint8_t> line(std::size_t(outW) * 3);
    for (int y = 0; y < outH; ++y) {
        for (int x = 0; x < outW; ++x) {
            const std::uint32_t c = surface[std::size_t(y) * outW + x];
            // PPM wants red first, the reverse of the surface's byte order.
            line[std::size_t(x) * 3] = std::uint8_t(c >> 16);
            line[std::size_t(x) * 3 + 1] = std::uint8_t(c >> 8);
            line[std::size_t(x) * 3 + 2] = std::uint8_t(c);
        }
        std::fwrite(line.data(), 1, line.size(), f);
    }
    // fclose flushes what is still buffered, so a failure to write that out shows in the exit
    // code.
    return std::fclose(f) == 0 ? 0 : 1;
}
