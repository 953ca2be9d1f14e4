// The shared factory: loads and checks the codec libraries once, then
// dispatches to the decoder of a container and to the encoders.
#include <atomic>
#include <cstring>

#include <png.h>

#include "platform/imaging/codec_libraries.h"
#include "platform/imaging/codecs.h"

namespace imaging {
namespace {

// Creates the reference-counted factory, provided the codec libraries found at run time pass their
// checks, and routes its calls to the codecs. A caller gets the format from DetectContainer and
// passes it to DecodeFirstFrame, which switches to the matching decoder as Encode does to an
// encoder. CreateBitmapFromMemory needs no codec and copies raw rows into a new bitmap. This flag
// makes the next Create fail.
std::atomic<bool> failNextCreation{false};

// Our own identifiers of the containers; only their distinctness matters.
constexpr ContainerId kIds[] = {
    {0x7a1c3e01, 0x5e10, 0x4c0d, {0x9a, 0x41, 0x50, 0x45, 0x4c, 0x54, 0x49, 0x46}}, // Tiff
    {0x7a1c3e02, 0x5e10, 0x4c0d, {0x9a, 0x41, 0x50, 0x45, 0x4c, 0x50, 0x4e, 0x47}}, // Png
    {0x7a1c3e03, 0x5e10, 0x4c0d, {0x9a, 0x41, 0x50, 0x45, 0x4c, 0x4a, 0x50, 0x47}}, // Jpeg
    {0x7a1c3e04, 0x5e10, 0x4c0d, {0x9a, 0x41, 0x50, 0x45, 0x4c, 0x47, 0x49, 0x46}}, // Gif
    {0x7a1c3e05, 0x5e10, 0x4c0d, {0x9a, 0x41, 0x50, 0x45, 0x4c, 0x42, 0x4d, 0x50}}, // Bmp
    {0x7a1c3e06, 0x5e10, 0x4c0d, {0x9a, 0x41, 0x50, 0x45, 0x4c, 0x57, 0x45, 0x42}}, // Webp
};

// The libraries are shared objects: what was found at run time must offer
// what this build was compiled against.
bool LibrariesUsable() {
    if (png_access_version_number() < 10600 || !LoadCodecLibraries())
        return false;
    if (Webp().WebPGetDecoderVersion() < 0x000500 || Webp().WebPGetDemuxVersion() < 0x000500)
        return false;
    // This version is a text, so only the library's name is looked for in it, not a minimum
    // number.
    const char* tiffVersion = Tiff().TIFFGetVersion();
    return tiffVersion != nullptr && std::strstr(tiffVersion, "LIBTIFF") != nullptr;
}

} // namespace

ContainerId IdOfContainer(ContainerFormat format) {
    // The enumerator is the index, so kIds must keep the order of ContainerFormat: Png is 1 and
    // takes kIds[1]. ContainerOfId relies on the same order to turn an index back into a format.
    return kIds[static_cast<int>(format)];
}

bool ContainerOfId(const ContainerId& id, ContainerFormat& format) {
    for (int i = 0; i < int(std::size(kIds)); ++i)
        if (kIds[i] == id) {
            format = static_cast<ContainerFormat>(i);
            return true;
        }
    return false;
}

Factory* Factory::Create() {
    // The exchange clears the flag as it reads it, so one request fails one creation, and the
    // libraries are not checked that time.
    if (failNextCreation.exchange(false) || !LibrariesUsable())
        return nullptr;
    return new Factory;
}

void Factory::FailNextCreationForTesting() {
    failNextCreation = true;
}

int Factory::Release() {
    // Kept in a local because refs_ no longer exists after the delete.
    const int left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

Status Factory::DetectContainer(std::span<const std::uint8_t> data, ContainerFormat& format) const {
    return SniffContainer(data, format) ? Status::Ok : Status::UnknownFormat;
}

Status Factory::DecodeFirstFrame(std::span<const std::uint8_t> data, ContainerFormat format,
                                 std::shared_ptr<Bitmap>& frame) const {
    switch (format) {
    case ContainerFormat::Tiff:
        return DecodeTiff(data, frame);
    case ContainerFormat::Png:
        return DecodePng(data, frame);
    case ContainerFormat::Jpeg:
        return DecodeJpeg(data, frame);
    case ContainerFormat::Gif:
        return DecodeGif(data, frame);
    case ContainerFormat::Bmp:
        return DecodeBmp(data, frame);
    case ContainerFormat::Webp:
        return DecodeWebp(data, frame);
    }
    return Status::UnknownFormat;
}

Status Factory::CreateBitmapFromMemory(int width, int height, PixelFormat format, std::size_t stride,
                                       std::span<const std::uint8_t> pixels,
                                       std::shared_ptr<Bitmap>& bitmap) const {
    BitmapWriter writer;
    // Allocate refuses sizes of zero or less, so height - 1 below cannot go negative.
    if (Status s = BitmapWriter::Allocate(width, height, format, writer); Failed(s))
        return s;
    const std::size_t rowBytes = writer.Stride();
    // The source rows may be padded, though the last one need not be: 5 x 2 pixels at stride 32
    // need 32 + 20 = 52 bytes.
    if (stride < rowBytes || pixels.size() < stride * std::size_t(height - 1) + rowBytes)
        return Status::BadData;
    for (int y = 0; y < height; ++y)
        std::memcpy(writer.Row(y), pixels.data() + stride * std::size_t(y), rowBytes);
    // The source may hold anything in the fourth byte, but StoredAs lets Bgr32 rows be copied
    // unchanged as formats with alpha, which is right only if that byte is 255.
    if (format == PixelFormat::Bgr32)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                writer.Row(y)[4 * x + 3] = 255;
    bitmap = writer.Finish();
    return Status::Ok;
}

Status Factory::Encode(const Bitmap& bitmap, ContainerFormat format, std::vector<std::uint8_t>& out) const {
    switch (format) {
    case ContainerFormat::Tiff:
        return EncodeTiff(bitmap, out);
    case ContainerFormat::Png:
        return EncodePng(bitmap, out);
    case ContainerFormat::Jpeg:
        return EncodeJpeg(bitmap, out);
    case ContainerFormat::Bmp:
        return EncodeBmp(bitmap, out);
    case ContainerFormat::Gif:
    case ContainerFormat::Webp:
        break;
    }
    // Gif and Webp can be decoded but not written, and `out` is left untouched for them.
    return Status::Unsupported;
}

} // namespace imaging
