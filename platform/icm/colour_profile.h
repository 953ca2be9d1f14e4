#pragma once
// Colour management: the colours of a picture that embeds an ICC profile
// brought to sRGB, the colours every other picture is shown in. Little CMS
// does the conversions, with the perceptual intent and its optimised 8-bit
// transforms, rows split over a few threads for large pictures.
//
// A picture without a profile, with an sRGB profile, or with one that is
// damaged or of a kind this layer does not convert, is shown as stored: no
// conversion is made for it, and it costs no time beyond reading the profile's
// header once. Conversions are kept by the profile's bytes, so a folder of
// one camera's photographs builds its conversion once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

namespace icm {

// The colours a profile describes.
enum class ProfileSpace { Rgb, Gray, Cmyk };

// Pixels handed to a conversion, 8 bits a sample, converted in place.
enum class PixelLayout {
    Bgr,          // colour: blue, green, red
    Bgrx,         // colour and a fourth byte left as it is: padding or straight alpha
    Pbgra,        // colour premultiplied by the fourth byte, alpha
    GrayBgr,      // a gray picture, its level in blue, green and red alike
    GrayBgrx,     // the same with a fourth byte left as it is
    Cmyk,         // cyan, magenta, yellow, black, 0 = no ink; written back as Bgrx with 255
    InvertedCmyk, // the same stored inverted, 255 = no ink, as Adobe's programs write it
};

class ColourConversion;

// The conversion of a picture's embedded profile to sRGB; null when the
// picture is shown as stored (see above). Never fails otherwise.
std::shared_ptr<const ColourConversion> ConversionToSrgb(std::span<const std::uint8_t> profile);

class ColourConversion {
  public:
    ~ColourConversion();
    ColourConversion(const ColourConversion&) = delete;
    ColourConversion& operator=(const ColourConversion&) = delete;

    ProfileSpace Space() const { return FSpace; }
    // Whether pixels of this layout are in the profile's space (gray
    // pictures take gray profiles, colour pictures colour ones).
    bool Fits(PixelLayout layout) const;

    // Converts `rows` rows of `width` pixels in place, row y starting at
    // first + y * stride (stride may be negative). Pixels that do not fit
    // the profile's space are left alone (false).
    bool Convert(PixelLayout layout, std::uint8_t* first, std::ptrdiff_t stride, int width, int rows) const;

  private:
    friend std::shared_ptr<const ColourConversion> ConversionToSrgb(std::span<const std::uint8_t>);
    struct Profile;
    ColourConversion(ProfileSpace space, std::unique_ptr<Profile> profile);
    // The library's transform for a layout, made on first use.
    void* TransformFor(PixelLayout layout) const;
    void ConvertGray(PixelLayout layout, std::uint8_t* first, std::ptrdiff_t stride, int width,
                     int rows) const;

    ProfileSpace FSpace;
    std::unique_ptr<Profile> FProfile;
    mutable std::mutex FMutex;
    mutable void* FTransforms[7] = {}; // by PixelLayout
    mutable bool FGrayMade = false;
    mutable std::uint8_t FGrayLevels[256][3] = {}; // blue, green, red of each gray level
};

} // namespace icm
