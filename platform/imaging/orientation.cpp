// The orientation tag of Exif blocks, and the turn of stored pixels upright.
#include "platform/imaging/orientation.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/row_bands.h"

namespace imaging {
namespace {

// The Exif block is a small TIFF file of its own; every offset in it counts
// from its header, and any of them may point anywhere.
class ExifReader {
  public:
    explicit ExifReader(std::span<const std::uint8_t> tiff) : FTiff(tiff) {}

    bool ReadByteOrder() {
        // These eight bytes are the whole header: byte order, magic number and the offset of the
        // first directory.
        if (FTiff.size() < 8)
            return false;
        if (FTiff[0] == 'I' && FTiff[1] == 'I')
            FBigEndian = false;
        else if (FTiff[0] == 'M' && FTiff[1] == 'M')
            FBigEndian = true;
        else
            return false;
        std::uint16_t magic = 0;
        // Read in the order just found, so FBigEndian must be set by now; a wrong order would give
        // 42 << 8 instead.
        return Read16(2, magic) && magic == 42;
    }

    bool Read16(std::size_t at, std::uint16_t& value) const {
        // Subtracting after the first test keeps a huge offset from wrapping round, as at + 2
        // could. With 10 bytes, at = 8 passes and at = 9 leaves one byte and fails.
        if (at > FTiff.size() || FTiff.size() - at < 2)
            return false;
        const std::uint8_t* p = FTiff.data() + at;
        // The bytes 01 12 give 0x0112 in big-endian order and 0x1201 in little-endian order.
        value = FBigEndian ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
        return true;
    }

    bool Read32(std::size_t at, std::uint32_t& value) const {
        std::uint16_t first = 0, second = 0;
        if (!Read16(at, first) || !Read16(at + 2, second))
            return false;
        // The half that comes first is the high one only in big-endian order: 08 00 00 00 in a
        // little-endian block gives first = 8, second = 0 and so 8.
        value = FBigEndian ? std::uint32_t(first) << 16 | second : std::uint32_t(second) << 16 | first;
        return true;
    }

  private:
    std::span<const std::uint8_t> FTiff;
    // Means nothing until ReadByteOrder has succeeded; Read16 and Read32 both depend on it.
    bool FBigEndian = false;
};

constexpr std::uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
// Tag (2 bytes), type (2), count (4), then the value or its offset (4).
constexpr std::size_t kEntrySize = 12;

// Copies the upright picture a tile at a time: when the axes swap, a tile's
// rows read the stored picture down a few dozen columns, which stay in the
// cache until the tile is done, instead of one row of cache misses per pixel.
template <int BytesPerPixel>
void CopyTiles(const std::uint8_t* origin, std::ptrdiff_t stepX, std::ptrdiff_t stepY, int width,
               int firstRow, int endRow, int tileSide, std::uint8_t* upright, std::ptrdiff_t uprightStride) {
    // Tiles start at firstRow and are clipped at endRow and width, so a call writes only its own
    // rows. A width of 100 with a side of 64 gives columns 0 to 63 and 64 to 99.
    for (int top = firstRow; top < endRow; top += tileSide) {
        const int bottom = std::min(endRow, top + tileSide);
        for (int left = 0; left < width; left += tileSide) {
            const int right = std::min(width, left + tileSide);
            for (int y = top; y < bottom; ++y) {
                // Each row's start is computed afresh from origin, in ptrdiff_t because the steps
                // may be negative and the products may exceed an int.
                const std::uint8_t* from = origin + y * stepY + left * stepX;
                std::uint8_t* to = upright + y * uprightStride + std::ptrdiff_t(left) * BytesPerPixel;
                for (int x = left; x < right; ++x, from += stepX, to += BytesPerPixel)
                    std::memcpy(to, from, BytesPerPixel);
            }
        }
    }
}

} // namespace

Orientation OrientationOfTag(std::uint32_t value) {
    return value >= 1 && value <= 8 ? Orientation(value) : Orientation::TopLeft;
}

Orientation ExifOrientation(std::span<const std::uint8_t> app1) {
    if (app1.size() < sizeof kExifSignature ||
        !std::equal(std::begin(kExifSignature), std::end(kExifSignature), app1.begin()))
        return Orientation::TopLeft;
    // The reader gets the block without its signature, because offsets inside count from the TIFF
    // header.
    ExifReader reader(app1.subspan(sizeof kExifSignature));
    std::uint32_t directory = 0;
    std::uint16_t entries = 0;
    // The order matters: ReadByteOrder settles how the directory offset at byte 4 is read, and
    // that offset says where the entry count lies.
    if (!reader.ReadByteOrder() || !reader.Read32(4, directory) || !reader.Read16(directory, entries))
        return Orientation::TopLeft;
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Entries follow the two-byte count: with the directory at 8, entry 0 is at 10 and entry 1
        // at 22. A count larger than the data ends the loop at the first failed read.
        const std::size_t entry = std::size_t(directory) + 2 + i * kEntrySize;
        std::uint16_t tag = 0, type = 0, value = 0;
        std::uint32_t count = 0;
        if (!reader.Read16(entry, tag) || !reader.Read16(entry + 2, type) || !reader.Read32(entry + 4, count))
            return Orientation::TopLeft;
        if (tag != kOrientationTag)
            continue;
        // A single short sits in the first two bytes of the value field in either byte order, so
        // it is read in place with no offset to follow.
        if (type != kTypeShort || count != 1 || !reader.Read16(entry + 8, value))
            return Orientation::TopLeft;
        return OrientationOfTag(value);
    }
    return Orientation::TopLeft;
}

void WriteUpright(Orientation orientation, const std::uint8_t* stored, std::ptrdiff_t storedStride, int width,
                  int height, int bytesPerPixel, std::uint8_t* upright, std::ptrdiff_t uprightStride) {
    const std::ptrdiff_t pixel = bytesPerPixel;
    const std::ptrdiff_t lastColumn = std::ptrdiff_t(width - 1) * pixel;
    const std::ptrdiff_t lastRow = std::ptrdiff_t(height - 1) * storedStride;
    // The stored pixel of upright (0, 0), and the steps to its right and down.
    const std::uint8_t* origin = stored;
    // Each case below only picks the starting corner and the two signed steps; the copy loop
    // itself knows nothing of orientations.
    std::ptrdiff_t stepX = pixel, stepY = storedStride;
    switch (orientation) {
    case Orientation::TopLeft:
        break;
    case Orientation::TopRight:
        origin += lastColumn, stepX = -pixel;
        break;
    case Orientation::BottomRight:
        origin += lastColumn + lastRow, stepX = -pixel, stepY = -storedStride;
        break;
    case Orientation::BottomLeft:
        origin += lastRow, stepY = -storedStride;
        break;
    case Orientation::LeftTop:
        stepX = storedStride, stepY = pixel;
        break;
    case Orientation::RightTop:
        // Stored rows ABC and DEF start at D; stepping up a stored row for each pixel and right a
        // column for each row gives DA, EB, FC.
        origin += lastRow, stepX = -storedStride, stepY = pixel;
        break;
    case Orientation::RightBottom:
        origin += lastColumn + lastRow, stepX = -storedStride, stepY = -pixel;
        break;
    case Orientation::LeftBottom:
        // The same rows start at C here, go down for each pixel and left for each row, and give
        // CF, BE, AD.
        origin += lastColumn, stepX = storedStride, stepY = -pixel;
        break;
    }
    const bool swaps = SwapsAxes(orientation);
    const int uprightWidth = swaps ? height : width, uprightHeight = swaps ? width : height;
    // Row by row reads the stored rows in order unless the axes swap.
    const int tileSide = swaps ? 64 : std::max(uprightWidth, uprightHeight);
    const auto copyRows = [&](int first, int end) {
        // A pixel size fixed at compile time gives memcpy a constant length in the innermost loop.
        // Any size other than 1 or 3 is copied as 4, so callers must keep to the sizes the header
        // lists.
        switch (bytesPerPixel) {
        case 1:
            return CopyTiles<1>(origin, stepX, stepY, uprightWidth, first, end, tileSide, upright,
                                uprightStride);
        case 3:
            return CopyTiles<3>(origin, stepX, stepY, uprightWidth, first, end, tileSide, upright,
                                uprightStride);
        default:
            return CopyTiles<4>(origin, stepX, stepY, uprightWidth, first, end, tileSide, upright,
                                uprightStride);
        }
    };
    // Bands are counted in upright rows, which is the stored width when the axes swap. They share
    // only read-only state and write separate rows, so their order doesn't matter.
    rtl::ForEachRowBand(uprightHeight, std::size_t(width) * std::size_t(height) * std::size_t(bytesPerPixel),
                        copyRows);
}

} // namespace imaging
