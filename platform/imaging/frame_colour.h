#pragma once
// Decoded frames brought from their embedded colour profile to sRGB.
#include "platform/icm/colour_profile.h"
#include "platform/imaging/codecs.h"

namespace imaging {

// What a decoded frame's pixels are, for its embedded colour profile: colour
// or gray in blue, green, red and alpha, or CMYK samples in the four bytes
// (0 = no ink, or inverted, 255 = no ink), which become colours with 255.
enum class FrameColours { Colour, Gray, Cmyk, InvertedCmyk };

// The conversion's layout of such pixels in this format; false when none
// applies (premultiplied gray).
bool ConversionLayout(FrameColours colours, PixelFormat format, icm::PixelLayout& layout);

// Converts the frame's pixels from the profile to sRGB when the profile is
// usable, is not sRGB and fits the frame's colours; otherwise, and for an
// empty profile, leaves them as they are (false).
bool ApplyColourProfile(Bytes profile, FrameColours colours, BitmapWriter& frame);

} // namespace imaging
