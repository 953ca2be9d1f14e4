#pragma once
// The imaging codecs: containers recognised from their bytes, the first frame
// decoded completely into memory, conversions to 32-bit blue-green-red-alpha,
// bitmaps made from memory and encoders for writing. Plain C++ over the codec
// libraries; nothing here raises, every call answers with a Status.
//
// The codec libraries are C. None of them prints to the terminal through
// this layer (every library gets its own silent error and warning handlers)
// and none is ever left by an exception: failures come back as codes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/gdi/gdi.h"

namespace imaging {

enum class Status {
    Ok,
    UnknownFormat, // no decoder recognises the bytes
    BadData,       // damaged, truncated or undecodable data
    TooLarge,      // the decoded picture would pass the pixel allocation limit
    OutOfMemory,
    Unsupported, // a container or layout this layer cannot write
    NoFactory,   // the codec libraries could not be set up
};
inline bool Failed(Status s) {
    return s != Status::Ok;
}

enum class ContainerFormat { Tiff, Png, Jpeg, Gif, Bmp, Webp };

// Identifier of a container, for callers that keep formats as opaque ids.
struct ContainerId {
    std::uint32_t data1;
    std::uint16_t data2, data3;
    std::uint8_t data4[8];
    friend bool operator==(const ContainerId&, const ContainerId&) = default;
};
inline constexpr ContainerId kNullContainerId{};
ContainerId IdOfContainer(ContainerFormat format);
// False when the id names no container this layer knows.
bool ContainerOfId(const ContainerId& id, ContainerFormat& format);

// 32 bits per pixel, bytes blue, green, red, alpha; rows top first.
enum class PixelFormat {
    Bgr32,   // opaque: the fourth byte is always 255
    Bgra32,  // straight alpha
    Pbgra32, // colours premultiplied by their alpha
};

// A decoded picture. Its pixels never change after it is made, so one bitmap
// may be shared by every holder of a shared_ptr to it.
class Bitmap {
  public:
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    PixelFormat Format() const { return format_; }
    std::size_t Stride() const { return std::size_t(width_) * 4; }
    const std::uint8_t* Pixels() const { return bits_; }
    const std::uint8_t* Row(int y) const { return bits_ + Stride() * std::size_t(y); }

    // Writes the picture converted to `format` into `dest`, `stride` bytes
    // per row; fails when the buffer is smaller than the picture.
    Status CopyPixels(PixelFormat format, std::span<std::uint8_t> dest, std::size_t stride) const;

    // One row converted to `format`: Width() x 4 bytes into `dest`.
    void CopyRow(int y, PixelFormat format, std::uint8_t* dest) const;

    // Whether the pixels read as `format` are exactly the stored bytes.
    bool StoredAs(PixelFormat format) const;

    // The 32-bit top-down DIB section holding the pixels while this bitmap
    // owns it, else null. A caller may take it over and then HandOverSection.
    HBITMAP SharedSection() const { return section_; }
    // Gives up the section to a caller that now owns it; `keeper` keeps it
    // alive as long as this bitmap holds it, so the pixels stay valid.
    void HandOverSection(std::shared_ptr<const void> keeper) noexcept;

  private:
    friend class BitmapWriter;
    Bitmap() = default;

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::Bgr32;
    std::uint8_t* bits_ = nullptr;
    HBITMAP section_{};                  // owned while not handed over
    std::shared_ptr<const void> keeper_; // owner of the pixels once handed over
};

// A bitmap under construction: the only way to get writable pixels.
class BitmapWriter {
  public:
    // Allocates zeroed pixels through the raster layer's allocation gate.
    static Status Allocate(int width, int height, PixelFormat format, BitmapWriter& out);

    BitmapWriter() = default;
    int Width() const { return bitmap_->width_; }
    int Height() const { return bitmap_->height_; }
    std::size_t Stride() const { return bitmap_->Stride(); }
    std::uint8_t* Row(int y) { return bitmap_->bits_ + Stride() * std::size_t(y); }
    std::uint8_t* Pixels() { return bitmap_->bits_; }
    PixelFormat Format() const { return bitmap_->format_; }
    void SetFormat(PixelFormat format) { bitmap_->format_ = format; }
    // The DIB section behind the pixels, for the raster layer's conversions.
    HBITMAP Section() const { return bitmap_->section_; }
    std::shared_ptr<Bitmap> Finish() { return std::move(bitmap_); }

  private:
    std::shared_ptr<Bitmap> bitmap_;
};

// The largest picture this layer decodes: width x height x 4 bytes may not
// pass the raster layer's pixel allocation limit.
bool FitsPixelLimit(std::uint64_t width, std::uint64_t height);

// One factory serves every caller alive at the same time; the reference
// count decides its lifetime.
class Factory {
  public:
    // A new factory with one reference, or null when the codec libraries
    // found at run time cannot serve (too old, or refused to initialise).
    static Factory* Create();

    void AddRef() { ++refs_; }
    // Returns the references left; the factory is gone when that is 0.
    int Release();

    // Recognises the container from the data's first bytes.
    Status DetectContainer(std::span<const std::uint8_t> data, ContainerFormat& format) const;

    // Decodes the first frame of the data, whose container was detected.
    Status DecodeFirstFrame(std::span<const std::uint8_t> data, ContainerFormat format,
                            std::shared_ptr<Bitmap>& frame) const;

    // A bitmap holding a copy of `height` rows of `stride` bytes each.
    Status CreateBitmapFromMemory(int width, int height, PixelFormat format, std::size_t stride,
                                  std::span<const std::uint8_t> pixels,
                                  std::shared_ptr<Bitmap>& bitmap) const;

    // Replaces `out` by the bitmap encoded in the given container.
    Status Encode(const Bitmap& bitmap, ContainerFormat format, std::vector<std::uint8_t>& out) const;

    // Tests use it to reach the orderly path of a factory that cannot be made.
    static void FailNextCreationForTesting();

  private:
    Factory() = default;
    int refs_ = 1;
};

// Receives a picture row by row, for callers that shrink it as it comes.
class RowSink {
  public:
    virtual ~RowSink() = default;
    // Before the first row; a failure stops the reading with that status.
    virtual Status Begin(int width, int height, PixelFormat format) = 0;
    // Row y (top first) as width x 4 bytes of blue, green, red, alpha.
    virtual void Row(int y, const std::uint8_t* pixels) = 0;
};

// The first page of a TIFF file of `size` bytes, read from the open file as
// it is decoded, so that neither the file nor the picture is held whole:
// only for strips of 8- or 16-bit gray or RGB samples, alone or with alpha,
// in one plane, stored the right way up;
// Unsupported for any other layout, which the whole-frame decoder reads.
Status ReadTiffRows(int fd, std::uint64_t size, RowSink& sink);

} // namespace imaging
