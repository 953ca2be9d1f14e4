// The parts of a BMP before its pixels: the info header in its three kinds,
// the masks after a 40-byte header, the colour table, and where the pixels
// start. Every length is checked against what is left before it is read.
#include <algorithm>
#include <cstring>

#include "bitmap/bitmap_internal.h"
#include "bitmap/bmp_reader_internal.h"
#include "picture/graphic_errors.h"

using namespace bitmap_detail;

namespace bmp_read {
namespace {

constexpr DWORD kCoreHeaderSize = 12;
constexpr DWORD kWindowsHeaderSize = sizeof(BITMAPINFOHEADER);
// The shortest OS/2 2.x header still holds the bit count; its longest form is 64 bytes.
constexpr DWORD kMinOS2HeaderSize = 16;
constexpr DWORD kMaxOS2HeaderSize = 64;
// Longer info headers exist only up to 124 bytes; anything far beyond is not a
// header, and the buffer for it must not be sized by a lying field.
constexpr DWORD kMaxHeaderSize = 4096;

// OS/2 2.x compression values that differ from the Windows ones.
constexpr DWORD kOS2Huffman1D = 3;
constexpr DWORD kOS2RLE24 = 4;

// Reads exactly count bytes; a short read means the file ends inside the info header.
void ReadHeaderBytes(TStream& stream, void* buffer, std::int64_t count) {
    if (stream.Read(buffer, count) != count)
        InvalidBitmap();
}

void SkipBytes(TStream& stream, std::int64_t count) {
    if (count <= 0)
        return;
    if (Remaining(stream) < count)
        ReadError();
    stream.Seek(count, TSeekOrigin::soCurrent);
}

// 40 is a Windows header, and so are the 52- and 56-byte forms that carry
// their masks; every other size from 16 to 64 is an OS/2 2.x header cut
// after its last field present.
THeaderKind HeaderKindOf(DWORD size) {
    if (size == kCoreHeaderSize)
        return THeaderKind::Core;
    if (size == kWindowsHeaderSize || size == 52 || size == 56)
        return THeaderKind::Windows;
    if (size >= kMinOS2HeaderSize && size <= kMaxOS2HeaderSize)
        return THeaderKind::OS2v2;
    if (size > kWindowsHeaderSize && size <= kMaxHeaderSize)
        return THeaderKind::Windows;
    InvalidBitmap();
}

void ConvertCoreHeader(const std::vector<std::byte>& stored, BITMAPINFOHEADER& bi) {
    BITMAPCOREHEADER core{};
    std::memcpy(&core, stored.data(), sizeof(core));
    bi.biWidth = core.bcWidth;
    bi.biHeight = core.bcHeight;
    bi.biPlanes = core.bcPlanes;
    bi.biBitCount = core.bcBitCount;
}

TPixelRoute UncompressedRoute(const BITMAPINFOHEADER& bi) {
    return bi.biBitCount == 2 ? TPixelRoute::TwoBitRows : TPixelRoute::Rows;
}

TPixelRoute RouteOf(THeaderKind kind, const BITMAPINFOHEADER& bi) {
    if (kind == THeaderKind::Core)
        return UncompressedRoute(bi);
    if (kind == THeaderKind::OS2v2) {
        switch (bi.biCompression) {
        case BI_RGB:
            return UncompressedRoute(bi);
        case BI_RLE8:
        case BI_RLE4:
            return TPixelRoute::RasterRLE;
        case kOS2RLE24:
            if (bi.biBitCount != 24)
                RefuseUnsupported();
            return TPixelRoute::RLE24;
        case kOS2Huffman1D: // fax-style 1-bit pictures: left refused
        default:
            RefuseUnsupported();
        }
    }
    switch (bi.biCompression) {
    case BI_RGB:
        return UncompressedRoute(bi);
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        return TPixelRoute::Rows;
    case kCompressionJPEG:
        return TPixelRoute::EmbeddedJPEG;
    case kCompressionPNG:
        return TPixelRoute::EmbeddedPNG;
    default:
        return TPixelRoute::RasterRLE; // the raster layer refuses what it does not know
    }
}

// OS/2 1.x writers may store fewer colour entries than the depth allows; a
// pixel offset inside the table then says where the table ends.
DWORD CoreEntriesBeforePixels(TDibRead& read, DWORD count) {
    const std::int64_t tableStart = read.stream->Position() - read.fileStart;
    const std::int64_t tableEnd = tableStart + std::int64_t(count) * DIBPalSize(true);
    if (read.offBits < tableStart || read.offBits >= tableEnd)
        return count;
    return DWORD((read.offBits - tableStart) / DIBPalSize(true));
}

DWORD DefaultColorCount(WORD bitCount) {
    return bitCount == 2 ? 4 : DWORD(GetDInColors(bitCount));
}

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

} // namespace

[[noreturn]] void RefuseUnsupported() {
    SetLastError(ERROR_INVALID_PARAMETER);
    RaiseRefusedBitmap();
}

TDibRead::TDibRead(TStream& input, std::uint32_t bytesAfterFileHeader, const BITMAPFILEHEADER* header)
    : stream(&input), fileStart(input.Position() - (header ? std::int64_t(sizeof(BITMAPFILEHEADER)) : 0)),
      bytesLeft(bytesAfterFileHeader), bytesAfterFileHeader(bytesAfterFileHeader),
      offBits(header ? header->bfOffBits : 0), fileHeader(header) {}

void ReadInfoHeader(TDibRead& read) {
    read.infoStart = read.stream->Position();
    DWORD storedSize = 0;
    ReadHeaderBytes(*read.stream, &storedSize, sizeof(storedSize));
    read.kind = HeaderKindOf(storedSize);
    read.storedHeader.assign(storedSize, std::byte{0});
    std::memcpy(read.storedHeader.data(), &storedSize, sizeof(storedSize));
    ReadHeaderBytes(*read.stream, read.storedHeader.data() + 4, storedSize - 4);
    read.bytesLeft -= storedSize;

    // The raster layer gets a Windows header: the core and OS/2 forms are
    // converted to 40 bytes, fields an OS/2 header leaves out staying zero.
    const DWORD bufferHeaderSize = read.kind == THeaderKind::Windows ? storedSize : kWindowsHeaderSize;
    read.buffer = std::make_unique<THeaderBuffer>(bufferHeaderSize);
    BITMAPINFOHEADER& bi = read.Header();
    if (read.kind == THeaderKind::Core)
        ConvertCoreHeader(read.storedHeader, bi);
    else
        std::memcpy(read.buffer->At(0), read.storedHeader.data(), std::min(storedSize, bufferHeaderSize));
    bi.biSize = bufferHeaderSize;
    if (bi.biPlanes != 1)
        InvalidBitmap();
    read.route = RouteOf(read.kind, bi);
}

void KeepCompressedFile(TDibRead& read) {
    if (read.route != TPixelRoute::RasterRLE)
        return;
    TStream& input = *read.stream;
    const std::int64_t dataSize = read.bytesLeft;
    if (dataSize < 0 || Remaining(input) < dataSize)
        ReadError();
    const DWORD headerSize = DWORD(read.storedHeader.size());
    BITMAPFILEHEADER made{};
    if (read.fileHeader == nullptr) {
        made.bfType = kBitmapSignature;
        made.bfSize = DWORD(dataSize + headerSize);
    }
    auto kept = std::make_unique<TMemoryStream>();
    kept->SetSize(std::int64_t(sizeof(made)) + headerSize + dataSize);
    kept->WriteBuffer(read.fileHeader ? read.fileHeader : &made, sizeof(made));
    kept->WriteBuffer(read.storedHeader.data(), headerSize);
    if (dataSize > 0)
        kept->CopyFrom(input, dataSize);
    kept->Seek(-dataSize, TSeekOrigin::soEnd);
    read.stream = kept.get();
    read.fileStart = 0;
    read.infoStart = sizeof(made);
    read.offBits = reinterpret_cast<const BITMAPFILEHEADER*>(kept->Memory())->bfOffBits;
    read.keptFile = std::move(kept);
}

void ReadMasks(TDibRead& read) {
    BITMAPINFOHEADER& bi = read.Header();
    read.tableOffset = bi.biSize;
    if (read.kind != THeaderKind::Windows)
        return;
    // The alpha mask is read past and dropped: the fourth byte of 32-bit
    // pixels is not alpha here, as in every other 32-bit file.
    const bool withAlphaMask = bi.biCompression == BI_ALPHABITFIELDS;
    if (withAlphaMask)
        bi.biCompression = BI_BITFIELDS;
    if (bi.biSize != kWindowsHeaderSize || bi.biCompression != BI_BITFIELDS ||
        (bi.biBitCount != 16 && bi.biBitCount != 32))
        return;
    read.stream->ReadBuffer(read.buffer->At(read.tableOffset), THeaderBuffer::kMaskBytes);
    read.tableOffset += THeaderBuffer::kMaskBytes;
    read.bytesLeft -= THeaderBuffer::kMaskBytes;
    if (withAlphaMask) {
        SkipBytes(*read.stream, sizeof(DWORD));
        read.bytesLeft -= sizeof(DWORD);
    }
}

void ReadColorTable(TDibRead& read) {
    BITMAPINFOHEADER& bi = read.Header();
    const bool core = read.kind == THeaderKind::Core;
    DWORD count = bi.biClrUsed != 0 ? bi.biClrUsed : DefaultColorCount(bi.biBitCount);
    if (core)
        count = CoreEntriesBeforePixels(read, count);
    const int entrySize = DIBPalSize(core);
    // The buffer has room for 256 entries: read those, step over the rest.
    const int kept = int(std::min<DWORD>(count, kMaxColors));
    std::byte* table = read.buffer->At(read.tableOffset);
    read.stream->ReadBuffer(table, std::int64_t(kept) * entrySize);
    SkipBytes(*read.stream, (std::int64_t(count) - kept) * entrySize);
    read.bytesLeft -= std::int64_t(count) * entrySize;
    if (core)
        RGBTripleToQuad(table, kept);
    read.colorCount = kept;
    bi.biClrUsed = DWORD(kept);
}

void SeekPixels(TDibRead& read) {
    BITMAPINFOHEADER& bi = read.Header();
    const bool embedded = read.route == TPixelRoute::EmbeddedJPEG || read.route == TPixelRoute::EmbeddedPNG;
    if (embedded && bi.biSizeImage == 0) {
        // The stream's length is not recorded: it runs to the end of the file.
        bi.biSizeImage = DWORD(std::clamp<std::int64_t>(read.bytesLeft, 0, 0xFFFFFFFF));
    } else if (bi.biSizeImage == 0 || bi.biCompression == BI_RGB) {
        const std::int64_t bytes = DIBImageBytes(bi.biWidth, bi.biBitCount, bi.biHeight);
        bi.biSizeImage = DWORD(std::min<std::int64_t>(bytes, 0xFFFFFFFF));
    }
    // Pixels start at bfOffBits when that lies past the colour table and
    // inside the file; writers leave gaps there. An offset pointing into the
    // headers is bogus, so the pixels then follow the table.
    TStream& stream = *read.stream;
    const std::int64_t tableEnd = stream.Position() - read.fileStart;
    const std::int64_t fileLength = tableEnd + std::max<std::int64_t>(read.bytesLeft, 0);
    const std::int64_t offset = read.offBits;
    if (offset > tableEnd && offset < fileLength && offset - tableEnd <= Remaining(stream)) {
        stream.Seek(offset - tableEnd, TSeekOrigin::soCurrent);
        read.bytesLeft -= offset - tableEnd;
    }
    // A file that ends early gives fewer bytes; trailing bytes are not pixels.
    read.pixelBytes = std::clamp<std::int64_t>(read.bytesLeft, 0, bi.biSizeImage);
}

} // namespace bmp_read
