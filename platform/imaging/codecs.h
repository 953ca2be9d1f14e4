#pragma once
// The decoders and encoders behind the factory, one file each.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/imaging/imaging.h"
#include "platform/imaging/orientation.h"

namespace imaging {

using Bytes = std::span<const std::uint8_t>;

Status DecodeTiff(Bytes data, std::shared_ptr<Bitmap>& frame);
Status DecodePng(Bytes data, std::shared_ptr<Bitmap>& frame);
Status DecodeJpeg(Bytes data, std::shared_ptr<Bitmap>& frame);
Status DecodeGif(Bytes data, std::shared_ptr<Bitmap>& frame);
Status DecodeBmp(Bytes data, std::shared_ptr<Bitmap>& frame);
Status DecodeWebp(Bytes data, std::shared_ptr<Bitmap>& frame);

Status EncodeTiff(const Bitmap& bitmap, std::vector<std::uint8_t>& out);
Status EncodePng(const Bitmap& bitmap, std::vector<std::uint8_t>& out);
Status EncodeJpeg(const Bitmap& bitmap, std::vector<std::uint8_t>& out);
Status EncodeBmp(const Bitmap& bitmap, std::vector<std::uint8_t>& out);

// Replaces a decoded frame by its upright copy; TopLeft keeps it as it is.
Status TurnUpright(Orientation orientation, std::shared_ptr<Bitmap>& frame);

// Recognises a container from the first bytes; false for none.
bool SniffContainer(Bytes data, ContainerFormat& format);

// Whether a picture of this size may be decoded at all.
inline Status CheckDecodedSize(std::uint64_t width, std::uint64_t height) {
    return FitsPixelLimit(width, height) ? Status::Ok : Status::TooLarge;
}

} // namespace imaging
