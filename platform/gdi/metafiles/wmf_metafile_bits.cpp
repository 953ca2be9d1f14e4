// The Windows-format bridge of the enhanced-metafile services: records in,
// converted; records out, as they came in when the metafile still carries
// them, converted back from the enhanced records otherwise.
#include <cstring>
#include <optional>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/metafiles/little_endian.h"
#include "platform/gdi/metafiles/wmf_conversion.h"
#include "platform/gdi/metafiles/wmf_records.h"

using namespace pelorim::gdi;

namespace {

ReferenceDevice DeviceOf(HDC dc) {
    if (!dc)
        return DisplayReferenceDevice();
    ReferenceDevice d;
    d.pixels = {std::max(GetDeviceCaps(dc, HORZRES), 1), std::max(GetDeviceCaps(dc, VERTRES), 1)};
    d.millimeters = {std::max(MulDiv(d.pixels.cx, 254, std::max(GetDeviceCaps(dc, LOGPIXELSX), 1) * 10), 1),
                     std::max(MulDiv(d.pixels.cy, 254, std::max(GetDeviceCaps(dc, LOGPIXELSY), 1) * 10), 1)};
    return d;
}

// The header files put in front of the records, with the picture's box in
// the records' own units.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableBytes = 22;

bool StartsPlaceable(const BYTE* data, UINT size) {
    return size >= kPlaceableBytes && readLe32(data, 0) == kPlaceableKey;
}

// The box of a placeable header, or nullopt when its checksum (the exclusive
// or of the ten words before it) does not hold.
std::optional<RECT> PlaceableBox(const BYTE* header) {
    std::uint16_t sum = 0;
    for (std::size_t at = 0; at < kPlaceableBytes - 2; at += 2)
        sum ^= readLe16(header, at);
    if (sum != readLe16(header, kPlaceableBytes - 2))
        return std::nullopt;
    const auto corner = [&](std::size_t at) { return LONG(std::int16_t(readLe16(header, at))); };
    return RECT{corner(6), corner(8), corner(10), corner(12)};
}

} // namespace

HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC referenceDc, const METAFILEPICT* picture) {
    if (!data || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    std::optional<RECT> box;
    if (StartsPlaceable(data, size)) {
        box = PlaceableBox(data);
        if (!box) {
            SetLastError(ERROR_INVALID_DATA);
            return {};
        }
        data += kPlaceableBytes;
        size -= UINT(kPlaceableBytes);
    }
    const SuggestedPicture suggested{picture ? picture->mm : kMapAnisotropic, picture ? picture->xExt : 0,
                                     picture ? picture->yExt : 0};
    const auto enhanced = ConvertWinMetaFileToEnhanced({data, size}, &suggested, DeviceOf(referenceDc),
                                                       MaxPictureBytes(), box ? &*box : nullptr);
    if (enhanced.empty()) {
        SetLastError(ERROR_INVALID_DATA);
        return {};
    }
    return SetEnhMetaFileBits(UINT(enhanced.size()), enhanced.data());
}

UINT GetWinMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer, int mapMode, HDC referenceDc) {
    const UINT enhancedSize = GetEnhMetaFileBits(metafile, 0, nullptr);
    if (enhancedSize == 0)
        return 0;
    std::vector<std::uint8_t> enhanced(enhancedSize);
    if (GetEnhMetaFileBits(metafile, enhancedSize, enhanced.data()) != enhancedSize)
        return 0;
    // The records are always written for an anisotropic mapping: a window
    // over the picture, whatever the caller's device.
    (void)mapMode;
    (void)referenceDc;
    std::vector<std::uint8_t> converted;
    std::span<const std::uint8_t> records;
    if (const auto kept = FindEmbeddedWinMetaFile(enhanced)) {
        records = *kept;
    } else {
        converted = ConvertEnhancedToWinMetaFile(enhanced);
        if (converted.empty()) {
            SetLastError(ERROR_INVALID_DATA);
            return 0;
        }
        records = converted;
    }
    if (!buffer)
        return UINT(records.size());
    if (size < records.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, records.data(), records.size());
    return UINT(records.size());
}
