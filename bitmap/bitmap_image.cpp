// The shared image store of TBitmap: sharing, copy on write, handles and
// palette made on demand, scanline access and the alpha operations.
#include <cstdlib>
#include <cstring>
#include <span>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_internal.h"
#include "bitmap/palettes.h"
#include "picture/graphic_errors.h"
#include "resources/strings.h"

// Keeps TBitmap's pixels in a reference-counted TBitmapImage that several bitmaps may share.
// Assign shares the image, and an operation about to change pixels first goes through Changing or
// CopyIfShared, which give the bitmap a private copy. An image can hold a device bitmap, a DIB
// section, both, or just a saved stream; HandleNeeded, DIBNeeded and PaletteNeeded build the
// missing form on demand. Since these steps may put a new object in FImage, code reads FImage
// again after them, and the canvas context is freed before handles are swapped.
PELORIM_DEFINE_GRAPHIC_CLASS(TBitmap, TGraphic)

bool DDBsOnly = false;

namespace bitmap_detail {

// Recursive because Assign(nullptr) calls NewImage while already holding the lock, and NewImage
// takes it again.
std::recursive_mutex& BitmapImageLock() {
    static std::recursive_mutex lock;
    return lock;
}

MemoryDC::MemoryDC(HDC compatibleWith) : FDC(GDICheck(CreateCompatibleDC(compatibleWith))) {}

// The original objects go back first, so the caller's bitmap is no longer selected when the DC
// goes and can be deleted afterwards.
MemoryDC::~MemoryDC() {
    Restore();
    DeleteDC(FDC);
}

void MemoryDC::SelectBitmap(HBITMAP bitmap) {
    HGDIOBJ old = GDICheck(SelectObject(FDC, bitmap));
    // Only the first replaced object is kept; later calls replace bitmaps that came from the
    // caller, not the DC's own.
    if (!FOldBitmap)
        FOldBitmap = old;
}

void MemoryDC::SelectPalette(HPALETTE palette, bool background) {
    HPALETTE old = ::SelectPalette(FDC, palette, background ? TRUE : FALSE);
    // A separate flag records the selection, because the old palette handle may itself be null.
    if (!FPaletteSelected) {
        FOldPalette = old;
        FPaletteSelected = true;
    }
    RealizePalette(FDC);
}

void MemoryDC::Restore() {
    if (FPaletteSelected) {
        if (FOldPalette)
            ::SelectPalette(FDC, FOldPalette, TRUE);
        FPaletteSelected = false;
    }
    if (FOldBitmap) {
        SelectObject(FDC, FOldBitmap);
        FOldBitmap = {};
    }
}

int DescribeBitmap(HBITMAP bitmap, DIBSECTION& dib) {
    // For a device bitmap GetObject fills just the BITMAP part, so clearing first is what leaves
    // biSize at 0, the mark HandleType and DIBNeeded test for.
    dib = DIBSECTION{};
    if (!bitmap)
        return 0;
    return GetObject(bitmap, sizeof(DIBSECTION), &dib);
}

void RaiseRefusedBitmap() {
    // Reads the thread's last error, so call this straight after the refused GDI call, before
    // another API call can change the code.
    if (GetLastError() != 0)
        RaiseLastOSError();
    InvalidBitmap();
}

} // namespace bitmap_detail

using namespace bitmap_detail;

// --- TBitmapImage -------------------------------------------------------------

TBitmapImage::TBitmapImage() = default;

// When FHandle and FDIBHandle are the same section, it is merely forgotten here and left in
// FDIBHandle, so the destructor deletes it exactly once. Bitmaps are deselected first because GDI
// does not delete one that is still selected into a DC.
void TBitmapImage::FreeHandle() {
    if (FHandle && !(FHandle == FDIBHandle)) {
        DeselectBitmap(FHandle);
        DeleteObject(FHandle);
    }
    if (FMaskHandle) {
        DeselectBitmap(FMaskHandle);
        DeleteObject(FMaskHandle);
        FMaskHandle = {};
    }
    InternalDeletePalette(FPalette);
    FHandle = {};
    FPalette = {};
}

TBitmapImage::~TBitmapImage() {
    // An image dropped before anyone referenced it still owns its handles.
    FreeHandle();
    if (FDIBHandle) {
        DeselectBitmap(FDIBHandle);
        DeleteObject(FDIBHandle);
        FDIBHandle = {};
    }
}

// --- TBitmap: life and sharing --------------------------------------------------

TBitmap::TBitmap() {
    FImage = new TBitmapImage;
    FImage->Reference();
    if (DDBsOnly)
        SetHandleType(bmDDB);
}

TBitmap::~TBitmap() {
    // The canvas must let go of the bitmap before the release, which may destroy the image and its
    // handles.
    FreeContext();
    {
        std::lock_guard guard(BitmapImageLock());
        TSharedImage::Release(FImage);
        FImage = nullptr;
    }
    FCanvas.reset();
}

void TBitmap::Assign(TPersistent* source) {
    auto* bitmap = dynamic_cast<TBitmap*>(source);
    if (source != nullptr && bitmap == nullptr) {
        TGraphic::Assign(source);
        return;
    }
    FreeContext();
    {
        std::lock_guard guard(BitmapImageLock());
        if (bitmap != nullptr) {
            // The source image is referenced before the old one is released, so assigning a bitmap
            // to itself, or to one sharing its image, cannot drop the count to zero midway.
            bitmap->FImage->Reference();
            TSharedImage::Release(FImage);
            FImage = bitmap->FImage;
            FTransparent = bitmap->FTransparent;
            FTransparentColor = bitmap->FTransparentColor;
            FTransparentMode = bitmap->FTransparentMode;
            FAlphaFormat = bitmap->FAlphaFormat;
            FMaskValid = false;
        } else {
            NewImage({}, {}, DIBSECTION{}, false, nullptr);
        }
    }
    FPaletteModified = static_cast<bool>(GetPalette());
    Changed(this);
}

void TBitmap::Changed(TPersistent* sender) {
    // Cleared before the inherited call, so a change listener does not meet mask bits marked valid
    // for the old pixels.
    FMaskBitsValid = false;
    TGraphic::Changed(sender);
}

// Takes ownership of handle and palette and drops this bitmap's reference to the old image. Other
// bitmaps sharing that image keep it.
void TBitmap::NewImage(HBITMAP handle, HPALETTE palette, const DIBSECTION& dib, bool os2Format,
                       std::unique_ptr<TMemoryStream> saveStream) {
    auto* image = new TBitmapImage;
    image->FHandle = handle;
    image->FPalette = palette;
    image->FDIB = dib;
    image->FOS2Format = os2Format;
    // Non-null bmBits marks a DIB section, so both fields then name one handle; a device bitmap
    // leaves FDIBHandle empty.
    if (dib.dsBm.bmBits != nullptr)
        image->FDIBHandle = handle;
    image->FSaveStream = std::move(saveStream);
    {
        std::lock_guard guard(BitmapImageLock());
        TSharedImage::Release(FImage);
        FImage = image;
        FImage->Reference();
    }
    FMaskValid = false;
}

// The source handle usually belongs to the current image, so the copy is finished before NewImage
// releases that image. The system palette is passed on as it is rather than copied. The new image
// has no saved stream.
void TBitmap::CopyImage(HBITMAP handle, HPALETTE palette, DIBSECTION dib) {
    FreeContext();
    HPALETTE newPalette = palette == SystemPalette16() ? palette : CopyPalette(palette);
    HBITMAP newHandle{};
    try {
        newHandle = CopyBitmap(handle, palette, newPalette, dib, FCanvas.get());
        NewImage(newHandle, newPalette, dib, FImage->FOS2Format, nullptr);
    } catch (...) {
        InternalDeletePalette(newPalette);
        if (newHandle)
            DeleteObject(newHandle);
        throw;
    }
}

void TBitmap::CopyIfShared() {
    if (FImage->RefCount() > 1) {
        // An image held only as a stream has no pixels to copy until it has been loaded.
        HandleNeeded();
        CopyImage(FImage->FHandle, FImage->FPalette, FImage->FDIB);
    }
}

// Leaves the bitmap with an image of its own and one authoritative set of pixels. If a device
// bitmap and a separate section both exist, the section is deleted, since it would go stale once
// the device bitmap is drawn on; DIBNeeded can make it again.
void TBitmap::FreeImage() {
    TBitmapImage* image = FImage;
    if (image->RefCount() > 1) {
        HandleNeeded();
        // A halftone palette is not copied: the copy derives its own when needed.
        CopyImage(image->FHandle, image->FHalftone ? HPALETTE{} : image->FPalette, image->FDIB);
    } else if (image->FHandle && !(image->FHandle == image->FDIBHandle)) {
        if (image->FDIBHandle) {
            DeselectBitmap(image->FDIBHandle);
            if (!DeleteObject(image->FDIBHandle))
                GDIError();
        }
        image->FDIBHandle = {};
        image->FDIB.dsBm.bmBits = nullptr;
    }
}

void TBitmap::Changing() {
    // Must come first: it may replace FImage, and the header edits below have to land on the
    // private copy, not on the shared image.
    FreeImage();
    FImage->FDIB.dsBmih.biClrUsed = 0;
    FImage->FDIB.dsBmih.biClrImportant = 0;
    // The stored stream would no longer match the pixels after the change.
    FImage->FSaveStream.reset();
}

void TBitmap::FreeContext() {
    if (FCanvas)
        FCanvas->FreeContext();
}

// --- TBitmap: size, kind and format -----------------------------------------------

bool TBitmap::GetEmpty() {
    // A stream not yet turned into a handle still counts as content.
    return !FImage->FHandle && !FImage->FDIBHandle && !FImage->FSaveStream;
}

int TBitmap::GetWidth() {
    return FImage->FDIB.dsBm.bmWidth;
}

int TBitmap::GetHeight() {
    // A negative height marks rows stored top first, so the sign is dropped.
    return std::abs(FImage->FDIB.dsBm.bmHeight);
}

TBitmapHandleType TBitmap::HandleType() const {
    const TBitmapImage& image = *FImage;
    // A handle distinct from the section means the device bitmap is the main form, even after
    // DIBNeeded has added a section beside it.
    if (image.FHandle && !(image.FHandle == image.FDIBHandle))
        return bmDDB;
    // A filled header is enough, so an image without handles can still report itself as a DIB.
    if (image.FDIBHandle || image.FDIB.dsBmih.biSize != 0)
        return bmDIB;
    return bmDDB;
}

TPixelFormat TBitmap::PixelFormat() const {
    if (HandleType() == bmDDB)
        return pfDevice;
    const DIBSECTION& dib = FImage->FDIB;
    switch (dib.dsBmih.biBitCount) {
    case 1:
        return pf1bit;
    case 4:
        return pf4bit;
    case 8:
        return pf8bit;
    case 16:
        // Uncompressed 16-bit pixels have 5 bits per channel. With bit fields, a green mask of
        // 0x07E0 means 6 bits of green, hence pf16bit; other masks are custom.
        if (dib.dsBmih.biCompression == BI_RGB)
            return pf15bit;
        if (dib.dsBmih.biCompression == BI_BITFIELDS && dib.dsBitfields[1] == 0x07E0)
            return pf16bit;
        return pfCustom;
    case 24:
        return pf24bit;
    case 32:
        return dib.dsBmih.biCompression == BI_RGB ? pf32bit : pfCustom;
    default:
        return pfCustom;
    }
}

bool TBitmap::Monochrome() const {
    return FImage->FDIB.dsBm.bmPlanes == 1 && FImage->FDIB.dsBm.bmBitsPixel == 1;
}

bool TBitmap::GetSupportsPartialTransparency() {
    return FImage->FDIB.dsBmih.biBitCount == 32 &&
           (FAlphaFormat == afDefined || FAlphaFormat == afPremultiplied);
}

// --- TBitmap: handles on demand ------------------------------------------------------

void TBitmap::HandleNeeded() {
    TBitmapImage* image = FImage;
    if (!image->FHandle && !image->FDIBHandle && image->FSaveStream) {
        image->FSaveStream->SetPosition(0);
        // Rebuilding is not a change anyone needs to hear about.
        TNotifyEvent saved = std::move(FOnChange);
        // The handler is set aside during the load and put back on both the normal and the failing
        // path.
        FOnChange = nullptr;
        try {
            LoadFromStream(*image->FSaveStream);
        } catch (...) {
            FOnChange = std::move(saved);
            throw;
        }
        FOnChange = std::move(saved);
    }
    // Uses FImage rather than the local pointer, as loading may have put another image in place.
    if (!FImage->FHandle)
        FImage->FHandle = FImage->FDIBHandle;
}

void TBitmap::DIBNeeded() {
    TBitmapImage* image = FImage;
    if (!image->FHandle || image->FDIBHandle)
        return;
    PaletteNeeded();
    DIBSECTION& dib = image->FDIB;
    // A device bitmap has no DIB header yet, so one is made from its BITMAP fields; 1 plane of 32
    // bits gives biBitCount 32.
    if (dib.dsBmih.biSize == 0) {
        GetObject(image->FHandle, sizeof(BITMAP), &dib.dsBm);
        dib.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        dib.dsBmih.biWidth = dib.dsBm.bmWidth;
        dib.dsBmih.biHeight = dib.dsBm.bmHeight;
        dib.dsBmih.biPlanes = 1;
        dib.dsBmih.biBitCount = WORD(dib.dsBm.bmPlanes * dib.dsBm.bmBitsPixel);
    }
    image->FDIBHandle = CopyBitmap(image->FHandle, image->FPalette, image->FPalette, dib, nullptr);
}

void TBitmap::PaletteNeeded() {
    TBitmapImage* image = FImage;
    if (FIgnorePalette || image->FPalette || !image->FDIBHandle)
        return;
    // A bitmap can be selected into one DC at a time, so it is taken out of its current one before
    // its colour table is read.
    if (image->FHandle == image->FDIBHandle)
        DeselectBitmap(image->FDIBHandle);
    const int bits = image->FDIB.dsBmih.biBitCount;
    // A 4-bit image asks for 1 << 4 = 16 entries; above 8 bits the count is 0.
    image->FPalette = PaletteFromDIBColorTable(image->FDIBHandle, nullptr, bits <= 8 ? 1 << bits : 0);
    if (!image->FPalette) {
        HDC dc = GDICheck(GetDC(nullptr));
        const int screenDepth = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
        // Without a colour table, a halftone palette serves images deeper than the screen, such as
        // 24 bits on a 16-bit display. FHalftone stays set, so FreeImage knows not to copy that
        // palette.
        image->FHalftone =
            image->FHalftone || screenDepth < image->FDIB.dsBm.bmBitsPixel * image->FDIB.dsBm.bmPlanes;
        if (image->FHalftone)
            image->FPalette = CreateHalftonePalette(dc);
        ReleaseDC(nullptr, dc);
    }
    if (!image->FPalette)
        FIgnorePalette = true;
}

HBITMAP TBitmap::GetHandle() {
    FreeContext();
    HandleNeeded();
    // The caller may draw through the handle, so the image is made private first; the handle
    // returned is read afterwards and stays owned by the bitmap.
    Changing();
    return FImage->FHandle;
}

void TBitmap::SetHandle(HBITMAP value) {
    if (FImage->FHandle == value)
        return;
    FreeContext();
    DIBSECTION dib{};
    DescribeBitmap(value, dib);
    HPALETTE palette{};
    // A sole owner hands its palette over to the new image and clears the old field, so releasing
    // the old image cannot delete it. A shared image keeps its palette and a copy is used.
    if (FImage->RefCount() == 1) {
        palette = FImage->FPalette;
        FImage->FPalette = {};
    } else {
        palette = FImage->FPalette == SystemPalette16() ? FImage->FPalette : CopyPalette(FImage->FPalette);
    }
    try {
        NewImage(value, palette, dib, false, nullptr);
    } catch (...) {
        InternalDeletePalette(palette);
        throw;
    }
    Changed(this);
}

HBITMAP TBitmap::ReleaseHandle() {
    FreeContext();
    HandleNeeded();
    Changing();
    TBitmapImage* image = FImage;
    HBITMAP result = image->FHandle;
    // The section's handle sits in both fields, so both are cleared; otherwise the destructor
    // would delete what the caller now owns.
    if (result && result == image->FDIBHandle) {
        image->FDIBHandle = {};
        image->FDIB.dsBm.bmBits = nullptr;
    }
    image->FHandle = {};
    return result;
}

bool TBitmap::HandleAllocated() const {
    return static_cast<bool>(FImage->FHandle);
}

// --- TBitmap: palette ------------------------------------------------------------------

HPALETTE TBitmap::GetPalette() {
    PaletteNeeded();
    return FImage->FPalette;
}

void TBitmap::SetPalette(HPALETTE value) {
    if (FImage->FPalette == value)
        return;
    // A sole owner can drop its palette in place. Otherwise the pixels are copied for the new
    // palette into a new image, which then owns value, and sharers keep the old one.
    if (!value && FImage->RefCount() == 1) {
        InternalDeletePalette(FImage->FPalette);
        FImage->FPalette = {};
    } else {
        FreeContext();
        HandleNeeded();
        DIBSECTION dib = FImage->FDIB;
        HBITMAP newHandle = CopyBitmap(FImage->FHandle, FImage->FPalette, value, dib, nullptr);
        try {
            NewImage(newHandle, value, dib, FImage->FOS2Format, nullptr);
        } catch (...) {
            if (newHandle)
                DeleteObject(newHandle);
            throw;
        }
    }
    UpdateDIBColorTable(FImage->FDIBHandle, value, FImage->FDIB);
    FPaletteModified = true;
    Changed(this);
}

// The caller owns the result. Changing runs first, so a shared image keeps its palette and the
// copy's is given away.
HPALETTE TBitmap::ReleasePalette() {
    HandleNeeded();
    Changing();
    HPALETTE result = FImage->FPalette;
    FImage->FPalette = {};
    return result;
}

// --- TBitmap: pixels ---------------------------------------------------------------------

void* TBitmap::ScanLine(int row) {
    Changing();
    if (row < 0 || row >= std::abs(FImage->FDIB.dsBm.bmHeight))
        InvalidOperation(SScanLine);
    DIBNeeded();
    // GDI batches drawing calls, so pending ones are flushed before the memory is touched
    // directly.
    GdiFlush();
    const BITMAPINFOHEADER& bi = FImage->FDIB.dsBmih;
    auto* bits = static_cast<BYTE*>(FImage->FDIB.dsBm.bmBits);
    if (bits == nullptr)
        return nullptr;
    const std::int64_t stride = BytesPerScanline(bi.biWidth, bi.biBitCount, 32);
    // A positive height means the bottom row is stored first: with height 10, row 0 is stored row
    // 9. Rows are padded to 32 bits.
    const std::int64_t stored = bi.biHeight > 0 ? std::int64_t(bi.biHeight) - row - 1 : row;
    return bits + stored * stride;
}

namespace {

// The pixel memory of a 32-bit image as 4-byte pixels; never more than the
// section really holds, whatever the header claimed.
std::span<BYTE> Pixels32(const DIBSECTION& dib) {
    // An empty span makes the alpha loops do nothing when there is no section memory.
    if (dib.dsBmih.biBitCount != 32 || dib.dsBm.bmBits == nullptr)
        return {};
    const std::int64_t bytes = DIBImageBytes(dib.dsBm.bmWidth, 32, dib.dsBm.bmHeight);
    return {static_cast<BYTE*>(dib.dsBm.bmBits), static_cast<std::size_t>(bytes)};
}

} // namespace

void TBitmap::PreMultiplyAlpha() {
    if (FImage->FDIB.dsBmih.biBitCount != 32)
        return;
    CopyIfShared();
    // Taken after CopyIfShared, which may have replaced the image and its memory.
    std::span<BYTE> pixels = Pixels32(FImage->FDIB);
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const int alpha = pixels[i + 3];
        // Scales the three colour bytes and leaves alpha alone. MulDiv rounds: 200 at alpha 128
        // becomes 100.
        for (int c = 0; c < 3; ++c)
            pixels[i + c] = BYTE(MulDiv(pixels[i + c], alpha, 255));
    }
}

void TBitmap::UnPreMultiplyAlpha() {
    if (FImage->FDIB.dsBmih.biBitCount != 32)
        return;
    CopyIfShared();
    std::span<BYTE> pixels = Pixels32(FImage->FDIB);
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const int alpha = pixels[i + 3];
        for (int c = 0; c < 3; ++c) {
            // A channel above its alpha is not a premultiplied value; saturate
            // instead of wrapping into an unrelated colour.
            const int value = alpha == 0 ? 0 : MulDiv(pixels[i + c], 255, alpha);
            // Rounding makes the way back inexact: 100 at alpha 128 gives 199, not 200. A channel
            // of 200 at alpha 100 gives 510 and is held at 255.
            pixels[i + c] = BYTE(value > 255 ? 255 : value);
        }
    }
}

void TBitmap::SetAlphaFormat(TAlphaFormat value) {
    if (value == FAlphaFormat)
        return;
    CopyIfShared();
    // Pixels are converted only when entering or leaving afIgnored; between the other formats just
    // the field changes.
    if (FAlphaFormat == afIgnored)
        PreMultiplyAlpha();
    else if (value == afIgnored)
        UnPreMultiplyAlpha();
    FAlphaFormat = value;
    Changed(this);
}

TCanvas* TBitmap::Canvas() {
    if (!FCanvas) {
        // The canvas is created once and kept, with a handle made ready before it.
        HandleNeeded();
        FCanvas = std::make_unique<TBitmapCanvas>(this);
    }
    return FCanvas.get();
}
