#include "platform/gdi/playback/record_dib.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace pelorim::gdi::playback {
namespace {

// A record may describe a bitmap far larger than itself (run-length data);
// one picture inside a metafile gets at most this many pixels.
constexpr std::uint64_t kMaxRecordBitmapPixels = std::uint64_t(1) << 26;
// Room after the copied BITMAPINFO, so that reading masks and a full colour
// table past a short one reads zeros instead of the next record.
constexpr std::size_t kInfoSlack = 16 + 256 * 4;

// Makes the header describe only a band of `scans` scan lines, its
// orientation kept. Compressed bitmaps come whole.
bool shortenToBand(BITMAPINFO& info, std::uint32_t scans) {
    if (info.bmiHeader.biSize == sizeof(BITMAPCOREHEADER)) {
        const WORD height = WORD(std::min<std::uint32_t>(scans, 0xFFFF));
        std::memcpy(reinterpret_cast<std::uint8_t*>(&info) + offsetof(BITMAPCOREHEADER, bcHeight), &height,
                    sizeof(height));
        return true;
    }
    if (scans > 0x7FFFFFFF)
        return false;
    if (info.bmiHeader.biCompression != BI_RGB && info.bmiHeader.biCompression != BI_BITFIELDS &&
        info.bmiHeader.biCompression != BI_ALPHABITFIELDS)
        return false;
    info.bmiHeader.biHeight = info.bmiHeader.biHeight < 0 ? -LONG(scans) : LONG(scans);
    info.bmiHeader.biSizeImage = 0;
    return true;
}

} // namespace

std::unique_ptr<RecordDib> RecordDib::make(const RecordReader& r, const DibPlace& place, HDC referenceDc,
                                           const COLORREF* monochromeColors) {
    if (place.cbBmi < 12 || !r.contains(place.offBmi, place.cbBmi) ||
        !r.contains(place.offBits, place.cbBits))
        return nullptr;
    std::vector<std::uint8_t> infoBytes(place.cbBmi + kInfoSlack, 0);
    std::memcpy(infoBytes.data(), r.at(place.offBmi), place.cbBmi);
    auto* info = reinterpret_cast<BITMAPINFO*>(infoBytes.data());
    if (info->bmiHeader.biSize > place.cbBmi)
        return nullptr; // the header does not fit its record
    if (place.scans != 0 && !shortenToBand(*info, place.scans))
        return nullptr;
    DibDescription d;
    if (!describeDib(info, place.usage, referenceDc, false, d))
        return nullptr;
    if (std::uint64_t(d.width) * std::uint64_t(d.height) > kMaxRecordBitmapPixels)
        return nullptr;
    const bool rle = d.compression == BI_RLE8 || d.compression == BI_RLE4;
    if (rle)
        info->bmiHeader.biSizeImage = place.cbBits; // the decoder stops at the record's data
    else if (place.cbBits < d.imageSize)
        return nullptr;
    const bool takesMonochromeColors =
        monochromeColors && d.bpp == 1 && d.headerSize >= 40 && place.usage == DIB_RGB_COLORS;
    if (takesMonochromeColors) {
        info->bmiHeader.biClrUsed = 2;
        for (int i = 0; i < 2; ++i)
            info->bmiColors[i] = rgbToQuad(colorrefToRgb(monochromeColors[i]));
    }

    std::unique_ptr<RecordDib> dib(new RecordDib(QSize(d.width, d.height)));
    if (!dib->pixels_.dc())
        return nullptr;
    dib->bottomUp_ = !d.topDown;
    dib->tookMonochromeColors_ = takesMonochromeColors;
    if (SetDIBits(referenceDc, dib->pixels_.bitmap(), 0, UINT(d.height), r.at(place.offBits), info,
                  place.usage) == 0)
        return nullptr;
    return dib;
}

QImage RecordDib::image() const {
    return QImage(static_cast<const uchar*>(pixels_.bits()), width_, height_, width_ * 4,
                  QImage::Format_RGB32)
        .copy();
}

} // namespace pelorim::gdi::playback
