// Bitmap records: blits with and without a source, stretched DIBs and DIB
// pattern brushes. The DIB inside a record is taken apart into its header
// with colour table and its bits, each checked against what is left of the
// record before anything is copied; a DIB that does not fit skips the record.
#include "platform/gdi/metafiles/wmf_translator.h"

#include <algorithm>

namespace pelorim::gdi {

namespace {

constexpr std::uint32_t kCoreHeaderBytes = 12, kInfoHeaderBytes = 40, kLargestHeaderBytes = 124;
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
constexpr std::uint32_t kMaxColorEntries = 0x10000;

// Assembles four bytes, low byte first, without a bounds check, so callers make sure at + 4 lies
// inside the span. The top byte is widened to unsigned before its shift because a value of 0x80 or
// more would not fit a signed int.
std::uint32_t Le32(std::span<const std::uint8_t> d, std::size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (std::uint32_t(d[at + 3]) << 24);
}
std::uint16_t Le16(std::span<const std::uint8_t> d, std::size_t at) {
    return std::uint16_t(d[at] | (d[at + 1] << 8));
}

// Overwrites four existing bytes rather than appending, so the vector must already reach at + 4.
void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v[at + i] = std::uint8_t(x >> (8 * i));
}

bool ValidBitCount(std::uint32_t bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// The 40-byte form of a core header, with its three-byte colour entries
// widened (palette indices stay two bytes each).
std::vector<std::uint8_t> WidenCoreHeader(std::span<const std::uint8_t> dib, std::uint32_t colors,
                                          bool paletteIndices) {
    std::vector<std::uint8_t> info(kInfoHeaderBytes, 0);
    Put32(info, 0, kInfoHeaderBytes);
    Put32(info, 4, Le16(dib, 4));
    Put32(info, 8, Le16(dib, 6));
    // Planes and bit count are 16-bit fields in the wide header. Writing the low byte alone is
    // enough, since the bit count has passed ValidBitCount and is at most 32, and the high bytes
    // are already zero.
    info[12] = 1;
    info[14] = std::uint8_t(Le16(dib, 10));
    // The table length is stated outright, since a core header has no such field and implies it
    // from the bit count.
    Put32(info, 32, colors);
    const auto table = dib.subspan(kCoreHeaderBytes);
    for (std::uint32_t i = 0; i < colors; ++i) {
        if (paletteIndices) {
            info.push_back(table[i * 2]);
            info.push_back(table[i * 2 + 1]);
        } else {
            // The colour bytes keep their order; the fourth, reserved byte of the wide entry is
            // zero.
            info.insert(info.end(), {table[i * 3], table[i * 3 + 1], table[i * 3 + 2], 0});
        }
    }
    return info;
}

} // namespace

// Works front to back: header size, header fields, colour table, then bits, each step relying on
// the bounds the previous one proved. The returned bits are a view into `dib`, so the record's
// data must outlive the result, while the info part is a copy.
std::optional<PackedDib> SplitPackedDib(std::span<const std::uint8_t> dib, std::uint32_t usage) {
    if (dib.size() < 4)
        return std::nullopt;
    const std::uint32_t headerBytes = Le32(dib, 0);
    const bool core = headerBytes == kCoreHeaderBytes;
    if (!core && (headerBytes < kInfoHeaderBytes || headerBytes > kLargestHeaderBytes))
        return std::nullopt;
    if (dib.size() < headerBytes)
        return std::nullopt;
    // Core dimensions are unsigned 16-bit, the others signed 32-bit. Holding them in 64 bits lets
    // the most negative height be negated below without overflow.
    const std::int64_t width = core ? Le16(dib, 4) : std::int32_t(Le32(dib, 4));
    const std::int64_t height = core ? Le16(dib, 6) : std::int32_t(Le32(dib, 8));
    const std::uint32_t bpp = Le16(dib, core ? 10 : 14);
    const std::uint32_t compression = core ? kRgb : Le32(dib, 16);
    const std::uint32_t sizeImage = core ? 0 : Le32(dib, 20);
    const std::uint32_t used = core ? 0 : Le32(dib, 32);
    // A negative height marks a top-down DIB and is accepted. A width above zero also keeps the
    // stride below from being zero, which the row check divides by.
    if (width <= 0 || height == 0 || !ValidBitCount(bpp))
        return std::nullopt;
    const bool rle = compression == kRle8 || compression == kRle4;
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields && !rle)
        return std::nullopt;

    // A stated colour count wins at every depth, so a table in front of 24-bit pixels is stepped
    // over too. With a count of zero, 4 bits per pixel means 16 entries and anything above 8 bits
    // means none.
    const std::uint32_t colors = used != 0 ? used : bpp <= 8 ? (1u << bpp) : 0;
    if (colors > kMaxColorEntries)
        return std::nullopt;
    const bool paletteIndices = usage == DIB_PAL_COLORS;
    const std::uint64_t entryBytes = paletteIndices ? 2 : core ? 3 : 4;
    // Colour masks follow the header as separate data only in the 40-byte form; longer headers are
    // taken to hold them within their own size.
    const std::uint64_t masks = headerBytes == kInfoHeaderBytes ? (compression == kBitFields        ? 12
                                                                   : compression == kAlphaBitFields ? 16
                                                                                                    : 0)
                                                                : 0;
    // Offset of the pixel bits. A 40-byte header with 16 full colours gives 40 + 0 + 64 = 104;
    // with palette indices the same table gives 40 + 0 + 32 = 72.
    const std::uint64_t infoBytes = headerBytes + masks + colors * entryBytes;
    if (infoBytes > dib.size())
        return std::nullopt;

    auto bits = dib.subspan(std::size_t(infoBytes));
    if (rle) {
        // Compressed rows have no computable length. The stated image size trims the data when it
        // is smaller than what is left; a zero or larger value keeps everything to the record's
        // end.
        if (sizeImage != 0 && sizeImage < bits.size())
            bits = bits.first(sizeImage);
    } else {
        // Rows are padded to 32 bits: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
        // units, so 32 bytes.
        const std::uint64_t stride = ((std::uint64_t(width) * bpp + 31) / 32) * 4;
        const std::uint64_t rows = std::uint64_t(height < 0 ? -height : height);
        // Dividing instead of multiplying means a huge row count cannot wrap around and pass the
        // check.
        if (rows > bits.size() / stride)
            return std::nullopt;
        bits = bits.first(std::size_t(rows * stride));
    }
    PackedDib out;
    if (core)
        out.info = WidenCoreHeader(dib, colors, paletteIndices);
    else
        out.info.assign(dib.begin(), dib.begin() + std::ptrdiff_t(infoBytes));
    out.bits = bits;
    return out;
}

// True means the function number belongs to this group, even when the record was too short or its
// DIB unusable and nothing was written.
bool WmfTranslator::TranslateBitmap(const WmfRecord& r) {
    const WmfParams& p = r.params;
    // Without a bitmap, blits carry exactly (function >> 8) parameter words.
    const bool noSource = p.Words() == std::size_t(r.function >> 8);
    switch (r.function) {
    case META_PATBLT:
        // rop, height, width, y, x
        if (p.Words() >= 6)
            PatternBlt({p.S16(5), p.S16(4), p.S16(5) + p.S16(3), p.S16(4) + p.S16(2)}, p.U32(0));
        return true;
    // The source form of META_BITBLT holds a device-dependent bitmap and is dropped; its
    // sourceless form still becomes a pattern blit.
    case META_BITBLT:
    case META_DIBBITBLT:
        // rop, ySrc, xSrc, (reserved), height, width, yDest, xDest
        if (noSource)
            PatternBlt({p.S16(8), p.S16(7), p.S16(8) + p.S16(6), p.S16(7) + p.S16(5)}, p.U32(0));
        else if (r.function == META_DIBBITBLT)
            DibBitBlt(p, false);
        return true;
    case META_STRETCHBLT:
    case META_DIBSTRETCHBLT:
        // rop, srcHeight, srcWidth, ySrc, xSrc, (reserved), height, width, yDest, xDest
        if (noSource)
            PatternBlt({p.S16(10), p.S16(9), p.S16(10) + p.S16(8), p.S16(9) + p.S16(7)}, p.U32(0));
        else if (r.function == META_DIBSTRETCHBLT)
            DibBitBlt(p, true);
        return true;
    case META_STRETCHDIB:
        StretchDib(p);
        return true;
    case META_SETDIBTODEV:
        SetDibToDevice(p);
        return true;
    default:
        return false;
    }
}

namespace {

// The part every blit record shares up to its source transform; a blit
// without a source leaves the rest empty.
void WriteBltHead(EmfBuilder& out, const RECT& dest, std::uint32_t rop, POINT src) {
    // Bounds in enhanced records include their right and bottom edges, hence the minus one: a blit
    // at x = 10 of width 100 has bounds 10 to 109, while the width written below stays 100.
    out.Rect({dest.left, dest.top, dest.right - 1, dest.bottom - 1});
    out.S32(dest.left);
    out.S32(dest.top);
    out.S32(dest.right - dest.left);
    out.S32(dest.bottom - dest.top);
    out.U32(rop);
    out.S32(src.x);
    out.S32(src.y);
    for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
        out.F32(f);
}

} // namespace

// Destination and raster operation are all that matters here; the zero offsets and sizes tell a
// player that there is no source bitmap.
void WmfTranslator::PatternBlt(RECT dest, std::uint32_t rop) {
    Drawn(dest);
    const std::size_t rec = out_.Begin(emr::BitBlt);
    WriteBltHead(out_, dest, rop, {0, 0});
    out_.U32(0);    // background colour of the source
    out_.U32(0);    // usage
    out_.Zeros(16); // no bitmap
    out_.End(rec);
}

// Must be the last write before End, after the caller has reserved 16 zero bytes at
// `offsetsField`. Those hold header offset, header size, bits offset and bits size, which are
// patched in once the positions are known. Offsets count from the record's start.
void WmfTranslator::AppendDib(std::size_t record, std::size_t offsetsField, const PackedDib& dib) {
    const std::size_t bmi = out_.Size();
    out_.Bytes(dib.info);
    // A table of two-byte palette indices can end off a four-byte boundary: 3 of them make 46
    // bytes. The size patched in below leaves the padding out.
    out_.PadTo4();
    const std::size_t bits = out_.Size();
    out_.Bytes(dib.bits);
    out_.PatchU32(offsetsField, std::uint32_t(bmi - record));
    out_.PatchU32(offsetsField + 4, std::uint32_t(dib.info.size()));
    out_.PatchU32(offsetsField + 8, std::uint32_t(bits - record));
    out_.PatchU32(offsetsField + 12, std::uint32_t(dib.bits.size()));
}

void WmfTranslator::DibBitBlt(const WmfParams& p, bool stretch) {
    // rop, [srcHeight, srcWidth], ySrc, xSrc, height, width, yDest, xDest, DIB
    const std::size_t first = stretch ? 4 : 2, dibWord = first + 6;
    if (p.Words() < dibWord)
        return;
    // These records have no usage word, so the table is read as full colours. A record ending
    // exactly at `dibWord` yields an empty span, which is refused.
    const auto dib = SplitPackedDib(p.From(dibWord), DIB_RGB_COLORS);
    if (!dib)
        return;
    const LONG xDest = p.S16(first + 5), yDest = p.S16(first + 4);
    const RECT dest{xDest, yDest, xDest + p.S16(first + 3), yDest + p.S16(first + 2)};
    // Noted only once the DIB is known to be good, so a skipped record neither fixes the picture's
    // window nor grows its edges.
    Drawn(dest);
    const std::size_t rec = out_.Begin(stretch ? emr::StretchBlt : emr::BitBlt);
    WriteBltHead(out_, dest, p.U32(0), {p.S16(first + 1), p.S16(first)});
    out_.U32(0);
    out_.U32(DIB_RGB_COLORS);
    const std::size_t offsets = out_.Size();
    out_.Zeros(16);
    // The source extents are the one addition of the stretched record and come after the bitmap
    // fields, width before height, the reverse of the order they are read in.
    if (stretch) {
        out_.S32(p.S16(3));
        out_.S32(p.S16(2));
    }
    AppendDib(rec, offsets, *dib);
    out_.End(rec);
}

void WmfTranslator::StretchDib(const WmfParams& p) {
    // rop, usage, srcHeight, srcWidth, ySrc, xSrc, height, width, yDest, xDest, DIB
    if (p.Words() < 11)
        return;
    const std::uint32_t usage = p.U16(2);
    // The usage has to be known before splitting, because it decides whether table entries take
    // two bytes or four and so where the bits begin.
    const auto dib = SplitPackedDib(p.From(11), usage);
    if (!dib)
        return;
    const LONG xDest = p.S16(10), yDest = p.S16(9), width = p.S16(8), height = p.S16(7);
    Drawn({xDest, yDest, xDest + width, yDest + height});
    const std::size_t rec = out_.Begin(emr::StretchDIBits);
    out_.Rect({xDest, yDest, xDest + width - 1, yDest + height - 1});
    // The 16-bit record lists its parameters last to first, so the indices run downwards: source
    // x, y, width and height are words 6, 5, 4 and 3. The destination size comes later, after the
    // raster operation.
    for (std::int32_t v : {xDest, yDest, LONG(p.S16(6)), LONG(p.S16(5)), LONG(p.S16(4)), LONG(p.S16(3))})
        out_.S32(v);
    const std::size_t offsets = out_.Size();
    out_.Zeros(16);
    out_.U32(usage);
    out_.U32(p.U32(0));
    out_.S32(width);
    out_.S32(height);
    AppendDib(rec, offsets, *dib);
    out_.End(rec);
}

void WmfTranslator::SetDibToDevice(const WmfParams& p) {
    // usage, scanCount, startScan, yDib, xDib, height, width, yDest, xDest, DIB
    if (p.Words() < 9)
        return;
    const std::uint32_t usage = p.U16(0);
    const auto dib = SplitPackedDib(p.From(9), usage);
    if (!dib)
        return;
    const LONG xDest = p.S16(8), yDest = p.S16(7), width = p.S16(6), height = p.S16(5);
    Drawn({xDest, yDest, xDest + width, yDest + height});
    const std::size_t rec = out_.Begin(emr::SetDIBitsToDevice);
    out_.Rect({xDest, yDest, xDest + width - 1, yDest + height - 1});
    for (std::int32_t v : {xDest, yDest, LONG(p.S16(4)), LONG(p.S16(3)), width, height})
        out_.S32(v);
    const std::size_t offsets = out_.Size();
    out_.Zeros(16);
    out_.U32(usage);
    // First scan, then scan count: the reverse of their order in the 16-bit record.
    out_.U32(p.U16(2));
    out_.U32(p.U16(1));
    AppendDib(rec, offsets, *dib);
    out_.End(rec);
}

void WmfTranslator::CreateDibPatternBrush(const WmfParams& p) {
    // style, usage, DIB
    const auto dib = p.Words() >= 2 ? SplitPackedDib(p.From(2), p.U16(1)) : std::nullopt;
    if (!dib) {
        // A brush that cannot be converted still takes a slot. Later records name objects by slot
        // number, and each creation takes the lowest free one, so skipping it would shift the
        // numbers of the objects that follow.
        AllocateSlot(WmfSlot::Unconverted);
        return;
    }
    const int slot = AllocateSlot(WmfSlot::Brush);
    if (slot < 0)
        return;
    const std::size_t rec = out_.Begin(emr::CreateDIBPatternBrushPt);
    // The record names the brush by slot + 1, as index 0 stands for the metafile itself.
    out_.S32(slot + 1);
    out_.U32(p.U16(1));
    const std::size_t offsets = out_.Size();
    out_.Zeros(16);
    AppendDib(rec, offsets, *dib);
    out_.End(rec);
}

void WmfTranslator::CreatePatternBrush(const WmfParams& p) {
    // A device-dependent bitmap: type, width, height, bytes per row, planes
    // and bits per pixel, a 4-byte pointer, 18 unused bytes, then the rows
    // top first. Only monochrome patterns have a meaning off their device;
    // they draw in the text and background colours.
    constexpr std::size_t kBitsAt = 32;
    const auto all = p.All();
    const std::size_t width = p.Words() >= 5 ? p.U16(1) : 0, height = p.Words() >= 5 ? p.U16(2) : 0;
    const std::size_t rowBytes = p.Words() >= 5 ? p.U16(3) : 0;
    const bool mono = all.size() >= kBitsAt && all[8] == 1 && all[9] == 1;
    // `mono` is tested first because it proves that the data reaches `kBitsAt`; otherwise the
    // subtraction at the end would wrap around. The row test demands enough bytes for the width: 2
    // bytes cover up to 16 pixels.
    if (!mono || width == 0 || height == 0 || rowBytes * 8 < width ||
        rowBytes * height > all.size() - kBitsAt) {
        AllocateSlot(WmfSlot::Unconverted);
        return;
    }
    const int slot = AllocateSlot(WmfSlot::Brush);
    if (slot < 0)
        return;
    PackedDib dib;
    const std::size_t stride = (width + 31) / 32 * 4;
    // A separate builder, used only to lay out the 40-byte header and its two colours, black for 0
    // bits and white for 1 bits.
    EmfBuilder info;
    info.U32(40);
    info.S32(LONG(width));
    info.S32(LONG(height));
    info.U16(1);
    info.U16(1);
    info.Zeros(16);
    info.U32(2);
    info.U32(0);
    info.U32(0x000000);
    info.U32(0xFFFFFF);
    dib.info = std::move(info.Data());
    std::vector<std::uint8_t> bits(stride * height, 0);
    // Source and output rows may differ in length: an 8-pixel pattern can have 2-byte rows, while
    // the DIB stride is 4. Copying the shorter length leaves the rest zero and stays inside both
    // buffers.
    for (std::size_t row = 0; row < height; ++row) // bottom row first
        std::copy_n(all.begin() + std::ptrdiff_t(kBitsAt + row * rowBytes), std::min(stride, rowBytes),
                    bits.begin() + std::ptrdiff_t((height - 1 - row) * stride));
    // Only a view of the local vector, which therefore has to live until AppendDib has copied the
    // bytes.
    dib.bits = bits;
    const std::size_t rec = out_.Begin(emr::CreateMonoBrush);
    out_.S32(slot + 1);
    out_.U32(DIB_RGB_COLORS);
    const std::size_t offsets = out_.Size();
    out_.Zeros(16);
    AppendDib(rec, offsets, dib);
    out_.End(rec);
}

} // namespace pelorim::gdi
