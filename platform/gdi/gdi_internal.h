// Internal model of the raster layer: objects behind handles, pixel formats
// and the surface view every drawing path works on.
#pragma once

#include "platform/gdi/gdi.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace pelorim::gdi {

// ---------------------------------------------------------------------------
// Pixel memory

// One allocation gate for every pixel buffer: a limit, no abort, page-aligned
// memory with huge pages requested for large buffers.
class PixelBuffer {
  public:
    static std::unique_ptr<PixelBuffer> allocate(std::size_t bytes); // null + last error on failure
    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; } // the whole mapping, at least what was asked

  private:
    PixelBuffer(std::uint8_t* data, std::size_t size, bool mapped)
        : data_(data), size_(size), mapped_(mapped) {}
    std::uint8_t* data_;
    std::size_t size_;
    bool mapped_;
};

// ---------------------------------------------------------------------------
// Pixel formats

// Colours inside the layer are 0x00RRGGBB ("rgb32", the byte order of a
// BGRX pixel in memory); COLORREF is only used at the API boundary.
inline std::uint32_t colorrefToRgb(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF rgbToColorref(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}
inline std::uint32_t quadToRgb(RGBQUAD q) {
    return (std::uint32_t(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
}
inline RGBQUAD rgbToQuad(std::uint32_t rgb) {
    return RGBQUAD{BYTE(rgb & 0xFF), BYTE((rgb >> 8) & 0xFF), BYTE((rgb >> 16) & 0xFF), 0};
}

struct ChannelMask {
    std::uint32_t mask = 0;
    int shift = 0; // position of the lowest set bit
    int bits = 0;  // number of contiguous bits
    static ChannelMask from(std::uint32_t mask);
    // Widens a channel value to 8 bits, rounding v*255/(2^n-1).
    std::uint32_t extract8(std::uint32_t pixel) const;
    std::uint32_t pack8(std::uint32_t value8) const;
};

struct PixelFormat {
    int bpp = 32;                       // 1, 4, 8, 16, 24 or 32
    ChannelMask red, green, blue;       // 16 and 32 bpp
    std::vector<std::uint32_t> palette; // rgb32 entries for 1, 4 and 8 bpp

    static PixelFormat bgrx32();
    static PixelFormat bgr24();
    static PixelFormat rgb555();
    static PixelFormat rgb565();
    static PixelFormat masked(int bpp, std::uint32_t r, std::uint32_t g, std::uint32_t b);
    static PixelFormat indexed(int bpp, std::vector<std::uint32_t> palette);

    bool isIndexed() const { return bpp <= 8; }
    bool isStandard32() const {
        return bpp == 32 && red.mask == 0xFF0000 && green.mask == 0xFF00 && blue.mask == 0xFF;
    }
    bool sameLayout(const PixelFormat& other) const;
    std::uint32_t valueMask() const { return bpp == 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1); }

    std::uint32_t decode(std::uint32_t value) const; // pixel value -> rgb32
    std::uint32_t encode(std::uint32_t rgb) const;   // rgb32 -> pixel value (nearest palette entry)
};

// Nearest entry of a palette by squared RGB distance.
std::uint32_t nearestIndex(const std::vector<std::uint32_t>& palette, std::uint32_t rgb);

// ---------------------------------------------------------------------------
// Surfaces: a rectangle of pixels addressed from its top row.

struct Surface {
    std::uint8_t* top = nullptr; // first (top) row
    std::ptrdiff_t pitch = 0;    // bytes from one row to the one below; negative for bottom-up memory
    int width = 0;
    int height = 0;
    const PixelFormat* format = nullptr;
    bool monoDevice = false; // a monochrome device bitmap: colours follow the DC's text and background
    // On a palette screen the 32-bit surfaces (screen, surface DCs) can only
    // show the system palette's colours; writes snap to it.
    const std::vector<std::uint32_t>* snapPalette = nullptr;

    std::uint8_t* row(int y) const { return top + pitch * y; }
    bool valid() const { return top && format && width > 0 && height > 0; }
    // Whether a source area (no negative sizes) lies wholly inside, summed in 64 bits.
    bool holdsArea(int x, int y, int areaWidth, int areaHeight) const {
        return areaWidth >= 0 && areaHeight >= 0 && x >= 0 && y >= 0 &&
               std::int64_t(x) + areaWidth <= width && std::int64_t(y) + areaHeight <= height;
    }
};

std::uint32_t readValue(const Surface& s, int x, int y);
void writeValue(const Surface& s, int x, int y, std::uint32_t value);
void readRowValues(const Surface& s, int y, int x0, int count, std::uint32_t* out);
void writeRowValues(const Surface& s, int y, int x0, int count, const std::uint32_t* values);
// rgb32 colours; on 32-bit formats the fourth byte is kept in bits 24..31
void readRowRgb(const Surface& s, int y, int x0, int count, std::uint32_t* out);

// ---------------------------------------------------------------------------
// Objects behind handles

enum class ObjectKind : std::uint8_t { None = 0, Bitmap = 1, Palette, Brush, DC, Icon, EnhMetafile };

struct GdiObject {
    explicit GdiObject(ObjectKind k) : kind(k) {}
    virtual ~GdiObject() = default;
    ObjectKind kind;
    bool stock = false; // stock objects are never deleted
};

struct BitmapObject : GdiObject {
    BitmapObject() : GdiObject(ObjectKind::Bitmap) {}
    int width = 0;
    int height = 0;
    bool isDib = false;
    bool topDown = true;
    bool monochromeDevice = false;
    bool paletteFollowsSystem = false; // 8-bit device bitmaps on a palette screen
    int stride = 0;
    PixelFormat format;
    BITMAPINFOHEADER header{}; // DIB sections only
    DWORD bitfields[3]{};
    std::unique_ptr<PixelBuffer> pixels;
    std::uint32_t selectedIn = 0; // value of the memory DC holding it

    Surface surface();
};

struct PaletteObject : GdiObject {
    PaletteObject() : GdiObject(ObjectKind::Palette) {}
    std::vector<PALETTEENTRY> entries;
    std::vector<std::uint32_t> rgb() const;
};

struct BrushObject : GdiObject {
    BrushObject() : GdiObject(ObjectKind::Brush) {}
    COLORREF color = 0;
    bool hollow = false;
};

enum class DcType { Screen, Memory, Surface };

struct DcObject : GdiObject {
    DcObject() : GdiObject(ObjectKind::DC) {}
    DcType type = DcType::Memory;
    HBITMAP bitmap;
    HBRUSH brush;
    HPALETTE palette;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    int stretchMode = BLACKONWHITE;
    POINT brushOrigin{0, 0};
    bool paletteBackground = false;
    // Surface DCs draw into the caller's buffer; the screen DC into its own.
    std::uint8_t* surfacePixels = nullptr;
    int surfaceWidth = 0, surfaceHeight = 0, surfaceStride = 0;
};

struct IconObject : GdiObject {
    IconObject() : GdiObject(ObjectKind::Icon) {}
    int width = 0, height = 0;
    HBITMAP mask;  // owned; monochrome, twice the height when there is no colour bitmap
    HBITMAP color; // owned; may be null
    bool isIcon = true;
    DWORD hotX = 0, hotY = 0;
};

// Handle table -----------------------------------------------------------------

HGDIOBJ addObject(std::unique_ptr<GdiObject> object);
GdiObject* lookupObject(HGDIOBJ handle, ObjectKind kind); // null + ERROR_INVALID_HANDLE
GdiObject* findObject(HGDIOBJ handle);                    // any kind, no error set
bool removeObject(HGDIOBJ handle);                        // destroys it
std::size_t liveObjectCount();

template <class T> T* lookup(HGDIOBJ handle, ObjectKind kind) {
    return static_cast<T*>(lookupObject(handle, kind));
}
inline BitmapObject* lookupBitmap(HGDIOBJ h) {
    return lookup<BitmapObject>(h, ObjectKind::Bitmap);
}
inline PaletteObject* lookupPalette(HGDIOBJ h) {
    return lookup<PaletteObject>(h, ObjectKind::Palette);
}
inline BrushObject* lookupBrush(HGDIOBJ h) {
    return lookup<BrushObject>(h, ObjectKind::Brush);
}
inline DcObject* lookupDc(HGDIOBJ h) {
    return lookup<DcObject>(h, ObjectKind::DC);
}
inline IconObject* lookupIcon(HGDIOBJ h) {
    return lookup<IconObject>(h, ObjectKind::Icon);
}

// Screen ------------------------------------------------------------------------

struct ScreenState {
    int bpp = 32;
    int width = 1024;
    int height = 768;
    std::vector<std::uint32_t> systemPalette; // 256 rgb32 entries (8 bpp), 16 (4 bpp), 2 (1 bpp)
    int nextFreeSlot = 10;                    // system palette slots 10..245 take realized colours
    std::unique_ptr<PixelBuffer> pixels;      // what the screen DC draws into, made on first use
};
ScreenState& screen();
const std::vector<std::uint32_t>& staticColors20();
const std::vector<std::uint32_t>& vga16Colors();
std::vector<std::uint32_t> halftonePaletteColors();
bool screenIsPaletted();
// The format device bitmaps take on this screen (colour ones).
PixelFormat screenDeviceFormat();
// Refreshes the colour tables of device bitmaps that follow the system palette.
const std::vector<std::uint32_t>& systemPaletteColors();

HBITMAP stockMonoBitmap();
HPALETTE defaultPalette();
HPALETTE createStockDefaultPalette();

// DC surfaces and colour resolution -------------------------------------------

// The pixels a DC draws into; invalid when it has none.
Surface dcSurface(DcObject& dc);
// The colour a COLORREF becomes on a surface, as a pixel value of its format.
std::uint32_t colorToValue(const Surface& s, COLORREF color);
// Colour to monochrome as a blit does it (background colour -> 1).
std::uint32_t monoValueForColor(COLORREF color);

// Bitmap creation helpers --------------------------------------------------------

// Parses a DIB description; null + last error when it is unsound.
struct DibDescription {
    int width = 0;
    int height = 0; // absolute
    bool topDown = false;
    int bpp = 0;
    DWORD compression = BI_RGB;
    DWORD headerSize = 0;
    std::uint32_t masks[3]{};
    std::vector<std::uint32_t> palette;
    std::size_t stride = 0;
    std::size_t imageSize = 0; // bytes of uncompressed pixels
    PixelFormat format() const;
};
bool describeDib(const BITMAPINFO* info, UINT usage, HDC dc, bool forCreation, DibDescription& out);
std::size_t dibStride(int width, int bpp);
std::size_t deviceStride(int width, int bpp);

std::unique_ptr<BitmapObject> makeDeviceBitmap(int width, int height, const PixelFormat& format, bool mono);

// Decodes an RLE8/RLE4 stream into an indexed top-down buffer (one byte per
// pixel); pixels the stream skips stay 0. Returns false only for bad input.
bool decodeRle(const std::uint8_t* data, std::size_t size, int bpp, int width, int height, bool bottomUp,
               std::vector<std::uint8_t>& indices);

// Blit engine ---------------------------------------------------------------------

struct BlitRequest {
    Surface dst;
    DcObject* dstDc = nullptr;
    Surface src; // invalid when the operation uses no source
    DcObject* srcDc = nullptr;
    int dx = 0, dy = 0, dw = 0, dh = 0;    // destination rectangle (normalised, may exceed the surface)
    int sx = 0, sy = 0, sw = 0, sh = 0;    // source rectangle (normalised)
    bool mirrorX = false, mirrorY = false; // source read right to left / bottom to top
    std::uint8_t rop = 0xCC;               // ternary operation index
    int stretchMode = COLORONCOLOR;
    bool hasPattern = false;
    COLORREF patternColor = 0;
    // MaskBlt: a monochrome mask selects the background operation where it is 0
    const Surface* mask = nullptr;
    int mx = 0, my = 0;
    std::uint8_t backRop = 0xCC;
};

bool executeBlit(const BlitRequest& request);
// Forces the generic scanline path (tests compare fast paths with it).
void setFastPathsEnabled(bool enabled);
bool fastPathsEnabled();

// Blends src onto dst, stretched with nearest pixels. `straightAlpha` takes
// the source's colours as not premultiplied (icon images).
bool alphaBlendSurfaces(const Surface& dst, int dx, int dy, int dw, int dh, const Surface& src, int sx,
                        int sy, int sw, int sh, BLENDFUNCTION blend, bool straightAlpha);

bool ropUsesSource(std::uint8_t rop);
bool ropUsesPattern(std::uint8_t rop);
std::uint32_t applyRop(std::uint8_t rop, std::uint32_t p, std::uint32_t s, std::uint32_t d);

} // namespace pelorim::gdi
