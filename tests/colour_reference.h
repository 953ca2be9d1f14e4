#pragma once
// Colour tests: the profiles they use (colord's, and gray and CMYK ones made
// here with Little CMS), the reference conversion (tests/colour_reference.py,
// run on the same decoded pixels), and damaged profiles.
#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/test_files.h"

namespace colour_reference {

using Bytes = std::vector<std::uint8_t>;

inline const std::string kColordProfiles = "/usr/share/color/icc/colord/";
inline std::string ProfilePath(const std::string& name) {
    return kColordProfiles + name;
}
inline Bytes ColordProfile(const std::string& name) {
    return ReadFileBytes(ProfilePath(name));
}

inline Bytes Saved(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Little CMS's own sRGB, saved: another maker's sRGB than colord's.
inline Bytes LibrarySrgb() {
    return Saved(cmsCreate_sRGBProfile());
}

// A gray profile of gamma 1.8 on D50, as older scanners wrote.
inline Bytes GrayProfile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return Saved(profile);
}

// A printer-like CMYK profile: its table takes ink to L*a*b* as if each ink
// took away a little less than its share of light, with a warm black.
inline Bytes CmykProfile() {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1); // its table then is a lut16
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        table,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            double ink[4];
            for (int i = 0; i < 4; ++i)
                ink[i] = in[i] / 65535.0;
            const double left = 1 - 0.9 * ink[3];
            const double rgb[3] = {(1 - 0.85 * ink[0]) * left, (1 - 0.9 * ink[1]) * left * 0.98,
                                   (1 - 0.95 * ink[2]) * left * 0.95};
            cmsCIELab lab;
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &lab, 1);
            cmsFloat2LabEncoded(out, &lab);
            return TRUE;
        },
        toLab, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, table);
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return Saved(profile);
}

enum class Mode { Rgb, Gray, Cmyk };

// The reference's sRGB (red, green, blue bytes) of `samples` in `mode` (red,
// green, blue; gray; cyan, magenta, yellow, black with 0 = no ink).
inline Bytes ReferenceToSrgb(const Bytes& profile, Mode mode, int width, int height, const Bytes& samples) {
    static int serial = 0;
    const std::string stem = ScratchPath("reference-" + std::to_string(++serial));
    WriteFileBytes(stem + ".icc", profile);
    WriteFileBytes(stem + ".in", samples);
    const char* modeName = mode == Mode::Rgb ? "RGB" : mode == Mode::Gray ? "L" : "CMYK";
    const std::string command = std::string("/usr/bin/python3 ") + PELORIM_COLOUR_REFERENCE + " " + stem +
                                ".icc " + modeName + " " + std::to_string(width) + " " +
                                std::to_string(height) + " " + stem + ".in " + stem + ".out";
    if (std::system((command + " 2>" + stem + ".err").c_str()) != 0) {
        const Bytes errors = ReadFileBytes(stem + ".err");
        throw std::runtime_error("the reference conversion failed: " + command + "\n" +
                                 std::string(errors.begin(), errors.end()));
    }
    return ReadFileBytes(stem + ".out");
}

// The largest difference of two runs of samples of the same length.
inline int LargestDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

// Profiles that must be ignored: each damaged a different way.
struct Damaged {
    const char* what;
    Bytes profile;
};
inline std::vector<Damaged> DamagedProfiles() {
    const Bytes good = ColordProfile("AdobeRGB1998.icc");
    auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = std::uint8_t(v >> (24 - 8 * i)); // ICC profiles are big-endian
    };
    Bytes cut(good.begin(), good.begin() + 300);
    // Every entry of the tag table (after the 128-byte header and the count:
    // signature, offset, size) points past the end.
    Bytes pastTheEnd = good;
    const std::uint32_t tags = std::uint32_t(good[128]) << 24 | good[129] << 16 | good[130] << 8 | good[131];
    for (std::uint32_t i = 0; i < tags; ++i)
        put32(pastTheEnd, 132 + 12 * i + 4, std::uint32_t(good.size()) - 8);
    Bytes hugeCount = good;
    put32(hugeCount, 128, 0x7FFFFFFF);
    Bytes declaredHuge(good.begin(), good.begin() + 20);
    put32(declaredHuge, 0, 100u << 20);
    Bytes noSignature = good;
    noSignature[36] = 'x'; // "acsp"
    return {{"cut short", cut},
            {"a tag past the end", pastTheEnd},
            {"a huge tag count", hugeCount},
            {"100 MB declared in 20 bytes", declaredHuge},
            {"no signature", noSignature},
            {"no profile at all", Bytes(200, 0x5A)}};
}

} // namespace colour_reference
