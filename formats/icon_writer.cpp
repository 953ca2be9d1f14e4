#include "formats/icon_writer.h"

#include <cstdint>
#include <vector>

#include "bitmap/bitmap.h"
#include "formats/icon_reader.h"
#include "picture/graphic_errors.h"

namespace {

// One bitmap as a DIB: its header with colour table, and its rows.
struct DIBImage {
    std::vector<std::byte> Info; // BITMAPINFOHEADER and colour table
    std::vector<std::byte> Bits;

    BITMAPINFOHEADER& Header() { return *reinterpret_cast<BITMAPINFOHEADER*>(Info.data()); }
};

DIBImage TakeDIB(HBITMAP bitmap, int colors) {
    DWORD infoSize = 0, imageSize = 0;
    InternalGetDIBSizes(bitmap, infoSize, imageSize, colors);
    DIBImage dib;
    // Room for a full table whatever the header asks for.
    dib.Info.resize(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    dib.Bits.resize(imageSize);
    if (!InternalGetDIB(bitmap, {}, reinterpret_cast<BITMAPINFO*>(dib.Info.data()), dib.Bits.data(), colors))
        InvalidIcon();
    dib.Info.resize(infoSize);
    return dib;
}

// The icon's mask and colour bitmaps, deleted on every path.
struct IconParts {
    ICONINFO Info{};
    explicit IconParts(HICON icon) {
        if (!GetIconInfo(icon, &Info))
            InvalidIcon();
    }
    ~IconParts() {
        if (Info.hbmMask)
            DeleteObject(Info.hbmMask);
        if (Info.hbmColor)
            DeleteObject(Info.hbmColor);
    }
    IconParts(const IconParts&) = delete;
    IconParts& operator=(const IconParts&) = delete;
};

void WriteFile(TStream& stream, const TIconRec& entry, DIBImage& image,
               const std::vector<std::byte>& maskBits) {
    const TCursorOrIcon header{0, rc3_Icon, 1};
    stream.WriteBuffer(&header, sizeof header);
    stream.WriteBuffer(&entry, sizeof entry);
    stream.WriteBuffer(image.Info.data(), std::int64_t(image.Info.size()));
    stream.WriteBuffer(image.Bits.data(), std::int64_t(image.Bits.size()));
    stream.WriteBuffer(maskBits.data(), std::int64_t(maskBits.size()));
}

TIconRec EntryFor(const BITMAP& color, std::size_t dibSize) {
    TIconRec entry{};
    entry.Width = BYTE(color.bmWidth);
    entry.Height = BYTE(color.bmHeight);
    entry.Colors = WORD(color.bmPlanes * color.bmBitsPixel);
    entry.DIBSize = LONG(dibSize);
    entry.DIBOffset = sizeof(TCursorOrIcon) + sizeof(TIconRec);
    return entry;
}

} // namespace

void WriteIcon(TStream& stream, HICON icon) {
    IconParts parts(icon);
    if (!parts.Info.hbmColor) {
        // A monochrome icon keeps its mask over its image in one bitmap twice
        // as tall; read bottom-up at 1 bit that is exactly the image rows
        // followed by the mask rows.
        DIBImage both = TakeDIB(parts.Info.hbmMask, 2);
        BITMAP bm{};
        GetObject(parts.Info.hbmMask, sizeof bm, &bm);
        bm.bmHeight /= 2;
        WriteFile(stream, EntryFor(bm, both.Info.size() + both.Bits.size()), both, {});
        return;
    }
    BITMAP colorInfo{};
    if (GetObject(parts.Info.hbmColor, sizeof colorInfo, &colorInfo) == 0)
        InvalidIcon();
    DIBImage color = TakeDIB(parts.Info.hbmColor, 0);
    DIBImage mask = TakeDIB(parts.Info.hbmMask, 2);
    color.Header().biHeight *= 2;
    WriteFile(stream, EntryFor(colorInfo, color.Info.size() + color.Bits.size() + mask.Bits.size()), color,
              mask.Bits);
}
