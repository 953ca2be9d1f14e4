/*
 * Chooses the pixel layout that matches a frame's colours and format, then runs the profile's
 * conversion over the frame's own pixels in place.
 */
#include "platform/imaging/frame_colour.h"

namespace imaging {

// Premultiplied gray has no conversion of its own; it stays as decoded.
bool ConversionLayout(FrameColours colours, PixelFormat format, icm::PixelLayout& layout) {
    const bool premultiplied = format == PixelFormat::Pbgra32;
    switch (colours) {
    case FrameColours::Gray:
        layout = icm::PixelLayout::GrayBgrx;
        return !premultiplied;
    case FrameColours::Cmyk:
        layout = icm::PixelLayout::Cmyk;
        // Format plays no part for CMYK, since the four bytes are ink samples and none of them is
        // alpha.
        return true;
    case FrameColours::InvertedCmyk:
        layout = icm::PixelLayout::InvertedCmyk;
        return true;
    case FrameColours::Colour:
        break;
    }
    layout = premultiplied ? icm::PixelLayout::Pbgra : icm::PixelLayout::Bgrx;
    return true;
}

bool ApplyColourProfile(Bytes profile, FrameColours colours, BitmapWriter& frame) {
    if (profile.empty())
        return false;
    const std::shared_ptr<const icm::ColourConversion> conversion = icm::ConversionToSrgb(profile);
    icm::PixelLayout layout;
    // The order of the operands matters: layout has no value until ConversionLayout sets it, and
    // Convert runs only after that succeeded.
    return conversion && ConversionLayout(colours, frame.Format(), layout) &&
           conversion->Convert(layout, frame.Pixels(), std::ptrdiff_t(frame.Stride()), frame.Width(),
                               frame.Height());
}

} // namespace imaging
