/*
 * Tests overlap by comparing the address ranges that two surfaces' rows span, and on overlap
 * copies just the source rows about to be read into owned storage. The caller's surface and row
 * number are redirected to that copy, so its reading code needs no second path.
 */
#include "platform/gdi/shared_source.h"

#include <cstdint>

namespace pelorim::gdi {
namespace {

// The bytes a surface's rows span, first and one past the last.
std::pair<std::uintptr_t, std::uintptr_t> memorySpan(const Surface& s) {
    const auto top = reinterpret_cast<std::uintptr_t>(s.top);
    const std::uintptr_t rowBytes = std::uintptr_t(s.pitch < 0 ? -s.pitch : s.pitch);
    const std::uintptr_t rest = rowBytes * std::uintptr_t(s.height - 1);
    // With a negative pitch, top is the highest row in memory: top 100, pitch -8 and height 3 span
    // 84 to 108.
    return s.pitch < 0 ? std::pair(top - rest, top + rowBytes) : std::pair(top, top + rest + rowBytes);
}

} // namespace

bool sharesMemory(const Surface& a, const Surface& b) {
    if (!a.valid() || !b.valid())
        return false;
    const auto [aBegin, aEnd] = memorySpan(a);
    const auto [bBegin, bEnd] = memorySpan(b);
    return aBegin < bEnd && bBegin < aEnd;
}

bool SourceRows::detach(Surface& source, int& y, int count, const Surface& target) {
    if (!sharesMemory(source, target))
        return true;
    // Rows outside the source are cut off: y = -2 with count 5 keeps rows 0 to 2.
    const std::int64_t begin = std::clamp<std::int64_t>(y, 0, source.height);
    const std::int64_t end = std::clamp<std::int64_t>(std::int64_t(y) + count, begin, source.height);
    if (end == begin)
        return true; // no row of the source is read: nothing to keep aside
    const std::size_t rowBytes = std::size_t(source.pitch < 0 ? -source.pitch : source.pitch);
    storage_ = PixelBuffer::allocate(rowBytes * std::size_t(end - begin));
    if (!storage_)
        return false;
    Surface copy = source;
    copy.top = storage_->data();
    // The copy is stored top down, whatever the source's row order.
    copy.pitch = std::ptrdiff_t(rowBytes);
    copy.height = int(end - begin);
    for (int row = 0; row < copy.height; ++row)
        std::memcpy(copy.row(row), source.row(int(begin) + row), rowBytes);
    source = copy;
    // Rebases y onto the copy: 4 becomes 0 when row 4 was the first one kept.
    y -= int(begin);
    return true;
}

} // namespace pelorim::gdi
