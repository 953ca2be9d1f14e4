// Decoding the stored bytes of a TJPEGImage into its TBitmap. The library
// writes rows straight into the bitmap's pixel memory; only CMYK rows are
// touched a second time, in place.
#include "jpeg/jpeg_decode.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "bitmap/bitmap.h"
#include "bitmap/palettes.h"
#include "jpeg/jpeg_image.h"
#include "jpeg/jpeg_progress_clock.h"
#include "jpeg/jpeg_upright.h"
#include "platform/rtl/band_pipeline.h"
#include "platform/rtl/row_bands.h"

using namespace jpeg_glue;

namespace {

constexpr int kQuantizedColors = 236;
// Rows handed to the library per call: enough for a whole row group of any
// sampling, so the library rarely has to stage rows in its own buffer.
constexpr JDIMENSION kRowsPerCall = 16;
// Helpers that convert the colours of decoded rows while the library decodes
// the next ones: two keep up with the library, a third leaves room.
constexpr unsigned kColourHelpers = 3;

// The library writes straight into bitmap rows, so the pixel size must match its output: one byte
// for grey or palette indexes, four for CMYK, three otherwise. It relies on out_color_space as
// InitDecompressor left it.
TPixelFormat OutputPixelFormat(const jpeg_decompress_struct& d, TJPEGPixelFormat wanted) {
    if (wanted == jf8Bit || d.out_color_space == JCS_GRAYSCALE)
        return pf8bit;
    if (d.out_color_space == JCS_CMYK || d.out_color_space == JCS_YCCK)
        return pf32bit;
    return pf24bit;
}

void ConvertCMYKRow(JSAMPROW row, int width) {
    auto* pixels = reinterpret_cast<RGBQUAD*>(row);
    for (int x = 0; x < width; ++x)
        pixels[x] = CMYKToRGB(pixels[x]);
}

int ProgressPercent(const jpeg_progress_mgr& p) {
    if (p.total_passes <= 0)
        return 0;
    // A pass the library has not sized yet counts as not begun.
    double passFraction = p.pass_limit > 0 ? double(p.pass_counter) / double(p.pass_limit) : 0.0;
    // With 50 of 200 units done in the second of 4 passes this is (0.25 + 1) * 100 / 4 = 31.25,
    // cut to 31.
    double pct = std::trunc((passFraction + p.completed_passes) * 100.0 / p.total_passes);
    return static_cast<int>(std::clamp(pct, 0.0, 100.0));
}

void ReportProgress(j_common_ptr cinfo) {
    auto* progress = reinterpret_cast<TJPEGProgressMgr*>(cinfo->progress);
    if (progress == nullptr || progress->instance == nullptr)
        return;
    // The tick difference is unsigned, so it stays right when the counter wraps. The time is
    // stored before the percentage is compared, so an unchanged percentage also waits another 500
    // ms.
    std::uint32_t t = ProgressClock()();
    if (t - progress->last_time < 500)
        return;
    std::uint32_t old = progress->last_time;
    progress->last_time = t;
    if (old == 0)
        return; // the first call only starts the clock

    TRect r{};
    j_decompress_ptr d = cinfo->is_decompressor ? reinterpret_cast<j_decompress_ptr>(cinfo) : nullptr;
    if (d != nullptr) {
        int scanline = static_cast<int>(d->output_scanline);
        // A scanline below the last one means a new pass has begun, so the band runs to the bottom
        // of the picture: from 120 to 200 when the last report was at 120, the output is 200 high
        // and the new pass is at row 16.
        int bottom = scanline < progress->last_scanline ? static_cast<int>(d->output_height) : scanline;
        r = Rect(0, progress->last_scanline, static_cast<int>(d->output_width), bottom);
    }
    int pct = ProgressPercent(progress->pub);
    if (pct == progress->last_pct)
        return;
    // Stored only when a report goes out; until then last_scanline stays put and the next band
    // also covers the rows passed over.
    progress->last_pct = pct;
    if (d != nullptr)
        progress->last_scanline = static_cast<int>(d->output_scanline);

    std::string msg;
    progress->instance->Progress(progress->instance, psRunning, static_cast<std::uint8_t>(pct),
                                 r.Bottom - r.Top >= 4, r, msg);
}

} // namespace

// --- library callbacks and helpers -------------------------------------------

void ProgressCallback(j_common_ptr cinfo) {
    // A listener may throw, but a C++ exception must not unwind through the library's C frames. It
    // is parked in the error manager and the jump goes back to GuardedCall; this is how a
    // listener's EAbort reaches GetBitmap.
    if (!RunParkingExceptions(cinfo, [cinfo] { ReportProgress(cinfo); }))
        EscapeToCaller(cinfo);
}

RGBQUAD CMYKToRGB(RGBQUAD pixel) {
    // The fields still hold C, M, Y, K in memory order, with 255 meaning no ink. Bytes 255, 128,
    // 0, 255 give red 255, green 128, blue 0.
    const unsigned c = pixel.rgbBlue, m = pixel.rgbGreen, y = pixel.rgbRed, k = pixel.rgbReserved;
    return RGBQUAD{BYTE(y * k / 255), BYTE(m * k / 255), BYTE(c * k / 255), 255};
}

icm::PixelLayout CmykLayoutOf(const jpeg_decompress_struct& cinfo) {
    return cinfo.saw_Adobe_marker ? icm::PixelLayout::InvertedCmyk : icm::PixelLayout::Cmyk;
}

namespace {

// The palette's colours through the conversion, as blue, green, red quads.
void ConvertPaletteColours(const icm::ColourConversion& colour, bool gray, PALETTEENTRY* entries, int count) {
    const icm::PixelLayout layout = gray ? icm::PixelLayout::GrayBgrx : icm::PixelLayout::Bgrx;
    if (count == 0 || !colour.Fits(layout))
        return;
    RGBQUAD quads[256];
    for (int i = 0; i < count; ++i)
        quads[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    colour.Convert(layout, reinterpret_cast<std::uint8_t*>(quads), 0, count, 1);
    for (int i = 0; i < count; ++i) {
        entries[i].peRed = quads[i].rgbRed;
        entries[i].peGreen = quads[i].rgbGreen;
        entries[i].peBlue = quads[i].rgbBlue;
    }
}

} // namespace

HPALETTE BuildPalette(const jpeg_decompress_struct& cinfo, const icm::ColourConversion* colour) {
    TMaxLogPalette pal{};
    pal.palVersion = 0x300;
    int count = std::clamp(cinfo.actual_number_of_colors, 0, 256);
    pal.palNumEntries = static_cast<WORD>(count);
    const bool gray = cinfo.out_color_space == JCS_GRAYSCALE;
    for (int i = 0; i < count; ++i) {
        PALETTEENTRY& e = pal.palPalEntry[i];
        if (gray) {
            e.peRed = e.peGreen = e.peBlue = cinfo.colormap[0][i];
        } else {
            // Colour output is blue first, so component 0 is blue.
            e.peRed = cinfo.colormap[2][i];
            e.peGreen = cinfo.colormap[1][i];
            e.peBlue = cinfo.colormap[0][i];
        }
        e.peFlags = 0;
    }
    if (colour != nullptr)
        ConvertPaletteColours(*colour, gray, pal.palPalEntry, count);
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&pal));
}

void BuildColorMap(jpeg_decompress_struct& cinfo, HPALETTE palette) {
    PALETTEENTRY entries[256];
    UINT n = GetPaletteEntries(palette, 0, 256, entries);
    if (n == 0)
        return;
    auto common = reinterpret_cast<j_common_ptr>(&cinfo);
    // The array comes from the library's image pool, which frees it with the image; nothing here
    // may free it.
    JSAMPARRAY colormap = GuardedCall(common, cinfo.mem->alloc_sarray, common, JPOOL_IMAGE,
                                      static_cast<JDIMENSION>(n), JDIMENSION{3});
    for (UINT i = 0; i < n; ++i) {
        colormap[2][i] = entries[i].peRed;
        colormap[1][i] = entries[i].peGreen;
        colormap[0][i] = entries[i].peBlue;
    }
    cinfo.colormap = colormap;
    cinfo.actual_number_of_colors = static_cast<int>(n);
}

// --- decompressor set-up ------------------------------------------------------

void InitDecompressor(TJPEGImage* image, TJPEGContext& jc) {
    // The error manager must be attached first, since creation already reports failures through
    // it. The progress record follows creation, which clears the rest of the structure.
    AttachErrorManager(jc.d, jc.err);
    CreateDecompressor(jc.d);
    try {
        jpeg_decompress_struct& d = jc.d;
        jc.progress.pub.progress_monitor = ProgressCallback;
        jc.progress.instance = image;
        d.progress = &jc.progress.pub;
        // Coefficient buffers of multi-scan files obey the same limit as
        // pixel buffers; a lying header then fails instead of exhausting memory.
        d.mem->max_memory_to_use = static_cast<long>(std::min<std::size_t>(MaxPictureBytes(), 0x7FFFFFFF));

        TMemoryStream& data = *image->FImage->FData;
        data.SetPosition(0);
        JpegStreamSource(d, data);
        GuardedCall(&d, jpeg_read_header, &d, TRUE);

        // Settings come after the header is read, because reading it resets them to defaults.
        // FScale is a power of two: 3 gives a denominator of 8, an eighth of the size.
        d.scale_num = 1;
        d.scale_denom = 1u << image->FScale;
        d.do_block_smoothing = image->FSmoothing ? TRUE : FALSE;
        // Rows go straight into bitmap rows, which are blue first.
        if (d.out_color_space == JCS_RGB)
            d.out_color_space = JCS_EXT_BGR;
        if (image->FGrayScale)
            d.out_color_space = JCS_GRAYSCALE;
        if (image->FPixelFormat == jf8Bit || d.out_color_space == JCS_GRAYSCALE) {
            d.quantize_colors = TRUE;
            d.desired_number_of_colors = kQuantizedColors;
        }
        if (image->FPerformance == jpBestSpeed) {
            d.dct_method = JDCT_IFAST;
            d.two_pass_quantize = FALSE;
            d.dither_mode = JDITHER_ORDERED;
        } else {
            d.dct_method = JDCT_FLOAT;
        }
        // Kept so that ProgressiveDisplayLoop can restore the chosen quality after the quick
        // passes set up below.
        jc.FinalDCT = d.dct_method;
        jc.FinalTwoPassQuant = d.two_pass_quantize != FALSE;
        jc.FinalDitherMode = d.dither_mode;

        if (image->FProgressiveDisplay && GuardedCall(&d, jpeg_has_multiple_scans, &d)) {
            // The two-pass quantizer must be announced before decompression starts, or the last
            // pass could not switch to it.
            d.enable_2pass_quant = d.two_pass_quantize;
            d.dct_method = JDCT_IFAST;
            d.two_pass_quantize = FALSE;
            d.dither_mode = JDITHER_ORDERED;
            d.buffered_image = TRUE;
        }
    } catch (...) {
        ReleaseContext(jc);
        throw;
    }
}

void ReleaseContext(TJPEGContext& jc) {
    // A null err marks a context that was never set up or is already released.
    if (jc.d.err == nullptr)
        return;
    jpeg_destroy(reinterpret_cast<j_common_ptr>(&jc.d));
    jc.d.err = nullptr;
}

// --- decoding -------------------------------------------------------------------

TBitmap* TJPEGImage::GetBitmap() {
    if (FBitmap || !FImage->FData)
        return FBitmap.get();
    NewBitmap();
    TJPEGContext jc;
    InitDecompressor(this, jc);
    TContextRelease release(jc);
    try {
        DecodeInto(jc);
    } catch (const EAbort&) {
        // A listener cancelled: what was decoded so far is the picture.
    }
    return FBitmap.get();
}

void TJPEGImage::NotifyDecode(TProgressStage stage, std::uint8_t percentDone, bool redrawNow) {
    TRect r{};
    std::string msg;
    Progress(this, stage, percentDone, redrawNow, r, msg);
}

void TJPEGImage::DecodeInto(TJPEGContext& jc) {
    jpeg_decompress_struct& d = jc.d;
    FBitmap->SetHandle(HBITMAP{});
    FBitmap->SetPixelFormat(OutputPixelFormat(d, FPixelFormat));
    NotifyDecode(psStarting, 0, false);
    auto finish = [this](std::uint8_t percentDone) {
        NotifyDecode(psEnding, percentDone, FPaletteModified);
        if (FPaletteModified)
            Changed(this);
    };
    jc.colour = icm::ConversionToSrgb(FImage->FColourProfile);
    try {
        bool generatePalette = true;
        if (FTempPal) {
            if (FPixelFormat == jf8Bit) {
                BuildColorMap(d, FTempPal);
                FBitmap->SetPalette(CopyPalette(FTempPal));
                generatePalette = false;
            } else {
                DeleteObject(FTempPal);
                FTempPal = HPALETTE{};
            }
        }
        GuardedCall(&d, jpeg_start_decompress, &d);
        FBitmap->SetHandle(HBITMAP{});
        // A palette given to a sized bitmap makes it build its pixels anew, so
        // a single-pass decode hands the palette over while the bitmap is still empty.
        if (!d.buffered_image)
            InstallColormapPalette(jc, generatePalette);
        FBitmap->SetWidth(static_cast<int>(d.output_width));
        FBitmap->SetHeight(static_cast<int>(d.output_height));

        if (d.buffered_image) {
            ProgressiveDisplayLoop(jc, generatePalette);
            if (jc.FinalTwoPassQuant)
                InstallColormapPalette(jc, generatePalette);
        }
        DecodeRows(jc);
        if (d.buffered_image)
            GuardedCall(&d, jpeg_finish_output, &d);
        GuardedCall(&d, jpeg_finish_decompress, &d);
    } catch (...) {
        // What was decoded before the failure is shown as a whole picture
        // would be, its size the one its header gave.
        try {
            FinishDecodedPixels(jc);
        } catch (...) {
        }
        finish(0);
        throw;
    }
    try {
        FinishDecodedPixels(jc);
    } catch (...) {
        finish(0);
        throw;
    }
    finish(100);
}

void TJPEGImage::FinishDecodedPixels(const TJPEGContext& jc) {
    // Colour rows are converted once, over the whole picture, unless a large
    // one's were converted as they were decoded; palettes and CMYK rows were
    // converted as they were made.
    if (jc.colour && !jc.coloursConverted && FBitmap->PixelFormat() == pf24bit && !FBitmap->Empty()) {
        jc.colour->Convert(icm::PixelLayout::Bgr, static_cast<std::uint8_t*>(FBitmap->ScanLine(0)),
                           RowStep(*FBitmap), FBitmap->Width(), FBitmap->Height());
    }
    TurnUpright(*FBitmap, FImage->FOrientation);
}

void TJPEGImage::InstallColormapPalette(const TJPEGContext& jc, bool generatePalette) {
    if (jc.d.colormap == nullptr || !generatePalette)
        return;
    FBitmap->SetPalette(BuildPalette(jc.d, jc.colour.get()));
    FPaletteModified = true;
}

void TJPEGImage::DecodeRows(TJPEGContext& jc) {
    jpeg_decompress_struct& d = jc.d;
    const JDIMENSION height = d.output_height;
    if (height == 0)
        return;
    // Row 0 is the top row; bitmap rows may run bottom-up, so the step can be negative.
    auto* row0 = static_cast<JSAMPLE*>(FBitmap->ScanLine(0));
    std::ptrdiff_t ptrInc = height >= 2 ? static_cast<JSAMPLE*>(FBitmap->ScanLine(1)) - row0 : 0;
    const bool cmyk = FBitmap->PixelFormat() == pf32bit;
    const int width = FBitmap->Width();
    const icm::PixelLayout cmykLayout = CmykLayoutOf(d);
    const bool cmykProfile = cmyk && jc.colour && jc.colour->Fits(cmykLayout);
    // A large picture decoded in one pass has its colour rows converted on
    // helper threads as they come, so that the conversion costs next to no
    // time beside the decode.
    std::optional<rtl::BandPipeline> colours;
    if (jc.colour && !d.buffered_image && FBitmap->PixelFormat() == pf24bit &&
        jc.colour->Fits(icm::PixelLayout::Bgr) && std::size_t(width) * height * 3 >= rtl::kBandedWorkBytes) {
        colours.emplace(rtl::BandPipeline::SpareHelpers(kColourHelpers), [&](int first, int end) {
            jc.colour->Convert(icm::PixelLayout::Bgr, row0 + std::ptrdiff_t(first) * ptrInc, ptrInc, width,
                               end - first);
        });
        jc.coloursConverted = true;
    }

    JSAMPROW rows[kRowsPerCall];
    while (d.output_scanline < height) {
        const JDIMENSION first = d.output_scanline;
        const JDIMENSION count = std::min(kRowsPerCall, height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = row0 + std::ptrdiff_t(first + i) * ptrInc;
        JDIMENSION read = GuardedCall(&d, jpeg_read_scanlines, &d, rows, count);
        if (read == 0)
            break;
        if (colours)
            colours->Submit(int(first), int(first + read));
        else if (cmykProfile)
            jc.colour->Convert(cmykLayout, rows[0], ptrInc, width, int(read));
        else if (cmyk)
            for (JDIMENSION i = 0; i < read; ++i)
                ConvertCMYKRow(rows[i], width);
    }
}

void TJPEGImage::ProgressiveDisplayLoop(TJPEGContext& jc, bool generatePalette) {
    jpeg_decompress_struct& d = jc.d;
    while (GuardedCall(&d, jpeg_consume_input, &d) != JPEG_REACHED_EOI) {
        GuardedCall(&d, jpeg_start_output, &d, d.input_scan_number);
        if (jc.progress.pub.completed_passes == 0 && d.colormap != nullptr &&
            FBitmap->PixelFormat() == pf8bit && generatePalette) {
            FBitmap->SetPalette(BuildPalette(d, jc.colour.get()));
            FPaletteModified = true;
        }
        DecodeRows(jc);
        GuardedCall(&d, jpeg_finish_output, &d);
    }
    // The last pass goes back to the chosen quality.
    d.dct_method = jc.FinalDCT;
    d.dither_mode = jc.FinalDitherMode;
    if (jc.FinalTwoPassQuant) {
        d.two_pass_quantize = TRUE;
        d.colormap = nullptr;
    }
    GuardedCall(&d, jpeg_start_output, &d, d.input_scan_number);
}
