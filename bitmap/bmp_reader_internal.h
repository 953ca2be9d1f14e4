#pragma once
// The steps of reading one BMP, shared by the reader's source files: the
// headers, masks and colour table (bmp_headers.cpp), where the pixels start,
// and one pixel step per way of storing them (bmp_reader.cpp for what the
// raster layer takes as it is, bmp_converted_pixels.cpp and
// bmp_embedded_*.cpp for what is turned into a format it holds).
#include <cstdint>
#include <memory>
#include <vector>

#include "bitmap/bitmap.h"
#include "platform/gdi/gdi.h"
#include "platform/icm/colour_profile.h"
#include "platform/rtl/streams.h"

namespace bmp_read {

constexpr WORD kBitmapSignature = 0x4D42; // "BM"
constexpr int kMaxColors = 256;
// Compressions after a Windows header whose pixels are a whole JPEG or PNG
// stream; no call of the raster layer takes them.
constexpr DWORD kCompressionJPEG = 4;
constexpr DWORD kCompressionPNG = 5;

// The header decides what the fields after it mean.
enum class THeaderKind {
    Core,    // 12 bytes, 16-bit sizes, 3-byte colour entries
    OS2v2,   // 16 to 64 bytes; compression 4 is run-length 24-bit
    Windows, // 40 bytes and the longer forms; compression 4 and 5 carry JPEG and PNG streams
};

// How the pixel data is stored, and so which step reads it.
enum class TPixelRoute {
    Rows,         // uncompressed rows the raster layer holds as they are
    RasterRLE,    // RLE8 and RLE4: the raster layer decodes them into a device bitmap
    RLE24,        // decoded here into 24-bit rows
    TwoBitRows,   // widened here to 4-bit rows
    EmbeddedJPEG, // a whole JPEG stream, decoded into 24 or 32 bits
    EmbeddedPNG,  // a whole PNG stream, decoded into 24 or 32 bits
};

// What the raster layer receives as BITMAPINFO: the info header (the core
// and OS/2 forms converted to a 40-byte Windows one), the masks when read,
// and at most 256 colour entries, in one allocation.
class THeaderBuffer {
  public:
    explicit THeaderBuffer(DWORD headerSize)
        : FBytes(headerSize + kMaskBytes + kMaxColors * sizeof(RGBQUAD), std::byte{0}) {}
    BITMAPINFOHEADER& Header() { return *reinterpret_cast<BITMAPINFOHEADER*>(FBytes.data()); }
    std::byte* At(std::size_t offset) { return FBytes.data() + offset; }
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(FBytes.data()); }

    static constexpr std::size_t kMaskBytes = 12;

  private:
    std::vector<std::byte> FBytes;
};

// One BMP being read. The steps fill it in the order of the file.
struct TDibRead {
    TDibRead(TStream& input, std::uint32_t bytesAfterFileHeader, const BITMAPFILEHEADER* fileHeader);

    TStream* stream;        // the input, or the kept copy of a compressed file
    std::int64_t fileStart; // where bfOffBits counts from in *stream
    std::int64_t bytesLeft; // bytes of the bitmap not read yet; may run below zero for a lying header
    std::int64_t bytesAfterFileHeader; // the bitmap's length from its info header on
    std::int64_t infoStart = 0;        // where the info header starts in *stream
    DWORD offBits;                     // bfOffBits; 0 without a file header (resources)
    const BITMAPFILEHEADER* fileHeader;

    THeaderKind kind = THeaderKind::Windows;
    std::vector<std::byte> storedHeader; // the info header as the file has it
    std::unique_ptr<THeaderBuffer> buffer;
    TPixelRoute route = TPixelRoute::Rows;
    std::unique_ptr<TMemoryStream> keptFile; // the whole file of a compressed bitmap, its save stream

    std::size_t tableOffset = 0;                         // in the buffer
    int colorCount = 0;                                  // entries in the buffer's table
    std::int64_t pixelBytes = 0;                         // bytes of pixel data the pixel step reads
    std::shared_ptr<const icm::ColourConversion> colour; // the embedded profile's; null: as stored

    BITMAPINFOHEADER& Header() { return buffer->Header(); }
    const RGBQUAD* ColorTable() { return reinterpret_cast<const RGBQUAD*>(buffer->At(tableOffset)); }
    bool Compressed() const { return keptFile != nullptr; }
};

// --- header steps (bmp_headers.cpp) ------------------------------------------

// Reads the info header of any kind into the buffer and chooses the pixel route.
void ReadInfoHeader(TDibRead& read);
// RLE8 and RLE4 files are kept whole: the decoder reads from the copy, and
// writing the picture back reproduces the file byte for byte.
void KeepCompressedFile(TDibRead& read);
// Masks that follow a 40-byte header.
void ReadMasks(TDibRead& read);
void ReadColorTable(TDibRead& read);
// Moves to where the pixels start and decides how many bytes of them to read.
void SeekPixels(TDibRead& read);

// bmp_colour_profile.cpp: the embedded profile of a version 5 header, read
// without moving the stream, and what it converts.
void ReadColourProfile(TDibRead& read);
void ConvertColorTable(TDibRead& read);
// The rows of a 24- or 32-bit DIB section; anything else stays as read.
void ConvertSectionPixels(TDibRead& read, HBITMAP bitmap);

// --- pixel steps -------------------------------------------------------------

// What a pixel step made; deleted unless released.
struct TMadeBitmap {
    HBITMAP bitmap{};
    HPALETTE palette{};
    ~TMadeBitmap();
    void Release() {
        bitmap = {};
        palette = {};
    }
};

// Rows into a new DIB section, straight from the stream.
HBITMAP ReadRowsIntoSection(HDC screen, TDibRead& read);
// Pixel data handed to the raster layer's decoder (or, for uncompressed rows,
// copied) into a device bitmap in the screen's format.
void DecodeToDeviceBitmap(HDC screen, TDibRead& read, TMadeBitmap& made);
// A device bitmap with the pixels of a section described by the buffer.
void DeviceBitmapFromSection(HDC screen, TDibRead& read, TMadeBitmap& made);

// A new DIB section for the buffer's header, or the raster layer's refusal.
HBITMAP NewSection(HDC screen, THeaderBuffer& buffer, void*& pixels);

// bmp_converted_pixels.cpp: 2-bit rows as 4-bit, RLE24 as 24-bit rows.
HBITMAP ReadTwoBitRows(HDC screen, TDibRead& read);
HBITMAP ReadRLE24(HDC screen, TDibRead& read);

// bmp_embedded.cpp: a JPEG or PNG stream as the pixels. The buffer's header
// is replaced by the one of the section made.
HBITMAP ReadEmbeddedStream(HDC screen, TDibRead& read);
// The raster layer's answer to a header or data it does not take.
[[noreturn]] void RefuseUnsupported();

} // namespace bmp_read
