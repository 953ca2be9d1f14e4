// Software raster layer: device contexts, bitmaps, palettes, blits, alpha
// blending, icons, enhanced metafiles (metafiles/metafiles.h, included at the
// end) and error codes, all over plain memory. The names and signatures
// follow the classic Win32 graphics calls so that the picture code reads as
// it was designed; everything lives in the global namespace.
//
// Conventions shared by every call:
//  - A failing call returns 0 / FALSE / a null handle and leaves a code for
//    GetLastError (thread-local). A null, stale or wrong-typed handle is a
//    failure with ERROR_INVALID_HANDLE, never a crash.
//  - Every pixel buffer goes through one allocation gate (SetMaxPictureBytes);
//    a buffer above the limit or one the system refuses fails with
//    ERROR_NOT_ENOUGH_MEMORY instead of aborting the process.
//  - The layer is meant for one drawing thread; the handle table itself is
//    guarded so that creating and deleting from other threads is safe.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Integer types and colours

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using BOOL = int;
using COLORREF = std::uint32_t; // 0x00BBGGRR; 0x02000000 marks a palette-relative colour

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return BYTE(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return BYTE((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return BYTE((c >> 16) & 0xFF);
}
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) {
    return 0x02000000u | RGB(r, g, b);
}

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
constexpr COLORREF PALETTE_RELATIVE_FLAG = 0x02000000u;

// ---------------------------------------------------------------------------
// Handles. A handle is a small value naming an entry in the layer's table;
// 0 is the null handle. Typed handles convert implicitly to HGDIOBJ and only
// explicitly back, so a brush cannot silently be passed where a bitmap goes.

struct HGDIOBJ {
    std::uint32_t value = 0;

    constexpr HGDIOBJ() = default;
    constexpr HGDIOBJ(std::nullptr_t) {}
    static constexpr HGDIOBJ fromValue(std::uint32_t v) {
        HGDIOBJ h;
        h.value = v;
        return h;
    }
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(HGDIOBJ a, HGDIOBJ b) { return a.value == b.value; }
};

#define PELORIM_GDI_TYPED_HANDLE(Name)                                                                       \
    struct Name : HGDIOBJ {                                                                                  \
        constexpr Name() = default;                                                                          \
        constexpr Name(std::nullptr_t) {}                                                                    \
        constexpr explicit Name(HGDIOBJ h) : HGDIOBJ(h) {}                                                   \
        friend constexpr bool operator==(Name a, Name b) { return a.value == b.value; }                      \
    }

PELORIM_GDI_TYPED_HANDLE(HBITMAP);
PELORIM_GDI_TYPED_HANDLE(HPALETTE);
PELORIM_GDI_TYPED_HANDLE(HBRUSH);
PELORIM_GDI_TYPED_HANDLE(HPEN);
PELORIM_GDI_TYPED_HANDLE(HDC);
PELORIM_GDI_TYPED_HANDLE(HICON);
PELORIM_GDI_TYPED_HANDLE(HENHMETAFILE);
PELORIM_GDI_TYPED_HANDLE(HMETAFILE);

#undef PELORIM_GDI_TYPED_HANDLE

// A generic handle as the clipboard and DIB sections carry it: it holds any
// layer handle (or an opaque integer) and converts back explicitly.
struct HANDLE {
    std::uintptr_t value = 0;

    constexpr HANDLE() = default;
    constexpr HANDLE(std::nullptr_t) {}
    constexpr HANDLE(HGDIOBJ h) : value(h.value) {}
    constexpr explicit operator bool() const { return value != 0; }
    constexpr explicit operator HGDIOBJ() const { return HGDIOBJ::fromValue(std::uint32_t(value)); }
    friend constexpr bool operator==(HANDLE a, HANDLE b) { return a.value == b.value; }
};

using HWND = void*;      // nullptr (0) names the screen
using HINSTANCE = void*; // ignored; icons are built in

// ---------------------------------------------------------------------------
// Structures. Sizes are fixed where file formats lay them out.

struct POINT {
    LONG x, y;
};
struct SIZE {
    LONG cx, cy;
};
struct RECT {
    LONG left, top, right, bottom;
};

struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct RGBTRIPLE {
    BYTE rgbtBlue, rgbtGreen, rgbtRed;
};
static_assert(sizeof(RGBTRIPLE) == 3);

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // negative: top-down rows
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// Longer headers (52, 56, 64, 108, 124 bytes) are read by size: their red,
// green and blue masks sit at offsets 40, 44, 48 and the alpha mask at 52.
constexpr DWORD BITMAPV4HEADER_SIZE = 108;
constexpr DWORD BITMAPV5HEADER_SIZE = 124;

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
static_assert(sizeof(BITMAPINFO) == 44);

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits; // pixel memory of a DIB section, nullptr for a device bitmap
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih; // biSize stays 0 for a device bitmap
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);

struct LOGPALETTE {
    WORD palVersion; // 0x300
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

struct TMaxLogPalette {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[256];
};

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};
static_assert(sizeof(BLENDFUNCTION) == 4);

// ---------------------------------------------------------------------------
// Constants

constexpr DWORD BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;
constexpr UINT DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;
constexpr DWORD CBM_INIT = 4;

constexpr int HORZRES = 8, VERTRES = 10;
constexpr int BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24, RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104, NUMRESERVED = 106;
constexpr int RC_PALETTE = 0x100;

constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXICON = 11, SM_CYICON = 12;

constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
constexpr int STRETCH_ANDSCANS = BLACKONWHITE, STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR, STRETCH_HALFTONE = HALFTONE;

constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6,
                MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09,
                PATINVERT = 0x005A0049, DSTINVERT = 0x00550009, BLACKNESS = 0x00000042,
                WHITENESS = 0x00FF0062;
constexpr DWORD MAKEROP4(DWORD fore, DWORD back) {
    return ((back << 8) & 0xFF000000u) | fore;
}

constexpr BYTE AC_SRC_OVER = 0, AC_SRC_ALPHA = 1;
constexpr UINT DI_MASK = 1, DI_IMAGE = 2, DI_NORMAL = 3;
constexpr int IDI_APPLICATION = 32512;

constexpr UINT OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_PAL = 5, OBJ_BITMAP = 7, OBJ_MEMDC = 10,
               OBJ_ENHMETAFILE = 13;
constexpr UINT CF_BITMAP = 2, CF_METAFILEPICT = 3, CF_PALETTE = 9, CF_ENHMETAFILE = 14;

constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
              NULL_BRUSH = 5, DEFAULT_PALETTE = 15;

constexpr DWORD ERROR_SUCCESS = 0, ERROR_INVALID_HANDLE = 6, ERROR_NOT_ENOUGH_MEMORY = 8,
                ERROR_INVALID_DATA = 13, ERROR_NOT_SUPPORTED = 50, ERROR_INVALID_PARAMETER = 87,
                ERROR_INSUFFICIENT_BUFFER = 122, ERROR_INVALID_BITMAP = 1410;

// ---------------------------------------------------------------------------
// Errors, arithmetic, time

DWORD GetLastError();
void SetLastError(DWORD code);
// Writes the system's English text for `code` ("The handle is invalid.\r\n")
// and returns its length without the terminator; 0 when the code has no text
// or the text with its terminator does not fit in `bufferChars`.
DWORD FormatMessage(DWORD code, char* buffer, DWORD bufferChars);
// a * b / c with a 64-bit intermediate, halves rounded away from zero; -1
// when c is 0 or the result does not fit in 32 bits.
int MulDiv(int a, int b, int c);
DWORD GetTickCount();

// ---------------------------------------------------------------------------
// Screen and layer settings (our own extensions)

// Screen depth: 32 (default), 24, 16, 8 (with a 256-entry system palette
// holding the 20 static colours), 4 or 1. Device bitmaps made afterwards take
// the new format; existing ones keep theirs.
void SetScreenBitsPerPixel(int bpp);
int ScreenBitsPerPixel();
// Screen size reported by GetDeviceCaps(HORZRES/VERTRES) and the metrics.
void SetScreenSize(int width, int height);
// Largest pixel buffer the layer allocates (default 1 GiB); larger requests
// fail with ERROR_NOT_ENOUGH_MEMORY.
void SetMaxPictureBytes(std::size_t bytes);
std::size_t MaxPictureBytes();
// A DC that draws into the caller's 32-bit top-down BGRX buffer (the image
// control's backing store). It stores 32-bit pixels but reports the screen's
// depth for BITSPIXEL, SIZEPALETTE and RASTERCAPS, and on a palette screen
// maps every colour drawn onto it through the realized palette, so it shows
// what the screen would show. Delete it with DeleteDC; the buffer stays the
// caller's and must outlive the DC.
HDC CreateSurfaceDC(void* pixels, int width, int height, int strideBytes);
// The buffer a DC made by CreateSurfaceDC draws into; FALSE for any other DC.
BOOL GetSurfaceDCPixels(HDC dc, void** pixels, int* width, int* height, int* strideBytes);
// Number of live handles of every kind; tests use it to find leaks.
std::size_t LiveHandleCount();

// ---------------------------------------------------------------------------
// Device contexts

HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc); // starts with a 1x1 monochrome bitmap selected
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object); // bitmaps and brushes; returns the previous one
HGDIOBJ GetCurrentObject(HDC dc, UINT objectType);
BOOL GdiFlush();
int GetDeviceCaps(HDC dc, int index);
int GetSystemMetrics(int index);
int GetObject(HGDIOBJ object, int size, void* out);
DWORD GetObjectType(HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);

// ---------------------------------------------------------------------------
// Bitmaps

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// A fresh, zeroed 32-bit DIB section whose rows run top first, packed
// (stride width * 4): the form every surface and decoded picture takes.
HBITMAP CreateTopDownSection32(int width, int height, void** bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// A device bitmap in the screen's format, or monochrome when `dc` is a memory
// DC still holding a monochrome bitmap (as CreateCompatibleBitmap). With
// CBM_INIT it decodes uncompressed, BI_RLE8 and BI_RLE4 rows; RLE data is read
// for info->bmiHeader.biSizeImage bytes at most, so that size must be given.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, void* bits, BITMAPINFO* info,
              UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, const void* bits,
              const BITMAPINFO* info, UINT usage);
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors);
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors);
LONG GetBitmapBits(HBITMAP bitmap, LONG bytes, void* out);

// ---------------------------------------------------------------------------
// Palettes

HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE CreateHalftonePalette(HDC dc);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);

// ---------------------------------------------------------------------------
// Brushes, colours and pixels

HBRUSH CreateSolidBrush(COLORREF color);
HGDIOBJ GetStockObject(int index);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetBrushOrgEx(HDC dc, POINT* origin);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

// ---------------------------------------------------------------------------
// Blits
//
// - Stretching maps destination pixel i to source pixel
//   floor((2i + 1) * srcExtent / (2 * dstExtent)): both edges map to both edges.
// - A negative extent runs from the origin pixel backwards: (w - 1, -w) covers
//   the same pixels as (0, w). One negative extent of a pair mirrors, two do not.
// - Clipping is to both bitmaps: destination pixels whose source pixel lies
//   outside the source are left alone.
// - Operations apply to pixel values of the destination's format (indices on
//   indexed bitmaps). Monochrome device bitmaps follow the DC colours: as a
//   source, 0 takes the destination DC's text colour and 1 its background
//   colour; as a destination, source pixels equal to the source DC's
//   background colour become 1. A 1-bit DIB section uses its colour table.
// - HALFTONE averages the covered area on SRCCOPY stretches and then matches
//   the destination's colours; BLACKONWHITE / WHITEONBLACK AND / OR the
//   pixels a shrink drops; COLORONCOLOR takes the nearest pixel.

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop);
BOOL MaskBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, HBITMAP mask,
             int maskX, int maskY, DWORD rop4);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, BLENDFUNCTION blend);
// A stretched copy (nearest pixels) that skips source pixels of the colour
// `transparent`; the source area must lie inside the source.
BOOL TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                    int srcHeight, UINT transparent);
// The source area onto the parallelogram whose upper-left, upper-right and
// lower-left corners are `points` (device pixels), through an optional
// 1-bit mask: copied where the mask is 1.
BOOL PlgBlt(HDC dst, const POINT* points, HDC src, int srcX, int srcY, int width, int height, HBITMAP mask,
            int maskX, int maskY);

// ---------------------------------------------------------------------------
// Icons

HICON CreateIcon(HINSTANCE instance, int width, int height, BYTE planes, BYTE bitsPerPixel,
                 const BYTE* andBits, const BYTE* xorBits);
HICON CreateIconIndirect(const ICONINFO* info);
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
BOOL GetIconInfo(HICON icon, ICONINFO* info); // the bitmaps are new copies; the caller deletes them
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFree,
                UINT flags);
HICON LoadIcon(HINSTANCE instance, int id); // (nullptr, IDI_APPLICATION): the built-in application icon

// ---------------------------------------------------------------------------
// In-process clipboard: handles kept by format. SetClipboardData takes
// ownership of what it is given; the previous holder of a format is deleted
// when it is replaced or the clipboard is emptied.

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);

#include "platform/gdi/metafiles/metafiles.h"
