// The allocation gate for pixel memory.
#include "platform/gdi/gdi_internal.h"

#include <atomic>
#include <cstdlib>
#include <sys/mman.h>

namespace pelorim::gdi {
namespace {

std::atomic<std::size_t> maxPictureBytes{std::size_t(1) << 30};

// Below this a plain zeroed heap block is cheaper than a mapping.
constexpr std::size_t kMapThreshold = 256 * 1024;

} // namespace

std::unique_ptr<PixelBuffer> PixelBuffer::allocate(std::size_t bytes) {
    if (bytes == 0)
        bytes = 1;
    if (bytes > maxPictureBytes.load()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (bytes < kMapThreshold) {
        auto* data = static_cast<std::uint8_t*>(std::calloc(1, bytes));
        if (!data) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return std::unique_ptr<PixelBuffer>(new PixelBuffer(data, bytes, false));
    }
    // Anonymous mappings come zeroed and page-aligned; huge pages cut the cost
    // of faulting in a large picture by a wide margin.
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
#ifdef MADV_HUGEPAGE
    madvise(data, bytes, MADV_HUGEPAGE);
#endif
    return std::unique_ptr<PixelBuffer>(new PixelBuffer(static_cast<std::uint8_t*>(data), bytes, true));
}

PixelBuffer::~PixelBuffer() {
    if (mapped_)
        munmap(data_, size_);
    else
        std::free(data_);
}

} // namespace pelorim::gdi

void SetMaxPictureBytes(std::size_t bytes) { pelorim::gdi::maxPictureBytes.store(bytes); }
std::size_t MaxPictureBytes() { return pelorim::gdi::maxPictureBytes.load(); }
