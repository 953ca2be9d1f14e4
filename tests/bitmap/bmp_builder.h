#pragma once
// Builds BMP files byte by byte, so that each test shows the header it feeds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/palettes.h"
#include "platform/rtl/streams.h"

struct BmpLayout {
    DWORD headerSize = 40; // 12 writes a core header
    LONG width = 2;
    LONG height = 2; // negative: top-down
    WORD planes = 1;
    WORD bitCount = 24;
    DWORD compression = BI_RGB;
    DWORD sizeImage = 0;
    DWORD clrUsed = 0;
    std::vector<RGBQUAD> colors;      // written as the colour table (3 bytes each for a core header)
    std::vector<DWORD> masks;         // after a 40-byte header, or inside a longer one
    std::vector<std::uint8_t> gap;    // bytes between the colour table and the pixels
    std::vector<std::uint8_t> pixels; // the pixel data as stored
    bool pointOffBitsPastGap = true;  // bfOffBits = where the pixels really start
};

// A layout with the defaults and whatever the function sets.
template <typename F> BmpLayout With(F set) {
    BmpLayout s;
    set(s);
    return s;
}

inline void Put(std::vector<std::uint8_t>& out, const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}
template <typename T> void PutValue(std::vector<std::uint8_t>& out, T v) {
    Put(out, &v, sizeof(v));
}

// Info header, masks and colour table: the part a bitmap resource also has.
inline std::vector<std::uint8_t> BuildDib(const BmpLayout& s) {
    std::vector<std::uint8_t> out;
    if (s.headerSize == 12) {
        PutValue<DWORD>(out, 12);
        PutValue<WORD>(out, WORD(s.width));
        PutValue<WORD>(out, WORD(s.height));
        PutValue<WORD>(out, s.planes);
        PutValue<WORD>(out, s.bitCount);
        for (const RGBQUAD& q : s.colors)
            Put(out, &q, 3);
    } else {
        BITMAPINFOHEADER bi{};
        bi.biSize = s.headerSize;
        bi.biWidth = s.width;
        bi.biHeight = s.height;
        bi.biPlanes = s.planes;
        bi.biBitCount = s.bitCount;
        bi.biCompression = s.compression;
        bi.biSizeImage = s.sizeImage;
        bi.biClrUsed = s.clrUsed;
        std::vector<std::uint8_t> header(s.headerSize, 0);
        std::memcpy(header.data(), &bi, std::min<std::size_t>(sizeof(bi), s.headerSize));
        if (s.headerSize > 40)
            for (std::size_t i = 0; i < s.masks.size() && 40 + 4 * i + 4 <= s.headerSize; ++i)
                std::memcpy(header.data() + 40 + 4 * i, &s.masks[i], 4);
        Put(out, header.data(), header.size());
        if (s.headerSize == 40)
            for (DWORD m : s.masks)
                PutValue(out, m);
        for (const RGBQUAD& q : s.colors)
            Put(out, &q, 4);
    }
    return out;
}

inline std::vector<std::uint8_t> BuildBmp(const BmpLayout& s) {
    std::vector<std::uint8_t> dib = BuildDib(s);
    std::vector<std::uint8_t> out;
    PutValue<WORD>(out, 0x4D42);
    PutValue<DWORD>(out, DWORD(14 + dib.size() + s.gap.size() + s.pixels.size()));
    PutValue<DWORD>(out, 0);
    PutValue<DWORD>(out, DWORD(14 + dib.size() + (s.pointOffBitsPastGap ? s.gap.size() : 0)));
    Put(out, dib.data(), dib.size());
    Put(out, s.gap.data(), s.gap.size());
    Put(out, s.pixels.data(), s.pixels.size());
    return out;
}

// Rows padded to 4 bytes, stored in the given order; pixel(x, storedRow) gives the bytes of one pixel.
template <typename F> std::vector<std::uint8_t> Rows(int width, int rows, int bytesPerPixel, F pixel) {
    const int stride = (width * bytesPerPixel + 3) & ~3;
    std::vector<std::uint8_t> out(std::size_t(stride) * rows, 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            auto bytes = pixel(x, y);
            std::memcpy(&out[std::size_t(y) * stride + std::size_t(x) * bytesPerPixel], bytes.data(),
                        bytesPerPixel);
        }
    return out;
}

inline std::vector<RGBQUAD> Grey(int n) {
    std::vector<RGBQUAD> c;
    for (int i = 0; i < n; ++i)
        c.push_back(RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0});
    return c;
}

inline void LoadBytes(TBitmap& bitmap, const std::vector<std::uint8_t>& bytes) {
    TBytesStream stream(std::as_bytes(std::span(bytes)));
    bitmap.LoadFromStream(stream);
}

inline std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, std::size_t at,
                                         std::vector<std::uint8_t> with) {
    std::copy(with.begin(), with.end(), bytes.begin() + long(at));
    return bytes;
}

inline std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

inline std::vector<std::uint8_t> SaveBytes(TBitmap& bitmap) {
    TMemoryStream stream;
    bitmap.SaveToStream(stream);
    const auto* p = reinterpret_cast<const std::uint8_t*>(stream.Memory());
    return std::vector<std::uint8_t>(p, p + stream.Size());
}

// Pixel (x, y) of a 24- or 32-bit image as 0x00RRGGBB, row 0 at the top.
inline std::uint32_t PixelAt(TBitmap& bitmap, int x, int y) {
    const int bpp = bitmap.PixelFormat() == pf32bit ? 4 : 3;
    const auto* row = static_cast<const std::uint8_t*>(bitmap.ScanLine(y));
    const std::uint8_t* p = row + x * bpp;
    return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

// Palette index of pixel x in row y of an indexed image.
inline int IndexAt(TBitmap& b, int x, int y, int bits) {
    const auto* row = static_cast<const std::uint8_t*>(b.ScanLine(y));
    const int bit = x * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
}

inline std::vector<RGBQUAD> ColorTableOf(TBitmap& b) {
    RGBQUAD table[256];
    const int n = PaletteToDIBColorTable(b.Palette(), table, 256);
    return std::vector<RGBQUAD>(table, table + n);
}

// Sets the screen depth for one test and restores it.
class ScreenDepth {
  public:
    explicit ScreenDepth(int bpp) : FOld(ScreenBitsPerPixel()) { SetScreenBitsPerPixel(bpp); }
    ~ScreenDepth() { SetScreenBitsPerPixel(FOld); }

  private:
    int FOld;
};
