// Embedded ICC profiles to sRGB through Little CMS.
#include "platform/icm/colour_profile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <lcms2.h>

#include "platform/rtl/row_bands.h"

namespace icm {
namespace {

// Larger profiles exist (printers' device links), but no picture needs one.
constexpr std::size_t kMaxProfileBytes = std::size_t(16) << 20;
// The profiles kept with their conversions, by their bytes; profiles larger
// than this are read again for each picture instead of being kept.
constexpr std::size_t kMaxKeptProfiles = 8;
constexpr std::size_t kMaxKeptProfileBytes = std::size_t(1) << 20;

// The library reports damaged profiles through this; a damaged profile is
// simply not used, so there is nothing to say.
void IgnoreLibraryError(cmsContext, cmsUInt32Number, const char*) {}

cmsContext Context() {
    static const cmsContext context = [] {
        cmsContext made = cmsCreateContext(nullptr, nullptr);
        cmsSetLogErrorHandlerTHR(made, IgnoreLibraryError);
        return made;
    }();
    return context;
}

cmsHPROFILE Srgb() {
    static const cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(Context());
    return srgb;
}

// The library's pixel formats of each layout; the fourth byte of Bgrx is an
// extra channel the library neither reads nor writes.
cmsUInt32Number FormatOf(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::Bgr:
        return TYPE_BGR_8;
    case PixelLayout::Bgrx:
        return TYPE_BGRA_8;
    case PixelLayout::Pbgra:
        return TYPE_BGRA_8_PREMUL;
    case PixelLayout::Cmyk:
        return TYPE_CMYK_8;
    case PixelLayout::InvertedCmyk:
        return TYPE_CMYK_8_REV;
    case PixelLayout::GrayBgr:
    case PixelLayout::GrayBgrx:
        break;
    }
    return TYPE_GRAY_8;
}

cmsUInt32Number OutputFormatOf(PixelLayout layout) {
    return layout == PixelLayout::Cmyk || layout == PixelLayout::InvertedCmyk ? TYPE_BGRA_8
                                                                              : FormatOf(layout);
}

int BytesPerPixel(PixelLayout layout) {
    return layout == PixelLayout::Bgr || layout == PixelLayout::GrayBgr ? 3 : 4;
}

// Shared between threads, so without the library's one-pixel cache.
cmsHTRANSFORM MakeTransform(cmsHPROFILE from, cmsUInt32Number in, cmsUInt32Number out) {
    return cmsCreateTransformTHR(Context(), from, in, Srgb(), out, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
}

// sRGB profiles differ a little between their makers; one whose primaries
// and curves are sRGB's to well within a level of 8 bits is taken as sRGB.
bool SameColorant(cmsHPROFILE profile, cmsTagSignature tag) {
    const auto* mine = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
    const auto* srgb = static_cast<const cmsCIEXYZ*>(cmsReadTag(Srgb(), tag));
    constexpr double kTolerance = 0.002;
    return mine != nullptr && srgb != nullptr && std::abs(mine->X - srgb->X) < kTolerance &&
           std::abs(mine->Y - srgb->Y) < kTolerance && std::abs(mine->Z - srgb->Z) < kTolerance;
}

bool SameCurve(cmsHPROFILE profile, cmsTagSignature tag) {
    const auto* mine = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
    const auto* srgb = static_cast<const cmsToneCurve*>(cmsReadTag(Srgb(), tag));
    if (mine == nullptr || srgb == nullptr)
        return false;
    for (int level = 0; level < 256; ++level) {
        const float x = float(level) / 255.0f;
        if (std::abs(cmsEvalToneCurveFloat(mine, x) - cmsEvalToneCurveFloat(srgb, x)) > 0.25f / 255.0f)
            return false;
    }
    return true;
}

bool IsSrgb(cmsHPROFILE profile) {
    // A profile with tables of its own is used through them, whatever its matrix says.
    if (!cmsIsMatrixShaper(profile) || cmsIsTag(profile, cmsSigAToB0Tag) || cmsIsTag(profile, cmsSigAToB1Tag))
        return false;
    return SameColorant(profile, cmsSigRedColorantTag) && SameColorant(profile, cmsSigGreenColorantTag) &&
           SameColorant(profile, cmsSigBlueColorantTag) && SameCurve(profile, cmsSigRedTRCTag) &&
           SameCurve(profile, cmsSigGreenTRCTag) && SameCurve(profile, cmsSigBlueTRCTag);
}

bool SpaceOf(cmsHPROFILE profile, ProfileSpace& space) {
    switch (cmsGetColorSpace(profile)) {
    case cmsSigRgbData:
        space = ProfileSpace::Rgb;
        return true;
    case cmsSigGrayData:
        space = ProfileSpace::Gray;
        return true;
    case cmsSigCmykData:
        space = ProfileSpace::Cmyk;
        return true;
    default:
        return false;
    }
}

// The layout whose conversion is made at once, so that a profile the
// library cannot use is found out before any picture relies on it.
PixelLayout FirstLayoutOf(ProfileSpace space) {
    switch (space) {
    case ProfileSpace::Rgb:
        return PixelLayout::Bgrx;
    case ProfileSpace::Gray:
        return PixelLayout::GrayBgrx;
    case ProfileSpace::Cmyk:
        break;
    }
    return PixelLayout::Cmyk;
}

struct KeptConversion {
    std::vector<std::uint8_t> profile;
    std::shared_ptr<const ColourConversion> conversion; // null: shown as stored
};

std::mutex keptMutex;
std::vector<KeptConversion>& Kept() {
    static auto* kept = new std::vector<KeptConversion>; // outlives every picture
    return *kept;
}

} // namespace

struct ColourConversion::Profile {
    cmsHPROFILE handle;
    ~Profile() { cmsCloseProfile(handle); }
};

ColourConversion::ColourConversion(ProfileSpace space, std::unique_ptr<Profile> profile)
    : FSpace(space), FProfile(std::move(profile)) {}

ColourConversion::~ColourConversion() {
    for (void* transform : FTransforms)
        if (transform != nullptr)
            cmsDeleteTransform(transform);
}

bool ColourConversion::Fits(PixelLayout layout) const {
    switch (layout) {
    case PixelLayout::Bgr:
    case PixelLayout::Bgrx:
    case PixelLayout::Pbgra:
        return FSpace == ProfileSpace::Rgb;
    case PixelLayout::GrayBgr:
    case PixelLayout::GrayBgrx:
        return FSpace == ProfileSpace::Gray;
    case PixelLayout::Cmyk:
    case PixelLayout::InvertedCmyk:
        break;
    }
    return FSpace == ProfileSpace::Cmyk;
}

void* ColourConversion::TransformFor(PixelLayout layout) const {
    std::lock_guard lock(FMutex);
    if (FSpace == ProfileSpace::Gray) {
        // Gray pictures take a table of the 256 levels, made once.
        if (!FGrayMade) {
            cmsHTRANSFORM levels = MakeTransform(FProfile->handle, TYPE_GRAY_8, TYPE_BGR_8);
            if (levels == nullptr)
                return nullptr;
            std::uint8_t gray[256];
            for (int level = 0; level < 256; ++level)
                gray[level] = std::uint8_t(level);
            cmsDoTransform(levels, gray, FGrayLevels, 256);
            cmsDeleteTransform(levels);
            FGrayMade = true;
        }
        return FGrayLevels;
    }
    void*& transform = FTransforms[int(layout)];
    if (transform == nullptr)
        transform = MakeTransform(FProfile->handle, FormatOf(layout), OutputFormatOf(layout));
    return transform;
}

void ColourConversion::ConvertGray(PixelLayout layout, std::uint8_t* first, std::ptrdiff_t stride, int width,
                                   int rows) const {
    const int step = BytesPerPixel(layout);
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* pixel = first + y * stride;
        for (int x = 0; x < width; ++x, pixel += step)
            std::memcpy(pixel, FGrayLevels[pixel[0]], 3);
    }
}

bool ColourConversion::Convert(PixelLayout layout, std::uint8_t* first, std::ptrdiff_t stride, int width,
                               int rows) const {
    if (!Fits(layout) || width <= 0 || rows <= 0)
        return false;
    void* transform = TransformFor(layout);
    if (transform == nullptr)
        return false;
    // Every pixel is converted on its own, so bottom-up rows are taken from
    // the lowest address up.
    if (stride < 0) {
        first += (rows - 1) * stride;
        stride = -stride;
    }
    const bool cmyk = layout == PixelLayout::Cmyk || layout == PixelLayout::InvertedCmyk;
    const auto convertRows = [&](int from, int to) {
        std::uint8_t* band = first + from * stride;
        if (FSpace == ProfileSpace::Gray)
            return ConvertGray(layout, band, stride, width, to - from);
        cmsDoTransformLineStride(transform, band, band, cmsUInt32Number(width), cmsUInt32Number(to - from),
                                 cmsUInt32Number(stride), cmsUInt32Number(stride), 0, 0);
        if (cmyk)
            for (int y = 0; y < to - from; ++y)
                for (int x = 0; x < width; ++x)
                    band[y * stride + 4 * x + 3] = 255;
    };
    rtl::ForEachRowBand(rows, std::size_t(width) * std::size_t(rows) * std::size_t(BytesPerPixel(layout)),
                        convertRows);
    return true;
}

std::shared_ptr<const ColourConversion> ConversionToSrgb(std::span<const std::uint8_t> profile) {
    if (profile.empty() || profile.size() > kMaxProfileBytes)
        return nullptr;
    const bool keep = profile.size() <= kMaxKeptProfileBytes;
    if (keep) {
        std::lock_guard lock(keptMutex);
        std::vector<KeptConversion>& kept = Kept();
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (std::equal(profile.begin(), profile.end(), it->profile.begin(), it->profile.end())) {
                std::rotate(kept.begin(), it, it + 1); // the most recent first
                return kept.front().conversion;
            }
    }
    std::shared_ptr<const ColourConversion> made;
    if (cmsHPROFILE handle =
            cmsOpenProfileFromMemTHR(Context(), profile.data(), cmsUInt32Number(profile.size()))) {
        std::unique_ptr<ColourConversion::Profile> owned(new ColourConversion::Profile{handle});
        ProfileSpace space;
        if (SpaceOf(handle, space) && !(space == ProfileSpace::Rgb && IsSrgb(handle))) {
            std::shared_ptr<const ColourConversion> conversion(new ColourConversion(space, std::move(owned)));
            if (conversion->TransformFor(FirstLayoutOf(space)) != nullptr)
                made = std::move(conversion);
        }
    }
    if (keep) {
        std::lock_guard lock(keptMutex);
        std::vector<KeptConversion>& kept = Kept();
        if (kept.size() >= kMaxKeptProfiles)
            kept.pop_back();
        kept.insert(kept.begin(), {std::vector<std::uint8_t>(profile.begin(), profile.end()), made});
    }
    return made;
}

} // namespace icm
