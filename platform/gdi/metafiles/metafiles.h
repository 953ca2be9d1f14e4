// Enhanced metafiles: handles made from the published record format, their
// header, description and palette, copies, and playback onto any device
// context of the layer. Also the bridge from and to the older Windows format.
//
// gdi.h includes this header, so including either gives every call.
//
// Link targets:
//  - pelorim_gdi holds the handle services (SetEnhMetaFileBits and the
//    Get/Copy/Delete calls) and the Windows-format conversion;
//  - pelorim_gdi_playback holds the player behind PlayEnhMetaFile, whose
//    vector drawing is done by QtGui's raster painter; programs that draw
//    metafiles link it and register it (metafile_player.h).
#pragma once

#include "platform/gdi/gdi.h"

using WCHAR = char16_t;

// ---------------------------------------------------------------------------
// Record layout. Every record starts with its type and its size in bytes; the
// size is a multiple of 4 and at least 8.

struct EMR {
    DWORD iType;
    DWORD nSize;
};
static_assert(sizeof(EMR) == 8);

struct ENHMETARECORD {
    DWORD iType;
    DWORD nSize;
    DWORD dParm[1];
};
static_assert(sizeof(ENHMETARECORD) == 12);

struct RECTL {
    LONG left, top, right, bottom;
};
static_assert(sizeof(RECTL) == 16);

struct SIZEL {
    LONG cx, cy;
};
static_assert(sizeof(SIZEL) == 8);

struct POINTL {
    LONG x, y;
};
static_assert(sizeof(POINTL) == 8);

struct POINTS {
    std::int16_t x, y;
};
static_assert(sizeof(POINTS) == 4);

struct XFORM {
    float eM11, eM12, eM21, eM22, eDx, eDy;
};
static_assert(sizeof(XFORM) == 24);

// A font as EXTCREATEFONTINDIRECTW carries it, after the record's type, size
// and object slot; longer forms of the record add fields after the face.
constexpr std::size_t LF_FACESIZE = 32;
struct LOGFONTW {
    LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
    BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality,
        lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE]; // null-terminated unless all 32 are used
};
static_assert(sizeof(LOGFONTW) == 92);
static_assert(offsetof(LOGFONTW, lfFaceName) == 28);
constexpr std::uint32_t EMR_LOGFONT_OFFSET = 12; // in EXTCREATEFONTINDIRECTW

// The header record as files carry it in its longest published form. Older
// writers end it after szlMillimeters (88 bytes) or after bOpenGL (100);
// GetEnhMetaFileHeader fills what the record lacks with zeros.
struct ENHMETAHEADER {
    DWORD iType;      // EMR_HEADER
    DWORD nSize;      // size of the header record
    RECTL rclBounds;  // inclusive bounds in device units of the reference device
    RECTL rclFrame;   // inclusive picture frame in 0.01 mm
    DWORD dSignature; // ENHMETA_SIGNATURE
    DWORD nVersion;
    DWORD nBytes;   // size of the whole metafile
    DWORD nRecords; // number of records, header and end record included
    WORD nHandles;  // size of the object table, slot 0 reserved
    WORD sReserved;
    DWORD nDescription;   // UTF-16 characters of the description, 0 when none
    DWORD offDescription; // from the start of the header record
    DWORD nPalEntries;
    SIZEL szlDevice;      // reference device in pixels
    SIZEL szlMillimeters; // reference device in millimetres
    DWORD cbPixelFormat;
    DWORD offPixelFormat;
    DWORD bOpenGL;
    SIZEL szlMicrometers;
};
static_assert(sizeof(ENHMETAHEADER) == 108);
constexpr DWORD ENHMETAHEADER_MIN_SIZE = 88;

constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520; // " EMF"

// The mapping mode and suggested size of a Windows-format picture.
struct METAFILEPICT {
    LONG mm;
    LONG xExt; // 0.01 mm for MM_ISOTROPIC / MM_ANISOTROPIC; 0 and 0: none suggested
    LONG yExt;
    HMETAFILE hMF;
};

// Mapping modes.
constexpr int MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5, MM_TWIPS = 6,
              MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;

// Record types.
enum : DWORD {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_SETBRUSHORGEX = 13,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPPERFLAGS = 16,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETCOLORADJUSTMENT = 23,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_OFFSETCLIPRGN = 26,
    EMR_MOVETOEX = 27,
    EMR_SETMETARGN = 28,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ANGLEARC = 41,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_SELECTPALETTE = 48,
    EMR_CREATEPALETTE = 49,
    EMR_SETPALETTEENTRIES = 50,
    EMR_RESIZEPALETTE = 51,
    EMR_REALIZEPALETTE = 52,
    EMR_EXTFLOODFILL = 53,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_POLYDRAW = 56,
    EMR_SETARCDIRECTION = 57,
    EMR_SETMITERLIMIT = 58,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_FLATTENPATH = 65,
    EMR_WIDENPATH = 66,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_GDICOMMENT = 70,
    EMR_FILLRGN = 71,
    EMR_FRAMERGN = 72,
    EMR_INVERTRGN = 73,
    EMR_PAINTRGN = 74,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_MASKBLT = 78,
    EMR_PLGBLT = 79,
    EMR_SETDIBITSTODEVICE = 80,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_POLYDRAW16 = 92,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
    EMR_POLYTEXTOUTA = 96,
    EMR_POLYTEXTOUTW = 97,
    EMR_SETICMMODE = 98,
    EMR_SMALLTEXTOUT = 108,
    EMR_ALPHABLEND = 114,
    EMR_SETLAYOUT = 115,
    EMR_TRANSPARENTBLT = 116,
    EMR_GRADIENTFILL = 118,
};

// Comment records: the identifier that follows the data size.
constexpr DWORD GDICOMMENT_IDENTIFIER = 0x43494447; // "GDIC": public comments
constexpr DWORD EMFPLUS_SIGNATURE = 0x2B464D45;     // "EMF+": drawing for another renderer
// The original Windows-format bytes kept inside a converted metafile.
constexpr DWORD GDICOMMENT_WINDOWS_METAFILE = 0x80000001;

// ---------------------------------------------------------------------------
// Calls. Failures return 0 / a null handle and set the last error.

// Validates the whole record stream before it gives a handle: the header
// record comes first with the signature, every record's size is a multiple of
// 4, at least 8 and inside the data, the walk ends at an end record, and the
// description and palette lie inside their records. `size` bytes are copied;
// a header claiming fewer bytes than that shortens the copy, one claiming more
// is refused. ERROR_INVALID_DATA for refused bytes.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
// Copies up to `size` bytes of the header record into `header` (fields the
// record lacks read 0) and returns how many it filled; with a null `header`
// the size of the header record.
UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header);
// The metafile's bytes; with a null `buffer` their size. A buffer smaller
// than the metafile is ERROR_INSUFFICIENT_BUFFER.
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer);
// The description (two null-terminated strings: the writing program and the
// picture's title) in UTF-16 characters; with a null `buffer` its length.
// Copies at most `chars` characters. 0 when there is no description.
UINT GetEnhMetaFileDescription(HENHMETAFILE metafile, UINT chars, WCHAR* buffer);
// The palette from the end record; with a null `entries` its size. 0 when
// the metafile has none.
UINT GetEnhMetaFilePaletteEntries(HENHMETAFILE metafile, UINT count, PALETTEENTRY* entries);
// A new, independent handle of the same bytes. Only copies in memory are
// made: a file name is ERROR_INVALID_PARAMETER.
HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE metafile, const char* fileName);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);

// Plays the records onto `dc`. The picture's frame (rclFrame, taken on the
// reference device) is mapped onto `rect` with both its right and bottom edge
// included and x and y scaled independently. Malformed records are skipped;
// what the picture does not paint stays as it was. Drawn by the registered
// player (metafile_player.h); with none, nothing is drawn and the call fails
// with ERROR_NOT_SUPPORTED.
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect);

// Converts Windows-format records into an enhanced metafile. A null
// `referenceDc` takes the display as reference device; `picture` gives the
// mapping mode and the suggested size in 0.01 mm (xExt and yExt 0: none).
// The records may come after a file's 22-byte placeable header (its key and
// checksum must hold): records that set no window of their own are then
// mapped through its bounding box. The original records (without that
// header) are kept inside the result so that GetWinMetaFileBits gives them
// back unchanged.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC referenceDc, const METAFILEPICT* picture);
// The Windows-format records of an enhanced metafile; with a null `buffer`
// their size. `mapMode` is the mapping mode the records are written for.
UINT GetWinMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer, int mapMode, HDC referenceDc);
