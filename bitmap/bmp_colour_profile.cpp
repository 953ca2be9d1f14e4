// The colour profile a version 5 header embeds after the pixels, and the
// colours it brings to sRGB: the colour table (so palette pictures and
// run-length ones alike) and the rows of 24- and 32-bit pictures. A linked
// profile names a file by a path written in the picture; it is never opened.
#include <cstring>
#include <vector>

#include "bitmap/bmp_reader_internal.h"

namespace bmp_read {
namespace {

// Fields of the 124-byte header past the 40 every Windows header has.
constexpr std::size_t kColourSpaceType = 56;
constexpr std::size_t kProfileData = 112; // from the start of the info header
constexpr std::size_t kProfileSize = 116;
constexpr DWORD kProfileEmbedded = 0x4D424544; // 'MBED'

DWORD HeaderField(const TDibRead& read, std::size_t offset) {
    DWORD value = 0;
    std::memcpy(&value, read.storedHeader.data() + offset, sizeof value);
    return value;
}

bool AllGray(const RGBQUAD* table, int count) {
    for (int i = 0; i < count; ++i)
        if (table[i].rgbRed != table[i].rgbGreen || table[i].rgbGreen != table[i].rgbBlue)
            return false;
    return true;
}

} // namespace

void ReadColourProfile(TDibRead& read) {
    if (read.kind != THeaderKind::Windows || read.storedHeader.size() < BITMAPV5HEADER_SIZE ||
        HeaderField(read, kColourSpaceType) != kProfileEmbedded)
        return;
    TStream& stream = *read.stream;
    const std::int64_t start = read.infoStart + std::int64_t(HeaderField(read, kProfileData));
    const std::int64_t size = HeaderField(read, kProfileSize);
    // The profile lies within the bitmap's bytes, or it is not there.
    const std::int64_t end = read.infoStart + read.bytesAfterFileHeader;
    if (size == 0 || start > end || size > end - start || start + size > stream.Size())
        return;
    const std::int64_t resume = stream.Position();
    std::vector<std::uint8_t> profile(static_cast<std::size_t>(size));
    stream.SetPosition(start);
    const bool complete = stream.Read(profile.data(), size) == size;
    stream.SetPosition(resume);
    if (complete)
        read.colour = icm::ConversionToSrgb(profile);
}

void ConvertColorTable(TDibRead& read) {
    if (!read.colour || read.colorCount == 0)
        return;
    auto* table = reinterpret_cast<RGBQUAD*>(read.buffer->At(read.tableOffset));
    const icm::PixelLayout layout =
        AllGray(table, read.colorCount) && read.colour->Space() == icm::ProfileSpace::Gray
            ? icm::PixelLayout::GrayBgrx
            : icm::PixelLayout::Bgrx;
    read.colour->Convert(layout, reinterpret_cast<std::uint8_t*>(table), 0, read.colorCount, 1);
}

void ConvertSectionPixels(TDibRead& read, HBITMAP bitmap) {
    DIBSECTION made{};
    if (!read.colour || GetObject(bitmap, sizeof made, &made) != sizeof made || made.dsBm.bmBits == nullptr)
        return;
    const BITMAPINFOHEADER& bi = made.dsBmih;
    const bool standardMasks =
        bi.biCompression == BI_RGB ||
        (made.dsBitfields[0] == 0xFF0000 && made.dsBitfields[1] == 0xFF00 && made.dsBitfields[2] == 0xFF);
    if (!standardMasks || (bi.biBitCount != 24 && bi.biBitCount != 32))
        return;
    read.colour->Convert(bi.biBitCount == 24 ? icm::PixelLayout::Bgr : icm::PixelLayout::Bgrx,
                         static_cast<std::uint8_t*>(made.dsBm.bmBits), made.dsBm.bmWidthBytes,
                         made.dsBm.bmWidth, std::abs(made.dsBm.bmHeight));
}

} // namespace bmp_read
