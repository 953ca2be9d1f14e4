// Decoded pictures: their memory and their conversions between the 32-bit
// pixel formats.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/imaging/codecs.h"

namespace imaging {
namespace {

std::uint8_t Premultiplied(unsigned channel, unsigned alpha) {
    // Adding 127 rounds to the nearest value: channel 100 at alpha 129 gives 13027 / 255 = 51,
    // where plain division would give 50. A channel of 255 yields alpha itself, so no result
    // exceeds its alpha.
    return std::uint8_t((channel * alpha + 127) / 255);
}

std::uint8_t Unpremultiplied(unsigned channel, unsigned alpha) {
    if (alpha == 0)
        return 0;
    // Half the alpha is added for rounding: 51 at alpha 129 gives 13069 / 129 = 101. That value
    // came from 100, so a round trip can shift a channel slightly.
    unsigned value = (channel * 255 + alpha / 2) / alpha;
    // A channel larger than its alpha would overflow the byte: 200 at alpha 100 gives 510, which
    // is capped at 255.
    return std::uint8_t(std::min(value, 255u));
}

void CopyBytes(const std::uint8_t* src, std::uint8_t* dst, int width) {
    std::memcpy(dst, src, std::size_t(width) * 4);
}

void PremultiplyRow(const std::uint8_t* src, std::uint8_t* dst, int width) {
    for (int x = 0; x < width; ++x, src += 4, dst += 4) {
        const unsigned a = src[3];
        dst[0] = Premultiplied(src[0], a);
        dst[1] = Premultiplied(src[1], a);
        dst[2] = Premultiplied(src[2], a);
        dst[3] = std::uint8_t(a);
    }
}

// With opaqueResult the alpha is replaced, not blended with a background, so a fully transparent
// pixel becomes opaque black.
void UnpremultiplyRow(const std::uint8_t* src, std::uint8_t* dst, int width, bool opaqueResult) {
    for (int x = 0; x < width; ++x, src += 4, dst += 4) {
        const unsigned a = src[3];
        dst[0] = Unpremultiplied(src[0], a);
        dst[1] = Unpremultiplied(src[1], a);
        dst[2] = Unpremultiplied(src[2], a);
        dst[3] = opaqueResult ? 255 : std::uint8_t(a);
    }
}

// Drops straight alpha without blending, so colours hidden under transparent pixels become
// visible.
void OpaqueRow(const std::uint8_t* src, std::uint8_t* dst, int width) {
    for (int x = 0; x < width; ++x, src += 4, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
    }
}

} // namespace

Bitmap::~Bitmap() {
    // Null once the section was handed over; the pixels then belong to keeper_.
    if (section_)
        DeleteObject(section_);
}

bool Bitmap::StoredAs(PixelFormat format) const {
    // An opaque picture reads the same whether its alpha is straight or
    // premultiplied.
    return format == format_ || format_ == PixelFormat::Bgr32;
}

Status Bitmap::CopyPixels(PixelFormat format, std::span<std::uint8_t> dest, std::size_t stride) const {
    // An empty picture succeeds whatever the stride, and leaving here keeps height_ - 1 below from
    // going negative.
    if (stride < Stride() || height_ == 0)
        return height_ == 0 ? Status::Ok : Status::BadData;
    // The last row needs no padding: width 10, height 3 and stride 64 need 64 * 2 + 40 = 168
    // bytes, not 192.
    if (dest.size() < stride * std::size_t(height_ - 1) + Stride())
        return Status::BadData;
    for (int y = 0; y < height_; ++y)
        CopyRow(y, format, dest.data() + stride * std::size_t(y));
    return Status::Ok;
}

void Bitmap::CopyRow(int y, PixelFormat format, std::uint8_t* dst) const {
    const std::uint8_t* src = Row(y);
    // This test takes equal formats and every opaque source, so the final else is left with
    // straight alpha going to opaque.
    if (StoredAs(format))
        CopyBytes(src, dst, width_);
    else if (format_ == PixelFormat::Bgra32 && format == PixelFormat::Pbgra32)
        PremultiplyRow(src, dst, width_);
    else if (format_ == PixelFormat::Pbgra32)
        UnpremultiplyRow(src, dst, width_, format == PixelFormat::Bgr32);
    else
        OpaqueRow(src, dst, width_);
}

void Bitmap::HandOverSection(std::shared_ptr<const void> keeper) noexcept {
    // bits_ stays as it is, so the keeper must hold the same memory alive.
    keeper_ = std::move(keeper);
    section_ = HBITMAP{};
}

bool FitsPixelLimit(std::uint64_t width, std::uint64_t height) {
    // Excluding zero also protects the division below, and the upper bound keeps both sizes within
    // int.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    const std::uint64_t limit = MaxPictureBytes();
    // width * 4 cannot overflow; the product is checked by division.
    return width * 4 <= limit && height <= limit / (width * 4);
}

Status BitmapWriter::Allocate(int width, int height, PixelFormat format, BitmapWriter& out) {
    if (width <= 0 || height <= 0 || !FitsPixelLimit(std::uint64_t(width), std::uint64_t(height)))
        return Status::TooLarge;
    // Every bitmap of this layer is a top-down 32-bit section; null when the
    // raster layer refuses (its last error says why).
    void* bits = nullptr;
    HBITMAP section = CreateTopDownSection32(width, height, &bits);
    // The error is read straight after the failed call, before another call can replace it.
    if (!section)
        return GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? Status::OutOfMemory : Status::TooLarge;
    // The constructor is private, so make_shared could not reach it.
    auto bitmap = std::shared_ptr<Bitmap>(new Bitmap);
    bitmap->width_ = width;
    bitmap->height_ = height;
    bitmap->format_ = format;
    bitmap->bits_ = static_cast<std::uint8_t*>(bits);
    // From here the bitmap's destructor frees the section.
    bitmap->section_ = section;
    out.bitmap_ = std::move(bitmap);
    return Status::Ok;
}

Status TurnUpright(Orientation orientation, std::shared_ptr<Bitmap>& frame) {
    if (orientation == Orientation::TopLeft)
        return Status::Ok;
    const Bitmap& stored = *frame;
    // When the axes swap, a 40 x 30 frame needs a 30 x 40 copy.
    const bool swapped = SwapsAxes(orientation);
    BitmapWriter upright;
    if (Status s =
            BitmapWriter::Allocate(swapped ? stored.Height() : stored.Width(),
                                   swapped ? stored.Width() : stored.Height(), stored.Format(), upright);
        Failed(s))
        return s;
    WriteUpright(orientation, stored.Pixels(), std::ptrdiff_t(stored.Stride()), stored.Width(),
                 stored.Height(), 4, upright.Pixels(), std::ptrdiff_t(upright.Stride()));
    // This may free the old bitmap, so stored must not be used afterwards. On the failure path
    // above, frame keeps its unturned picture.
    frame = upright.Finish();
    return Status::Ok;
}

} // namespace imaging
