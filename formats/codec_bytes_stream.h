#pragma once
// The encoded bytes a codec picture keeps: a memory stream whose large blocks
// are mapped with huge pages and not cleared first, because they are filled
// right away. A file of tens of megabytes then costs one copy, not a
// clearing pass and a page fault every four kilobytes before it.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/streams.h"

class TCodecBytesStream : public TCustomMemoryStream {
  public:
    TCodecBytesStream() = default;
    ~TCodecBytesStream() override;
    TCodecBytesStream(const TCodecBytesStream&) = delete;
    TCodecBytesStream& operator=(const TCodecBytesStream&) = delete;

    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // Bytes added by growing are unspecified until written.
    void SetSize(std::int64_t newSize) override;
    void Clear();
    std::byte* Memory() { return FBlock; }
    const std::byte* Memory() const { return FBlock; }

  private:
    // Makes room for `capacity` bytes, keeping the first FSize; raises
    // EOutOfMemory when the system refuses.
    void Reserve(std::size_t capacity);
    void Release();

    std::byte* FBlock = nullptr;
    std::size_t FCapacity = 0;
    bool FMapped = false;
    std::int64_t FSize = 0;
};
