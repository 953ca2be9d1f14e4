// Pixel data the raster layer does not hold as stored, turned into DIB
// sections it does hold: 2-bit rows (four-colour pictures) widened to 4 bits,
// and OS/2's run-length 24-bit data decoded into plain 24-bit rows. The
// header buffer is changed to describe the section made.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap/bitmap_internal.h"
#include "bitmap/bmp_reader_internal.h"

using namespace bitmap_detail;

namespace bmp_read {
namespace {

// The section's rows as memory: row 0 is the first row stored in the file.
struct TSectionRows {
    std::uint8_t* pixels;
    std::size_t stride;
    std::size_t rows;
    std::uint8_t* Row(std::size_t y) const { return pixels + y * stride; }
};

TSectionRows RowsOf(HBITMAP section, void* pixels) {
    DIBSECTION made{};
    GetObject(section, sizeof(made), &made);
    return {static_cast<std::uint8_t*>(pixels), std::size_t(made.dsBm.bmWidthBytes),
            std::size_t(std::abs(std::int64_t(made.dsBm.bmHeight)))};
}

void DescribeAs(BITMAPINFOHEADER& bi, WORD bitCount) {
    bi.biBitCount = bitCount;
    bi.biCompression = BI_RGB;
    bi.biSizeImage =
        DWORD(std::min<std::int64_t>(DIBImageBytes(bi.biWidth, bitCount, bi.biHeight), 0xFFFFFFFF));
}

// Fills a new section through fill(rows); the section is deleted if that throws.
template <typename Fill> HBITMAP NewFilledSection(HDC screen, TDibRead& read, Fill fill) {
    void* pixels = nullptr;
    HBITMAP section = NewSection(screen, *read.buffer, pixels);
    try {
        const TSectionRows rows = RowsOf(section, pixels);
        // Pixels the file does not supply are zero.
        std::memset(rows.pixels, 0, rows.stride * rows.rows);
        fill(rows);
    } catch (...) {
        DeleteObject(section);
        throw;
    }
    return section;
}

// Each 2-bit byte (four pixels) becomes two 4-bit bytes with the same indices.
void WidenTwoBitRow(const std::uint8_t* source, std::size_t sourceBytes, std::uint8_t* target) {
    for (std::size_t i = 0; i < sourceBytes; ++i) {
        const std::uint8_t b = source[i];
        target[2 * i] = std::uint8_t(((b >> 6) & 3) << 4 | ((b >> 4) & 3));
        target[2 * i + 1] = std::uint8_t(((b >> 2) & 3) << 4 | (b & 3));
    }
}

// Bytes of run-length data; running out ends the picture where it stands.
class TRunReader {
  public:
    explicit TRunReader(const std::vector<std::uint8_t>& data) : FData(data) {}
    bool Read(std::uint8_t& out) {
        if (FPos >= FData.size())
            return false;
        out = FData[FPos++];
        return true;
    }
    bool Has(std::size_t count) const { return FData.size() - FPos >= count; }
    const std::uint8_t* Take(std::size_t count) {
        const std::uint8_t* p = FData.data() + FPos;
        FPos += count;
        return p;
    }

  private:
    const std::vector<std::uint8_t>& FData;
    std::size_t FPos = 0;
};

// A pen over the picture; pixels outside it are dropped, never written.
struct TRunPen {
    const TSectionRows& rows;
    std::int64_t width;
    std::int64_t x = 0, y = 0; // y counts rows in stream order, bottom row first
    void Put(const std::uint8_t* bgr) {
        if (x < width && y < std::int64_t(rows.rows))
            std::memcpy(rows.Row(std::size_t(y)) + x * 3, bgr, 3);
        ++x;
    }
};

// Runs of one colour (a count, then blue, green, red), or after a zero byte:
// 0 end of row, 1 end of picture, 2 a move right and up, n >= 3 n literal
// pixels padded to an even number of bytes.
void DecodeRLE24(const std::vector<std::uint8_t>& data, const TSectionRows& rows, std::int64_t width) {
    TRunReader in(data);
    TRunPen pen{rows, width};
    std::uint8_t count = 0, code = 0;
    while (pen.y < std::int64_t(rows.rows) && in.Read(count)) {
        if (count > 0) {
            if (!in.Has(3))
                return;
            const std::uint8_t* colour = in.Take(3);
            for (int i = 0; i < count && pen.x < width; ++i)
                pen.Put(colour);
            continue;
        }
        if (!in.Read(code))
            return;
        switch (code) {
        case 0:
            pen.x = 0;
            ++pen.y;
            break;
        case 1:
            return;
        case 2: {
            std::uint8_t dx = 0, dy = 0;
            if (!in.Read(dx) || !in.Read(dy))
                return;
            pen.x += dx;
            pen.y += dy;
            break;
        }
        default: {
            const std::size_t bytes = std::size_t(code) * 3;
            if (!in.Has(bytes))
                return;
            const std::uint8_t* literal = in.Take(bytes);
            for (int i = 0; i < code; ++i)
                pen.Put(literal + i * 3);
            if (bytes % 2 != 0 && in.Has(1))
                in.Take(1);
        }
        }
    }
}

} // namespace

HBITMAP ReadTwoBitRows(HDC screen, TDibRead& read) {
    BITMAPINFOHEADER& bi = read.Header();
    const std::int64_t storedStride = BytesPerScanline(bi.biWidth, 2, 32);
    DescribeAs(bi, 4);
    return NewFilledSection(screen, read, [&](const TSectionRows& rows) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(storedStride));
        // Only the bytes of the width are widened: the row's padding stays zero.
        const std::size_t usedBytes = (std::size_t(bi.biWidth) + 3) / 4;
        std::int64_t left = read.pixelBytes;
        for (std::size_t y = 0; y < rows.rows && left > 0; ++y) {
            const std::int64_t n = std::min(left, storedStride);
            std::fill(row.begin(), row.end(), 0);
            read.stream->ReadBuffer(row.data(), n);
            left -= n;
            WidenTwoBitRow(row.data(), usedBytes, rows.Row(y));
        }
    });
}

HBITMAP ReadRLE24(HDC screen, TDibRead& read) {
    BITMAPINFOHEADER& bi = read.Header();
    // Run-length pictures are always stored bottom row first.
    if (bi.biHeight < 0)
        RefuseUnsupported();
    std::vector<std::uint8_t> data(
        static_cast<std::size_t>(std::min(read.pixelBytes, Remaining(*read.stream))));
    read.stream->ReadBuffer(data.data(), std::int64_t(data.size()));
    DescribeAs(bi, 24);
    return NewFilledSection(screen, read,
                            [&](const TSectionRows& rows) { DecodeRLE24(data, rows, bi.biWidth); });
}

} // namespace bmp_read
