/*
 * Keeps the stream's bytes in one block, taken from malloc when small and from an anonymous
 * mapping from 1 MiB up. Write and SetSize grow it through Reserve, then hand block and size to
 * the base class with SetPointer. FMapped records which way the block must be given back.
 */
#include "formats/codec_bytes_stream.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/exceptions.h"

namespace {

// Below this a heap block is cheaper than a mapping.
constexpr std::size_t kMapThreshold = std::size_t(1) << 20;

} // namespace

TCodecBytesStream::~TCodecBytesStream() {
    Release();
}

void TCodecBytesStream::Release() {
    if (FMapped)
        munmap(FBlock, FCapacity);
    else
        std::free(FBlock);
    // Cleared so that a second Release, as after Clear and then the destructor, frees nothing.
    FBlock = nullptr;
    FCapacity = 0;
    FMapped = false;
}

void TCodecBytesStream::Reserve(std::size_t capacity) {
    if (capacity <= FCapacity)
        return;
    std::byte* block = nullptr;
    bool mapped = capacity >= kMapThreshold;
    if (mapped) {
        void* memory = mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory != MAP_FAILED) {
            madvise(memory, capacity, MADV_HUGEPAGE);
            block = static_cast<std::byte*>(memory);
        }
    } else {
        block = static_cast<std::byte*>(std::malloc(capacity));
    }
    // Thrown before any field changes, so the old block and its contents remain valid.
    if (!block)
        throw EOutOfMemory("Out of memory");
    if (FSize > 0)
        std::memcpy(block, FBlock, std::size_t(FSize));
    // The old block may go only after its bytes are copied.
    Release();
    FBlock = block;
    FCapacity = capacity;
    FMapped = mapped;
}

void TCodecBytesStream::SetSize(std::int64_t newSize) {
    newSize = std::max<std::int64_t>(newSize, 0);
    Reserve(std::size_t(newSize));
    FSize = newSize;
    SetPointer(FBlock, FSize);
    FPosition = std::min(FPosition, FSize);
}

std::int64_t TCodecBytesStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0)
        return 0;
    const std::int64_t end = FPosition + count;
    // Doubling keeps repeated small writes from copying each time: at capacity 100, a write ending
    // at 120 reserves 200.
    if (std::size_t(end) > FCapacity)
        Reserve(std::max(std::size_t(end), FCapacity * 2));
    std::memcpy(FBlock + FPosition, buffer, std::size_t(count));
    FPosition = end;
    FSize = std::max(FSize, end);
    SetPointer(FBlock, FSize);
    return count;
}

void TCodecBytesStream::Clear() {
    Release();
    FSize = 0;
    FPosition = 0;
    SetPointer(nullptr, 0);
}
