#pragma once
// Little-endian fields of file bytes (metafile headers and records), read a
// byte at a time so that any offset and any machine will do.
#include <cstddef>
#include <cstdint>

namespace pelorim::gdi {

inline std::uint16_t readLe16(const std::uint8_t* data, std::size_t at) {
    return std::uint16_t(data[at] | (data[at + 1] << 8));
}

inline std::uint32_t readLe32(const std::uint8_t* data, std::size_t at) {
    return readLe16(data, at) | (std::uint32_t(readLe16(data, at + 2)) << 16);
}

} // namespace pelorim::gdi
