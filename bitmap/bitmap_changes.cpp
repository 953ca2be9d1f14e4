// Giving a bitmap a new size, pixel format or handle type, turning it
// monochrome, putting it to sleep as serialized bytes, and the clipboard.
// Every change builds the new image first and installs it only at the end.
#include <cstdlib>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_internal.h"
#include "bitmap/palettes.h"
#include "picture/graphic_errors.h"
#include "resources/strings.h"

using namespace bitmap_detail;

namespace {

// Changes a bitmap by describing the wanted result and having the pixels copied into it. The
// setters for size, pixel format and monochrome fill in a DIBSECTION, pass it to CopyImage and
// then call Changed; a dsBmih.biSize of 0 asks for a device bitmap. SetHandleType can instead
// reuse the present handles when no other bitmap shares the image. Dormant swaps the handles for a
// saved stream. BitCount serves SetPixelFormat, which deals with pfDevice and pfCustom, the
// formats without a bit count, before calling it.
int BitCount(TPixelFormat format) {
    switch (format) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf15bit:
    case pf16bit:
        return 16;
    case pf24bit:
        return 24;
    case pf32bit:
        return 32;
    default:
        return 0;
    }
}

} // namespace

void TBitmap::SetWidth(int value) {
    SetSize(value, FImage->FDIB.dsBm.bmHeight);
}

void TBitmap::SetHeight(int value) {
    SetSize(FImage->FDIB.dsBm.bmWidth, value);
}

void TBitmap::SetSize(int width, int height) {
    // A dormant image has no handle to copy from until this call rebuilds it.
    HandleNeeded();
    if (width == FImage->FDIB.dsBm.bmWidth && height == FImage->FDIB.dsBm.bmHeight)
        return;
    DIBSECTION dib = FImage->FDIB;
    // The size stands in both halves of the description: going from 100x50 to 200x50 sets bmWidth
    // and biWidth to 200.
    dib.dsBm.bmWidth = width;
    dib.dsBmih.biWidth = width;
    dib.dsBm.bmHeight = height;
    dib.dsBmih.biHeight = height;
    CopyImage(FImage->FHandle, FImage->FPalette, dib);
    Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat value) {
    if (value == PixelFormat())
        return;
    if (value == pfDevice) {
        SetHandleType(bmDDB);
        return;
    }
    if (value == pfCustom)
        InvalidGraphic(SInvalidPixelFormat);

    // Starts from zeros so that masks and colour counts of the old format do not carry over.
    DIBSECTION dib{};
    dib.dsBm = FImage->FDIB.dsBm;
    dib.dsBm.bmBits = nullptr;
    dib.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    dib.dsBmih.biWidth = dib.dsBm.bmWidth;
    dib.dsBmih.biHeight = dib.dsBm.bmHeight;
    dib.dsBmih.biPlanes = 1;
    dib.dsBmih.biBitCount = WORD(BitCount(value));
    dib.dsBmih.biCompression = BI_RGB;

    // The halftone palette is the one created here and so the one deleted here; palette may also
    // be the image's own or SystemPalette16, which must survive.
    HPALETTE palette = FImage->FPalette;
    HPALETTE halftone{};
    if (value == pf4bit) {
        palette = SystemPalette16();
    } else if (value == pf8bit) {
        HDC dc = GDICheck(GetDC(nullptr));
        halftone = CreateHalftonePalette(dc);
        ReleaseDC(nullptr, dc);
        palette = halftone;
    } else if (value == pf16bit) {
        // pf15bit and pf16bit both take 16 bits per pixel. GDI reads BI_RGB at that depth as
        // 5-5-5, so 5-6-5 needs its masks spelled out.
        dib.dsBmih.biCompression = BI_BITFIELDS;
        dib.dsBitfields[0] = 0xF800;
        dib.dsBitfields[1] = 0x07E0;
        dib.dsBitfields[2] = 0x001F;
    }
    try {
        CopyImage(GetHandle(), palette, dib);
    } catch (...) {
        if (halftone)
            DeleteObject(halftone);
        throw;
    }
    FPaletteModified = static_cast<bool>(palette);
    if (halftone)
        DeleteObject(halftone);
    Changed(this);
}

void TBitmap::SetHandleType(TBitmapHandleType value) {
    if (value == HandleType())
        return;
    TBitmapImage* image = FImage;
    // With no handles yet there is nothing to convert, so the choice is just recorded in biSize.
    if (!image->FHandle && !image->FDIBHandle) {
        image->FDIB.dsBmih.biSize = value == bmDDB ? 0 : sizeof(BITMAPINFOHEADER);
        return;
    }
    FreeContext();
    PaletteNeeded();
    if (value == bmDDB) {
        DIBSECTION dib = FImage->FDIB;
        dib.dsBmih.biSize = 0;
        const bool shared = FImage->RefCount() > 1;
        // A shared image stays as it is for the other bitmaps, so the new image needs a palette of
        // its own.
        HPALETTE palette = shared ? CopyPalette(FImage->FPalette) : FImage->FPalette;
        HBITMAP ddb{};
        try {
            ddb = CopyBitmap(FImage->FDIBHandle, FImage->FPalette, palette, dib, nullptr);
            if (shared)
                NewImage(ddb, palette, dib, FImage->FOS2Format, nullptr);
        } catch (...) {
            if (shared)
                InternalDeletePalette(palette);
            if (ddb)
                DeleteObject(ddb);
            throw;
        }
        // Unshared: the DIB section stays as the device bitmap's duplicate.
        if (!shared)
            FImage->FHandle = ddb;
    } else {
        DIBNeeded();
        if (FImage->RefCount() == 1) {
            HBITMAP dib = FImage->FDIBHandle;
            HPALETTE palette = FImage->FPalette;
            DIBSECTION description = FImage->FDIB;
            // Moves the DIB section and palette out of the old image, so that they are not deleted
            // with it once NewImage replaces it.
            FImage->FDIBHandle = {};
            FImage->FPalette = {};
            NewImage(dib, palette, description, FImage->FOS2Format, nullptr);
        } else {
            CopyImage(FImage->FDIBHandle, FImage->FPalette, FImage->FDIB);
        }
    }
    Changed(this);
}

void TBitmap::SetMonochrome(bool value) {
    // This reference points into the current image, which the calls below can replace, so it
    // serves for this test alone.
    const BITMAPINFOHEADER& bi = FImage->FDIB.dsBmih;
    if (value == (bi.biPlanes == 1 && bi.biBitCount == 1))
        return;
    HandleNeeded();
    DIBSECTION dib = FImage->FDIB;
    dib.dsBmih.biSize = 0;
    const WORD bits = value ? 1 : 0;
    dib.dsBm.bmPlanes = bits;
    dib.dsBm.bmBitsPixel = bits;
    dib.dsBmih.biPlanes = bits;
    dib.dsBmih.biBitCount = bits;
    CopyImage(FImage->FHandle, FImage->FPalette, dib);
    Changed(this);
}

void TBitmap::Dormant() {
    // Serializing comes first because it needs the pixels that NewImage then drops.
    auto stream = std::make_unique<TMemoryStream>();
    SaveToStream(*stream);
    stream->TrimCapacity();
    FreeContext();
    FCanvas.reset();
    DIBSECTION dib = FImage->FDIB;
    // The address belongs to a DIB section that goes away with the old image; the size stays in
    // the description.
    dib.dsBm.bmBits = nullptr;
    NewImage({}, {}, dib, FImage->FOS2Format, std::move(stream));
}

void TBitmap::LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) {
    if (format != CF_BITMAP || !data)
        InvalidGraphic(SUnknownClipboardFormat);
    const HBITMAP handle(static_cast<HGDIOBJ>(data));
    DIBSECTION dib{};
    DescribeBitmap(handle, dib);
    // Without an address for its bits the source is no DIB section, so the copy is made a device
    // bitmap too.
    if (dib.dsBm.bmBits == nullptr)
        dib.dsBmih.biSize = 0;
    CopyImage(handle, palette, dib);
    FImage->FOS2Format = false;
    FPaletteModified = static_cast<bool>(GetPalette());
    Changed(this);
}

void TBitmap::SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) {
    format = CF_BITMAP;
    HandleNeeded();
    DIBSECTION dib = FImage->FDIB;
    dib.dsBmih.biSize = 0;
    dib.dsBm.bmBits = nullptr;
    HBITMAP copy = CopyBitmap(FImage->FHandle, FImage->FPalette, FImage->FPalette, dib, FCanvas.get());
    HPALETTE paletteCopy{};
    if (FImage->FPalette) {
        paletteCopy = CopyPalette(FImage->FPalette);
        if (!paletteCopy) {
            // The caller gets data and palette only when both copies exist, so a failed palette
            // copy has to delete the bitmap here.
            if (copy)
                DeleteObject(copy);
            GDIError();
        }
    }
    data = HANDLE(copy);
    palette = paletteCopy;
}
