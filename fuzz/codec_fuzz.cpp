// Arbitrary bytes through the codec layer: container sniffing, the decoder it
// picks (or, led by the first byte, any decoder at all, so that each one sees
// data its signature check would have turned away), every conversion of the
// result and a re-encode into a lossless container; TIFF data also row by row
// from a file, as the thumbnailer reads it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/imaging/imaging.h"

namespace {

// Small enough that a lying header fails at the allocation gate instead of
// spending the fuzzer's time clearing huge pictures.
constexpr std::size_t kFuzzPictureBytes = 4u << 20;

constexpr imaging::ContainerFormat kContainers[] = {
    imaging::ContainerFormat::Tiff, imaging::ContainerFormat::Png, imaging::ContainerFormat::Jpeg,
    imaging::ContainerFormat::Gif,  imaging::ContainerFormat::Bmp, imaging::ContainerFormat::Webp,
};

void Exercise(const imaging::Factory& factory, const imaging::Bitmap& frame, std::uint8_t choice) {
    std::vector<std::uint8_t> pixels(frame.Stride() * std::size_t(frame.Height()));
    for (auto format :
         {imaging::PixelFormat::Bgr32, imaging::PixelFormat::Bgra32, imaging::PixelFormat::Pbgra32})
        frame.CopyPixels(format, pixels, frame.Stride());
    // Encoding is slow on big frames; a few of them are enough.
    if (frame.Width() * frame.Height() > 4096)
        return;
    std::vector<std::uint8_t> encoded;
    const imaging::ContainerFormat target =
        choice & 1 ? imaging::ContainerFormat::Tiff : imaging::ContainerFormat::Png;
    factory.Encode(frame, target, encoded);
}

// Checks that every row comes once, in order, within the size it announced.
class CountingSink : public imaging::RowSink {
  public:
    imaging::Status Begin(int width, int height, imaging::PixelFormat) override {
        FWidth = width;
        FHeight = height;
        return imaging::Status::Ok;
    }
    void Row(int y, const std::uint8_t* pixels) override {
        if (y != FNext++ || y >= FHeight)
            __builtin_trap();
        for (int x = 0; x < FWidth * 4; ++x)
            FSum += pixels[x];
    }

  private:
    int FWidth = 0, FHeight = 0, FNext = 0;
    unsigned FSum = 0;
};

void ReadTiffFromFile(std::span<const std::uint8_t> bytes) {
    const int fd = memfd_create("tiff", MFD_CLOEXEC);
    if (fd < 0)
        return;
    if (write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size())) {
        CountingSink sink;
        imaging::ReadTiffRows(fd, bytes.size(), sink);
    }
    close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static imaging::Factory* factory = [] {
        SetMaxPictureBytes(kFuzzPictureBytes);
        return imaging::Factory::Create();
    }();
    if (size == 0 || factory == nullptr)
        return 0;
    std::span<const std::uint8_t> bytes(data, size);
    imaging::ContainerFormat container;
    if (imaging::Failed(factory->DetectContainer(bytes, container))) {
        // Past the signature: the first byte names a decoder.
        container = kContainers[data[0] % std::size(kContainers)];
        bytes = bytes.subspan(1);
    }
    if (container == imaging::ContainerFormat::Tiff)
        ReadTiffFromFile(bytes);
    std::shared_ptr<imaging::Bitmap> frame;
    if (!imaging::Failed(factory->DecodeFirstFrame(bytes, container, frame)))
        Exercise(*factory, *frame, data[0]);
    return 0;
}
