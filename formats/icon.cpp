/*
 * Keeps an icon in a counted TIconImage that can hold two forms, the encoded bytes and a handle,
 * and makes either from the other when it is needed. Loading stores the bytes after a look at the
 * header, HandleNeeded decodes them, and ImageNeeded encodes a handle before saving. Assigning one
 * icon to another shares the store, while loading or setting a handle installs a fresh one through
 * NewImage, so other sharers keep theirs. Conversion to a bitmap draws the icon and, if no alpha
 * comes out, builds it from the mask.
 */
#include "formats/icon.h"

#include <span>
#include <utility>
#include <vector>

#include "bitmap/bitmap.h"
#include "formats/icon_reader.h"
#include "formats/icon_writer.h"
#include "picture/canvas.h"
#include "picture/file_formats.h"
#include "picture/graphic_errors.h"
#include "resources/strings.h"

PELORIM_DEFINE_GRAPHIC_CLASS(TIcon, TGraphic)

namespace {

std::span<const std::byte> Bytes(TMemoryStream& stream) {
    return {stream.Memory(), std::size_t(stream.Size())};
}

// The mask and colour bitmaps an icon description hands out, deleted on every path.
struct IconBitmaps {
    ICONINFO Info{};
    bool Valid = false;
    // GetIconInfo creates new bitmaps that its caller must delete; Valid tells the destructor
    // whether there are any.
    explicit IconBitmaps(HICON icon) : Valid(icon && GetIconInfo(icon, &Info)) {}
    ~IconBitmaps() {
        if (!Valid)
            return;
        if (Info.hbmMask)
            DeleteObject(Info.hbmMask);
        // A black and white icon has no colour bitmap, only a mask.
        if (Info.hbmColor)
            DeleteObject(Info.hbmColor);
    }
    IconBitmaps(const IconBitmaps&) = delete;
    IconBitmaps& operator=(const IconBitmaps&) = delete;
};

// Reads all rows of a bitmap as 32-bit bottom-up pixels; false when fewer come.
bool ReadPixels32(HDC dc, HBITMAP bitmap, int width, int height, std::vector<std::uint32_t>& pixels) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    pixels.assign(std::size_t(width) * std::size_t(height), 0);
    // GetDIBits returns the number of rows it copied.
    return GetDIBits(dc, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS) >= height;
}

void WritePixels32(HDC dc, HBITMAP bitmap, int width, int height, const std::vector<std::uint32_t>& pixels) {
    // The same layout as in ReadPixels32, so pixels read there can be changed and written back in
    // place.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBits(dc, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);
}

bool AnyAlpha(const std::vector<std::uint32_t>& pixels) {
    // One pixel with a nonzero top byte is enough: 0x01000000 counts, 0x00FFFFFF does not.
    for (std::uint32_t p : pixels)
        if (p >> 24)
            return true;
    return false;
}

// An icon without alpha gets it from its mask: shown pixels opaque, the rest
// transparent black.
void AlphaFromMask(HICON icon, HDC dc, HBITMAP bitmap, int width, int height,
                   std::vector<std::uint32_t>& pixels) {
    IconBitmaps bitmaps(icon);
    if (!bitmaps.Valid)
        return;
    std::vector<std::uint32_t> mask;
    // Read at the same size and row order as pixels, so index i means the same spot in both.
    if (!ReadPixels32(dc, bitmaps.Info.hbmMask, width, height, mask))
        return;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (mask[i] & 0xFFFFFF) != 0 ? 0 : (pixels[i] | 0xFF000000u);
    WritePixels32(dc, bitmap, width, height, pixels);
}

void IconToBitmap(TIcon& icon, TBitmap& bitmap) {
    const int width = icon.Width();
    const int height = icon.Height();
    bitmap.SetSize(width, height);
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetAlphaFormat(afDefined);
    TCanvas* canvas = bitmap.Canvas();
    // DrawIconEx draws over what is already there, so the bitmap starts out black.
    canvas->Brush().SetColor(clBlack);
    canvas->FillRect(Rect(0, 0, width, height));
    // An empty icon still leaves the bitmap with its size, pixel format and alpha format set.
    if (width <= 0 || height <= 0)
        return;
    DrawIconEx(canvas->Handle(), 0, 0, icon.Handle(), width, height, 0, nullptr, DI_NORMAL);
    // The bitmap's own canvas context may be given back once its handle is
    // asked for; the pixels are moved through a context of our own.
    const HBITMAP handle = bitmap.Handle();
    const HDC dc = CreateCompatibleDC({});
    if (!dc)
        return;
    std::vector<std::uint32_t> pixels;
    // Pixels that already carry alpha are left as drawn.
    if (ReadPixels32(dc, handle, width, height, pixels) && !AnyAlpha(pixels))
        AlphaFromMask(icon.Handle(), dc, handle, width, height, pixels);
    DeleteDC(dc);
}

} // namespace

void TIconImage::FreeHandle() {
    if (FHandle)
        DestroyIcon(FHandle);
    // Cleared so that the destroyed handle cannot be used or destroyed again.
    FHandle = {};
}

HICON StockIcon() {
    return LoadIcon(nullptr, IDI_APPLICATION);
}

TIcon::TIcon() {
    FTransparent = true;
    // There is a store from the start, and later changes only swap it for another, so the other
    // methods use FImage without a null check.
    FImage = new TIconImage;
    FImage->Reference();
}

TIcon::~TIcon() {
    TSharedImage::Release(FImage);
}

void TIcon::NewImage(HICON newHandle, std::unique_ptr<TMemoryStream> newImage) {
    auto* image = new TIconImage;
    image->FHandle = newHandle;
    image->FMemoryImage = std::move(newImage);
    image->Reference();
    // FImage points to the new store before the old one is released. The old store lives on if
    // another icon still refers to it.
    TSharedImage::Release(std::exchange(FImage, image));
}

// --- loading and the handle ---------------------------------------------------

void TIcon::LoadFromStream(TStream& stream) {
    // The icon takes everything from the current position to the end of the stream.
    const std::int64_t size = stream.Size() - stream.Position();
    auto data = std::make_unique<TMemoryStream>();
    data->SetSize(size > 0 ? size : 0);
    stream.ReadBuffer(data->Memory(), data->Size());
    // Only the header is looked at now; the directory and the images wait
    // until the handle is first needed.
    TCursorOrIcon header{};
    data->ReadBuffer(&header, sizeof header);
    // Only types above rc3_Icon are refused this early; HandleNeeded refuses whatever is neither
    // of the two it knows.
    if (header.wType > rc3_Icon)
        InvalidIcon();
    // Installed after the check, so a refused header leaves the previous image in place.
    NewImage({}, std::move(data));
    Changed(this);
}

void TIcon::HandleNeeded() {
    // Either the handle exists already or there is nothing to decode; an empty icon keeps a null
    // handle.
    if (FImage->FHandle || !FImage->FMemoryImage)
        return;
    TMemoryStream& data = *FImage->FMemoryImage;
    // Loading, or an earlier attempt, has moved the position past the header.
    data.SetPosition(0);
    TCursorOrIcon header{};
    data.ReadBuffer(&header, sizeof header);
    HICON handle;
    switch (header.wType) {
    case rc3_StockIcon:
        handle = StockIcon();
        break;
    case rc3_Icon:
        // FRequestedSize has its effect here and nowhere else, so a wanted size must be set before
        // the handle is made.
        handle = ReadIcon(Bytes(data), header.Count, FRequestedSize, FImage->FSize);
        break;
    default:
        InvalidIcon();
    }
    // Kept in the shared store: every icon sharing it gets this handle, decoded for the size
    // requested by the icon that needed it first.
    FImage->FHandle = handle;
}

HICON TIcon::GetHandle() {
    HandleNeeded();
    return FImage->FHandle;
}

void TIcon::SetHandle(HICON value) {
    // The store takes over the handle and destroys it with the last reference, so the caller must
    // not destroy it too.
    NewImage(value, nullptr);
    IconBitmaps bitmaps(value);
    BITMAP bm{};
    // Without a colour bitmap FSize stays zero, and the width and height come from the system
    // metrics.
    if (bitmaps.Valid && bitmaps.Info.hbmColor && GetObject(bitmaps.Info.hbmColor, sizeof bm, &bm) != 0)
        FImage->FSize = TPoint{bm.bmWidth, bm.bmHeight};
    Changed(this);
}

// --- saving -------------------------------------------------------------------

void TIcon::ImageNeeded() {
    if (FImage->FMemoryImage)
        return;
    // With neither bytes nor a handle there is nothing to save.
    if (!FImage->FHandle)
        InvalidIcon();
    auto data = std::make_unique<TMemoryStream>();
    // LoadIcon returns the same shared handle each time, so comparing handles recognises the stock
    // icon; it is saved as a bare header without images.
    if (FImage->FHandle == StockIcon()) {
        const TCursorOrIcon stock{0, rc3_StockIcon, 0};
        data->WriteBuffer(&stock, sizeof stock);
    } else {
        WriteIcon(*data, FImage->FHandle);
    }
    // Stored only once complete, so a failed write leaves no partial bytes behind.
    FImage->FMemoryImage = std::move(data);
}

void TIcon::SaveToStream(TStream& stream) {
    // A loaded icon still has its original bytes, which are written back unchanged rather than
    // encoded again.
    ImageNeeded();
    TMemoryStream& data = *FImage->FMemoryImage;
    stream.WriteBuffer(data.Memory(), data.Size());
}

// --- size -----------------------------------------------------------------------

int TIcon::GetWidth() {
    // A known size is used first; otherwise encoded bytes are decoded to learn it, and with no
    // bytes the system's icon width stands in.
    if (FImage->FSize.X != 0)
        return FImage->FSize.X;
    if (FImage->FMemoryImage) {
        HandleNeeded();
        return FImage->FSize.X;
    }
    return GetSystemMetrics(SM_CXICON);
}

int TIcon::GetHeight() {
    if (FImage->FSize.Y != 0)
        return FImage->FSize.Y;
    if (FImage->FMemoryImage) {
        HandleNeeded();
        return FImage->FSize.Y;
    }
    return GetSystemMetrics(SM_CYICON);
}

void TIcon::RejectSizeChangeWithHandle() const {
    // An existing handle already has its size, and a new request would no longer reach ReadIcon.
    if (FImage->FHandle)
        InvalidOperation(SChangeIconSize);
}

void TIcon::SetWidth(int value) {
    RejectSizeChangeWithHandle();
    FRequestedSize.X = value;
}

void TIcon::SetHeight(int value) {
    RejectSizeChangeWithHandle();
    FRequestedSize.Y = value;
}

void TIcon::SetSize(int width, int height) {
    RejectSizeChangeWithHandle();
    FRequestedSize = TPoint{width, height};
}

// --- the rest of the contract -------------------------------------------------

bool TIcon::GetEmpty() {
    // Checks both forms without decoding, so a loaded icon counts as not empty before its images
    // are looked at.
    return !FImage->FHandle && !FImage->FMemoryImage;
}

// An icon is always transparent.
void TIcon::SetTransparent(bool) {}

void TIcon::Draw(TCanvas* canvas, const TRect& rect) {
    canvas->RequiredState(csHandleValid);
    // Zero width and height: the icon's own size, whatever the rectangle.
    DrawIconEx(canvas->Handle(), rect.Left, rect.Top, GetHandle(), 0, 0, 0, nullptr, DI_NORMAL);
}

void TIcon::Assign(TPersistent* source) {
    if (source == nullptr) {
        // Assigning null empties this icon only; others that shared the store keep it.
        NewImage({}, nullptr);
        Changed(this);
    } else if (auto* icon = dynamic_cast<TIcon*>(source)) {
        // When both icons already share the store, as in self-assignment, the counts stay as they
        // are, but the change is still announced.
        if (icon->FImage != FImage) {
            // The new store is counted before the old one is let go, so each icon holds a
            // reference of its own.
            icon->FImage->Reference();
            TSharedImage::Release(std::exchange(FImage, icon->FImage));
        }
        Changed(this);
    } else {
        TGraphic::Assign(source);
    }
}

void TIcon::AssignTo(TPersistent* dest) {
    // Bitmaps are the one target handled here; others are left to the base class.
    if (auto* bitmap = dynamic_cast<TBitmap*>(dest))
        IconToBitmap(*this, *bitmap);
    else
        TGraphic::AssignTo(dest);
}

void TIcon::LoadFromClipboardFormat(WORD, HANDLE, HPALETTE) {
    InvalidOperation(SIconToClipboard);
}

void TIcon::SaveToClipboardFormat(WORD&, HANDLE&, HPALETTE&) {
    InvalidOperation(SIconToClipboard);
}

// --- unit start-up ------------------------------------------------------------

void InitializeIconUnit() {
    DeclareDefaultFileFormat("ico", TIcon::StaticClass());
}

void FinalizeIconUnit() {
    DeclareDefaultFileFormat("ico", nullptr);
}
