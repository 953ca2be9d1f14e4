// Calls that read and write one surface: the source rows they read, copied
// aside before the destination is written, so that the result is what a
// copy of the source taken before the call gives.
#pragma once

#include "platform/gdi/gdi_internal.h"

namespace pelorim::gdi {

// Whether the pixel memory of two surfaces overlaps.
bool sharesMemory(const Surface& a, const Surface& b);

class SourceRows {
  public:
    // When `source` shares memory with `target`, copies its rows [y, y +
    // count) (those of them it has) aside and turns `source` and `y` to the
    // copy, which lives as long as this object. False, with the last error
    // set, when the copy cannot be had.
    bool detach(Surface& source, int& y, int count, const Surface& target);

  private:
    std::unique_ptr<PixelBuffer> storage_;
};

} // namespace pelorim::gdi
