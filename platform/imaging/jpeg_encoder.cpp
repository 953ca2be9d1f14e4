// JPEG writing at quality 90; alpha is dropped, as the container has none.
#include <cstdlib>
#include <vector>

#include "platform/imaging/codecs.h"
#include "platform/imaging/jpeg_errors.h"

namespace imaging {
namespace {

// Compresses a bitmap into a JPEG in memory. EncodeJpeg owns this struct and a one-row buffer,
// Compress feeds libjpeg row by row, and the finished bytes are copied to the caller's vector. The
// destructor releases the compressor and its output buffer, after an error jump as well as on
// success.
struct Compression {
    jpeg_compress_struct cinfo;
    JpegErrors err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool created = false;
    ~Compression() {
        if (created)
            jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

bool Compress(Compression& c, const Bitmap& bitmap, std::uint8_t* row) {
    c.cinfo.err = SilentJpegErrors(c.err);
    if (setjmp(c.err.escape))
        return false;
    jpeg_create_compress(&c.cinfo);
    c.created = true;
    jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);
    c.cinfo.image_width = JDIMENSION(bitmap.Width());
    c.cinfo.image_height = JDIMENSION(bitmap.Height());
    c.cinfo.input_components = 4;
    c.cinfo.in_color_space = JCS_EXT_BGRX;
    // The defaults depend on in_color_space, so it is set before them, and the quality after them,
    // as they would reset it.
    jpeg_set_defaults(&c.cinfo);
    jpeg_set_quality(&c.cinfo, 90, TRUE);
    jpeg_start_compress(&c.cinfo, TRUE);
    while (c.cinfo.next_scanline < c.cinfo.image_height) {
        bitmap.CopyRow(int(c.cinfo.next_scanline), PixelFormat::Bgr32, row);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&c.cinfo, rows, 1);
    }
    jpeg_finish_compress(&c.cinfo);
    return true;
}

} // namespace

Status EncodeJpeg(const Bitmap& bitmap, std::vector<std::uint8_t>& out) {
    Compression c;
    // Allocated here rather than in Compress, where an error jump would skip its destructor.
    std::vector<std::uint8_t> row(bitmap.Stride());
    if (!Compress(c, bitmap, row.data()))
        return Status::OutOfMemory;
    out.assign(c.buffer, c.buffer + c.size);
    return Status::Ok;
}

} // namespace imaging
