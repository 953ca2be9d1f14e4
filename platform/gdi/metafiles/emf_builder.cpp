/*
 * Appends little-endian fields to one growing byte vector. Begin writes the type with a zero size
 * and hands back the record's offset, the field writers append behind it, and End pads and patches
 * the real size in at offset + 4. A Begin without its End leaves that size at zero.
 */
#include "platform/gdi/metafiles/emf_builder.h"

#include <cstring>

namespace pelorim::gdi {

std::size_t EmfBuilder::Begin(std::uint32_t type) {
    const std::size_t at = bytes_.size();
    U32(type);
    U32(0);
    ++records_;
    return at;
}

void EmfBuilder::End(std::size_t record) {
    PadTo4();
    PatchU32(record + 4, std::uint32_t(bytes_.size() - record));
}

void EmfBuilder::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(std::uint8_t(v >> (8 * i)));
}

void EmfBuilder::U16(std::uint16_t v) {
    bytes_.push_back(std::uint8_t(v));
    bytes_.push_back(std::uint8_t(v >> 8));
}

void EmfBuilder::F32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
}

void EmfBuilder::Bytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void EmfBuilder::Rect(const RECT& r) {
    S32(r.left);
    S32(r.top);
    S32(r.right);
    S32(r.bottom);
}

void EmfBuilder::Zeros(std::size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
}

// The outer modulo turns a padding of 4 into none: 5 bytes get 3 zeros, 8 get none.
void EmfBuilder::PadTo4() {
    Zeros((4 - bytes_.size() % 4) % 4);
}

void EmfBuilder::PatchU32(std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes_[offset + i] = std::uint8_t(v >> (8 * i));
}

void EmfBuilder::Record(std::uint32_t type, std::initializer_list<std::int32_t> values) {
    const std::size_t r = Begin(type);
    for (std::int32_t v : values)
        S32(v);
    End(r);
}

} // namespace pelorim::gdi
