// Load plus decode of arbitrary bytes as a JPEG picture: the header read at
// load, a plain decode, and a second decode through the progressive display
// loop with the settings varied by the input, so every output path is reached;
// then the thumbnailer's scaled decode of the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_image.h"
#include "jpeg/jpeg_thumbnail.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/streams.h"

namespace {

// Small enough that a lying header fails at the allocation gate instead of
// spending the fuzzer's time zeroing huge bitmaps.
constexpr std::size_t kFuzzPictureBytes = 4u << 20;

void DecodeQuietly(TJPEGImage& image) {
    try {
        image.GetBitmap();
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool initialised = [] {
        SetMaxPictureBytes(kFuzzPictureBytes);
        return true;
    }();
    (void)initialised;

    // The last byte also picks the thumbnail's size.
    const std::uint8_t knobs = size > 0 ? data[size - 1] : 0;
    try {
        TBytesStream thumbnailSource(std::as_bytes(std::span(data, size)));
        TBitmap thumbnail;
        DecodeJpegThumbnail(thumbnailSource, 1 + knobs * 4, thumbnail);
    } catch (const Exception&) {
    }

    TBytesStream stream(std::as_bytes(std::span(data, size)));
    TJPEGImage image;
    try {
        image.LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    image.Width();
    DecodeQuietly(image);

    // The last byte picks the second decode's settings; changing them drops
    // the first bitmap, so the picture decodes again.
    image.SetProgressiveDisplay(true);
    image.SetSmoothing(false);
    image.SetPixelFormat(knobs & 1 ? jf8Bit : jf24Bit);
    image.SetPerformance(knobs & 2 ? jpBestSpeed : jpBestQuality);
    image.SetScale(static_cast<TJPEGScale>((knobs >> 2) & 3));
    image.SetGrayscale((knobs & 0x10) != 0);
    try {
        image.Width();
    } catch (const Exception&) {
    }
    DecodeQuietly(image);
    return 0;
}
