#pragma once
// Memory for buffers that may hold a whole file: it comes zeroed from the
// allocation itself, so a buffer that grows does not write every new byte a
// second time, and a large block is a fresh mapping asked to use huge pages,
// so reading a file into it costs a few faults instead of one per 4 KiB page.
#include <cstddef>
#include <new>
#include <utility>

// Zeroed memory of `bytes` bytes; raises std::bad_alloc when there is none.
void* AllocateZeroed(std::size_t bytes);
// Gives back what AllocateZeroed(bytes) returned.
void FreeZeroed(void* memory, std::size_t bytes) noexcept;

// A container allocator over AllocateZeroed: elements made without a value
// are left as the memory came, which for bytes is zero.
template <class T> struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U> ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return static_cast<T*>(AllocateZeroed(count * sizeof(T))); }
    void deallocate(T* memory, std::size_t count) noexcept { FreeZeroed(memory, count * sizeof(T)); }
    template <class U> void construct(U* at) { ::new (static_cast<void*>(at)) U; }
    template <class U, class... Args> void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};
