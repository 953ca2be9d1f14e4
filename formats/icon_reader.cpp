#include "formats/icon_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bitmap/bitmap.h"
#include "bitmap/png_stream.h"
#include "picture/graphic_errors.h"
#include "platform/rtl/zeroed_memory.h"

namespace {

// A bitmap deleted on every path unless handed on.
class OwnedBitmap {
  public:
    explicit OwnedBitmap(HBITMAP bitmap = {}) : FBitmap(bitmap) {}
    ~OwnedBitmap() {
        if (FBitmap)
            DeleteObject(FBitmap);
    }
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;
    HBITMAP Get() const { return FBitmap; }
    void Reset(HBITMAP bitmap) {
        if (FBitmap)
            DeleteObject(FBitmap);
        FBitmap = bitmap;
    }

  private:
    HBITMAP FBitmap;
};

// The screen's device context; OutOfResources when there is none.
class ScreenContext {
  public:
    ScreenContext() : FDC(GetDC(nullptr)) {
        if (!FDC)
            OutOfResources();
    }
    ~ScreenContext() { ReleaseDC(nullptr, FDC); }
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;
    HDC Get() const { return FDC; }

  private:
    HDC FDC;
};

// A memory context whose first selection is put back before it is deleted.
class ScratchContext {
  public:
    ScratchContext() : FDC(CreateCompatibleDC({})) {}
    ~ScratchContext() {
        if (FOld)
            SelectObject(FDC, FOld);
        if (FDC)
            DeleteDC(FDC);
    }
    ScratchContext(const ScratchContext&) = delete;
    ScratchContext& operator=(const ScratchContext&) = delete;
    HDC Get() const { return FDC; }
    void Select(HBITMAP bitmap) {
        HGDIOBJ old = SelectObject(FDC, bitmap);
        if (!FOld)
            FOld = old;
    }

  private:
    HDC FDC;
    HGDIOBJ FOld{};
};

int EntrySide(BYTE side) {
    return side == 0 ? 256 : side;
}

TPoint EntrySize(const TIconRec& entry) {
    return TPoint{EntrySide(entry.Width), EntrySide(entry.Height)};
}

// A 40-byte header with room for the largest colour table, so that the
// platform never reads the table out of the file's bytes.
struct IconDIBInfo {
    BITMAPINFOHEADER Header{};
    RGBQUAD Colors[256]{};
};

// Where the parts of an image lie inside its data, all checked against it.
struct IconImageLayout {
    BITMAPINFOHEADER Header{};
    int NumColors = 0;
    std::int64_t ColorRowBytes = 0; // all colour rows
    std::int64_t MaskRowBytes = 0;  // all mask rows
    std::int64_t ColorOffset = 0;   // of the colour rows
};

bool IsPNGStream(std::span<const std::byte> data) {
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return data.size() >= sizeof signature && std::memcmp(data.data(), signature, sizeof signature) == 0;
}

std::int64_t SaturatingProduct(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? INT64_MAX : product;
}

using EntryBlock = std::vector<std::byte, ZeroedAllocator<std::byte>>;

// The data of an entry in a zero-filled block of its declared size, so that
// nothing read for the image comes from outside the entry: bytes past the end
// of the file read as zero, as the platform reads a cut icon. The block is
// bounded like any picture, and an entry whose header is not in the file is
// refused.
EntryBlock EntryData(std::span<const std::byte> iconData, const TIconRec& entry) {
    if (entry.DIBOffset < 0 || entry.DIBSize < 0 || std::size_t(entry.DIBSize) > MaxPictureBytes())
        InvalidIcon();
    const std::size_t offset = std::size_t(entry.DIBOffset);
    const std::size_t present =
        offset < iconData.size() ? std::min(iconData.size() - offset, std::size_t(entry.DIBSize)) : 0;
    if (present < sizeof(BITMAPINFOHEADER))
        InvalidIcon();
    EntryBlock block(std::size_t(entry.DIBSize));
    std::memcpy(block.data(), iconData.data() + offset, present);
    return block;
}

// The header (taken as 40 bytes whatever its biSize says) with the colour
// rows and the mask rows counted as equally many, and the check that the
// header, colour table and both sets of rows are all in the data. A header
// the platform will refuse anyway (no width, no rows, an odd depth) is left
// for the platform to refuse, its table still checked. The table is the
// depth's full one unless only the shorter one the header declares leaves
// room for the rows.
IconImageLayout LayOutImage(std::span<const std::byte> dib) {
    if (dib.size() < sizeof(BITMAPINFOHEADER))
        InvalidIcon();
    IconImageLayout layout;
    std::memcpy(&layout.Header, dib.data(), sizeof layout.Header);
    BITMAPINFOHEADER& h = layout.Header;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biHeight = LONG(DWORD(h.biHeight) >> 1);
    if (h.biWidth > 0 && h.biHeight > 0) {
        layout.ColorRowBytes = SaturatingProduct(BytesPerScanline(h.biWidth, h.biBitCount, 32), h.biHeight);
        layout.MaskRowBytes = SaturatingProduct(BytesPerScanline(h.biWidth, 1, 32), h.biHeight);
    }
    const auto fits = [&](int colors) {
        const std::int64_t available =
            std::int64_t(dib.size()) - std::int64_t(sizeof(BITMAPINFOHEADER)) - 4 * colors;
        return available >= 0 && layout.ColorRowBytes <= available &&
               layout.MaskRowBytes <= available - layout.ColorRowBytes;
    };
    const int full = GetDInColors(h.biBitCount);
    layout.NumColors = full;
    if (h.biClrUsed > 0 && h.biClrUsed < DWORD(full) && !fits(full) && fits(int(h.biClrUsed)))
        layout.NumColors = int(h.biClrUsed);
    if (!fits(layout.NumColors))
        InvalidIcon();
    layout.ColorOffset = std::int64_t(sizeof(BITMAPINFOHEADER)) + 4 * layout.NumColors;
    return layout;
}

HBITMAP DeviceBitmapFromRows(HDC screen, const IconDIBInfo& info, const std::byte* rows) {
    return GDICheck(CreateDIBitmap(screen, &info.Header, CBM_INIT, rows,
                                   reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS));
}

// A device bitmap of the mask rows (1 bit, bottom-up, rows padded to 4
// bytes) of a width x height image; `info` is rewritten for them.
HBITMAP MaskFromRows(HDC screen, IconDIBInfo& info, LONG width, LONG height, const std::byte* rows) {
    info.Header.biWidth = width;
    info.Header.biHeight = height;
    info.Header.biBitCount = 1;
    info.Header.biSizeImage = DWORD(SaturatingProduct(BytesPerScanline(width, 1, 32), height));
    info.Header.biClrUsed = 2;
    info.Header.biClrImportant = 2;
    info.Colors[0] = RGBQUAD{0, 0, 0, 0};
    info.Colors[1] = RGBQUAD{255, 255, 255, 0};
    return DeviceBitmapFromRows(screen, info, rows);
}

// An image stored as a PNG stream: its colours with their alpha, and a mask
// that lets the background show where the alpha is zero.
void TwoBitsFromPNG(std::span<const std::byte> png, OwnedBitmap& xorBits, OwnedBitmap& andBits,
                    TPoint iconSize) {
    ScreenContext screen;
    OwnedBitmap color(DecodePNGStream(screen.Get(), png, InvalidIcon));
    DIBSECTION section{};
    if (GetObject(color.Get(), sizeof section, &section) == 0)
        GDIError();
    const BITMAP& bm = section.dsBm;
    const std::size_t maskStride = std::size_t(BytesPerScanline(bm.bmWidth, 1, 32));
    std::vector<std::byte> maskRows(maskStride * std::size_t(bm.bmHeight));
    if (bm.bmBitsPixel == 32)
        for (LONG y = 0; y < bm.bmHeight; ++y) {
            const auto* pixels =
                static_cast<const RGBQUAD*>(bm.bmBits) + std::size_t(y) * std::size_t(bm.bmWidth);
            for (LONG x = 0; x < bm.bmWidth; ++x)
                if (pixels[x].rgbReserved == 0)
                    maskRows[std::size_t(y) * maskStride + std::size_t(x) / 8] |= std::byte(0x80 >> (x % 8));
        }
    xorBits.Reset(DupBits(color.Get(), iconSize, false));
    IconDIBInfo info;
    info.Header.biSize = sizeof(BITMAPINFOHEADER);
    info.Header.biPlanes = 1;
    OwnedBitmap mask(MaskFromRows(screen.Get(), info, bm.bmWidth, bm.bmHeight, maskRows.data()));
    andBits.Reset(DupBits(mask.Get(), iconSize, true));
}

// The colour image and the mask of one icon image, each of `iconSize`.
void TwoBitsFromDIB(std::span<const std::byte> dib, OwnedBitmap& xorBits, OwnedBitmap& andBits,
                    TPoint iconSize) {
    if (IsPNGStream(dib))
        return TwoBitsFromPNG(dib, xorBits, andBits, iconSize);
    const IconImageLayout layout = LayOutImage(dib);
    IconDIBInfo info;
    info.Header = layout.Header;
    info.Header.biSizeImage = DWORD(layout.ColorRowBytes);
    std::memcpy(info.Colors, dib.data() + sizeof(BITMAPINFOHEADER),
                std::size_t(layout.NumColors) * sizeof(RGBQUAD));

    ScreenContext screen;
    {
        OwnedBitmap color(DeviceBitmapFromRows(screen.Get(), info, dib.data() + layout.ColorOffset));
        xorBits.Reset(DupBits(color.Get(), iconSize, false));
    }
    OwnedBitmap mask(MaskFromRows(screen.Get(), info, info.Header.biWidth, info.Header.biHeight,
                                  dib.data() + layout.ColorOffset + layout.ColorRowBytes));
    andBits.Reset(DupBits(mask.Get(), iconSize, true));
}

BITMAP DescribeBitmap(HBITMAP bitmap) {
    BITMAP bm{};
    if (GetObject(bitmap, sizeof bm, &bm) == 0)
        GDIError();
    return bm;
}

std::int64_t BitmapBytes(const BITMAP& bm) {
    return SaturatingProduct(SaturatingProduct(bm.bmWidthBytes, bm.bmHeight), bm.bmPlanes);
}

} // namespace

int IconColorValue(const TIconRec& entry) {
    return entry.Colors == 0 ? kUnlimitedColors : entry.Colors;
}

bool BetterSize(const TIconRec& old, const TIconRec& candidate, TPoint iconSize) {
    const TPoint o = EntrySize(old);
    const TPoint n = EntrySize(candidate);
    const int newX = n.X - iconSize.X, newY = n.Y - iconSize.Y;
    const int oldX = o.X - iconSize.X, oldY = o.Y - iconSize.Y;
    return std::abs(newX) <= std::abs(oldX) && (newX <= 0 || newX <= oldX) &&
           std::abs(newY) <= std::abs(oldY) && (newY <= 0 || newY <= oldY);
}

std::size_t ChooseIconEntry(std::span<const TIconRec> entries, TPoint iconSize, int displayColors) {
    std::size_t index = 0;
    int bestColor = IconColorValue(entries[0]);
    for (std::size_t n = 1; n < entries.size(); ++n) {
        const int c1 = IconColorValue(entries[n]);
        if (c1 <= displayColors && c1 >= bestColor && BetterSize(entries[index], entries[n], iconSize)) {
            index = n;
            bestColor = c1;
        }
    }
    return index;
}

int DisplayColors() {
    ScreenContext screen;
    const auto bitsPerPixel =
        WORD(GetDeviceCaps(screen.Get(), PLANES) * GetDeviceCaps(screen.Get(), BITSPIXEL));
    return bitsPerPixel <= 8 ? 1 << bitsPerPixel : kUnlimitedColors;
}

std::vector<TIconRec> ReadIconDirectory(std::span<const std::byte> iconData, int count) {
    std::vector<TIconRec> entries(std::size_t(std::max(count, 0)), TIconRec{});
    const std::size_t wanted = entries.size() * sizeof(TIconRec);
    const std::size_t present =
        iconData.size() > sizeof(TCursorOrIcon) ? iconData.size() - sizeof(TCursorOrIcon) : 0;
    if (wanted != 0 && present != 0)
        std::memcpy(entries.data(), iconData.data() + sizeof(TCursorOrIcon), std::min(wanted, present));
    return entries;
}

HBITMAP DupBits(HBITMAP source, TPoint size, bool mono) {
    ScratchContext sourceDC, resultDC;
    const BITMAP bm = DescribeBitmap(source);
    HBITMAP result;
    if (mono) {
        result = CreateBitmap(size.X, size.Y, 1, 1, nullptr);
    } else {
        ScreenContext screen;
        result = CreateCompatibleBitmap(screen.Get(), size.X, size.Y);
    }
    GDICheck(result);
    sourceDC.Select(source);
    resultDC.Select(result);
    StretchBlt(resultDC.Get(), 0, 0, size.X, size.Y, sourceDC.Get(), 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    return result;
}

HICON ReadIcon(std::span<const std::byte> iconData, int imageCount, TPoint requestedSize, TPoint& iconSize) {
    // Without an entry there is nothing to start the choice from.
    if (imageCount <= 0)
        InvalidIcon();
    const std::vector<TIconRec> directory = ReadIconDirectory(iconData, imageCount);
    TPoint target = requestedSize;
    if (target.X == 0 && target.Y == 0)
        target = TPoint{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
    const TIconRec& chosen = directory[ChooseIconEntry(directory, target, DisplayColors())];
    // The directory's size, not the image header's, is the size of the icon.
    const TPoint size = EntrySize(chosen);

    OwnedBitmap xorBits, andBits;
    TwoBitsFromDIB(EntryData(iconData, chosen), xorBits, andBits, size);
    const BITMAP maskInfo = DescribeBitmap(andBits.Get());
    const BITMAP colorInfo = DescribeBitmap(xorBits.Get());
    const std::int64_t andLen = BitmapBytes(maskInfo);
    const std::int64_t xorLen = BitmapBytes(colorInfo);
    std::vector<BYTE> bits(std::size_t(andLen + xorLen));
    BYTE* andMem = bits.data();
    BYTE* xorMem = bits.data() + andLen;
    GetBitmapBits(andBits.Get(), LONG(andLen), andMem);
    GetBitmapBits(xorBits.Get(), LONG(xorLen), xorMem);
    HICON icon = CreateIcon(nullptr, size.X, size.Y, BYTE(colorInfo.bmPlanes), BYTE(colorInfo.bmBitsPixel),
                            andMem, xorMem);
    if (!icon)
        GDIError();
    iconSize = size;
    return icon;
}
