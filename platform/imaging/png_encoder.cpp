// PNG writing: 8-bit RGB, or RGBA with straight alpha. libpng's errors jump
// back to the setjmp in WriteImage, whose frame holds nothing to destroy.
#include <csetjmp>
#include <new>
#include <vector>

#include <png.h>

#include "platform/imaging/codecs.h"

namespace imaging {
namespace {

// Encodes a bitmap as a PNG into the caller's vector. EncodePng owns the libpng structs and the
// row buffer, while WriteImage sends the header, the rows and the trailer, whose bytes libpng
// passes to AppendBytes. An error raised during that writing goes through JumpBack to WriteImage's
// setjmp, so it returns false and EncodePng still destroys the structs.
void AppendBytes(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        out->insert(out->end(), data, data + count);
    } catch (...) {
        grown = false; // no exception may cross the library's frames
    }
    // Raised only after the catch block has ended, since a long jump out of the handler would skip
    // the release of the caught exception.
    if (!grown)
        png_error(png, "out of memory");
}
void NoFlush(png_structp) {}
[[noreturn]] void JumpBack(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

bool WriteImage(png_structp png, png_infop info, const Bitmap& bitmap, std::uint8_t* row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    const bool alpha = bitmap.Format() != PixelFormat::Bgr32;
    png_set_IHDR(png, info, png_uint_32(bitmap.Width()), png_uint_32(bitmap.Height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    // Rows keep four bytes a pixel even without alpha; the filler setting makes libpng drop the
    // fourth, so B,G,R,X is stored as R,G,B.
    if (!alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    // PNG stores straight alpha, so premultiplied bitmaps are requested as Bgra32 too.
    const PixelFormat rows = alpha ? PixelFormat::Bgra32 : PixelFormat::Bgr32;
    for (int y = 0; y < bitmap.Height(); ++y) {
        bitmap.CopyRow(y, rows, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

} // namespace

Status EncodePng(const Bitmap& bitmap, std::vector<std::uint8_t>& out) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpBack, IgnoreWarning);
    if (!png)
        return Status::OutOfMemory;
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> row(bitmap.Stride());
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    const bool ok = info && WriteImage(png, info, bitmap, row.data());
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return ok ? Status::Ok : Status::OutOfMemory;
}

} // namespace imaging
