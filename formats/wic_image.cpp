/*
 * Keeps one picture in up to three forms: the encoded bytes in FData, the decoded image in
 * FWicBitmap and a 32-bit bitmap in FBitmap. Loading runs from bytes to decoded image, and the
 * bitmap follows when drawing, copying or the clipboard asks for it. A bitmap assigned or pasted
 * runs the other way: the decoded image is built from it and the bytes are emptied. FFormatChanged
 * marks bytes that no longer match the image or the chosen format, so the next save encodes before
 * it writes. Pictures share one reference-counted imaging factory through a static pointer.
 */
#include "formats/wic_image.h"

#include <cstring>
#include <utility>
#include <vector>

#include "bitmap/bitmap.h"
#include "picture/canvas.h"
#include "picture/file_formats.h"
#include "picture/graphic_errors.h"
#include "resources/strings.h"

PELORIM_DEFINE_GRAPHIC_CLASS(TWICImage, TGraphic)

imaging::Factory* TWICImage::FImagingFactory = nullptr;

namespace {

using imaging::ContainerFormat;
using imaging::PixelFormat;

// A failed codec call is a picture the codecs cannot read, except a picture
// too large for memory, which says so.
void WicCheck(imaging::Status status) {
    if (status == imaging::Status::TooLarge || status == imaging::Status::OutOfMemory)
        throw EOutOfMemory("Out of memory");
    if (imaging::Failed(status))
        InvalidGraphic(SInvalidImage);
}

// Searched in both directions: by format in SetImageFormat, by container in
// SetEncoderContainerFormat. WebP and wifWMPhoto have no entry, so each setter must cope with
// finding nothing.
struct FormatAndContainer {
    TWICImageFormat format;
    ContainerFormat container;
};
// The order in which container ids are compared.
constexpr FormatAndContainer kKnownContainers[] = {
    {wifBmp, ContainerFormat::Bmp},   {wifPng, ContainerFormat::Png}, {wifJpeg, ContainerFormat::Jpeg},
    {wifTiff, ContainerFormat::Tiff}, {wifGif, ContainerFormat::Gif},
};

} // namespace

// --- the shared factory ------------------------------------------------------

TWICImage::TWICImage() : FData(std::make_unique<TCodecBytesStream>()) {
    if (!FImagingFactory) {
        // A factory that cannot be made is not an error yet: the picture stays
        // empty, and a load reports it.
        FImagingFactory = imaging::Factory::Create();
        // Settled once, here: a picture that got no factory never takes one up later, even if
        // another picture succeeds in creating it.
        FHoldsFactory = FImagingFactory != nullptr;
    } else {
        FImagingFactory->AddRef();
        FHoldsFactory = true;
    }
    // Matches the initial FImageFormat, wifBmp; the two fields have to agree from the start,
    // because each setter returns early when its own value is unchanged.
    FEncoderContainerFormat = imaging::IdOfContainer(ContainerFormat::Bmp);
}

// Gives back this picture's reference after its images are gone. When the count reaches zero the
// static pointer is cleared, so that the next picture creates a new factory instead of using a
// dead one.
TWICImage::~TWICImage() {
    FBitmap.reset();
    FWicBitmap.reset();
    if (FHoldsFactory && FImagingFactory->Release() == 0)
        FImagingFactory = nullptr;
}

imaging::Factory& TWICImage::Factory() const {
    if (!FHoldsFactory)
        InvalidGraphic(SInvalidImage);
    return *FImagingFactory;
}

// A view into FData's own memory, not a copy: it holds only until FData is next cleared, resized
// or written.
std::span<const std::uint8_t> TWICImage::DataBytes() const {
    return {reinterpret_cast<const std::uint8_t*>(FData->Memory()), std::size_t(FData->Size())};
}

// --- loading and writing -----------------------------------------------------

void TWICImage::LoadFromStream(TStream& stream) {
    FBitmap.reset();
    FData->Clear();
    const std::int64_t size = stream.Size() - stream.Position();
    if (size > 0) {
        FData->SetSize(size);
        try {
            stream.ReadBuffer(FData->Memory(), size);
        } catch (...) {
            FData->Clear(); // never keep bytes that were not read
            throw;
        }
    }
    FData->SetPosition(0);
    imaging::Factory& factory = Factory();
    ContainerFormat container;
    WicCheck(factory.DetectContainer(DataBytes(), container));
    SetEncoderContainerFormat(imaging::IdOfContainer(container));
    // The old image goes first, so that two large pictures never coexist.
    FWicBitmap.reset();
    FWidth = FHeight = 0;
    // Decoded into a local first: if the decoder fails, WicCheck throws while FWicBitmap is still
    // null and the size still 0 by 0, so the picture reads as empty.
    TWICBitmapHandle frame;
    WicCheck(factory.DecodeFirstFrame(DataBytes(), container, frame));
    FWicBitmap = std::move(frame);
    FWidth = unsigned(FWicBitmap->Width());
    FHeight = unsigned(FWicBitmap->Height());
    // SetEncoderContainerFormat above raises the flag whenever the container differs from the
    // previous one. The bytes in FData are already in that container, so the flag is lowered and a
    // save writes them back unchanged, without a re-encode.
    FFormatChanged = false;
}

// Encodes only when the flag is up, and into a separate buffer, so FData receives bytes only from
// an encode that succeeded. They stay there, and further saves reuse them until the image or
// format changes again.
void TWICImage::SaveToStream(TStream& stream) {
    if (FFormatChanged) {
        FData->Clear();
        std::vector<std::uint8_t> encoded;
        ContainerFormat container;
        if (FWicBitmap && FHoldsFactory && imaging::ContainerOfId(FEncoderContainerFormat, container) &&
            !imaging::Failed(FImagingFactory->Encode(*FWicBitmap, container, encoded)))
            FData->WriteBuffer(encoded.data(), std::int64_t(encoded.size()));
        FFormatChanged = false;
    }
    if (FData->Size() > 0)
        stream.WriteBuffer(FData->Memory(), FData->Size());
}

// --- size --------------------------------------------------------------------

bool TWICImage::GetEmpty() {
    return !FWicBitmap;
}
int TWICImage::GetWidth() {
    return int(FWidth);
}
int TWICImage::GetHeight() {
    return int(FHeight);
}
// The size belongs to the decoded image, so both setters refuse every value, even the current one.
void TWICImage::SetWidth(int) {
    InvalidOperation(SChangeWICSize);
}
void TWICImage::SetHeight(int) {
    InvalidOperation(SChangeWICSize);
}

// --- the 32-bit copy and drawing ---------------------------------------------

HBITMAP TWICImage::SectionForCopy(std::shared_ptr<TBitmap>& keeper) {
    if (FWicBitmap->StoredAs(PixelFormat::Pbgra32))
        if (HBITMAP shared = FWicBitmap->SharedSection()) {
            // The decoded pixels already read as the copy needs them: the
            // copy takes over their section, and the decoded image keeps it
            // alive through a bitmap that shares the copy's image.
            keeper = std::make_shared<TBitmap>();
            return shared;
        }
    void* bits = nullptr;
    HBITMAP section = CreateTopDownSection32(int(FWidth), int(FHeight), &bits);
    if (!section)
        GDIError();
    // Four bytes a pixel, rows packed without padding: a picture 10 wide and 3 high has a stride
    // of 40 and fills 120 bytes.
    const std::size_t stride = std::size_t(FWidth) * 4;
    FWicBitmap->CopyPixels(PixelFormat::Pbgra32, {static_cast<std::uint8_t*>(bits), stride * FHeight},
                           stride);
    return section;
}

// Makes FBitmap on first need and does nothing if it exists or there is no decoded image. Callers
// must therefore still expect a null FBitmap afterwards, which means an empty picture.
void TWICImage::RequireBitmap() {
    if (FBitmap || !FWicBitmap)
        return;
    // SectionForCopy sizes its section from these fields, so they are set from the decoded image
    // before it is called.
    FWidth = unsigned(FWicBitmap->Width());
    FHeight = unsigned(FWicBitmap->Height());
    std::shared_ptr<TBitmap> keeper;
    HBITMAP section = SectionForCopy(keeper);
    std::shared_ptr<TBitmap> owner = keeper ? keeper : std::make_shared<TBitmap>();
    try {
        // Set while the bitmap is still empty: the pixels arrive premultiplied.
        owner->SetAlphaFormat(afDefined);
        owner->SetHandle(section);
    } catch (...) {
        if (!keeper)
            DeleteObject(section); // a shared section stays with the decoded image
        throw;
    }
    // Only after SetHandle has succeeded: until then the decoded image still owns the shared
    // section, which is why the handler above leaves it alone.
    if (keeper)
        FWicBitmap->HandOverSection(keeper);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(owner.get());
    FBitmap = std::move(bitmap);
}

void TWICImage::Draw(TCanvas* canvas, const TRect& rect) {
    RequireBitmap();
    if (FBitmap)
        canvas->StretchDraw(rect, FBitmap.get());
}

// --- handle and formats ------------------------------------------------------

void TWICImage::SetHandle(TWICBitmapHandle value) {
    // Both the copy and the bytes describe the old image, so they go, and the raised flag makes
    // the next save encode the new one in the current encoder format. A null value leaves an empty
    // picture of size 0 by 0.
    FBitmap.reset();
    FWicBitmap.reset();
    FData->Clear();
    FFormatChanged = true;
    FWicBitmap = std::move(value);
    FWidth = FWicBitmap ? unsigned(FWicBitmap->Width()) : 0;
    FHeight = FWicBitmap ? unsigned(FWicBitmap->Height()) : 0;
}

void TWICImage::SetImageFormat(TWICImageFormat value) {
    if (value == FImageFormat)
        return;
    FFormatChanged = true;
    FImageFormat = value;
    // A format without a table entry, wifWMPhoto or wifOther, leaves the encoder's container id as
    // it was.
    for (const auto& known : kKnownContainers)
        if (known.format == value)
            FEncoderContainerFormat = imaging::IdOfContainer(known.container);
}

void TWICImage::SetEncoderContainerFormat(const TWICContainerFormat& value) {
    if (value == FEncoderContainerFormat)
        return;
    FFormatChanged = true;
    FEncoderContainerFormat = value;
    // Stands unless the table knows the id: a WebP container ends as wifOther, a PNG one as
    // wifPng.
    FImageFormat = wifOther;
    for (const auto& known : kKnownContainers)
        if (imaging::IdOfContainer(known.container) == value) {
            FImageFormat = known.format;
            break;
        }
}

// --- from and to bitmaps -----------------------------------------------------

void TWICImage::CreateWicBitmap() {
    // Rebuilds the decoded image from FBitmap, which must exist. The old bytes are dropped and the
    // flag raised, since they no longer show this picture.
    FData->Clear();
    FFormatChanged = true;
    // A bitmap with defined alpha holds its colours premultiplied; the
    // decoded image says so, so that encoding writes them back straight.
    const PixelFormat format =
        FBitmap->AlphaFormat() == afDefined ? PixelFormat::Pbgra32 : PixelFormat::Bgr32;
    FBitmap->SetPixelFormat(pf32bit);
    FWidth = unsigned(FBitmap->Width());
    FHeight = unsigned(FBitmap->Height());
    FWicBitmap.reset();
    // A bitmap without pixels ends here with no decoded image, so GetEmpty reports true.
    if (FWidth == 0 || FHeight == 0)
        return;
    const std::size_t stride = std::size_t(FWidth) * 4;
    std::vector<std::uint8_t> rows(stride * FHeight);
    // Copied row by row through ScanLine, so the buffer is top-down whatever the bitmap's own
    // layout. With a width of 3 the stride is 12, and row 2 starts at byte 24.
    for (unsigned y = 0; y < FHeight; ++y)
        std::memcpy(&rows[stride * y], FBitmap->ScanLine(int(y)), stride);
    TWICBitmapHandle created;
    WicCheck(Factory().CreateBitmapFromMemory(int(FWidth), int(FHeight), format, stride, rows, created));
    FWicBitmap = std::move(created);
}

void TWICImage::Assign(TPersistent* source) {
    if (auto* wic = dynamic_cast<TWICImage*>(source)) {
        if (wic == this)
            return;
        // The decoded image is shared, not copied; that works because its pixels never change. The
        // 32-bit copy gets a TBitmap of its own, and only if the source has already made one.
        FWicBitmap = wic->FWicBitmap;
        FBitmap.reset();
        if (wic->FBitmap) {
            auto copy = std::make_unique<TBitmap>();
            copy->Assign(wic->FBitmap.get());
            FBitmap = std::move(copy);
        }
        FEncoderContainerFormat = wic->FEncoderContainerFormat;
        FImageFormat = wic->FImageFormat;
        FWidth = wic->FWidth;
        FHeight = wic->FHeight;
        FData->Clear();
        if (wic->FData->Size() > 0)
            FData->WriteBuffer(wic->FData->Memory(), wic->FData->Size());
        FData->SetPosition(0);
        // Bytes and flag travel together: a source whose bytes are out of date yields a target
        // that also encodes on its next save.
        FFormatChanged = wic->FFormatChanged;
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
        FWicBitmap.reset();
        if (!FBitmap)
            FBitmap = std::make_unique<TBitmap>();
        FBitmap->Assign(bitmap);
        CreateWicBitmap();
        // Returns at once if the format is already BMP; the flag is up all the same, because
        // CreateWicBitmap raised it.
        SetImageFormat(wifBmp);
        return;
    }
    TGraphic::Assign(source);
}

void TWICImage::AssignTo(TPersistent* dest) {
    if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
        RequireBitmap();
        bitmap->Assign(FBitmap.get());
        return;
    }
    TGraphic::AssignTo(dest);
}

// --- clipboard ---------------------------------------------------------------

void TWICImage::LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) {
    FWicBitmap.reset();
    if (!FBitmap)
        FBitmap = std::make_unique<TBitmap>();
    try {
        FBitmap->LoadFromClipboardFormat(format, data, palette);
    } catch (...) {
        // A failed paste must not leave a half-loaded bitmap, which RequireBitmap would take for a
        // finished copy and Draw would show.
        FBitmap.reset();
        throw;
    }
    CreateWicBitmap();
}

void TWICImage::SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) {
    RequireBitmap();
    if (FBitmap)
        FBitmap->SaveToClipboardFormat(format, data, palette);
}

// --- module start-up -----------------------------------------------------------

void InitializeWICImageUnit() {
    // Only declares the entries, so it has to run before the registry's first use;
    // InitializePictureUnits calls it ahead of the JPEG unit for that reason.
    DeclareDefaultFileFormat("tiff", TWICImage::StaticClass());
    DeclareDefaultFileFormat("tif", TWICImage::StaticClass());
}
