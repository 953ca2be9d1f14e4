// Conversion of Windows-format metafile records into an enhanced metafile's
// bytes, and the way back to the original records kept inside it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/gdi.h"

namespace pelorim::gdi {

// The mapping mode the records were made in and the suggested size of the
// picture: 0.01 mm for the scalable modes, the mode's units otherwise; 0 x 0
// when none is suggested.
struct SuggestedPicture {
    int mapMode;
    int xExt;
    int yExt;
};

// The device the enhanced records are measured on.
struct ReferenceDevice {
    SIZE pixels;
    SIZE millimeters;
};
// The screen, measured at its logical resolution.
ReferenceDevice DisplayReferenceDevice();

// The enhanced metafile equivalent to the Windows-format records (standard
// header first, no placeable header), with the records' bytes kept in a
// comment. Without a suggested size (null, or 0 x 0) the records' own extent
// makes the frame. The window the records set up before they draw is the
// picture's extent; without one, `box` (a placeable file's bounding box, in
// the records' units) when given, else the right and bottom edges of what
// they draw. Empty when the records' structure is broken or the result would
// exceed `limitBytes`.
std::vector<std::uint8_t> ConvertWinMetaFileToEnhanced(std::span<const std::uint8_t> records,
                                                       const SuggestedPicture* picture,
                                                       const ReferenceDevice& device, std::size_t limitBytes,
                                                       const RECT* box = nullptr);

// The Windows-format records kept by ConvertWinMetaFileToEnhanced, when the
// enhanced metafile carries them and is unchanged since.
std::optional<std::span<const std::uint8_t>> FindEmbeddedWinMetaFile(std::span<const std::uint8_t> enhanced);

// Windows-format records (standard header first) drawing what the enhanced
// records draw, for metafiles that do not carry their original records.
// Points are taken through the metafile's mapping and world transform onto
// its reference device; records without a 16-bit equivalent are left out.
// Empty when the enhanced records' structure is broken.
std::vector<std::uint8_t> ConvertEnhancedToWinMetaFile(std::span<const std::uint8_t> enhanced);

} // namespace pelorim::gdi
