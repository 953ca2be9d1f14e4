// TIFF through libtiff: the first page of the file. Gray, gray with alpha,
// RGB and RGBA pictures of 8 or 16 bits a sample, in strips or in tiles, are
// converted row by row as they are decoded (and strips can be handed to a
// caller row by row, straight from the file); every other layout (palette,
// CMYK, YCbCr, bilevel, other depths, separate planes) goes through the
// library's RGBA reader. The orientation tag is applied last, on the whole
// picture.
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <memory>

#include "platform/imaging/frame_colour.h"
#include "platform/imaging/tiff_glue.h"

namespace imaging {
namespace {

using tiff_glue::MemoryFile;

// How the samples of a plain row map to 32 bits.
// CMYK samples are kept as they are for the page's colour profile.
enum class RowLayout { Gray, GrayStraight, GrayPremultiplied, Rgb, RgbaStraight, RgbaPremultiplied, Cmyk };

struct SampleLayout {
    RowLayout row = RowLayout::Gray;
    bool wide = false;       // 16-bit samples, in the host's order once the library has read them
    bool minIsWhite = false; // gray samples count ink, not light
};

struct PageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
};

bool ReadPageInfo(TIFF* tif, PageInfo& page) {
    if (!Tiff().TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width) ||
        !Tiff().TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height))
        return false;
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &page.orientation);
    if (page.orientation < ORIENTATION_TOPLEFT || page.orientation > ORIENTATION_LEFTBOT)
        page.orientation = ORIENTATION_TOPLEFT;
    return true;
}

// The row layout of `colours` samples alone, or followed by one of alpha;
// false for anything else, an extra sample that is not alpha among them.
bool RowOf(std::uint16_t samples, std::uint16_t colours, std::uint16_t extraCount, const std::uint16_t* extra,
           RowLayout opaque, RowLayout straight, RowLayout premultiplied, RowLayout& row) {
    if (samples == colours && extraCount == 0) {
        row = opaque;
        return true;
    }
    if (samples != colours + 1 || extraCount != 1)
        return false;
    if (extra[0] == EXTRASAMPLE_ASSOCALPHA)
        row = premultiplied;
    else if (extra[0] == EXTRASAMPLE_UNASSALPHA)
        row = straight;
    else
        return false;
    return true;
}

// The plain layouts the row converter handles; false sends the page to the
// library's RGBA reader (so do pages whose extra sample is not alpha). CMYK
// pages are plain only when their profile will turn them into colours.
bool PlainLayout(TIFF* tif, SampleLayout& layout, bool keepCmyk = false) {
    std::uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, sampleFormat = 0, compression = 0;
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!Tiff().TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return false;
    if ((bits != 8 && bits != 16) || planar != PLANARCONFIG_CONTIG || sampleFormat != SAMPLEFORMAT_UINT ||
        !Tiff().TIFFIsCODECConfigured(compression))
        return false;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    layout.wide = bits == 16;
    if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) {
        layout.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
        return RowOf(samples, 1, extraCount, extra, RowLayout::Gray, RowLayout::GrayStraight,
                     RowLayout::GrayPremultiplied, layout.row);
    }
    std::uint16_t inks = INKSET_CMYK;
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
    if (photometric == PHOTOMETRIC_SEPARATED && keepCmyk && inks == INKSET_CMYK && bits == 8 &&
        samples == 4 && extraCount == 0) {
        layout.row = RowLayout::Cmyk;
        return true;
    }
    return photometric == PHOTOMETRIC_RGB &&
           RowOf(samples, 3, extraCount, extra, RowLayout::Rgb, RowLayout::RgbaStraight,
                 RowLayout::RgbaPremultiplied, layout.row);
}

PixelFormat FormatOf(RowLayout layout) {
    switch (layout) {
    case RowLayout::GrayStraight:
    case RowLayout::RgbaStraight:
        return PixelFormat::Bgra32;
    case RowLayout::GrayPremultiplied:
    case RowLayout::RgbaPremultiplied:
        return PixelFormat::Pbgra32;
    default:
        return PixelFormat::Bgr32;
    }
}

std::uint32_t LoadLE32(const std::uint8_t* p) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return word; // the hosts we build for are little-endian
}

// Red-first samples to blue-first words: the red and blue bytes trade places.
std::uint32_t SwapRedBlue(std::uint32_t rgba) {
    return (rgba & 0xFF00FF00u) | (rgba & 0xFFu) << 16 | (rgba >> 16 & 0xFFu);
}

// Four pixels from three words at a time, which the compiler turns into
// shifts and masks over whole registers instead of byte moves.
void RgbRowToBgr32Words(const std::uint8_t* src, std::uint32_t* dst, std::uint32_t width) {
    std::uint32_t x = 0;
    for (; x + 4 <= width; x += 4, src += 12, dst += 4) {
        const std::uint32_t w0 = LoadLE32(src), w1 = LoadLE32(src + 4), w2 = LoadLE32(src + 8);
        dst[0] = 0xFF000000u | (w0 & 0xFFu) << 16 | (w0 & 0xFF00u) | (w0 >> 16 & 0xFFu);
        dst[1] = 0xFF000000u | (w0 >> 24) << 16 | (w1 & 0xFFu) << 8 | (w1 >> 8 & 0xFFu);
        dst[2] = 0xFF000000u | (w1 >> 16 & 0xFFu) << 16 | (w1 >> 24) << 8 | (w2 & 0xFFu);
        dst[3] = 0xFF000000u | (w2 >> 8 & 0xFFu) << 16 | (w2 >> 16 & 0xFFu) << 8 | (w2 >> 24);
    }
    for (; x < width; ++x, src += 3, ++dst)
        *dst = 0xFF000000u | std::uint32_t(src[0]) << 16 | std::uint32_t(src[1]) << 8 | src[2];
}

#if defined(__x86_64__)
// One byte shuffle turns four packed pixels into four words; 16 bytes are
// read for 12 used, so the last pixels of a row take the word path.
__attribute__((target("ssse3"))) void RgbRowToBgr32Shuffle(const std::uint8_t* src, std::uint32_t* dst,
                                                           std::uint32_t width) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    std::uint32_t x = 0;
    for (; x + 6 <= width; x += 4, src += 12, dst += 4) {
        const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_or_si128(_mm_shuffle_epi8(packed, order), opaque));
    }
    RgbRowToBgr32Words(src, dst, width - x);
}
#endif

void RgbRowToBgr32(const std::uint8_t* src, std::uint32_t* dst, std::uint32_t width) {
#if defined(__x86_64__)
    static const bool shuffle = __builtin_cpu_supports("ssse3");
    if (shuffle)
        return RgbRowToBgr32Shuffle(src, dst, width);
#endif
    RgbRowToBgr32Words(src, dst, width);
}

// A stored sample brought to 8 bits, rounded to the nearest level.
std::uint32_t SampleAt(const std::uint8_t* samples, std::uint32_t index, bool wide) {
    if (!wide)
        return samples[index];
    std::uint16_t value;
    std::memcpy(&value, samples + 2 * std::size_t(index), 2);
    return (std::uint32_t(value) + 128) / 257;
}

// Every plain layout at either depth, a pixel at a time.
void ConvertSamples(const SampleLayout& layout, const std::uint8_t* src, std::uint32_t* dst,
                    std::uint32_t width) {
    const bool wide = layout.wide;
    switch (layout.row) {
    case RowLayout::Gray:
    case RowLayout::GrayStraight:
    case RowLayout::GrayPremultiplied: {
        const std::uint32_t step = layout.row == RowLayout::Gray ? 1 : 2;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t value = SampleAt(src, x * step, wide);
            const std::uint32_t alpha = step == 2 ? SampleAt(src, x * step + 1, wide) : 255;
            // Ink weighted by alpha leaves alpha minus it as light, weighted alike.
            if (layout.minIsWhite)
                value =
                    layout.row == RowLayout::GrayPremultiplied ? alpha - std::min(value, alpha) : 255 - value;
            dst[x] = alpha << 24 | value * 0x010101u;
        }
        break;
    }
    case RowLayout::Rgb:
        for (std::uint32_t x = 0; x < width; ++x)
            dst[x] = 0xFF000000u | SampleAt(src, 3 * x, wide) << 16 | SampleAt(src, 3 * x + 1, wide) << 8 |
                     SampleAt(src, 3 * x + 2, wide);
        break;
    case RowLayout::RgbaStraight:
    case RowLayout::RgbaPremultiplied:
        for (std::uint32_t x = 0; x < width; ++x)
            dst[x] = SampleAt(src, 4 * x + 3, wide) << 24 | SampleAt(src, 4 * x, wide) << 16 |
                     SampleAt(src, 4 * x + 1, wide) << 8 | SampleAt(src, 4 * x + 2, wide);
        break;
    case RowLayout::Cmyk:
        std::memcpy(dst, src, std::size_t(width) * 4);
        break;
    }
}

void ConvertRow(const SampleLayout& layout, const std::uint8_t* src, std::uint8_t* dstBytes,
                std::uint32_t width) {
    auto* dst = reinterpret_cast<std::uint32_t*>(dstBytes);
    if (layout.wide || layout.minIsWhite)
        return ConvertSamples(layout, src, dst, width);
    // The common 8-bit layouts have loops of their own.
    switch (layout.row) {
    case RowLayout::Gray:
        for (std::uint32_t x = 0; x < width; ++x)
            dst[x] = 0xFF000000u | src[x] * 0x010101u;
        break;
    case RowLayout::Rgb:
        RgbRowToBgr32(src, dst, width);
        break;
    case RowLayout::RgbaStraight:
    case RowLayout::RgbaPremultiplied:
        for (std::uint32_t x = 0; x < width; ++x)
            dst[x] = SwapRedBlue(LoadLE32(src + 4 * x));
        break;
    case RowLayout::Cmyk:
        std::memcpy(dst, src, std::size_t(width) * 4);
        break;
    default:
        ConvertSamples(layout, src, dst, width);
        break;
    }
}

// Uncompressed strips of 8-bit samples are converted straight from the
// bytes we hold; 16-bit ones may need their bytes swapped, which the library
// does as it reads.
bool RawStripAvailable(TIFF* tif, Bytes data, bool wide, std::uint32_t strip, std::uint64_t needed,
                       const std::uint8_t*& at) {
    std::uint16_t compression = 0, fillOrder = 0;
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    if (wide || compression != COMPRESSION_NONE || fillOrder != FILLORDER_MSB2LSB)
        return false;
    int failed = 0;
    const std::uint64_t offset = Tiff().TIFFGetStrileOffsetWithErr(tif, strip, &failed);
    if (failed || offset > data.size() || data.size() - offset < needed)
        return false;
    at = data.data() + offset;
    return true;
}

// Hands each stored row of a plain strip page to `row(y, samples)`, top first.
template <typename RowFn>
Status ForEachPlainRow(TIFF* tif, Bytes data, bool wide, std::uint32_t height, RowFn&& row) {
    std::uint32_t rowsPerStrip = 0;
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > height)
        rowsPerStrip = height;
    const tmsize_t rowBytes = Tiff().TIFFScanlineSize(tif);
    const tmsize_t stripBytes = Tiff().TIFFStripSize(tif);
    if (rowBytes <= 0 || stripBytes <= 0)
        return Status::BadData;
    std::unique_ptr<std::uint8_t[]> buffer;
    for (std::uint32_t top = 0, strip = 0; top < height; top += rowsPerStrip, ++strip) {
        const std::uint32_t rows = std::min(rowsPerStrip, height - top);
        const tmsize_t needed = rowBytes * tmsize_t(rows);
        const std::uint8_t* src = nullptr;
        if (!RawStripAvailable(tif, data, wide, strip, std::uint64_t(needed), src)) {
            if (!buffer)
                buffer.reset(new (std::nothrow) std::uint8_t[std::size_t(stripBytes)]);
            if (!buffer)
                return Status::OutOfMemory;
            if (Tiff().TIFFReadEncodedStrip(tif, strip, buffer.get(), needed) < needed)
                return Status::BadData;
            src = buffer.get();
        }
        for (std::uint32_t r = 0; r < rows; ++r)
            row(top + r, src + rowBytes * r);
    }
    return Status::Ok;
}

// Hands the part of each tile row that lies on the picture to
// `row(x, y, samples, count)`; the tiles at the right and bottom edges
// reach past the picture, and what lies past it is never handed on.
template <typename RowFn>
Status ForEachTileRow(TIFF* tif, std::uint32_t width, std::uint32_t height, RowFn&& row) {
    std::uint32_t tileWidth = 0, tileHeight = 0;
    Tiff().TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    Tiff().TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    const tmsize_t rowBytes = Tiff().TIFFTileRowSize(tif);
    const tmsize_t tileBytes = Tiff().TIFFTileSize(tif);
    if (tileWidth == 0 || tileHeight == 0 || rowBytes <= 0 || tileBytes <= 0)
        return Status::BadData;
    // A tile may be far larger than the picture it holds; its buffer is
    // bounded like the picture.
    if (std::uint64_t(tileBytes) > std::max<std::uint64_t>(MaxPictureBytes(), 1 << 20))
        return Status::TooLarge;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[std::size_t(tileBytes)]);
    if (!buffer)
        return Status::OutOfMemory;
    for (std::uint32_t top = 0, rows = 0; top < height; top += rows) {
        rows = std::min(tileHeight, height - top);
        for (std::uint32_t left = 0, count = 0; left < width; left += count) {
            count = std::min(tileWidth, width - left);
            const std::uint32_t tile = Tiff().TIFFComputeTile(tif, left, top, 0, 0);
            if (Tiff().TIFFReadEncodedTile(tif, tile, buffer.get(), tileBytes) < tileBytes)
                return Status::BadData;
            for (std::uint32_t r = 0; r < rows; ++r)
                row(left, top + r, buffer.get() + rowBytes * r, count);
        }
    }
    return Status::Ok;
}

Status ReadPlainPixels(TIFF* tif, Bytes data, const SampleLayout& layout, BitmapWriter& out) {
    const std::uint32_t width = std::uint32_t(out.Width()), height = std::uint32_t(out.Height());
    const Status read =
        Tiff().TIFFIsTiled(tif)
            ? ForEachTileRow(
                  tif, width, height,
                  [&](std::uint32_t x, std::uint32_t y, const std::uint8_t* samples, std::uint32_t count) {
                      ConvertRow(layout, samples, out.Row(int(y)) + 4 * std::size_t(x), count);
                  })
            : ForEachPlainRow(tif, data, layout.wide, height,
                              [&](std::uint32_t y, const std::uint8_t* samples) {
                                  ConvertRow(layout, samples, out.Row(int(y)), width);
                              });
    if (Failed(read))
        return read;
    out.SetFormat(FormatOf(layout.row));
    return Status::Ok;
}

// How the library's RGBA reader leaves alpha: it premultiplies samples with
// unassociated alpha, except gray ones packed in one plane, which it hands
// on as stored (gray in separate planes goes its colour way).
PixelFormat RgbaReaderFormat(const TIFFRGBAImage& image) {
    if (!image.alpha)
        return PixelFormat::Bgr32;
    const bool gray =
        image.photometric == PHOTOMETRIC_MINISBLACK || image.photometric == PHOTOMETRIC_MINISWHITE;
    return gray && image.isContig && image.alpha == EXTRASAMPLE_UNASSALPHA ? PixelFormat::Bgra32
                                                                           : PixelFormat::Pbgra32;
}

// Every layout the library can turn into RGBA. Its rows come in the order
// they are stored; the orientation is applied afterwards like for the plain path.
Status ReadThroughRgba(TIFF* tif, BitmapWriter& out) {
    char message[1024];
    if (!Tiff().TIFFRGBAImageOK(tif, message))
        return Status::BadData;
    TIFFRGBAImage image;
    if (!Tiff().TIFFRGBAImageBegin(&image, tif, 1, message))
        return Status::BadData;
    image.req_orientation = image.orientation;
    auto* raster = reinterpret_cast<std::uint32_t*>(out.Pixels());
    const int ok =
        Tiff().TIFFRGBAImageGet(&image, raster, std::uint32_t(out.Width()), std::uint32_t(out.Height()));
    const PixelFormat format = RgbaReaderFormat(image);
    Tiff().TIFFRGBAImageEnd(&image);
    if (!ok)
        return Status::BadData;
    const std::size_t count = std::size_t(out.Width()) * std::size_t(out.Height());
    for (std::size_t i = 0; i < count; ++i)
        raster[i] = SwapRedBlue(raster[i]); // the library packs red first
    out.SetFormat(format);
    return Status::Ok;
}

// The page's embedded colour profile; empty without one.
Bytes PageProfile(TIFF* tif) {
    std::uint32_t length = 0;
    const std::uint8_t* profile = nullptr;
    if (!Tiff().TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &profile) || profile == nullptr)
        return {};
    return {profile, length};
}

// The colours of the page's samples; false for kinds no profile applies to
// here (ink-counting gray, and colour spaces of their own such as CIE L*a*b*).
bool PageColours(TIFF* tif, FrameColours& colours) {
    std::uint16_t photometric = 0;
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
        colours = FrameColours::Gray;
        return true;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_YCBCR:
        colours = FrameColours::Colour;
        return true;
    case PHOTOMETRIC_SEPARATED:
        colours = FrameColours::Cmyk;
        return true;
    default:
        return false;
    }
}

// The conversion of the page's plain rows by its profile, and the layout of
// those rows for it; null when they stay as decoded.
std::shared_ptr<const icm::ColourConversion> RowConversion(TIFF* tif, const SampleLayout& layout,
                                                           icm::PixelLayout& pixels) {
    FrameColours colours = FrameColours::Colour;
    if (!PageColours(tif, colours) || !ConversionLayout(colours, FormatOf(layout.row), pixels))
        return nullptr;
    std::shared_ptr<const icm::ColourConversion> conversion = icm::ConversionToSrgb(PageProfile(tif));
    return conversion && conversion->Fits(pixels) ? conversion : nullptr;
}

bool ProfileConvertsCmyk(Bytes profile) {
    const std::shared_ptr<const icm::ColourConversion> conversion = icm::ConversionToSrgb(profile);
    return conversion && conversion->Fits(icm::PixelLayout::Cmyk);
}

} // namespace

Status ReadTiffRows(int fd, std::uint64_t size, RowSink& sink) {
    MemoryFile file(fd, size);
    TIFF* tif = file.tif();
    PageInfo page;
    SampleLayout layout;
    if (!tif || !ReadPageInfo(tif, page))
        return Status::BadData;
    if (page.orientation != ORIENTATION_TOPLEFT || Tiff().TIFFIsTiled(tif) || !PlainLayout(tif, layout))
        return Status::Unsupported;
    if (Status s = CheckDecodedSize(page.width, page.height); Failed(s))
        return s;
    if (Status s = sink.Begin(int(page.width), int(page.height), FormatOf(layout.row)); Failed(s))
        return s;
    icm::PixelLayout pixels;
    const std::shared_ptr<const icm::ColourConversion> conversion = RowConversion(tif, layout, pixels);
    std::vector<std::uint8_t> converted(std::size_t(page.width) * 4);
    const Status read =
        ForEachPlainRow(tif, {}, layout.wide, page.height, [&](std::uint32_t y, const std::uint8_t* samples) {
            ConvertRow(layout, samples, converted.data(), page.width);
            if (conversion)
                conversion->Convert(pixels, converted.data(), 0, int(page.width), 1);
            sink.Row(int(y), converted.data());
        });
    if (Failed(read))
        return read;
    return file.diagnostics().errors > 0 ? Status::BadData : Status::Ok;
}

Status DecodeTiff(Bytes data, std::shared_ptr<Bitmap>& frame) {
    MemoryFile file(data);
    TIFF* tif = file.tif();
    PageInfo page;
    if (!tif || !ReadPageInfo(tif, page))
        return Status::BadData;
    if (Status s = CheckDecodedSize(page.width, page.height); Failed(s))
        return s;
    BitmapWriter stored;
    if (Status s = BitmapWriter::Allocate(int(page.width), int(page.height), PixelFormat::Bgr32, stored);
        Failed(s))
        return s;
    FrameColours colours = FrameColours::Colour;
    const bool coloursKnown = PageColours(tif, colours);
    const Bytes profile = PageProfile(tif);
    // CMYK samples are kept for a profile that turns them into colours;
    // without one the library's reader does it by the ink left over.
    const bool keepCmyk = coloursKnown && colours == FrameColours::Cmyk && ProfileConvertsCmyk(profile);
    SampleLayout layout;
    const bool plain = PlainLayout(tif, layout, keepCmyk);
    const Status read = plain ? ReadPlainPixels(tif, data, layout, stored) : ReadThroughRgba(tif, stored);
    if (Failed(read))
        return read;
    // A page the library had to complain about while decoding is damaged.
    if (file.diagnostics().errors > 0)
        return Status::BadData;
    if (coloursKnown && (colours != FrameColours::Cmyk || (plain && layout.row == RowLayout::Cmyk)))
        ApplyColourProfile(profile, colours, stored);
    frame = stored.Finish();
    return TurnUpright(OrientationOfTag(page.orientation), frame);
}

} // namespace imaging
