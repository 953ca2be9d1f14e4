// WebP through libwebp: still pictures decoded straight into the bitmap, and
// the first frame of an animation as it is shown, composed on its canvas by
// the library's animation decoder. Straight alpha when the file has any.
#include <cstring>
#include <memory>
#include <vector>

#include "platform/imaging/codec_libraries.h"
#include "platform/imaging/codecs.h"
#include "platform/imaging/frame_colour.h"

namespace imaging {
namespace {

struct DemuxerDeleter {
    void operator()(WebPDemuxer* demuxer) const { Webp().WebPDemuxDelete(demuxer); }
};
struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const { Webp().WebPAnimDecoderDelete(decoder); }
};

// The colour profile of an extended file's ICCP chunk; empty without one.
std::vector<std::uint8_t> ColourProfile(Bytes data) {
    const WebPData webp{data.data(), data.size()};
    std::unique_ptr<WebPDemuxer, DemuxerDeleter> demuxer(Webp().WebPDemux(&webp));
    std::vector<std::uint8_t> profile;
    if (!demuxer || (Webp().WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) == 0)
        return profile;
    WebPChunkIterator chunk;
    if (Webp().WebPDemuxGetChunk(demuxer.get(), "ICCP", 1, &chunk)) {
        profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        Webp().WebPDemuxReleaseChunkIterator(&chunk);
    }
    return profile;
}

Status DecodeStill(Bytes data, const WebPBitstreamFeatures& features, std::shared_ptr<Bitmap>& frame) {
    BitmapWriter out;
    const PixelFormat format = features.has_alpha ? PixelFormat::Bgra32 : PixelFormat::Bgr32;
    if (Status s = BitmapWriter::Allocate(features.width, features.height, format, out); Failed(s))
        return s;
    const std::size_t size = out.Stride() * std::size_t(out.Height());
    // Without alpha in the file the decoder writes 255 into the fourth byte.
    if (!Webp().WebPDecodeBGRAInto(data.data(), data.size(), out.Pixels(), size, int(out.Stride())))
        return Status::BadData;
    ApplyColourProfile(ColourProfile(data), FrameColours::Colour, out);
    frame = out.Finish();
    return Status::Ok;
}

// The canvas is checked against the pixel limit before the animation decoder
// allocates its own canvas-sized buffers.
Status CheckCanvas(const WebPData& webp) {
    std::unique_ptr<WebPDemuxer, DemuxerDeleter> demuxer(Webp().WebPDemux(&webp));
    if (!demuxer)
        return Status::BadData;
    return CheckDecodedSize(Webp().WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH),
                            Webp().WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT));
}

// Parts of the canvas the first frame leaves uncovered are transparent, so
// the result always carries alpha.
Status DecodeFirstAnimationFrame(Bytes data, std::shared_ptr<Bitmap>& frame) {
    const WebPData webp{data.data(), data.size()};
    if (Status s = CheckCanvas(webp); Failed(s))
        return s;
    WebPAnimDecoderOptions options;
    if (!Webp().WebPAnimDecoderOptionsInit(&options))
        return Status::NoFactory;
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(Webp().WebPAnimDecoderNew(&webp, &options));
    WebPAnimInfo info;
    if (!decoder || !Webp().WebPAnimDecoderGetInfo(decoder.get(), &info))
        return Status::BadData;
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!Webp().WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
        return Status::BadData;
    BitmapWriter out;
    if (Status s =
            BitmapWriter::Allocate(int(info.canvas_width), int(info.canvas_height), PixelFormat::Bgra32, out);
        Failed(s))
        return s;
    std::memcpy(out.Pixels(), canvas, out.Stride() * std::size_t(out.Height()));
    ApplyColourProfile(ColourProfile(data), FrameColours::Colour, out);
    frame = out.Finish();
    return Status::Ok;
}

} // namespace

Status DecodeWebp(Bytes data, std::shared_ptr<Bitmap>& frame) {
    WebPBitstreamFeatures features;
    if (Webp().WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK)
        return Status::BadData;
    if (features.has_animation)
        return DecodeFirstAnimationFrame(data, frame);
    if (Status s = CheckDecodedSize(std::uint64_t(features.width), std::uint64_t(features.height)); Failed(s))
        return s;
    return DecodeStill(data, features, frame);
}

} // namespace imaging
