// BMP files: the headers are checked here, the pixels of every depth and
// compression are converted by the raster layer's DIB transfer.
#include <cstring>
#include <vector>

#include "platform/imaging/codecs.h"

namespace imaging {
namespace {

std::uint32_t ReadLE32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t ReadLE16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

constexpr std::size_t kFileHeader = sizeof(BITMAPFILEHEADER);

struct Layout {
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // rows, always positive
    unsigned bits = 0;
    std::uint32_t compression = BI_RGB;
    std::size_t tableBytes = 0;
};

bool ReadLayout(Bytes data, Layout& l) {
    if (data.size() < kFileHeader + 12)
        return false;
    const std::uint8_t* h = data.data() + kFileHeader;
    l.headerSize = ReadLE32(h);
    std::uint32_t colors = 0;
    if (l.headerSize == 12) {
        l.width = ReadLE16(h + 4);
        l.height = ReadLE16(h + 6);
        l.bits = ReadLE16(h + 10);
        l.tableBytes = l.bits <= 8 ? (std::size_t(1) << l.bits) * 3 : 0;
        return true;
    }
    if (l.headerSize < 40 || l.headerSize > 124 || data.size() < kFileHeader + l.headerSize)
        return false;
    l.width = std::int32_t(ReadLE32(h + 4));
    const std::int32_t height = std::int32_t(ReadLE32(h + 8));
    l.height = height < 0 ? -std::int64_t(height) : height;
    l.bits = ReadLE16(h + 14);
    l.compression = ReadLE32(h + 16);
    colors = ReadLE32(h + 32);
    if (l.bits <= 8)
        l.tableBytes = std::size_t(colors == 0 || colors > 256u ? 1u << l.bits : colors) * 4;
    // The 40-byte header keeps its bit-field masks behind it.
    if (l.headerSize == 40 && l.compression == BI_BITFIELDS)
        l.tableBytes = 12;
    if (l.headerSize == 40 && l.compression == BI_ALPHABITFIELDS)
        l.tableBytes = 16;
    return true;
}

} // namespace

Status DecodeBmp(Bytes data, std::shared_ptr<Bitmap>& frame) {
    Layout l;
    if (!ReadLayout(data, l) || l.width <= 0 || l.height <= 0 || l.bits == 0 || l.bits > 32)
        return Status::BadData;
    if (Status s = CheckDecodedSize(std::uint64_t(l.width), std::uint64_t(l.height)); Failed(s))
        return s;
    const std::size_t describedBytes = l.headerSize + l.tableBytes;
    if (data.size() - kFileHeader < describedBytes)
        return Status::BadData;
    std::size_t offset = ReadLE32(data.data() + 10);
    if (offset < kFileHeader + describedBytes || offset >= data.size())
        offset = kFileHeader + describedBytes;
    if (offset >= data.size())
        return Status::BadData;
    const std::size_t available = data.size() - offset;

    // An aligned copy of the header and its table, as the raster layer reads it.
    std::vector<std::uint32_t> info((describedBytes + 3) / 4 + 1, 0);
    std::memcpy(info.data(), data.data() + kFileHeader, describedBytes);
    auto* bitmapInfo = reinterpret_cast<BITMAPINFO*>(info.data());
    if (l.compression == BI_RLE8 || l.compression == BI_RLE4) {
        // The run data end where the file does when the header says otherwise.
        if (l.headerSize < 40)
            return Status::BadData;
        DWORD& size = bitmapInfo->bmiHeader.biSizeImage;
        if (size == 0 || size > available)
            size = DWORD(std::min<std::size_t>(available, 0xFFFFFFFF));
    } else {
        const std::uint64_t stride = (std::uint64_t(l.width) * l.bits + 31) / 32 * 4;
        if (stride * std::uint64_t(l.height) > available)
            return Status::BadData;
    }
    BitmapWriter out;
    if (Status s = BitmapWriter::Allocate(int(l.width), int(l.height), PixelFormat::Bgr32, out); Failed(s))
        return s;
    if (SetDIBits(HDC{}, out.Section(), 0, UINT(l.height), data.data() + offset, bitmapInfo,
                  DIB_RGB_COLORS) <= 0)
        return Status::BadData;
    // The fourth byte of a bitmap is not alpha to a viewer of BMP files.
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x)
            out.Row(y)[4 * x + 3] = 255;
    frame = out.Finish();
    return Status::Ok;
}

} // namespace imaging
