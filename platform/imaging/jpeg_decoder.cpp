// JPEG through libjpeg: colour, gray and CMYK pictures, blue-green-red-alpha
// rows straight from the library (its extended colour spaces) except for
// CMYK, which is converted here.
#include "platform/imaging/codecs.h"
#include "platform/imaging/frame_colour.h"
#include "platform/imaging/jpeg_errors.h"
#include "platform/imaging/jpeg_metadata.h"

#include <vector>

namespace imaging {
namespace {

// A progressive file may repeat scans without end, each one a pass over the
// whole picture; far more than any encoder writes is taken as damage.
constexpr int kMaxScans = 1000;

void LimitScans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans)
        JpegJumpBack(cinfo);
}

struct Decompressor {
    jpeg_decompress_struct cinfo;
    JpegErrors err;
    jpeg_progress_mgr progress{};
    bool created = false;
    Orientation orientation = Orientation::TopLeft;
    std::vector<std::uint8_t> profile;
    ~Decompressor() {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

bool Create(Decompressor& d, Bytes data) {
    d.cinfo.err = SilentJpegErrors(d.err);
    if (setjmp(d.err.escape))
        return false;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.progress.progress_monitor = LimitScans;
    d.cinfo.progress = &d.progress;
    jpeg_mem_src(&d.cinfo, data.data(), static_cast<unsigned long>(data.size()));
    KeepPictureMetadata(&d.cinfo);
    jpeg_read_header(&d.cinfo, TRUE);
    d.orientation = JpegOrientation(d.cinfo);
    d.profile = JpegColourProfile(d.cinfo);
    d.cinfo.out_color_space = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK
                                  ? JCS_CMYK
                                  : JCS_EXT_BGRA;
    d.cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&d.cinfo);
    return true;
}

// Adobe writes CMYK inverted; the ink left over is what shows.
void CmykRowToBgr(std::uint8_t* row, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, row += 4) {
        unsigned c = row[0], m = row[1], y = row[2], k = row[3];
        if (!inverted)
            c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        row[0] = std::uint8_t((y * k + 127) / 255);
        row[1] = std::uint8_t((m * k + 127) / 255);
        row[2] = std::uint8_t((c * k + 127) / 255);
        row[3] = 255;
    }
}

bool ReadRows(Decompressor& d, BitmapWriter& out) {
    if (setjmp(d.err.escape))
        return false;
    jpeg_start_decompress(&d.cinfo);
    if (d.cinfo.output_components != 4 || int(d.cinfo.output_width) != out.Width() ||
        int(d.cinfo.output_height) != out.Height())
        return false;
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        JSAMPROW row = out.Row(int(d.cinfo.output_scanline));
        if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1)
            return false;
    }
    jpeg_abort_decompress(&d.cinfo);
    return !d.err.truncated;
}

// CMYK samples become colours through the file's profile when it has a
// usable one, else by the ink left over.
void CmykToBgr(const Decompressor& d, BitmapWriter& out) {
    const bool inverted = d.cinfo.saw_Adobe_marker;
    if (ApplyColourProfile(d.profile, inverted ? FrameColours::InvertedCmyk : FrameColours::Cmyk, out))
        return;
    for (int y = 0; y < out.Height(); ++y)
        CmykRowToBgr(out.Row(y), JDIMENSION(out.Width()), inverted);
}

} // namespace

Status DecodeJpeg(Bytes data, std::shared_ptr<Bitmap>& frame) {
    Decompressor d;
    if (!Create(d, data))
        return Status::BadData;
    if (Status s = CheckDecodedSize(d.cinfo.output_width, d.cinfo.output_height); Failed(s))
        return s;
    BitmapWriter out;
    if (Status s = BitmapWriter::Allocate(int(d.cinfo.output_width), int(d.cinfo.output_height),
                                          PixelFormat::Bgr32, out);
        Failed(s))
        return s;
    if (!ReadRows(d, out))
        return Status::BadData;
    if (d.cinfo.out_color_space == JCS_CMYK)
        CmykToBgr(d, out);
    else
        ApplyColourProfile(
            d.profile, d.cinfo.jpeg_color_space == JCS_GRAYSCALE ? FrameColours::Gray : FrameColours::Colour,
            out);
    frame = out.Finish();
    return TurnUpright(d.orientation, frame);
}

} // namespace imaging
