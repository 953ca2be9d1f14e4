#include "platform/rtl/zeroed_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

// From here on a block is mapped rather than taken from the heap, and its
// length rounded to whole huge pages so that they can cover it to its end.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t MappingLength(std::size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

} // namespace

void* AllocateZeroed(std::size_t bytes) {
    if (bytes < kHugePage) {
        void* memory = std::calloc(1, bytes == 0 ? 1 : bytes);
        if (memory == nullptr)
            throw std::bad_alloc();
        return memory;
    }
    if (bytes > SIZE_MAX - kHugePage)
        throw std::bad_alloc();
    const std::size_t length = MappingLength(bytes);
    void* memory = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(memory, length, MADV_HUGEPAGE);
#endif
    return memory;
}

void FreeZeroed(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr)
        return;
    if (bytes < kHugePage)
        std::free(memory);
    else
        munmap(memory, MappingLength(bytes));
}
