// A PNG stream carried inside another file (the pixels of a BMP, an icon's
// image), decoded with libpng straight into the rows of a new DIB section.
//
// libpng is C: its errors must never meet a C++ exception inside its frames.
// Each read call is made through GuardedPngCall: our error function longjmps
// back to that call's frame, which holds nothing with a destructor, and only
// there the error becomes an exception. Warnings are dropped, and nothing is
// printed.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "bitmap/png_stream.h"

#include "bitmap/bmp_reader_internal.h"
#include "picture/graphic_errors.h"

namespace {

struct TPngSource {
    const std::byte* data;
    std::size_t size;
    std::size_t position = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<TPngSource*>(png_get_io_ptr(png));
    if (source->size - source->position < count)
        png_error(png, "stream ends early");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// The read structures, destroyed on every path.
class TPngReader {
  public:
    TPngReader() {
        FPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
        if (FPng)
            FInfo = png_create_info_struct(FPng);
        if (!FPng || !FInfo) {
            Destroy();
            OutOfResources();
        }
    }
    ~TPngReader() { Destroy(); }
    TPngReader(const TPngReader&) = delete;
    TPngReader& operator=(const TPngReader&) = delete;
    png_structp Png() const { return FPng; }
    png_infop Info() const { return FInfo; }

  private:
    void Destroy() {
        if (FPng)
            png_destroy_read_struct(&FPng, FInfo ? &FInfo : nullptr, nullptr);
    }
    png_structp FPng = nullptr;
    png_infop FInfo = nullptr;
};

template <typename... Params, typename... Args>
void GuardedPngCall(TRefusal refuse, png_structp png, void (*fn)(Params...), Args... args) {
    if (setjmp(png_jmpbuf(png)) != 0)
        refuse();
    fn(args...);
}

// Every kind of PNG as 8-bit blue, green, red, with alpha when it has any
// (a transparent colour counts). Reads the header first.
void ReadHeaderAsBGR(png_structp png, png_infop info) {
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

} // namespace

HBITMAP DecodePNGStream(HDC screen, std::span<const std::byte> stream, TRefusal refuse) {
    TPngReader reader;
    png_structp png = reader.Png();
    png_infop info = reader.Info();
    TPngSource source{stream.data(), stream.size()};
    png_set_read_fn(png, &source, ReadFromMemory);
    GuardedPngCall(refuse, png, ReadHeaderAsBGR, png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4)
        refuse();
    bmp_read::THeaderBuffer header(sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER& bi = header.Header();
    bi.biSize = sizeof(BITMAPINFOHEADER);
    bi.biWidth = LONG(width); // libpng keeps both below 2^31
    bi.biHeight = LONG(height);
    bi.biPlanes = 1;
    bi.biBitCount = WORD(channels * 8);
    bi.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP section = bmp_read::NewSection(screen, header, pixels);
    try {
        DIBSECTION made{};
        GetObject(section, sizeof(made), &made);
        const std::size_t stride = std::size_t(made.dsBm.bmWidthBytes);
        // Row padding is written out with the picture: keep it zero.
        std::memset(pixels, 0, stride * height);
        // The stream's first row is the section's top row, stored last.
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = static_cast<png_bytep>(pixels) + std::size_t(height - 1 - y) * stride;
        GuardedPngCall(refuse, png, png_read_image, png, rows.data());
    } catch (...) {
        DeleteObject(section);
        throw;
    }
    return section;
}
