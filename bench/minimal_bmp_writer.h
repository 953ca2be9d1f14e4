#pragma once
// The minimal render programs write their 32-bit surface as a top-down BMP in
// one call, the cheapest file a viewer opens.
#include <cstdint>
#include <cstdio>

#include "huge_page_buffer.h"

inline void Put16(FILE* f, std::uint16_t v) {
    std::fwrite(&v, 2, 1, f);
}
inline void Put32(FILE* f, std::uint32_t v) {
    std::fwrite(&v, 4, 1, f);
}

inline bool WriteBmp(const char* path, const HugePageBuffer<std::uint32_t>& surface, int width, int height) {
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        return false;
    const std::uint32_t imageSize = std::uint32_t(width) * height * 4;
    Put16(out, 0x4D42);
    Put32(out, 14 + 40 + imageSize);
    Put32(out, 0);
    Put32(out, 14 + 40);
    Put32(out, 40);
    Put32(out, std::uint32_t(width));
    Put32(out, std::uint32_t(-height)); // top-down
    Put16(out, 1);
    Put16(out, 32);
    for (std::uint32_t v : {0u, imageSize, 0u, 0u, 0u, 0u})
        Put32(out, v);
    std::fwrite(surface.data(), 4, std::size_t(width) * height, out);
    return std::fclose(out) == 0;
}
