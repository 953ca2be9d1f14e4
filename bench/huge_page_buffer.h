#pragma once
// Pixel memory for the minimal render programs: an anonymous mapping asked to
// use huge pages, as the raster layer's pixel buffers are, so that the
// programs pelorim-render is measured against pay no more page faults than it.
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>

template <typename T> class HugePageBuffer {
  public:
    // A whole number of huge pages, so that the mapping starts on a huge-page
    // boundary and is covered to its end, as the raster layer's are.
    explicit HugePageBuffer(std::size_t count)
        : bytes_((std::max<std::size_t>(count * sizeof(T), 1) + kHugePage - 1) / kHugePage * kHugePage) {
        void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            std::abort();
        ::madvise(p, bytes_, MADV_HUGEPAGE);
        data_ = static_cast<T*>(p);
    }
    ~HugePageBuffer() { ::munmap(data_, bytes_); }
    HugePageBuffer(const HugePageBuffer&) = delete;
    HugePageBuffer& operator=(const HugePageBuffer&) = delete;
    T* data() const { return data_; }
    T& operator[](std::size_t i) const { return data_[i]; }

  private:
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;
    std::size_t bytes_;
    T* data_ = nullptr;
};
