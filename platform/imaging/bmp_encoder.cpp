// BMP writing: 24 bits for opaque pictures, 32 bits with straight alpha
// otherwise; rows bottom up as most readers expect.
#include <cstring>
#include <vector>

#include "platform/imaging/codecs.h"

namespace imaging {
namespace {

// Sizes the whole file first, fills one zeroed buffer, stores the header fields little-endian at
// fixed offsets and then copies the rows in reverse order. Header fields and row padding that are
// not written therefore stay zero, and the buffer must have its full size before any field is
// stored.
void PutLE(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + i] = std::uint8_t(value >> (8 * i));
}

} // namespace

Status EncodeBmp(const Bitmap& bitmap, std::vector<std::uint8_t>& out) {
    const bool alpha = bitmap.Format() != PixelFormat::Bgr32;
    const int bits = alpha ? 32 : 24;
    // Rows are padded to 4 bytes: 3 pixels at 24 bits take 9 bytes, rounded up to 12.
    const std::size_t stride = (std::size_t(bitmap.Width()) * bits / 8 + 3) & ~std::size_t(3);
    const std::size_t headers = 14 + 40;
    const std::uint64_t total = headers + std::uint64_t(stride) * bitmap.Height();
    // The size field has 32 bits, so a larger file is refused before anything is allocated.
    if (total > 0xFFFFFFFFu)
        return Status::Unsupported;
    out.assign(std::size_t(total), 0);
    out[0] = 'B', out[1] = 'M';
    PutLE(out, 2, std::uint32_t(total), 4);
    PutLE(out, 10, std::uint32_t(headers), 4);
    PutLE(out, 14, 40, 4);
    PutLE(out, 18, std::uint32_t(bitmap.Width()), 4);
    PutLE(out, 22, std::uint32_t(bitmap.Height()), 4);
    PutLE(out, 26, 1, 2);
    PutLE(out, 28, std::uint32_t(bits), 2);
    PutLE(out, 34, std::uint32_t(stride * bitmap.Height()), 4);
    std::vector<std::uint8_t> row(bitmap.Stride());
    for (int y = 0; y < bitmap.Height(); ++y) {
        bitmap.CopyRow(y, alpha ? PixelFormat::Bgra32 : PixelFormat::Bgr32, row.data());
        std::uint8_t* dst = &out[headers + stride * std::size_t(bitmap.Height() - 1 - y)];
        // The fetched row has 4 bytes per pixel in both formats; at 24 bits the fourth is dropped.
        for (int x = 0; x < bitmap.Width(); ++x)
            std::memcpy(dst + std::size_t(x) * (bits / 8), &row[4 * x], bits / 8);
    }
    return Status::Ok;
}

} // namespace imaging
