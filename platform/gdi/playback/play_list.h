// The records of an enhanced metafile as the player takes them: one entry per
// record whose fixed fields fit, point lists widened to 32 bits and checked
// against their record once, so that playing never reads outside a record.
#pragma once

#include "platform/gdi/metafiles/enh_metafile_object.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace pelorim::gdi::playback {

struct PlayRecord {
    std::uint32_t type = 0;
    std::uint32_t offset = 0; // of the record in the metafile's bytes
    std::uint32_t size = 0;
    // Point records: their points and, for poly-poly records, the point count
    // of each polygon (the counts sum to pointCount).
    // POLYDRAW records keep their point types at firstPoly in drawTypes.
    std::uint32_t firstPoint = 0, pointCount = 0;
    std::uint32_t firstPoly = 0, polyCount = 0;
};

struct PlayList : EnhMetafilePlayList {
    std::vector<PlayRecord> records;
    std::vector<POINTL> points;
    std::vector<std::uint32_t> polyCounts;
    std::vector<std::uint8_t> drawTypes;
};

// Turns the validated bytes into the list; records whose fixed part does not
// fit, or whose counts do not fit their record, are left out.
std::shared_ptr<const PlayList> parseRecords(const EnhMetafileObject& metafile);

// Bounded reads inside one record; a field outside it reads as 0.
class RecordReader {
  public:
    RecordReader(const std::uint8_t* record, std::uint32_t size) : data_(record), size_(size) {}
    std::uint32_t u32(std::uint32_t at) const {
        if (std::uint64_t(at) + 4 > size_)
            return 0;
        std::uint32_t v;
        std::memcpy(&v, data_ + at, 4); // the layer runs on little-endian machines
        return v;
    }
    std::int32_t i32(std::uint32_t at) const { return std::int32_t(u32(at)); }
    std::uint16_t u16(std::uint32_t at) const {
        if (std::uint64_t(at) + 2 > size_)
            return 0;
        return std::uint16_t(data_[at] | (data_[at + 1] << 8));
    }
    std::uint8_t u8(std::uint32_t at) const { return at < size_ ? data_[at] : 0; }
    float f32(std::uint32_t at) const {
        std::uint32_t bits = u32(at);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    RECTL rect(std::uint32_t at) const { return RECTL{i32(at), i32(at + 4), i32(at + 8), i32(at + 12)}; }
    POINTL point(std::uint32_t at) const { return POINTL{i32(at), i32(at + 4)}; }
    // A part [at, at + length) of the record, or false when it does not fit.
    bool contains(std::uint64_t at, std::uint64_t length) const { return at + length <= size_; }
    const std::uint8_t* at(std::uint32_t offset) const { return data_ + offset; }
    std::uint32_t size() const { return size_; }

  private:
    const std::uint8_t* data_;
    std::uint32_t size_;
};

} // namespace pelorim::gdi::playback
