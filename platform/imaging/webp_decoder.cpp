// WebP through libwebp: still pictures and the first frame the simple decoder
// gives, straight alpha when the file has any.
#include <webp/decode.h>

#include "platform/imaging/codecs.h"

namespace imaging {

Status DecodeWebp(Bytes data, std::shared_ptr<Bitmap>& frame) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK)
        return Status::BadData;
    if (Status s = CheckDecodedSize(std::uint64_t(features.width), std::uint64_t(features.height)); Failed(s))
        return s;
    BitmapWriter out;
    const PixelFormat format = features.has_alpha ? PixelFormat::Bgra32 : PixelFormat::Bgr32;
    if (Status s = BitmapWriter::Allocate(features.width, features.height, format, out); Failed(s))
        return s;
    const std::size_t size = out.Stride() * std::size_t(out.Height());
    // Without alpha in the file the decoder writes 255 into the fourth byte.
    if (!WebPDecodeBGRAInto(data.data(), data.size(), out.Pixels(), size, int(out.Stride())))
        return Status::BadData;
    frame = out.Finish();
    return Status::Ok;
}

} // namespace imaging
