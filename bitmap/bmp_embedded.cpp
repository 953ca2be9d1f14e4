// Pixels stored as a whole JPEG or PNG stream. The stream is taken into
// memory (never more than the file holds) and decoded into a DIB section;
// the header buffer then describes that section.
#include "bitmap/bmp_reader_internal.h"
#include "bitmap/embedded_jpeg.h"
#include "bitmap/png_stream.h"
#include "picture/graphic_errors.h"

namespace bmp_read {
namespace {

TEmbeddedJPEGDecoder EmbeddedJPEGDecoder = nullptr;

HBITMAP DecodeJPEG(TMemoryStream& data) {
    if (EmbeddedJPEGDecoder == nullptr)
        RefuseUnsupported();
    data.SetPosition(0);
    return EmbeddedJPEGDecoder(data);
}

// The header of what was made, keeping the file's resolution and colour counts.
void DescribeSection(HBITMAP section, BITMAPINFOHEADER& bi) {
    DIBSECTION made{};
    GetObject(section, sizeof(made), &made);
    bi.biWidth = made.dsBmih.biWidth;
    bi.biHeight = made.dsBmih.biHeight;
    bi.biBitCount = made.dsBmih.biBitCount;
    bi.biCompression = made.dsBmih.biCompression;
    bi.biSizeImage = made.dsBmih.biSizeImage;
}

} // namespace

HBITMAP ReadEmbeddedStream(HDC screen, TDibRead& read) {
    TMemoryStream data;
    data.SetSize(std::min(read.pixelBytes, Remaining(*read.stream)));
    read.stream->ReadBuffer(data.Memory(), data.Size());
    HBITMAP section = read.route == TPixelRoute::EmbeddedPNG
                          ? DecodePNGStream(screen, {data.Memory(), std::size_t(data.Size())}, InvalidBitmap)
                          : DecodeJPEG(data);
    if (!section)
        InvalidBitmap();
    DescribeSection(section, read.Header());
    return section;
}

} // namespace bmp_read

void SetEmbeddedJPEGDecoder(TEmbeddedJPEGDecoder decoder) {
    bmp_read::EmbeddedJPEGDecoder = decoder;
}
