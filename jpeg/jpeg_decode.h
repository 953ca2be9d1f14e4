#pragma once
// The working record of one decode or size calculation, and the routines that
// drive the library for TJPEGImage.
#include <cstdint>
#include <memory>

#include "jpeg/jpeg_glue.h"
#include "platform/gdi/gdi.h"
#include "platform/icm/colour_profile.h"

class TJPEGImage;

// The library's progress fields followed by the picture's own.
struct TJPEGProgressMgr {
    jpeg_progress_mgr pub; // progress_monitor, pass_counter, pass_limit, completed_passes, total_passes
    TJPEGImage* instance;  // nil: nobody to tell
    int last_pass;
    int last_pct;
    std::uint32_t last_time; // tick count of the last report; 0 = none yet
    int last_scanline;
};

struct TJPEGContext {
    jpeg_glue::TJPEGErrorMgr err{};
    TJPEGProgressMgr progress{};
    J_DCT_METHOD FinalDCT{};
    bool FinalTwoPassQuant = false;
    J_DITHER_MODE FinalDitherMode{};
    // The file's colour profile to sRGB; null when the pixels stay as decoded.
    std::shared_ptr<const icm::ColourConversion> colour;
    bool coloursConverted = false; // the rows were converted as they were decoded
    jpeg_decompress_struct d{};

    TJPEGContext() = default;
    TJPEGContext(const TJPEGContext&) = delete;
    TJPEGContext& operator=(const TJPEGContext&) = delete;
};

// Prepares jc.d for the image's stored data: creates the decompressor, reads
// the header and applies the image's settings. On failure it destroys what it
// made and lets the exception pass.
void InitDecompressor(TJPEGImage* image, TJPEGContext& jc);
// Destroys the decompressor; a second call does nothing.
void ReleaseContext(TJPEGContext& jc);

// Releases the context on every way out of a scope.
class TContextRelease {
  public:
    explicit TContextRelease(TJPEGContext& jc) : FContext(jc) {}
    ~TContextRelease() { ReleaseContext(FContext); }
    TContextRelease(const TContextRelease&) = delete;
    TContextRelease& operator=(const TContextRelease&) = delete;

  private:
    TJPEGContext& FContext;
};

// The library's progress_monitor: reports bands of finished rows, at most
// every 500 ms and only when the whole percentage moved.
void ProgressCallback(j_common_ptr cinfo);
// A new palette from the library's colormap, its colours converted when a
// conversion is given that fits them.
HPALETTE BuildPalette(const jpeg_decompress_struct& cinfo, const icm::ColourConversion* colour = nullptr);
// How CMYK samples are stored: Adobe's programs write them inverted.
icm::PixelLayout CmykLayoutOf(const jpeg_decompress_struct& cinfo);
// Gives the library a colormap made from the palette's entries.
void BuildColorMap(jpeg_decompress_struct& cinfo, HPALETTE palette);
// One C, M, Y, K pixel to blue, green, red, 255.
RGBQUAD CMYKToRGB(RGBQUAD pixel);
