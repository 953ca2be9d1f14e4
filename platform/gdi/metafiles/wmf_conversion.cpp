// Windows-format records into an enhanced metafile. The records are
// translated first, because the picture's frame depends on what they say
// about their own extent; then the enhanced metafile is laid out: header, a
// comment holding the original records, the mapping that puts the picture's
// extent onto the frame, the translated records and the end record.
#include "platform/gdi/metafiles/wmf_conversion.h"
#include "platform/gdi/metafiles/little_endian.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "platform/gdi/metafiles/emf_builder.h"
#include "platform/gdi/metafiles/wmf_records.h"
#include "platform/gdi/metafiles/wmf_translator.h"

namespace pelorim::gdi {

namespace {

// The comment that carries Windows-format records inside an enhanced metafile.
constexpr std::uint32_t kCommentIdentifier = 0x43494447; // "GDIC"
constexpr std::uint32_t kCommentWindowsMetafile = 0x80000001;
constexpr std::uint32_t kCommentVersion = 0x300;
constexpr std::size_t kCommentFixedBytes = 36; // record header, data size and six fields
constexpr std::size_t kChecksumOffset = 24;    // inside the comment record

constexpr std::uint32_t kEmfVersion = 0x10000;

std::uint32_t Le32(std::span<const std::uint8_t> d, std::size_t at) {
    return readLe32(d.data(), at);
}

LONG Clamp(std::int64_t v) {
    return LONG(std::clamp<std::int64_t>(v, 1, 0x7FFFFFFF));
}

std::int64_t Scale(std::int64_t v, std::int64_t num, std::int64_t den) {
    return den == 0 ? v : (v * num + den / 2) / den;
}

// A suggested size in the picture's mapping mode, in 0.01 mm.
SIZE SuggestedFrame(const SuggestedPicture& picture, const ReferenceDevice& device) {
    const std::int64_t x = picture.xExt, y = picture.yExt;
    switch (picture.mapMode) {
    case kMapText:
        return {Clamp(Scale(x, device.millimeters.cx * 100, device.pixels.cx)),
                Clamp(Scale(y, device.millimeters.cy * 100, device.pixels.cy))};
    case kMapLoMetric:
        return {Clamp(x * 10), Clamp(y * 10)};
    case kMapLoEnglish:
        return {Clamp(Scale(x, 254, 10)), Clamp(Scale(y, 254, 10))};
    case kMapHiEnglish:
        return {Clamp(Scale(x, 254, 100)), Clamp(Scale(y, 254, 100))};
    case kMapTwips:
        return {Clamp(Scale(x, 2540, 1440)), Clamp(Scale(y, 2540, 1440))};
    default: // kMapHiMetric and the scalable modes
        return {Clamp(x), Clamp(y)};
    }
}

struct Placement {
    LONG mapMode;
    POINT windowOrg;
    SIZE windowExt;
    SIZE frame;  // 0.01 mm
    SIZE pixels; // the frame on the reference device
};

Placement PlacePicture(const WmfTranslator& records, const SuggestedPicture* picture, const RECT* box,
                       const ReferenceDevice& device) {
    Placement p{};
    p.mapMode = picture && picture->mapMode >= kMapText && picture->mapMode <= kMapAnisotropic
                    ? picture->mapMode
                    : kMapAnisotropic;
    if (records.HasWindow()) {
        p.windowOrg = records.WindowOrg();
        p.windowExt = records.WindowExt();
    } else if (box && box->right != box->left && box->bottom != box->top) {
        // A box of the wrong way round mirrors the drawing, as a window would.
        p.windowOrg = {box->left, box->top};
        p.windowExt = {box->right - box->left, box->bottom - box->top};
    } else {
        // Without a window the records are taken to start at the origin.
        const POINT edge = records.DrawingRightBottom();
        p.windowOrg = {0, 0};
        p.windowExt = {std::max<LONG>(edge.x, 1), std::max<LONG>(edge.y, 1)};
    }
    if (picture && picture->xExt > 0 && picture->yExt > 0)
        p.frame = SuggestedFrame(*picture, device);
    else
        p.frame = {Clamp(Scale(std::llabs(p.windowExt.cx), device.millimeters.cx * 100, device.pixels.cx)),
                   Clamp(Scale(std::llabs(p.windowExt.cy), device.millimeters.cy * 100, device.pixels.cy))};
    p.pixels = {Clamp(Scale(p.frame.cx, device.pixels.cx, device.millimeters.cx * 100)),
                Clamp(Scale(p.frame.cy, device.pixels.cy, device.millimeters.cy * 100))};
    return p;
}

// The header; its bounds and frame are known only after the records.
void WriteHeader(EmfBuilder& out, const ReferenceDevice& device) {
    const std::size_t rec = out.Begin(emr::Header);
    out.Zeros(32);
    out.U32(kEmfSignature);
    out.U32(kEmfVersion);
    out.U32(0); // nBytes, patched
    out.U32(0); // nRecords, patched
    out.U32(0); // nHandles and reserved, patched
    out.U32(0); // no description
    out.U32(0);
    out.U32(0); // no palette
    out.S32(device.pixels.cx);
    out.S32(device.pixels.cy);
    out.S32(device.millimeters.cx);
    out.S32(device.millimeters.cy);
    out.U32(0); // no pixel format
    out.U32(0);
    out.U32(0); // not OpenGL
    out.S32(device.millimeters.cx * 1000);
    out.S32(device.millimeters.cy * 1000);
    out.End(rec);
}

std::size_t WriteOriginalRecords(EmfBuilder& out, std::span<const std::uint8_t> records) {
    const std::size_t rec = out.Begin(emr::GdiComment);
    out.U32(std::uint32_t(kCommentFixedBytes - 12 + records.size()));
    out.U32(kCommentIdentifier);
    out.U32(kCommentWindowsMetafile);
    out.U32(kCommentVersion);
    out.U32(0); // checksum, patched last
    out.U32(0); // flags
    out.U32(std::uint32_t(records.size()));
    out.Bytes(records);
    out.End(rec);
    return rec + kChecksumOffset;
}

// Always the same five records, so that they can be written before the
// records' extent is known and filled in afterwards; the window and viewport
// records mean nothing to the fixed mapping modes.
void WriteMapping(EmfBuilder& out, const Placement& p) {
    out.Record(emr::SetMapMode, {p.mapMode});
    out.Record(emr::SetWindowOrgEx, {p.windowOrg.x, p.windowOrg.y});
    out.Record(emr::SetWindowExtEx, {p.windowExt.cx, p.windowExt.cy});
    out.Record(emr::SetViewportOrgEx, {0, 0});
    out.Record(emr::SetViewportExtEx, {p.pixels.cx, p.pixels.cy});
}

// The 32-bit sum of every value of the metafile.
std::uint32_t WordSum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
        sum += Le32(bytes, at);
    return sum;
}

} // namespace

ReferenceDevice DisplayReferenceDevice() {
    HDC screen = GetDC(nullptr);
    const int width = GetDeviceCaps(screen, HORZRES), height = GetDeviceCaps(screen, VERTRES);
    const int dpiX = GetDeviceCaps(screen, LOGPIXELSX), dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    ReferenceDevice d;
    d.pixels = {std::max(width, 1), std::max(height, 1)};
    d.millimeters = {std::max(MulDiv(d.pixels.cx, 254, std::max(dpiX, 1) * 10), 1),
                     std::max(MulDiv(d.pixels.cy, 254, std::max(dpiY, 1) * 10), 1)};
    return d;
}

std::vector<std::uint8_t> ConvertWinMetaFileToEnhanced(std::span<const std::uint8_t> records,
                                                       const SuggestedPicture* picture,
                                                       const ReferenceDevice& device, std::size_t limitBytes,
                                                       const RECT* box) {
    const auto file = ParseWmfRecords(records);
    if (!file)
        return {};
    EmfBuilder out;
    WriteHeader(out, device);
    const std::size_t checksum = WriteOriginalRecords(out, records);
    const std::size_t mapping = out.Size();
    WriteMapping(out, Placement{});
    WmfTranslator translator(out, limitBytes);
    if (!translator.Run(*file))
        return {};
    out.Record(emr::Eof, {0, 16, 20});

    const Placement placement = PlacePicture(translator, picture, box, device);
    EmfBuilder mappingRecords;
    WriteMapping(mappingRecords, placement);
    std::copy(mappingRecords.Data().begin(), mappingRecords.Data().end(),
              out.Data().begin() + std::ptrdiff_t(mapping));
    const LONG bounds[8] = {0, 0, placement.pixels.cx - 1, placement.pixels.cy - 1,
                            0, 0, placement.frame.cx,      placement.frame.cy};
    for (std::size_t i = 0; i < 8; ++i)
        out.PatchU32(8 + 4 * i, std::uint32_t(bounds[i]));
    if (out.Size() > limitBytes || out.Size() > 0xFFFFFFFFu)
        return {};

    out.PatchU32(48, std::uint32_t(out.Size()));
    out.PatchU32(52, out.RecordCount());
    out.PatchU32(56, std::min<std::uint32_t>(translator.HandleCount(), 0xFFFF));
    out.PatchU32(checksum, 0u - WordSum(out.Data()));
    return std::move(out.Data());
}

std::optional<std::span<const std::uint8_t>> FindEmbeddedWinMetaFile(std::span<const std::uint8_t> enhanced) {
    if (enhanced.size() < 88 || Le32(enhanced, 0) != emr::Header || Le32(enhanced, 40) != kEmfSignature)
        return std::nullopt;
    const std::size_t total = Le32(enhanced, 48);
    if (total > enhanced.size() || total % 4 != 0)
        return std::nullopt;
    const auto emf = enhanced.first(total);
    for (std::size_t at = 0; emf.size() - at >= 8;) {
        const std::uint32_t type = Le32(emf, at), size = Le32(emf, at + 4);
        if (size < 8 || size % 4 != 0 || size > emf.size() - at)
            return std::nullopt;
        if (type == emr::GdiComment && size >= kCommentFixedBytes &&
            Le32(emf, at + 12) == kCommentIdentifier && Le32(emf, at + 16) == kCommentWindowsMetafile) {
            const std::size_t length = Le32(emf, at + 32);
            // An edited metafile no longer sums to zero; its records are then stale.
            if (length > size - kCommentFixedBytes || WordSum(emf) != 0)
                return std::nullopt;
            return emf.subspan(at + kCommentFixedBytes, length);
        }
        if (type == emr::Eof)
            break;
        at += size;
    }
    return std::nullopt;
}

} // namespace pelorim::gdi
