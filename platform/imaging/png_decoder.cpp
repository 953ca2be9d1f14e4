// PNG through libpng: every colour type and depth, the transparency chunk and
// interlacing, read as 8-bit blue-green-red with alpha or filler.
//
// libpng reports a fatal error by jumping back to the setjmp of the function
// that called it. The functions that set one hold nothing with a destructor,
// so the jump skips only C frames and our plain callbacks.
#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "platform/imaging/codecs.h"
#include "platform/imaging/frame_colour.h"

namespace imaging {
namespace {

struct Source {
    Bytes data;
    std::size_t position = 0;
};

void ReadFromBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (count > source->data.size() - source->position)
        png_error(png, "truncated");
    std::memcpy(out, source->data.data() + source->position, count);
    source->position += count;
}

[[noreturn]] void JumpBack(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool alpha = false;
    bool gray = false;
    std::vector<std::uint8_t> profile; // the iCCP chunk's, when libpng found it sound
};

void ReadProfile(png_structp png, png_infop info, Header& header) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0 && profile != nullptr)
        header.profile.assign(profile, profile + length);
}

// Reads the chunks before the pixels and sets the transformations.
bool ReadHeader(png_structp png, png_infop info, Header& header) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    header.alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    header.gray = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    ReadProfile(png, info, header);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!header.alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    return png_get_rowbytes(png, info) == png_size_t(header.width) * 4;
}

bool ReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    return true;
}

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ReadStruct() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpBack, IgnoreWarning);
        if (png)
            info = png_create_info_struct(png);
    }
    ~ReadStruct() {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    ReadStruct(const ReadStruct&) = delete;
    ReadStruct& operator=(const ReadStruct&) = delete;
};

} // namespace

Status DecodePng(Bytes data, std::shared_ptr<Bitmap>& frame) {
    ReadStruct read;
    if (!read.info)
        return Status::OutOfMemory;
    Source source{data};
    png_set_read_fn(read.png, &source, ReadFromBytes);
    Header header;
    if (!ReadHeader(read.png, read.info, header))
        return Status::BadData;
    if (Status s = CheckDecodedSize(header.width, header.height); Failed(s))
        return s;
    BitmapWriter out;
    const PixelFormat format = header.alpha ? PixelFormat::Bgra32 : PixelFormat::Bgr32;
    if (Status s = BitmapWriter::Allocate(int(header.width), int(header.height), format, out); Failed(s))
        return s;
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 y = 0; y < header.height; ++y)
        rows[y] = out.Row(int(y));
    if (!ReadRows(read.png, rows.data()))
        return Status::BadData;
    ApplyColourProfile(header.profile, header.gray ? FrameColours::Gray : FrameColours::Colour, out);
    frame = out.Finish();
    return Status::Ok;
}

} // namespace imaging
