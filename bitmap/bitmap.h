#pragma once
// The bitmap picture: raster pixels kept in a shared, copy-on-write image that
// holds a DIB section and/or a device bitmap, with its palette, an optional
// mask for transparent drawing and the BMP file format.
#include <cstdint>
#include <memory>
#include <string>

#include "bitmap/shared_image.h"
#include "picture/canvas.h"
#include "picture/graphic.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/streams.h"

enum TBitmapHandleType { bmDIB, bmDDB };
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TAlphaFormat { afIgnored, afDefined, afPremultiplied };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmap;

// The pixels behind one or more bitmaps. It owns every handle in it and the
// save stream; each handle is deleted exactly once.
class TBitmapImage : public TSharedImage {
  public:
    TBitmapImage();
    ~TBitmapImage() override;

    HBITMAP FHandle{};     // the DIB section itself, or a device bitmap
    HBITMAP FMaskHandle{}; // monochrome mask for transparent drawing
    HPALETTE FPalette{};   // may be SystemPalette16, which is never deleted here
    HBITMAP FDIBHandle{};  // the DIB section (FHandle, or a duplicate of a device bitmap)
    DIBSECTION FDIB{};     // dsBmih.biSize 0 describes a device bitmap
    std::unique_ptr<TMemoryStream> FSaveStream; // compressed file as read, or a dormant image
    bool FHalftone = false;
    bool FOS2Format = false;

  protected:
    void FreeHandle() override;
};

// The bitmap's own drawing surface: a memory DC with the bitmap and its
// palette selected, made on demand and given back after every window message.
class TBitmapCanvas : public TCanvas {
  public:
    explicit TBitmapCanvas(TBitmap* bitmap);
    ~TBitmapCanvas() override;
    // Selects the original objects back and deletes the DC.
    void FreeContext();
    TBitmap* Bitmap() const { return FBitmap; }
    void Changing() override;
    void Changed() override;

  protected:
    void CreateHandle() override;

  private:
    TBitmap* FBitmap;
    HGDIOBJ FOldBitmap{};
    HPALETTE FOldPalette{};
};

class TBitmap : public TGraphic {
    PELORIM_GRAPHIC_CLASS(TBitmap)

  public:
    TBitmap();
    ~TBitmap() override;

    // A TBitmap (or nullptr) shares its image; other kinds assign themselves.
    void Assign(TPersistent* source) override;

    // --- TGraphic ---
    void Changed(TPersistent* sender) override;
    void Draw(TCanvas* canvas, const TRect& rect) override;
    void DrawTransparent(TCanvas* canvas, const TRect& rect, std::uint8_t opacity) override;
    bool GetEmpty() override;
    int GetHeight() override;
    HPALETTE GetPalette() override;
    int GetWidth() override;
    void ReadData(TStream& stream) override;
    void SetHeight(int value) override;
    // Takes ownership of the palette.
    void SetPalette(HPALETTE value) override;
    void SetWidth(int value) override;
    void WriteData(TStream& stream) override;
    bool GetSupportsPartialTransparency() override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) override;
    void SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) override;
    void SetSize(int width, int height) override;

    // --- TBitmap's own overridable operations ---
    virtual HBITMAP GetHandle();
    virtual HBITMAP GetMaskHandle();
    virtual void SetHandleType(TBitmapHandleType value);

    // Handles. SetHandle takes ownership; ReleaseHandle hands it to the caller.
    HBITMAP Handle() { return GetHandle(); }
    void SetHandle(HBITMAP value);
    HBITMAP ReleaseHandle();
    bool HandleAllocated() const;
    TBitmapHandleType HandleType() const;

    TPixelFormat PixelFormat() const;
    void SetPixelFormat(TPixelFormat value);

    // Hands the palette to the caller and forgets it.
    HPALETTE ReleasePalette();
    bool IgnorePalette() const { return FIgnorePalette; }
    void SetIgnorePalette(bool value) { FIgnorePalette = value; }

    // Address of a row of pixels; row 0 is always the top row.
    void* ScanLine(int row);

    TAlphaFormat AlphaFormat() const { return FAlphaFormat; }
    void SetAlphaFormat(TAlphaFormat value);
    void PreMultiplyAlpha();
    void UnPreMultiplyAlpha();

    bool Monochrome() const;
    void SetMonochrome(bool value);
    // Keeps only the serialized image; the next use rebuilds the handles.
    void Dormant();
    // Gives this bitmap a private image, ready to change.
    void FreeImage();
    TCanvas* Canvas();

    // Transparent drawing.
    TColor TransparentColor();
    void SetTransparentColor(TColor value);
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode value);
    bool TransparentColorStored() const { return FTransparentMode == tmFixed; }
    HBITMAP MaskHandle() { return GetMaskHandle(); }
    void SetMaskHandle(HBITMAP value);
    HBITMAP ReleaseMaskHandle();
    // Turns the bitmap into its own mask for the given colour.
    void Mask(TColor transparentColor);

    // Bitmap resources: a BMP file without its file header.
    void LoadFromResourceName(HINSTANCE instance, const std::string& name);
    void LoadFromResourceID(HINSTANCE instance, int id);

    // The image, for code that inspects the shared store (tests, drawing helpers).
    const TBitmapImage* Image() const { return FImage; }

  private:
    friend class TBitmapCanvas;

    void Changing();
    void FreeContext();
    void HandleNeeded();
    void DIBNeeded();
    void PaletteNeeded();
    void MaskHandleNeeded();
    void CopyImage(HBITMAP handle, HPALETTE palette, DIBSECTION dib);
    void NewImage(HBITMAP handle, HPALETTE palette, const DIBSECTION& dib, bool os2Format,
                  std::unique_ptr<TMemoryStream> saveStream);
    void CopyIfShared();
    void ReadStream(TStream& stream, std::int64_t size);
    void ReadDIB(TStream& stream, std::uint32_t bytesAfterFileHeader, const BITMAPFILEHEADER* fileHeader);
    void WriteStream(TStream& stream, bool writeSize);
    void DrawPrepared(TCanvas* canvas, const TRect& rect, bool transparentDraw, std::uint8_t opacity);

    TBitmapImage* FImage = nullptr;
    std::unique_ptr<TBitmapCanvas> FCanvas;
    bool FIgnorePalette = false;
    bool FMaskBitsValid = false;
    bool FMaskValid = false;
    TColor FTransparentColor = clDefault;
    TTransparentMode FTransparentMode = tmAuto;
    TAlphaFormat FAlphaFormat = afIgnored;
};

// When set, new bitmaps start as device bitmaps and the reader makes device
// bitmaps only. Nothing in the program sets it.
extern bool DDBsOnly;

// Makes a new bitmap described by dib from handle (which may be 0); on return
// dib describes the new bitmap. 0 when the wanted size is empty.
HBITMAP CopyBitmap(HBITMAP handle, HPALETTE oldPalette, HPALETTE newPalette, DIBSECTION& dib,
                   TCanvas* canvas);
// Default 5-6-5 or 8-8-8 masks for bit-field descriptions that carry none.
void FixupBitFields(DIBSECTION& dib);
// Frees the DC of every bitmap canvas that has the bitmap selected.
void DeselectBitmap(HBITMAP bitmap);
// Frees the DC of every bitmap canvas not in use by another thread.
void FreeMemoryContexts();

// Bytes in one row of pixels padded to alignment bits (always 32 for DIBs).
std::int64_t BytesPerScanline(std::int64_t pixelsPerScanline, int bitsPerPixel, int alignment);
// Default colour-table size for a bit count: 2, 16, 256, else 0.
int GetDInColors(WORD bitCount);
void InitializeBitmapInfoHeader(HBITMAP bitmap, BITMAPINFOHEADER& bi, int colors);
void InternalGetDIBSizes(HBITMAP bitmap, DWORD& infoHeaderSize, DWORD& imageSize, int colors);
void GetDIBSizes(HBITMAP bitmap, DWORD& infoHeaderSize, DWORD& imageSize);
// bitmapInfo needs room for the header and its colour table (see InternalGetDIBSizes).
bool InternalGetDIB(HBITMAP bitmap, HPALETTE palette, BITMAPINFO* bitmapInfo, void* bits, int colors);
bool GetDIB(HBITMAP bitmap, HPALETTE palette, BITMAPINFO* bitmapInfo, void* bits);

// Whether drawing the graphic sets every pixel of its rectangle: a bitmap
// without a transparent colour or alpha. What lies under it then need not be
// painted first.
bool PaintsEveryPixel(TGraphic* graphic);

// Draws the source where the mask selected in maskDC is 0 (opaque); stretches
// when the sizes differ. Always true.
bool TransparentStretchBlt(HDC dstDC, int dstX, int dstY, int dstW, int dstH, HDC srcDC, int srcX, int srcY,
                           int srcW, int srcH, HDC maskDC, int maskX, int maskY);
// A monochrome bitmap with 1 where the source has transparentColor; 0 on failure.
HBITMAP CopyBitmapAsMask(HBITMAP handle, HPALETTE palette, COLORREF transparentColor);

// Unit start-up: creates SystemPalette16 and declares the "bmp" registry entry
// (before the registry is first created). Shutdown frees memory DCs and the palette.
void InitializeBitmapUnit();
void FinalizeBitmapUnit();
