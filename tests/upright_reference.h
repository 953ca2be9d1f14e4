#pragma once
// The turns the Exif standard describes for its orientation values, made
// here of a quarter turn clockwise and a mirror left to right, so that tests
// check the decoders' turns against a different construction.
#include <cstdint>
#include <vector>

namespace upright_reference {

// Pixels of `bytesPerPixel` bytes, top row first, rows unpadded.
struct Pixels {
    int width = 0, height = 0, bytesPerPixel = 0;
    std::vector<std::uint8_t> bytes;
    const std::uint8_t* At(int x, int y) const {
        return bytes.data() + (std::size_t(y) * width + x) * bytesPerPixel;
    }
    bool operator==(const Pixels&) const = default;
};

// Picture (x, y) of the result is from (sourceX(x, y), sourceY(x, y)) of p.
template <typename SourceOf> Pixels Remapped(const Pixels& p, int width, int height, SourceOf source) {
    Pixels t{width, height, p.bytesPerPixel, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto [sx, sy] = source(x, y);
            t.bytes.insert(t.bytes.end(), p.At(sx, sy), p.At(sx, sy) + p.bytesPerPixel);
        }
    return t;
}

inline Pixels TurnedClockwise(const Pixels& p) {
    return Remapped(p, p.height, p.width, [&](int x, int y) { return std::pair{y, p.height - 1 - x}; });
}

inline Pixels Mirrored(const Pixels& p) {
    return Remapped(p, p.width, p.height, [&](int x, int y) { return std::pair{p.width - 1 - x, y}; });
}

// The stored picture as an orientation tag of 1 to 8 says to show it.
inline Pixels AsTheTagSays(const Pixels& stored, int orientation) {
    auto turns = [](Pixels p, int quarters) {
        while (quarters-- > 0)
            p = TurnedClockwise(p);
        return p;
    };
    switch (orientation) {
    case 2:
        return Mirrored(stored);
    case 3:
        return turns(stored, 2);
    case 4:
        return turns(Mirrored(stored), 2);
    case 5:
        return turns(Mirrored(stored), 3);
    case 6:
        return turns(stored, 1);
    case 7:
        return turns(Mirrored(stored), 1);
    case 8:
        return turns(stored, 3);
    default:
        return stored;
    }
}

} // namespace upright_reference
