// The compress side: JPEG data made from the decoded bitmap, for a picture
// that was assigned pixels but has no compressed bytes yet.
#include <cstdlib>
#include <memory>

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_glue.h"
#include "jpeg/jpeg_image.h"

using namespace jpeg_glue;

namespace {

// A compressor writing into a block the library grows with malloc.
struct TMemoryCompressor {
    TJPEGErrorMgr err;
    jpeg_compress_struct cinfo;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool created = false;

    TMemoryCompressor() {
        AttachErrorManager(cinfo, err);
        CreateCompressor(cinfo);
        created = true;
    }
    ~TMemoryCompressor() {
        if (created)
            jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
    TMemoryCompressor(const TMemoryCompressor&) = delete;
    TMemoryCompressor& operator=(const TMemoryCompressor&) = delete;
};

} // namespace

void TJPEGImage::Compress() {
    if (!FBitmap || FBitmap->Empty())
        return;
    // The library reads blue-first rows of three bytes, which a 24-bit copy has.
    TBitmap source;
    source.Assign(FBitmap.get());
    source.SetPixelFormat(pf24bit);

    TMemoryCompressor jc;
    jpeg_compress_struct& c = jc.cinfo;
    GuardedCall(&c, jpeg_mem_dest, &c, &jc.buffer, &jc.size);
    c.image_width = static_cast<JDIMENSION>(source.Width());
    c.image_height = static_cast<JDIMENSION>(source.Height());
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    GuardedCall(&c, jpeg_set_defaults, &c);
    GuardedCall(&c, jpeg_set_quality, &c, int(FQuality), TRUE);
    if (FGrayScale)
        GuardedCall(&c, jpeg_set_colorspace, &c, JCS_GRAYSCALE);
    if (FProgressiveEncoding)
        GuardedCall(&c, jpeg_simple_progression, &c);
    GuardedCall(&c, jpeg_start_compress, &c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = static_cast<JSAMPROW>(source.ScanLine(static_cast<int>(c.next_scanline)));
        GuardedCall(&c, jpeg_write_scanlines, &c, &row, JDIMENSION{1});
    }
    GuardedCall(&c, jpeg_finish_compress, &c);

    // Pictures sharing a data object without bytes keep theirs empty.
    if (FImage->RefCount() > 1)
        NewImage();
    auto data = std::make_unique<TMemoryStream>();
    data->WriteBuffer(jc.buffer, static_cast<std::int64_t>(jc.size));
    data->SetPosition(0);
    FImage->FData = std::move(data);
    FImage->FWidth = source.Width();
    FImage->FHeight = source.Height();
    FImage->FGrayscale = FGrayScale;
}
