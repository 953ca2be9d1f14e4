// Reading BMP files (and bitmap resources and stored form data) into a
// TBitmap. Uncompressed pixels go straight into the DIB section's memory;
// RLE8 and RLE4 are decoded by the raster layer into a device bitmap, and the
// file's bytes are kept so that writing reproduces them. Variants the raster
// layer does not hold (2-bit pixels, RLE24, embedded JPEG and PNG streams)
// are turned into DIB sections it does hold.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_internal.h"
#include "bitmap/bmp_reader_internal.h"
#include "bitmap/palettes.h"
#include "picture/graphic_errors.h"
#include "platform/rtl/resources.h"

using namespace bitmap_detail;

namespace bmp_read {

TMadeBitmap::~TMadeBitmap() {
    if (bitmap)
        DeleteObject(bitmap);
    InternalDeletePalette(palette);
}

namespace {

// The pixel data of a device bitmap to be, read into memory. Never more than
// the stream can supply; uncompressed rows the file does not supply are zero.
std::vector<std::byte> ReadPixelBytes(TDibRead& read) {
    const std::int64_t available = std::min(read.pixelBytes, Remaining(*read.stream));
    std::vector<std::byte> bits(static_cast<std::size_t>(available));
    read.stream->ReadBuffer(bits.data(), available);
    BITMAPINFOHEADER& bi = read.Header();
    if (read.Compressed()) {
        // The decoder learns the data's length from the header: never more than we hold.
        bi.biSizeImage = DWORD(available);
        return bits;
    }
    const std::int64_t needed = DIBImageBytes(bi.biWidth, bi.biBitCount, bi.biHeight);
    if (needed > available) {
        if (needed > std::int64_t(MaxPictureBytes())) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            GDIError();
        }
        bits.resize(static_cast<std::size_t>(needed), std::byte{0});
    }
    return bits;
}

// A device bitmap in the screen's format, made by the raster layer from the
// buffer's header and the given pixel data (decoding RLE on the way).
void CreateDeviceBitmap(HDC screen, TDibRead& read, const void* bits, TMadeBitmap& made) {
    MemoryDC dc(screen);
    HBITMAP one = GDICheck(CreateCompatibleBitmap(screen, 1, 1));
    HBITMAP result{};
    try {
        dc.SelectBitmap(one);
        if (read.colorCount > 0) {
            made.palette = PaletteFromDIBColorTable({}, read.ColorTable(), read.colorCount);
            if (made.palette)
                dc.SelectPalette(made.palette, false);
        }
        SetLastError(0);
        result =
            CreateDIBitmap(dc.Get(), &read.Header(), CBM_INIT, bits, read.buffer->Info(), DIB_RGB_COLORS);
    } catch (...) {
        dc.Restore();
        DeleteObject(one);
        throw;
    }
    dc.Restore();
    DeleteObject(one);
    if (!result)
        RaiseRefusedBitmap();
    made.bitmap = result;
}

// The pixel step for the way the file stores its pixels.
void ReadPixels(HDC screen, TDibRead& read, TMadeBitmap& made) {
    switch (read.route) {
    case TPixelRoute::Rows:
        if (DDBsOnly)
            DecodeToDeviceBitmap(screen, read, made);
        else
            made.bitmap = ReadRowsIntoSection(screen, read);
        return;
    case TPixelRoute::RasterRLE:
        DecodeToDeviceBitmap(screen, read, made);
        return;
    case TPixelRoute::TwoBitRows:
        made.bitmap = ReadTwoBitRows(screen, read);
        break;
    case TPixelRoute::RLE24:
        made.bitmap = ReadRLE24(screen, read);
        break;
    case TPixelRoute::EmbeddedJPEG:
    case TPixelRoute::EmbeddedPNG:
        made.bitmap = ReadEmbeddedStream(screen, read);
        break;
    }
    if (DDBsOnly)
        DeviceBitmapFromSection(screen, read, made);
}

} // namespace

void DecodeToDeviceBitmap(HDC screen, TDibRead& read, TMadeBitmap& made) {
    const std::vector<std::byte> bits = ReadPixelBytes(read);
    CreateDeviceBitmap(screen, read, bits.data(), made);
}

void DeviceBitmapFromSection(HDC screen, TDibRead& read, TMadeBitmap& made) {
    DIBSECTION section{};
    GetObject(made.bitmap, sizeof(section), &section);
    TMadeBitmap device;
    CreateDeviceBitmap(screen, read, section.dsBm.bmBits, device);
    std::swap(made.bitmap, device.bitmap);
    std::swap(made.palette, device.palette);
}

HBITMAP NewSection(HDC screen, THeaderBuffer& buffer, void*& pixels) {
    pixels = nullptr;
    SetLastError(0);
    HBITMAP result = CreateDIBSection(screen, buffer.Info(), DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!result || pixels == nullptr) {
        if (result)
            DeleteObject(result);
        RaiseRefusedBitmap();
    }
    return result;
}

HBITMAP ReadRowsIntoSection(HDC screen, TDibRead& read) {
    void* pixels = nullptr;
    HBITMAP result = NewSection(screen, *read.buffer, pixels);
    try {
        DIBSECTION made{};
        GetObject(result, sizeof(made), &made);
        // The section's real size bounds the read, whatever biSizeImage claimed.
        const std::int64_t capacity =
            std::int64_t(made.dsBm.bmWidthBytes) * std::abs(std::int64_t(made.dsBm.bmHeight));
        const std::int64_t toRead = std::clamp<std::int64_t>(read.pixelBytes, 0, capacity);
        read.stream->ReadBuffer(pixels, toRead);
        if (toRead < capacity)
            std::memset(static_cast<std::byte*>(pixels) + toRead, 0,
                        static_cast<std::size_t>(capacity - toRead));
    } catch (...) {
        DeleteObject(result);
        throw;
    }
    return result;
}

} // namespace bmp_read

using namespace bmp_read;

std::int64_t BytesPerScanline(std::int64_t pixelsPerScanline, int bitsPerPixel, int alignment) {
    if (pixelsPerScanline <= 0 || bitsPerPixel <= 0 || alignment <= 0)
        return 0;
    std::int64_t bits = 0;
    if (__builtin_mul_overflow(pixelsPerScanline, std::int64_t(bitsPerPixel), &bits) ||
        bits > INT64_MAX - alignment)
        return INT64_MAX / 8;
    return ((bits + alignment - 1) & ~std::int64_t(alignment - 1)) / 8;
}

std::int64_t bitmap_detail::DIBImageBytes(std::int64_t width, int bitsPerPixel, std::int64_t height) {
    const std::int64_t stride = BytesPerScanline(width, bitsPerPixel, 32);
    std::int64_t bytes = 0;
    if (__builtin_mul_overflow(stride, height < 0 ? -height : height, &bytes))
        return INT64_MAX;
    return bytes;
}

int GetDInColors(WORD bitCount) {
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
        return 1 << bitCount;
    default:
        return 0;
    }
}

void TBitmap::LoadFromStream(TStream& stream) {
    ReadStream(stream, stream.Size() - stream.Position());
}

void TBitmap::ReadData(TStream& stream) {
    const std::int32_t size = ReadInt32LE(stream);
    // A count larger than what the stream holds fails like a short read,
    // before a lying count can make us read into what follows the picture.
    if (size < 0 || size > Remaining(stream))
        ReadError();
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
    if (bmf.bfType != kBitmapSignature)
        InvalidBitmap();
    const std::int64_t available = std::clamp<std::int64_t>(size - std::int64_t(sizeof(bmf)), 0, 0xFFFFFFFF);
    ReadDIB(stream, std::uint32_t(available), &bmf);
}

void TBitmap::ReadDIB(TStream& input, std::uint32_t bytesAfterFileHeader,
                      const BITMAPFILEHEADER* fileHeader) {
    TDibRead read(input, bytesAfterFileHeader, fileHeader);
    ReadInfoHeader(read);
    KeepCompressedFile(read);
    ReadMasks(read);
    ReadColorTable(read);
    SeekPixels(read);
    ReadColourProfile(read);
    ConvertColorTable(read);

    ScreenDC screen;
    GDICheck(screen.Get());
    TMadeBitmap made;
    ReadPixels(screen.Get(), read, made);
    // Streams carry colours of their own; rows read here are converted.
    if (read.route != TPixelRoute::EmbeddedJPEG && read.route != TPixelRoute::EmbeddedPNG)
        ConvertSectionPixels(read, made.bitmap);
    const BITMAPINFOHEADER& bi = read.Header();
    if (bi.biBitCount > 8 && read.colorCount > 0 && !made.palette)
        made.palette = PaletteFromDIBColorTable({}, read.ColorTable(), read.colorCount);

    DIBSECTION description{};
    GetObject(made.bitmap, sizeof(description), &description);
    description.dsBmih.biXPelsPerMeter = bi.biXPelsPerMeter;
    description.dsBmih.biYPelsPerMeter = bi.biYPelsPerMeter;
    description.dsBmih.biClrUsed = DWORD(read.colorCount);
    description.dsBmih.biClrImportant = bi.biClrImportant;

    if (read.keptFile)
        read.keptFile->SetPosition(0);
    NewImage(made.bitmap, made.palette, description, read.kind == THeaderKind::Core,
             std::move(read.keptFile));
    made.Release();
    if (description.dsBmih.biBitCount == 32 && FAlphaFormat == afDefined)
        PreMultiplyAlpha();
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
