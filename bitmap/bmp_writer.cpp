// Writing a TBitmap as a BMP file (SaveToStream) or as stored form data
// (WriteData: the same preceded by its length), and the DIB size and
// extraction helpers other picture kinds use.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_internal.h"
#include "bitmap/palettes.h"
#include "picture/graphic_errors.h"

using namespace bitmap_detail;

namespace {

// Turns a bitmap back into BMP bytes or into caller-supplied DIB buffers. Saving copies a kept
// source file out whole when there is one; otherwise the headers, masks, colour table and rows are
// rebuilt from the DIB section. The free functions work on bare bitmap handles:
// InitializeBitmapInfoHeader describes the bitmap, InternalGetDIBSizes derives buffer sizes from
// that, and InternalGetDIB fills the buffers. Callers therefore ask for the sizes first and pass
// the same colors value to both calls.
UINT ReadColorTable(HBITMAP dib, RGBQUAD* table) {
    // GetDIBColorTable reads from the section selected into a DC, and GDI lets a bitmap be
    // selected into just one DC at a time.
    DeselectBitmap(dib);
    MemoryDC dc(nullptr);
    dc.SelectBitmap(dib);
    return GetDIBColorTable(dc.Get(), 0, 256, table);
}

// Straight alpha from premultiplied pixels, for one row.
void UnpremultiplyRow(BYTE* row, std::size_t bytes) {
    // Colour 64 at alpha 128 becomes 128; 200 at alpha 100 would give 510 and is capped at 255.
    // Alpha 0 is handled apart because MulDiv returns -1 for a zero divisor, which would store
    // 255.
    for (std::size_t i = 0; i + 3 < bytes; i += 4) {
        const int alpha = row[i + 3];
        for (int c = 0; c < 3; ++c) {
            const int value = alpha == 0 ? 0 : MulDiv(row[i + c], 255, alpha);
            row[i + c] = BYTE(std::min(value, 255));
        }
    }
}

} // namespace

void TBitmap::SaveToStream(TStream& stream) {
    WriteStream(stream, false);
}

void TBitmap::WriteData(TStream& stream) {
    WriteStream(stream, true);
}

void TBitmap::WriteStream(TStream& stream, bool writeSize) {
    // Tested before DIBNeeded, so a kept file goes out without the image being converted. Memory
    // and Size cover the whole file wherever the stream's position stands.
    if (FImage->FSaveStream) {
        TMemoryStream& saved = *FImage->FSaveStream;
        if (writeSize) {
            const std::int32_t length = std::int32_t(saved.Size());
            stream.WriteBuffer(&length, sizeof(length));
        }
        stream.WriteBuffer(saved.Memory(), saved.Size());
        return;
    }
    DIBNeeded();
    const TBitmapImage& image = *FImage;
    // An empty picture is a zero length, which ReadData turns back into an empty image; without
    // the length nothing is written.
    if (!image.FDIBHandle || image.FDIB.dsBm.bmBits == nullptr) {
        if (writeSize) {
            const std::int32_t zero = 0;
            stream.WriteBuffer(&zero, sizeof(zero));
        }
        return;
    }
    BITMAPINFOHEADER bi = image.FDIB.dsBmih;
    // Exactly this struct is written, so the size field must say 40 for the masks and table to be
    // found after it.
    bi.biSize = sizeof(BITMAPINFOHEADER);
    const int bits = bi.biBitCount;

    RGBQUAD colors[256]{};
    UINT colorCount = 0;
    if (bits <= 8) {
        colorCount = ReadColorTable(image.FDIBHandle, colors);
        if (bi.biClrUsed != 0 && bi.biClrUsed < colorCount)
            colorCount = bi.biClrUsed;
    } else if (!image.FOS2Format && image.FPalette && !image.FHalftone) {
        // A deep image's palette travels as a hint for palette displays.
        colorCount = UINT(PaletteToDIBColorTable(image.FPalette, colors, 256));
    }
    if (colorCount != 0)
        bi.biClrUsed = colorCount;

    // The section's own size, not a header's claim, says how much there is.
    const std::int64_t stride = BytesPerScanline(bi.biWidth, bits, 32);
    // A top-down section has a negative height. A 5 by 3 image at 24 bits has 120 bits a row,
    // rounded up to 128, so the stride is 16 and the pixels take 48 bytes.
    const std::int64_t rows = std::abs(std::int64_t(bi.biHeight));
    const std::int64_t pixelBytes = stride * rows;
    bi.biSizeImage = DWORD(pixelBytes);

    std::vector<BYTE> head;
    auto append = [&head](const void* p, std::size_t n) {
        const auto* b = static_cast<const BYTE*>(p);
        head.insert(head.end(), b, b + n);
    };
    if (image.FOS2Format) {
        const BITMAPCOREHEADER core{12, WORD(bi.biWidth), WORD(bi.biHeight), 1, WORD(bits)};
        append(&core, sizeof(core));
        // The core header has no colour count, so readers infer it from the depth and the table
        // must be full: a 4-bit image with 10 colours still writes 16 entries, the last six black.
        const int entries = bits <= 8 ? 1 << bits : 0;
        for (int i = 0; i < entries; ++i) {
            const RGBQUAD q = UINT(i) < colorCount ? colors[i] : RGBQUAD{};
            const RGBTRIPLE t{q.rgbBlue, q.rgbGreen, q.rgbRed};
            append(&t, sizeof(t));
        }
    } else {
        append(&bi, sizeof(bi));
        // Masks sit between the 40-byte header and the colour table, where ReadMasks expects them.
        // They are fixed up in a copy, leaving the image untouched.
        if (bits > 8 && bi.biCompression == BI_BITFIELDS) {
            DIBSECTION dib = image.FDIB;
            FixupBitFields(dib);
            append(dib.dsBitfields, sizeof(dib.dsBitfields));
        }
        append(colors, colorCount * sizeof(RGBQUAD));
    }

    BITMAPFILEHEADER bmf{};
    bmf.bfType = 0x4D42;
    // Needs the finished head: 256 colours at 8 bits give 14 + 40 + 1024 = 1078.
    bmf.bfOffBits = DWORD(sizeof(bmf) + head.size());
    bmf.bfSize = DWORD(bmf.bfOffBits + pixelBytes);
    // The length counts from the file header to the last pixel, without its own four bytes.
    if (writeSize) {
        const std::int32_t length = std::int32_t(bmf.bfSize);
        stream.WriteBuffer(&length, sizeof(length));
    }
    stream.WriteBuffer(&bmf, sizeof(bmf));
    stream.WriteBuffer(head.data(), std::int64_t(head.size()));

    // GDI may still hold batched drawing, which must reach the section before its memory is read
    // directly.
    GdiFlush();
    const auto* pixels = static_cast<const BYTE*>(image.FDIB.dsBm.bmBits);
    if (bits == 32 && FAlphaFormat == afDefined) {
        // Files carry straight alpha; the bitmap's own pixels stay premultiplied.
        std::vector<BYTE> row(static_cast<std::size_t>(stride));
        for (std::int64_t y = 0; y < rows; ++y) {
            std::memcpy(row.data(), pixels + y * stride, row.size());
            UnpremultiplyRow(row.data(), row.size());
            stream.WriteBuffer(row.data(), stride);
        }
    } else {
        stream.WriteBuffer(pixels, pixelBytes);
    }
}

void InitializeBitmapInfoHeader(HBITMAP bitmap, BITMAPINFOHEADER& bi, int colors) {
    DIBSECTION ds{};
    const int bytes = bitmap ? GetObject(bitmap, sizeof(ds), &ds) : 0;
    if (bytes == 0)
        InvalidBitmap();
    // GetObject fills a whole DIBSECTION for a section but only the BITMAP part for a device
    // bitmap, whose header is then built from its width and height.
    if (bytes >= int(sizeof(BITMAP) + sizeof(BITMAPINFOHEADER)) &&
        ds.dsBmih.biSize >= sizeof(BITMAPINFOHEADER)) {
        bi = ds.dsBmih;
    } else {
        bi = BITMAPINFOHEADER{};
        bi.biSize = sizeof(BITMAPINFOHEADER);
        bi.biWidth = ds.dsBm.bmWidth;
        bi.biHeight = ds.dsBm.bmHeight;
    }
    // The requested colour count picks the smallest depth that holds it, so 16 gives 4 bits and 17
    // gives 8. Any other value, such as 0, keeps the bitmap's own depth.
    if (colors == 2) {
        bi.biBitCount = 1;
    } else if (colors >= 3 && colors <= 16) {
        bi.biBitCount = 4;
        bi.biClrUsed = DWORD(colors);
    } else if (colors >= 17 && colors <= 256) {
        bi.biBitCount = 8;
        bi.biClrUsed = DWORD(colors);
    } else {
        bi.biBitCount = WORD(ds.dsBm.bmBitsPixel * ds.dsBm.bmPlanes);
    }
    bi.biPlanes = 1;
    if (bi.biClrImportant > bi.biClrUsed)
        bi.biClrImportant = bi.biClrUsed;
    if (bi.biSizeImage == 0) {
        const std::int64_t size = DIBImageBytes(bi.biWidth, bi.biBitCount, bi.biHeight);
        bi.biSizeImage = DWORD(std::min<std::int64_t>(size, 0xFFFFFFFF));
    }
}

void InternalGetDIBSizes(HBITMAP bitmap, DWORD& infoHeaderSize, DWORD& imageSize, int colors) {
    BITMAPINFOHEADER bi{};
    InitializeBitmapInfoHeader(bitmap, bi, colors);
    // With 16 colours used the header part is 40 + 64 = 104 bytes; a zero count means the full
    // table for the depth.
    if (bi.biBitCount <= 8) {
        const DWORD entries =
            bi.biClrUsed != 0 ? std::min<DWORD>(bi.biClrUsed, 256) : DWORD(1) << bi.biBitCount;
        infoHeaderSize = sizeof(BITMAPINFOHEADER) + entries * sizeof(RGBQUAD);
    } else {
        infoHeaderSize = sizeof(BITMAPINFOHEADER) + ((bi.biCompression & 3) == BI_BITFIELDS ? 12 : 0);
    }
    imageSize = bi.biSizeImage;
}

void GetDIBSizes(HBITMAP bitmap, DWORD& infoHeaderSize, DWORD& imageSize) {
    InternalGetDIBSizes(bitmap, infoHeaderSize, imageSize, 0);
}

bool InternalGetDIB(HBITMAP bitmap, HPALETTE palette, BITMAPINFO* bitmapInfo, void* bits, int colors) {
    InitializeBitmapInfoHeader(bitmap, bitmapInfo->bmiHeader, colors);
    // GetDIBits requires that the bitmap is not selected into a DC.
    DeselectBitmap(bitmap);
    MemoryDC dc(nullptr);
    if (palette)
        dc.SelectPalette(palette, false);
    // The height is negative for top-down rows, but the scan line count must be positive.
    const UINT lines = UINT(std::abs(bitmapInfo->bmiHeader.biHeight));
    return GetDIBits(dc.Get(), bitmap, 0, lines, bits, bitmapInfo, DIB_RGB_COLORS) != 0;
}

bool GetDIB(HBITMAP bitmap, HPALETTE palette, BITMAPINFO* bitmapInfo, void* bits) {
    return InternalGetDIB(bitmap, palette, bitmapInfo, bits, 0);
}
