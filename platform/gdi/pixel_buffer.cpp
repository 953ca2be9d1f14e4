// The allocation gate for pixel memory.
#include "platform/gdi/gdi_internal.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sys/mman.h>
#include <vector>

namespace pelorim::gdi {
namespace {

std::atomic<std::size_t> maxPictureBytes{std::size_t(1) << 30};

// Below this a plain zeroed heap block is cheaper than a mapping.
constexpr std::size_t kMapThreshold = 256 * 1024;

// A mapping whose length is a whole number of huge pages is placed on a huge
// page boundary and can be covered by them to its end; otherwise the kernel
// leaves the unaligned head and tail to 4 KiB pages, a fault each.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
std::size_t MappingLength(std::size_t bytes) {
    return bytes < kHugePage ? bytes : (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// Freshly mapped pages cost a fault each on first touch, far more than
// clearing memory that is already mapped; a picture redrawn at one size
// reallocates the same buffer again and again. So a few recently released
// mappings are kept and handed out again, cleared — as the C library's
// allocator keeps freed blocks, and within the same bound: a whole large
// picture is given back to the system at once, not held after it is gone.
class MappingCache {
  public:
    void* take(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].bytes == bytes) {
                void* data = entries_[i].data;
                total_ -= bytes;
                entries_.erase(entries_.begin() + std::ptrdiff_t(i));
                return data;
            }
        return nullptr;
    }
    // False when the cache is full; the caller unmaps.
    bool keep(void* data, std::size_t bytes) {
        std::lock_guard lock(mutex_);
        if (bytes > kMaxKeptBytes)
            return false;
        while (!entries_.empty() && (entries_.size() >= kMaxEntries || total_ + bytes > kMaxTotal)) {
            munmap(entries_.front().data, entries_.front().bytes);
            total_ -= entries_.front().bytes;
            entries_.erase(entries_.begin());
        }
        entries_.push_back({data, bytes});
        total_ += bytes;
        return true;
    }

  private:
    static constexpr std::size_t kMaxEntries = 4;
    static constexpr std::size_t kMaxKeptBytes = std::size_t(32) << 20;
    static constexpr std::size_t kMaxTotal = std::size_t(64) << 20;
    struct Entry {
        void* data;
        std::size_t bytes;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::size_t total_ = 0;
};

MappingCache& mappingCache() {
    static MappingCache* cache = new MappingCache; // outlives every static buffer
    return *cache;
}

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
    const std::size_t length = MappingLength(bytes);
    if (void* reused = mappingCache().take(length)) {
        std::memset(reused, 0, bytes);
        return std::unique_ptr<PixelBuffer>(
            new PixelBuffer(static_cast<std::uint8_t*>(reused), length, true));
    }
    // Anonymous mappings come zeroed and page-aligned; huge pages cut the cost
    // of faulting in a large picture by a wide margin.
    void* data =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
#ifdef MADV_HUGEPAGE
    madvise(data, length, MADV_HUGEPAGE);
#endif
    return std::unique_ptr<PixelBuffer>(new PixelBuffer(static_cast<std::uint8_t*>(data), length, true));
}

PixelBuffer::~PixelBuffer() {
    if (mapped_) {
        if (!mappingCache().keep(data_, size_))
            munmap(data_, size_);
    } else
        std::free(data_);
}

} // namespace pelorim::gdi

void SetMaxPictureBytes(std::size_t bytes) {
    pelorim::gdi::maxPictureBytes.store(bytes);
}
std::size_t MaxPictureBytes() {
    return pelorim::gdi::maxPictureBytes.load();
}
