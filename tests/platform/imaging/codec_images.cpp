/*
 * Makes small encoded pictures in memory, as PNG, GIF, WebP or JPEG, and turns decoded bitmaps
 * back into plain pixels. The PNG and GIF writers give their library the address of a local byte
 * vector, and a callback appends each piece to it as it is produced. The WebP builders instead
 * copy a buffer the library allocated and then release it, while the JPEG ones pass a sample
 * function and a settings hook to a shared encoder. Decoding runs the other way: the container is
 * detected from the bytes first, and that format picks how the first frame is read.
 */
#include "codec_images.h"

#include <csetjmp>
#include <cstring>
#include <functional>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "tests/jpeg_segments.h"

// The buffer has room for width * height pixels of four bytes, so the format must be a 32-bit one
// and the bitmap's stride must carry no padding.
std::vector<Pixel> PixelsOf(const imaging::Bitmap& bitmap, imaging::PixelFormat format) {
    std::vector<Pixel> pixels(std::size_t(bitmap.Width()) * bitmap.Height());
    auto bytes = std::span(reinterpret_cast<std::uint8_t*>(pixels.data()), pixels.size() * 4);
    if (imaging::Failed(bitmap.CopyPixels(format, bytes, bitmap.Stride())))
        throw std::runtime_error("CopyPixels");
    return pixels;
}

namespace {

void AppendPng(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Samples per pixel, which with the bit depth give the row size: RGB at 16 bits takes 3 * 16 = 48
// bits a pixel.
int Channels(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1; // palette
    }
}

// The count returned tells giflib how much was written; anything less than n counts as a write
// error.
int AppendGif(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

} // namespace

// `sample` is asked for (x, y, channel) and returns the raw value at the spec's bit depth, a
// palette index for palette pictures; higher bits are dropped.
Bytes MakePng(const PngSpec& spec, std::uint32_t (*sample)(int, int, int), int width, int height) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given above, libpng reports a failure by jumping back here, where
    // setjmp then returns non-zero.
    if (setjmp(png_jmpbuf(png)))
        throw std::runtime_error("libpng refused the test picture");
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[16];
        for (int i = 0; i < 16; ++i)
            palette[i] = {png_byte(i * 16), png_byte(255 - i * 16), png_byte(i * 8)};
        png_set_PLTE(png, info, palette, 16);
    }
    if (!spec.trns.empty()) {
        if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
            // One alpha per palette entry, from index 0; entries past the end of the list stay
            // opaque.
            png_set_tRNS(png, info, spec.trns.data(), int(spec.trns.size()), nullptr);
        } else {
            // Without a palette, only the first value counts: it names the single transparent
            // colour, the same level in every channel.
            png_color_16 colour{};
            colour.gray = png_uint_16(spec.trns[0]);
            colour.red = colour.green = colour.blue = png_uint_16(spec.trns[0]);
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
    }
    if (!spec.iccProfile.empty())
        png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, spec.iccProfile.data(),
                     png_uint_32(spec.iccProfile.size()));
    // This writes the chunks that come before the image data, so palette, transparency and profile
    // must be set by now.
    png_write_info(png, info);
    // PNG stores 16-bit samples high byte first, while the words below are copied in the order of
    // a little-endian machine.
    if (spec.bitDepth == 16)
        png_set_swap(png);
    const int channels = Channels(spec.colorType);
    // Rounded up to whole bytes: five 4-bit samples are 20 bits and take 3 bytes.
    const std::size_t rowBytes = (std::size_t(width) * channels * spec.bitDepth + 7) / 8;
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(height),
                                            std::vector<png_byte>(rowBytes));
    for (int y = 0; y < height; ++y) {
        std::size_t bit = 0;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t v = sample(x, y, c);
                if (spec.bitDepth == 16) {
                    std::uint16_t word = std::uint16_t(v);
                    std::memcpy(&rows[std::size_t(y)][bit / 8], &word, 2);
                    bit += 16;
                    continue;
                }
                // Packs from the high bit down into zeroed bytes, so only ones are set: a 4-bit 5
                // starting at bit 4 sets 0x04 and 0x01.
                for (int b = spec.bitDepth - 1; b >= 0; --b, ++bit)
                    if (v >> b & 1)
                        rows[std::size_t(y)][bit / 8] |= png_byte(0x80 >> (bit % 8));
            }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    // For an interlaced picture libpng goes over the rows once per pass, so all of them must be in
    // memory together.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes MakeGif(int width, int height, int transparent, bool interlaced, int frames) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Selects GIF89a, which the transparency block needs; it must precede the screen descriptor,
    // where the header is written.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 2, 0, map);
    for (int f = 0; f < frames; ++f) {
        // A control block applies only to the image after it, so each frame gets its own.
        if (transparent != kNoTransparency) {
            GraphicsControlBlock control{};
            control.TransparentColor = transparent;
            GifByteType block[4];
            EGifGCBToExtension(&control, block);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
        }
        EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
        std::vector<GifPixelType> line(static_cast<std::size_t>(width));
        // Interlaced data are written in pass order, as a decoder reads them.
        std::vector<int> order;
        // Eight rows come out as 0, 4, 2, 6, 1, 3, 5, 7.
        if (interlaced) {
            for (int y = 0; y < height; y += 8)
                order.push_back(y);
            for (int y = 4; y < height; y += 8)
                order.push_back(y);
            for (int y = 2; y < height; y += 4)
                order.push_back(y);
            for (int y = 1; y < height; y += 2)
                order.push_back(y);
        } else {
            for (int y = 0; y < height; ++y)
                order.push_back(y);
        }
        for (int y : order) {
            // The colour follows the row's real position, so both row orders hold the same
            // picture; each frame shifts the pattern by one.
            for (int x = 0; x < width; ++x)
                line[std::size_t(x)] = GifPixelType((x + y + f) % 4);
            EGifPutLine(gif, line.data(), width);
        }
    }
    // Closing writes the trailer through the callback, so `out` is complete only after this.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// Lossless, but with the library's defaults the colour under fully transparent pixels may change;
// only their alpha is sure to come back.
Bytes MakeWebp(const std::vector<Pixel>& pixels, int width, int height) {
    std::uint8_t* encoded = nullptr;
    const std::size_t size = WebPEncodeLosslessBGRA(reinterpret_cast<const std::uint8_t*>(pixels.data()),
                                                    width, height, width * 4, &encoded);
    Bytes out(encoded, encoded + size);
    WebPFree(encoded);
    return out;
}

Bytes WithWebpProfile(const Bytes& webp, const Bytes& profile) {
    const WebPData image{webp.data(), webp.size()};
    // The 1 here and in WebPMuxSetChunk makes the mux keep its own copy of the data.
    WebPMux* mux = WebPMuxCreate(&image, 1);
    const WebPData chunk{profile.data(), profile.size()};
    WebPMuxSetChunk(mux, "ICCP", &chunk, 1);
    WebPData assembled{};
    WebPMuxAssemble(mux, &assembled);
    Bytes out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return out;
}

Bytes MakeAnimatedWebp(const std::vector<std::vector<Pixel>>& frames, int width, int height) {
    WebPAnimEncoderOptions animOptions;
    WebPAnimEncoderOptionsInit(&animOptions);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &animOptions);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const std::vector<Pixel>& pixels : frames) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = width;
        picture.height = height;
        // 0xAARRGGBB words are the library's own ARGB layout.
        WebPPictureImportBGRA(&picture, reinterpret_cast<const std::uint8_t*>(pixels.data()), width * 4);
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // The null frame ends the animation and gives the last frame its length: two frames start at 0
    // and 100 ms and end at 200.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData assembled;
    WebPDataInit(&assembled);
    WebPAnimEncoderAssemble(encoder, &assembled);
    Bytes out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPAnimEncoderDelete(encoder);
    return out;
}

// Levels rise by 16 across and 8 down, so (3, 2) is 64; sums past 255 wrap around.
Bytes MakeProgressiveGrayJpeg(int width, int height) {
    return jpeg_segments::Encode(
        width, height, 1, [](int x, int y, int) { return std::uint8_t(16 * x + 8 * y); },
        [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); });
}

Bytes MakeCmykJpeg(int width, int height, bool adobe, std::uint8_t (*sample)(int x, int y, int component)) {
    return jpeg_segments::Encode(width, height, 4, sample, [adobe](jpeg_compress_struct& c) {
        // Top quality keeps the quantisation steps smallest, so decoded samples stay close to
        // those given.
        jpeg_set_quality(&c, 100, TRUE);
        c.write_Adobe_marker = adobe ? TRUE : FALSE;
    });
}

// Returns the status of the step that failed; if detection fails, no decoding is tried and `frame`
// is left as it was. The factory is released either way.
imaging::Status DecodeBytes(const Bytes& bytes, std::shared_ptr<imaging::Bitmap>& frame) {
    imaging::Factory* factory = imaging::Factory::Create();
    imaging::ContainerFormat format;
    imaging::Status status = factory->DetectContainer(bytes, format);
    if (!imaging::Failed(status))
        status = factory->DecodeFirstFrame(bytes, format, frame);
    factory->Release();
    return status;
}
