// Reading BMP files (and bitmap resources and stored form data) into a
// TBitmap. Uncompressed pixels go straight into the DIB section's memory;
// compressed data is decoded by the raster layer into a device bitmap, and
// the file's bytes are kept so that writing reproduces them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_internal.h"
#include "bitmap/palettes.h"
#include "picture/graphic_errors.h"
#include "platform/rtl/resources.h"
#include "platform/rtl/string_table.h"
#include "resources/strings.h"

using namespace bitmap_detail;

namespace {

constexpr WORD kBitmapSignature = 0x4D42; // "BM"
constexpr DWORD kCoreHeaderSize = 12;
constexpr int kMaxColors = 256;
// Longer info headers exist only up to 124 bytes; anything far beyond is not a
// header, and the buffer for it must not be sized by a lying field.
constexpr DWORD kMaxHeaderSize = 4096;

std::int64_t Remaining(TStream& stream) { return std::max<std::int64_t>(0, stream.Size() - stream.Position()); }

// Reads exactly count bytes; a short read means the file ends inside the info header.
void ReadHeaderBytes(TStream& stream, void* buffer, std::int64_t count) {
    if (stream.Read(buffer, count) != count) InvalidBitmap();
}

[[noreturn]] void ReadError() { throw EReadError(LoadStr(SReadError)); }

void SkipBytes(TStream& stream, std::int64_t count) {
    if (count <= 0) return;
    if (Remaining(stream) < count) ReadError();
    stream.Seek(count, TSeekOrigin::soCurrent);
}

// The header buffer handed to the raster layer as BITMAPINFO: the info header
// (a core header converted to a Windows one), the masks when read, and at
// most 256 colour entries.
class HeaderBuffer {
public:
    explicit HeaderBuffer(DWORD headerSize) : FBytes(headerSize + 12 + kMaxColors * 4, std::byte{0}) {}
    BITMAPINFOHEADER& Header() { return *reinterpret_cast<BITMAPINFOHEADER*>(FBytes.data()); }
    std::byte* At(std::size_t offset) { return FBytes.data() + offset; }
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(FBytes.data()); }

private:
    std::vector<std::byte> FBytes;
};

// Widens 3-byte entries to 4-byte ones in place, last entry first.
void RGBTripleToQuad(std::byte* table, int count) {
    for (int i = count - 1; i >= 0; --i) {
        std::byte b = table[i * 3], g = table[i * 3 + 1], r = table[i * 3 + 2];
        table[i * 4] = b;
        table[i * 4 + 1] = g;
        table[i * 4 + 2] = r;
        table[i * 4 + 3] = std::byte{0};
    }
}

// Deletes what a failed read made.
struct ReadGuard {
    HBITMAP bitmap{};
    HPALETTE palette{};
    ~ReadGuard() {
        if (bitmap) DeleteObject(bitmap);
        InternalDeletePalette(palette);
    }
    void Release() {
        bitmap = {};
        palette = {};
    }
};

HBITMAP DecodeToDDB(HDC screen, HeaderBuffer& buffer, TStream& stream, std::int64_t imageSize, int colorCount,
                    const std::byte* colorTable, HPALETTE& palette) {
    // Never allocate more than the stream can supply.
    imageSize = std::min(imageSize, Remaining(stream));
    std::vector<std::byte> bits(static_cast<std::size_t>(imageSize));
    stream.ReadBuffer(bits.data(), imageSize);
    BITMAPINFOHEADER& bi = buffer.Header();
    const bool compressed = bi.biCompression != BI_RGB && bi.biCompression != BI_BITFIELDS;
    if (compressed) {
        // The decoder learns the data's length from the header: never more than we hold.
        bi.biSizeImage = DWORD(imageSize);
    } else {
        // Rows the file does not supply are zero.
        const std::int64_t needed = DIBImageBytes(bi.biWidth, bi.biBitCount, bi.biHeight);
        if (needed > imageSize) {
            if (needed > std::int64_t(MaxPictureBytes())) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                GDIError();
            }
            bits.resize(static_cast<std::size_t>(needed), std::byte{0});
        }
    }
    MemoryDC dc(screen);
    HBITMAP one = GDICheck(CreateCompatibleBitmap(screen, 1, 1));
    HBITMAP result{};
    try {
        dc.SelectBitmap(one);
        if (colorCount > 0) {
            palette = PaletteFromDIBColorTable({}, reinterpret_cast<const RGBQUAD*>(colorTable), colorCount);
            if (palette) dc.SelectPalette(palette, false);
        }
        SetLastError(0);
        result = CreateDIBitmap(dc.Get(), &bi, CBM_INIT, bits.data(), buffer.Info(), DIB_RGB_COLORS);
    } catch (...) {
        dc.Restore();
        DeleteObject(one);
        throw;
    }
    dc.Restore();
    DeleteObject(one);
    if (!result) RaiseRefusedBitmap();
    return result;
}

HBITMAP ReadIntoDIBSection(HDC screen, HeaderBuffer& buffer, TStream& stream, std::int64_t imageSize) {
    void* pixels = nullptr;
    SetLastError(0);
    HBITMAP result = CreateDIBSection(screen, buffer.Info(), DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!result || pixels == nullptr) {
        if (result) DeleteObject(result);
        RaiseRefusedBitmap();
    }
    try {
        DIBSECTION made{};
        GetObject(result, sizeof(made), &made);
        // The section's real size bounds the read, whatever biSizeImage claimed.
        const std::int64_t capacity = std::int64_t(made.dsBm.bmWidthBytes) * std::abs(std::int64_t(made.dsBm.bmHeight));
        const std::int64_t toRead = std::clamp<std::int64_t>(imageSize, 0, capacity);
        stream.ReadBuffer(pixels, toRead);
        if (toRead < capacity)
            std::memset(static_cast<std::byte*>(pixels) + toRead, 0, static_cast<std::size_t>(capacity - toRead));
    } catch (...) {
        DeleteObject(result);
        throw;
    }
    return result;
}

} // namespace

std::int64_t BytesPerScanline(std::int64_t pixelsPerScanline, int bitsPerPixel, int alignment) {
    if (pixelsPerScanline <= 0 || bitsPerPixel <= 0 || alignment <= 0) return 0;
    std::int64_t bits = 0;
    if (__builtin_mul_overflow(pixelsPerScanline, std::int64_t(bitsPerPixel), &bits) || bits > INT64_MAX - alignment)
        return INT64_MAX / 8;
    return ((bits + alignment - 1) & ~std::int64_t(alignment - 1)) / 8;
}

std::int64_t bitmap_detail::DIBImageBytes(std::int64_t width, int bitsPerPixel, std::int64_t height) {
    const std::int64_t stride = BytesPerScanline(width, bitsPerPixel, 32);
    std::int64_t bytes = 0;
    if (__builtin_mul_overflow(stride, height < 0 ? -height : height, &bytes)) return INT64_MAX;
    return bytes;
}

int GetDInColors(WORD bitCount) {
    switch (bitCount) {
    case 1:
    case 4:
    case 8: return 1 << bitCount;
    default: return 0;
    }
}

void TBitmap::LoadFromStream(TStream& stream) { ReadStream(stream, stream.Size() - stream.Position()); }

void TBitmap::ReadData(TStream& stream) {
    std::int32_t size = 0;
    stream.Read(&size, sizeof(size));
    ReadStream(stream, size);
}

void TBitmap::ReadStream(TStream& stream, std::int64_t size) {
    FreeContext();
    if (size == 0) {
        NewImage({}, {}, DIBSECTION{}, false, nullptr);
        return;
    }
    BITMAPFILEHEADER bmf{};
    stream.ReadBuffer(&bmf, sizeof(bmf));
    if (bmf.bfType != kBitmapSignature) InvalidBitmap();
    const std::int64_t available = std::clamp<std::int64_t>(size - std::int64_t(sizeof(bmf)), 0, 0xFFFFFFFF);
    ReadDIB(stream, std::uint32_t(available), &bmf);
}

void TBitmap::ReadDIB(TStream& input, std::uint32_t imageSize32, const BITMAPFILEHEADER* fileHeader) {
    // Where the info header starts: bfOffBits counts from the file header before it.
    const std::int64_t fileStart = input.Position() - (fileHeader ? std::int64_t(sizeof(BITMAPFILEHEADER)) : 0);
    std::int64_t imageSize = imageSize32;

    DWORD headerSize = 0;
    ReadHeaderBytes(input, &headerSize, sizeof(headerSize));
    const bool os2Format = headerSize == kCoreHeaderSize;
    if (!os2Format && (headerSize < sizeof(BITMAPINFOHEADER) || headerSize > kMaxHeaderSize)) InvalidBitmap();
    if (os2Format) headerSize = sizeof(BITMAPINFOHEADER);

    HeaderBuffer buffer(headerSize);
    BITMAPINFOHEADER& bi = buffer.Header();
    std::unique_ptr<TMemoryStream> rleStream;
    TStream* stream = &input;

    if (os2Format) {
        BITMAPCOREHEADER core{};
        ReadHeaderBytes(input, reinterpret_cast<std::byte*>(&core) + 4, 8);
        bi.biWidth = core.bcWidth;
        bi.biHeight = core.bcHeight;
        bi.biPlanes = core.bcPlanes;
        bi.biBitCount = core.bcBitCount;
        imageSize -= kCoreHeaderSize;
    } else {
        ReadHeaderBytes(input, buffer.At(4), headerSize - 4);
        imageSize -= headerSize;
        if (bi.biCompression != BI_RGB && bi.biCompression != BI_BITFIELDS) {
            // Keep the whole file: the decoder reads from it now, and writing
            // the picture back reproduces it byte for byte.
            if (imageSize < 0 || Remaining(input) < imageSize) ReadError();
            BITMAPFILEHEADER made{};
            if (fileHeader == nullptr) {
                made.bfType = kBitmapSignature;
                made.bfSize = DWORD(imageSize + headerSize);
            }
            rleStream = std::make_unique<TMemoryStream>();
            rleStream->SetSize(std::int64_t(sizeof(made)) + headerSize + imageSize);
            rleStream->WriteBuffer(fileHeader ? fileHeader : &made, sizeof(made));
            rleStream->WriteBuffer(&headerSize, sizeof(headerSize));
            rleStream->WriteBuffer(buffer.At(4), headerSize - 4);
            if (imageSize > 0) rleStream->CopyFrom(input, imageSize);
            rleStream->Seek(-imageSize, TSeekOrigin::soEnd);
            stream = rleStream.get();
        }
    }
    bi.biSize = headerSize;
    if (bi.biPlanes != 1) InvalidBitmap();

    std::size_t tableOffset = headerSize;
    if (headerSize == sizeof(BITMAPINFOHEADER) && (bi.biBitCount == 16 || bi.biBitCount == 32) &&
        bi.biCompression == BI_BITFIELDS) {
        stream->ReadBuffer(buffer.At(tableOffset), 12);
        tableOffset += 12;
        imageSize -= 12;
    }

    if (bi.biClrUsed == 0) bi.biClrUsed = DWORD(GetDInColors(bi.biBitCount));
    const int entrySize = DIBPalSize(os2Format);
    // The buffer has room for 256 entries: read those, step over the rest.
    const int colorCount = int(std::min<DWORD>(bi.biClrUsed, kMaxColors));
    stream->ReadBuffer(buffer.At(tableOffset), std::int64_t(colorCount) * entrySize);
    SkipBytes(*stream, (std::int64_t(bi.biClrUsed) - colorCount) * entrySize);
    imageSize -= std::int64_t(bi.biClrUsed) * entrySize;
    const DWORD fileClrUsed = bi.biClrUsed;
    bi.biClrUsed = DWORD(colorCount);

    if (bi.biSizeImage == 0 || bi.biCompression == BI_RGB) {
        const std::int64_t bytes = DIBImageBytes(bi.biWidth, bi.biBitCount, bi.biHeight);
        bi.biSizeImage = DWORD(std::min<std::int64_t>(bytes, 0xFFFFFFFF));
    }

    const bool compressed = rleStream != nullptr;
    if (compressed || fileHeader != nullptr) {
        // Pixels start at bfOffBits when that lies past the colour table and
        // inside the file; writers leave gaps there. An offset pointing into
        // the headers is bogus, so the pixels then follow the table. The kept
        // copy of a compressed file starts with its file header.
        const std::int64_t tableEnd = stream->Position() - (compressed ? 0 : fileStart);
        const BITMAPFILEHEADER& header = compressed ? *reinterpret_cast<const BITMAPFILEHEADER*>(rleStream->Memory())
                                                    : *fileHeader;
        const std::int64_t fileLength = tableEnd + std::max<std::int64_t>(imageSize, 0);
        const std::int64_t offset = header.bfOffBits;
        if (offset > tableEnd && offset < fileLength && offset - tableEnd <= Remaining(*stream)) {
            stream->Seek(offset - tableEnd, TSeekOrigin::soCurrent);
            imageSize -= offset - tableEnd;
        }
    }
    imageSize = std::clamp<std::int64_t>(imageSize, 0, bi.biSizeImage);

    if (os2Format) RGBTripleToQuad(buffer.At(tableOffset), colorCount);

    ScreenDC screen;
    GDICheck(screen.Get());
    ReadGuard made;
    if (compressed || DDBsOnly) {
        made.bitmap = DecodeToDDB(screen.Get(), buffer, *stream, imageSize, colorCount, buffer.At(tableOffset),
                                  made.palette);
    } else {
        made.bitmap = ReadIntoDIBSection(screen.Get(), buffer, *stream, imageSize);
    }
    if (bi.biBitCount > 8 && colorCount > 0 && !made.palette)
        made.palette = PaletteFromDIBColorTable({}, reinterpret_cast<const RGBQUAD*>(buffer.At(tableOffset)), colorCount);

    DIBSECTION description{};
    GetObject(made.bitmap, sizeof(description), &description);
    description.dsBmih.biXPelsPerMeter = bi.biXPelsPerMeter;
    description.dsBmih.biYPelsPerMeter = bi.biYPelsPerMeter;
    description.dsBmih.biClrUsed = std::min<DWORD>(fileClrUsed, kMaxColors);
    description.dsBmih.biClrImportant = bi.biClrImportant;

    if (rleStream) rleStream->SetPosition(0);
    NewImage(made.bitmap, made.palette, description, os2Format, std::move(rleStream));
    made.Release();
    if (description.dsBmih.biBitCount == 32 && FAlphaFormat == afDefined) PreMultiplyAlpha();
    FPaletteModified = static_cast<bool>(GetPalette());
    Changed(this);
}

void TBitmap::LoadFromResourceName(HINSTANCE, const std::string& name) {
    FreeContext();
    TResourceStream stream(name, RT_BITMAP);
    ReadDIB(stream, std::uint32_t(std::min<std::int64_t>(stream.Size(), 0xFFFFFFFF)), nullptr);
}

void TBitmap::LoadFromResourceID(HINSTANCE, int id) {
    FreeContext();
    TResourceStream stream(id, RT_BITMAP);
    ReadDIB(stream, std::uint32_t(std::min<std::int64_t>(stream.Size(), 0xFFFFFFFF)), nullptr);
}
