// Regions as the 16-bit format keeps them: a region object of scans, each a
// band of rows with its spans, right and bottom edges excluded as in the
// enhanced format's rectangle lists. Both conversions go through bands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/metafiles/wmf_records.h"

namespace pelorim::gdi {

struct RegionSpan {
    LONG left, right;
    bool operator==(const RegionSpan&) const = default;
};

// Rows [top, bottom) covered by the spans, left to right, none touching.
struct RegionBand {
    LONG top, bottom;
    std::vector<RegionSpan> spans;
};

// The rectangles (in any order, overlapping or not) as bands from the top,
// touching bands with the same spans joined. Empty rectangles add nothing.
// nullopt past a few thousand rectangles or spans, more than a 16-bit region
// object can hold.
std::optional<std::vector<RegionBand>> RegionBands(std::span<const RECT> rects);

// The rectangles of the bands.
std::vector<RECT> RegionRects(const std::vector<RegionBand>& bands);

// The parts of `box` the bands leave uncovered, as rectangles.
std::vector<RECT> RectsOutside(const std::vector<RegionBand>& bands, const RECT& box);

// The smallest rectangle holding the bands; empty (all 0) without any.
RECT RegionBounds(const std::vector<RegionBand>& bands);

// A region object's rectangles: nextInChain, type, object count, size, scan
// count, largest scan, bounds, then the scans (count of x values, top,
// bottom, left and right pairs, the count again). nullopt when a scan runs
// past the data or its count is odd.
std::optional<std::vector<RECT>> ReadWmfRegion(const WmfParams& p);

// The parameters of a region-creating record for the bands; nullopt when they
// need more than the 16-bit size field can say.
std::optional<std::vector<std::uint8_t>> WriteWmfRegion(const std::vector<RegionBand>& bands);

} // namespace pelorim::gdi
