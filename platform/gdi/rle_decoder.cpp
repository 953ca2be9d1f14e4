// BI_RLE8 and BI_RLE4 decoding. The stream is untrusted: every read checks
// what is left, and pixels outside the picture are dropped, never written.
#include "platform/gdi/gdi_internal.h"

namespace pelorim::gdi {
namespace {

class RleReader {
  public:
    RleReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool read(std::uint8_t& out) {
        if (pos_ >= size_)
            return false;
        out = data_[pos_++];
        return true;
    }
    bool skip(std::size_t n) {
        if (size_ - pos_ < n)
            return false;
        pos_ += n;
        return true;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

struct RleCanvas {
    std::vector<std::uint8_t>& indices;
    int width, height;
    bool bottomUp;
    int x = 0, y = 0; // y counts scan lines in stream order

    void put(std::uint8_t value) {
        if (x < width && y < height) {
            int row = bottomUp ? height - 1 - y : y;
            indices[std::size_t(row) * width + x] = value;
        }
        ++x;
    }
};

} // namespace

bool decodeRle(const std::uint8_t* data, std::size_t size, int bpp, int width, int height, bool bottomUp,
               std::vector<std::uint8_t>& indices) {
    if (bpp != 8 && bpp != 4)
        return false;
    indices.assign(std::size_t(width) * height, 0);
    RleReader in(data, size);
    RleCanvas canvas{indices, width, height, bottomUp};
    std::uint8_t count, value;
    while (canvas.y < height && in.read(count) && in.read(value)) {
        if (count > 0) { // a run of one value (RLE4: two alternating nibbles)
            for (int i = 0; i < count && canvas.x < width; ++i)
                canvas.put(bpp == 8 ? value : ((i & 1) ? (value & 0xF) : (value >> 4)));
            continue;
        }
        switch (value) {
        case 0: // end of line
            canvas.x = 0;
            ++canvas.y;
            break;
        case 1: // end of bitmap
            return true;
        case 2: { // delta
            std::uint8_t dx, dy;
            if (!in.read(dx) || !in.read(dy))
                return true;
            canvas.x += dx;
            canvas.y += dy;
            break;
        }
        default: { // absolute run of `value` pixels, padded to a 16-bit boundary
            const int n = value;
            std::size_t bytes = bpp == 8 ? std::size_t(n) : std::size_t(n + 1) / 2;
            std::uint8_t b = 0;
            for (int i = 0; i < n; ++i) {
                if (bpp == 8 || (i & 1) == 0)
                    if (!in.read(b))
                        return true;
                canvas.put(bpp == 8 ? b : ((i & 1) ? (b & 0xF) : (b >> 4)));
            }
            if (bytes & 1)
                in.skip(1);
            break;
        }
        }
    }
    return true;
}

} // namespace pelorim::gdi
