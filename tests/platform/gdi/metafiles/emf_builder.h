// A small writer of enhanced-metafile bytes for tests, the benchmark and the
// sample pictures: records are appended field by field, finish() adds the end
// record and fills in the header's totals.
#pragma once

#include "platform/gdi/gdi.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace emf_test {

// Little-endian fields of one record, padded to 4 bytes when done.
class Fields {
  public:
    Fields& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(std::uint8_t(v >> (8 * i)));
        return *this;
    }
    Fields& i32(std::int32_t v) { return u32(std::uint32_t(v)); }
    Fields& u16(std::uint16_t v) {
        bytes_.push_back(std::uint8_t(v));
        bytes_.push_back(std::uint8_t(v >> 8));
        return *this;
    }
    Fields& i16(std::int16_t v) { return u16(std::uint16_t(v)); }
    Fields& u8(std::uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    Fields& f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Fields& rect(LONG l, LONG t, LONG r, LONG b) { return i32(l).i32(t).i32(r).i32(b); }
    Fields& point(LONG x, LONG y) { return i32(x).i32(y); }
    Fields& raw(const void* data, std::size_t n) {
        auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
        return *this;
    }
    Fields& utf16(const std::u16string& text) {
        for (char16_t c : text)
            u16(std::uint16_t(c));
        return *this;
    }
    Fields& pad() {
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        return *this;
    }
    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

class EmfBuilder {
  public:
    // frame in 0.01 mm; the reference device is 1000 x 1000 pixels over
    // 100 x 100 mm unless set otherwise, so 1 pixel = 10 frame units.
    explicit EmfBuilder(RECTL frame, SIZEL devicePixels = {1000, 1000}, SIZEL deviceMm = {100, 100},
                        const std::u16string& description = u"") {
        Fields header;
        header.u32(EMR_HEADER).u32(0); // size patched below
        header.rect(0, 0, 0, 0);       // bounds: not used by playback
        header.rect(frame.left, frame.top, frame.right, frame.bottom);
        header.u32(ENHMETA_SIGNATURE).u32(0x10000).u32(0).u32(0); // version, nBytes, nRecords
        header.u16(1).u16(0);                                     // nHandles, reserved
        header.u32(std::uint32_t(description.size())).u32(description.empty() ? 0 : 108);
        header.u32(0); // nPalEntries
        header.i32(devicePixels.cx).i32(devicePixels.cy).i32(deviceMm.cx).i32(deviceMm.cy);
        header.u32(0).u32(0).u32(0).i32(deviceMm.cx * 1000).i32(deviceMm.cy * 1000);
        header.utf16(description).pad();
        bytes_ = header.bytes();
        put32(4, std::uint32_t(bytes_.size()));
        records_ = 1;
    }

    // Appends one record of the given type with these fields after its size.
    EmfBuilder& add(DWORD type, const Fields& fields = Fields()) {
        Fields padded = fields;
        padded.pad();
        Fields record;
        record.u32(type).u32(std::uint32_t(8 + padded.size()));
        bytes_.insert(bytes_.end(), record.bytes().begin(), record.bytes().end());
        bytes_.insert(bytes_.end(), padded.bytes().begin(), padded.bytes().end());
        ++records_;
        return *this;
    }
    // Appends bytes as they are (for records with deliberately wrong sizes).
    EmfBuilder& addRaw(const std::vector<std::uint8_t>& raw) {
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        ++records_;
        return *this;
    }
    // Size of the object table, slot 0 included.
    EmfBuilder& handles(std::uint16_t count) {
        bytes_[56] = std::uint8_t(count);
        bytes_[57] = std::uint8_t(count >> 8);
        return *this;
    }

    // The end record (with the palette, if any) and the header's totals.
    std::vector<std::uint8_t> finish(const std::vector<PALETTEENTRY>& palette = {}) {
        Fields end;
        end.u32(std::uint32_t(palette.size())).u32(palette.empty() ? 0 : 16);
        for (const PALETTEENTRY& e : palette)
            end.u8(e.peRed).u8(e.peGreen).u8(e.peBlue).u8(e.peFlags);
        end.u32(std::uint32_t(8 + end.size() + 4)); // nSizeLast: the record's own size
        add(EMR_EOF, end);
        put32(48, std::uint32_t(bytes_.size()));
        put32(52, records_);
        put32(68, std::uint32_t(palette.size()));
        return bytes_;
    }

  private:
    void put32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = std::uint8_t(v >> (8 * i));
    }
    std::vector<std::uint8_t> bytes_;
    std::uint32_t records_ = 0;
};

} // namespace emf_test
