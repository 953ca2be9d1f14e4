#pragma once
// Builds icon files byte by byte, so that each test shows the directory and
// images it feeds.
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

#include "formats/icon_reader.h"
#include "platform/rtl/streams.h"

// One image of an icon file: its directory entry and the image it points at.
struct IcoImage {
    int width = 32;  // of the image header; the entry says the same unless set
    int height = 32; // colour rows (the header stores twice this)
    int bitCount = 32;
    int entryWidth = -1; // -1: as the image; 256 is written as 0
    int entryHeight = -1;
    WORD colors = 0;
    // 0x00RRGGBB (with alpha in the top byte for 32 bits) or a palette index,
    // by pixel from the top-left; transparent pixels are written as 0, as
    // icon writers do, so that they leave the background as it is.
    std::function<std::uint32_t(int x, int y)> pixel = [](int, int) { return 0x00FF0000u; };
    std::function<bool(int x, int y)> transparent = [](int, int) { return false; };
    std::vector<RGBQUAD> palette;      // for 1, 4 and 8 bits; filled with greys when empty
    std::vector<std::uint8_t> rawData; // when not empty, the entry's data instead of a built image
};

inline void PutBytes(std::vector<std::uint8_t>& out, const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

inline std::size_t RowBytes(int width, int bits) {
    return ((std::size_t(width) * bits + 31) / 32) * 4;
}

// The image data of one entry: header, colour table, colour rows, mask rows.
inline std::vector<std::uint8_t> BuildIconImage(const IcoImage& image) {
    if (!image.rawData.empty())
        return image.rawData;
    std::vector<std::uint8_t> out;
    BITMAPINFOHEADER bi{};
    bi.biSize = 40;
    bi.biWidth = image.width;
    bi.biHeight = image.height * 2;
    bi.biPlanes = 1;
    bi.biBitCount = WORD(image.bitCount);
    PutBytes(out, &bi, sizeof bi);
    if (image.bitCount <= 8) {
        const int entries = 1 << image.bitCount;
        for (int i = 0; i < entries; ++i) {
            RGBQUAD q{BYTE(i * 255 / (entries - 1)), BYTE(i * 255 / (entries - 1)),
                      BYTE(i * 255 / (entries - 1)), 0};
            if (std::size_t(i) < image.palette.size())
                q = image.palette[std::size_t(i)];
            PutBytes(out, &q, sizeof q);
        }
    }
    const std::size_t colorRow = RowBytes(image.width, image.bitCount);
    for (int y = image.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(colorRow, 0);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t v = image.transparent(x, y) ? 0 : image.pixel(x, y);
            switch (image.bitCount) {
            case 32:
                std::memcpy(&row[std::size_t(x) * 4], &v, 4);
                break;
            case 24:
                std::memcpy(&row[std::size_t(x) * 3], &v, 3);
                break;
            case 8:
                row[std::size_t(x)] = std::uint8_t(v);
                break;
            case 4:
                row[std::size_t(x) / 2] |= std::uint8_t((v & 15) << (x % 2 ? 0 : 4));
                break;
            case 1:
                row[std::size_t(x) / 8] |= std::uint8_t((v & 1) << (7 - x % 8));
                break;
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    const std::size_t maskRow = RowBytes(image.width, 1);
    for (int y = image.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(maskRow, 0);
        for (int x = 0; x < image.width; ++x)
            if (image.transparent(x, y))
                row[std::size_t(x) / 8] |= std::uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// A whole icon file of type `type` with one entry per image, images in order.
inline std::vector<std::uint8_t> BuildIco(const std::vector<IcoImage>& images, WORD type = 1) {
    std::vector<std::vector<std::uint8_t>> data;
    for (const IcoImage& image : images)
        data.push_back(BuildIconImage(image));
    std::vector<std::uint8_t> out;
    const TCursorOrIcon header{0, type, WORD(images.size())};
    PutBytes(out, &header, sizeof header);
    std::size_t offset = sizeof header + images.size() * sizeof(TIconRec);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const IcoImage& image = images[i];
        const int w = image.entryWidth >= 0 ? image.entryWidth : image.width;
        const int h = image.entryHeight >= 0 ? image.entryHeight : image.height;
        TIconRec entry{};
        entry.Width = BYTE(w == 256 ? 0 : w);
        entry.Height = BYTE(h == 256 ? 0 : h);
        entry.Colors = image.colors;
        entry.Reserved1 = 1;
        entry.Reserved2 = WORD(image.bitCount);
        entry.DIBSize = LONG(data[i].size());
        entry.DIBOffset = LONG(offset);
        PutBytes(out, &entry, sizeof entry);
        offset += data[i].size();
    }
    for (const auto& d : data)
        out.insert(out.end(), d.begin(), d.end());
    return out;
}

// An image of the given size and depth whose pixels tell which image it is.
inline IcoImage Sized(int width, int height, int bitCount = 32, WORD colors = 0) {
    IcoImage image;
    image.width = width;
    image.height = height;
    image.bitCount = bitCount;
    image.colors = colors;
    return image;
}

template <typename Graphic> void LoadIcoBytes(Graphic& graphic, const std::vector<std::uint8_t>& bytes) {
    TBytesStream stream(std::as_bytes(std::span(bytes)));
    graphic.LoadFromStream(stream);
}
