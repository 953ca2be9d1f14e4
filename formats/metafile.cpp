// The metafile picture: its shared image, sizes in 0.01 mm and in pixels,
// palette, drawing, writing and the clipboard.
#include "formats/metafile.h"

#include <vector>

#include "bitmap/palettes.h"
#include "picture/canvas.h"
#include "picture/file_formats.h"
#include "picture/graphic_errors.h"
#include "picture/picture.h"
#include "resources/strings.h"

// Draws, sizes, saves and copies a metafile whose handle, frame size and palette live in a
// reference-counted image that several pictures may share. Setters of size, inch and handle call
// UniqueImage before they store the new value, so that a shared image is copied first, while Clear
// and loading from the clipboard start a blank one through NewImage. Pixel sizes are not stored
// once there is a handle or an inch value: they are worked out from the frame on request.
// InitializeMetafileUnit has to run before that, because the screen resolution is zero until then.
int ScreenLogPixels = 0;

PELORIM_DEFINE_GRAPHIC_CLASS(TMetafile, TGraphic)

namespace {

// 25.4 mm in the unit of FWidth and FHeight.
constexpr int kHundredthsPerInch = 2540;
// The resolution written to a WMF header when the image has none of its own.
constexpr int kDefaultInch = 96;

// UTF-16 text as UTF-8.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate counts only with a low one behind it, which is consumed here: D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600, four bytes of UTF-8. An unpaired surrogate
        // stays as it is and takes the three-byte branch.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Millimetres in hundredths, wrapping as 32-bit arithmetic does: a header
// may hold any value.
int Hundredths(LONG millimetres) {
    return int(std::uint32_t(millimetres) * 100u);
}

} // namespace

void TMetafileImage::SetFrameSize(const RECTL& frame) {
    // Subtracted as unsigned numbers so that extreme edges wrap instead of overflowing. A frame
    // from -50 to 2490 is 2540 wide, one inch.
    FWidth = int(std::uint32_t(frame.right) - std::uint32_t(frame.left));
    FHeight = int(std::uint32_t(frame.bottom) - std::uint32_t(frame.top));
}

// The image owns its handle and its palette, so code that gives either away must clear the field
// first.
TMetafileImage::~TMetafileImage() {
    if (FHandle)
        DeleteEnhMetaFile(FHandle);
    InternalDeletePalette(FPalette);
}

TMetafile::TMetafile() {
    FEnhanced = true;
    FTransparent = true;
    // Gives the new picture a blank image, so that FImage is set from the start.
    Assign(nullptr);
}

TMetafile::~TMetafile() {
    TSharedImage::Release(FImage);
}

void TMetafile::Assign(TPersistent* source) {
    auto* metafile = dynamic_cast<TMetafile*>(source);
    // A source that is not a metafile is left to the base class, with this picture's image
    // untouched.
    if (source != nullptr && metafile == nullptr) {
        TGraphic::Assign(source);
        return;
    }
    // Noted before the release below, which may delete the palette; afterwards it serves only for
    // comparison.
    const HPALETTE oldPalette = FImage ? FImage->FPalette : HPALETTE{};
    // Referenced before the old one is released: the source may be this picture.
    TMetafileImage* image = metafile ? metafile->FImage : new TMetafileImage;
    image->Reference();
    TSharedImage::Release(FImage);
    FImage = image;
    FEnhanced = metafile ? metafile->FEnhanced : true;
    const HPALETTE palette = GetPalette();
    // Assigning a picture to itself, or one that shares the same image, yields the same palette
    // handle and so no modification.
    FPaletteModified = palette && !(palette == oldPalette);
    Changed(this);
}

// Gives up only this picture's share: others that hold the old image keep it.
void TMetafile::NewImage() {
    TSharedImage::Release(FImage);
    FImage = new TMetafileImage;
    FImage->Reference();
}

void TMetafile::UniqueImage() {
    if (!FImage) {
        NewImage();
        return;
    }
    if (FImage->RefCount() <= 1)
        return;
    // The palette is left out on purpose of ownership: each image deletes its own, and GetPalette
    // builds a new one from the copied handle when asked.
    auto* copy = new TMetafileImage;
    if (FImage->FHandle)
        copy->FHandle = CopyEnhMetaFile(FImage->FHandle, nullptr);
    copy->FWidth = FImage->FWidth;
    copy->FHeight = FImage->FHeight;
    copy->FInch = FImage->FInch;
    copy->FTempWidth = FImage->FTempWidth;
    copy->FTempHeight = FImage->FTempHeight;
    copy->Reference();
    TSharedImage::Release(FImage);
    FImage = copy;
}

void TMetafile::Clear() {
    NewImage();
}

// FImage must not be null here. If the platform call fails, the header stays all zero.
ENHMETAHEADER TMetafile::HandleHeader() const {
    ENHMETAHEADER header{};
    GetEnhMetaFileHeader(FImage->FHandle, sizeof(header), &header);
    return header;
}

bool TMetafile::GetEmpty() {
    return FImage == nullptr;
}

// The inch value decides first, then the pixel size set without a handle, then the device the
// metafile was recorded for. A frame of 2540 with an inch value is 96 pixels on a 96 dpi screen; a
// frame of 5080 from a device of 1920 pixels over 480 mm is 5080 * 1920 / 48000, about 203.
int TMetafile::GetWidth() {
    if (!FImage)
        return 0;
    if (FImage->FInch != 0)
        return MulDiv(FImage->FWidth, ScreenLogPixels, kHundredthsPerInch);
    if (!FImage->FHandle)
        return FImage->FTempWidth;
    const ENHMETAHEADER h = HandleHeader();
    return MulDiv(FImage->FWidth, h.szlDevice.cx, Hundredths(h.szlMillimeters.cx));
}

int TMetafile::GetHeight() {
    if (!FImage)
        return 0;
    if (FImage->FInch != 0)
        return MulDiv(FImage->FHeight, ScreenLogPixels, kHundredthsPerInch);
    if (!FImage->FHandle)
        return FImage->FTempHeight;
    const ENHMETAHEADER h = HandleHeader();
    return MulDiv(FImage->FHeight, h.szlDevice.cy, Hundredths(h.szlMillimeters.cy));
}

// The reverse of GetWidth, with the same choice of scale: at 96 dpi, 96 pixels become a frame of
// 2540.
void TMetafile::SetWidth(int value) {
    if (FImage && FImage->FInch != 0) {
        SetMMWidth(MulDiv(value, kHundredthsPerInch, ScreenLogPixels));
    } else if (FImage && FImage->FHandle) {
        const ENHMETAHEADER h = HandleHeader();
        SetMMWidth(MulDiv(value, Hundredths(h.szlMillimeters.cx), h.szlDevice.cx));
    } else {
        // Nothing to scale by yet, so the pixels are kept as given until SetHandle or SetMMWidth
        // clears them.
        UniqueImage();
        FImage->FTempWidth = value;
    }
}

void TMetafile::SetHeight(int value) {
    if (FImage && FImage->FInch != 0) {
        SetMMHeight(MulDiv(value, kHundredthsPerInch, ScreenLogPixels));
    } else if (FImage && FImage->FHandle) {
        const ENHMETAHEADER h = HandleHeader();
        SetMMHeight(MulDiv(value, Hundredths(h.szlMillimeters.cy), h.szlDevice.cy));
    } else {
        UniqueImage();
        FImage->FTempHeight = value;
    }
}

void TMetafile::SetSize(int width, int height) {
    SetWidth(width);
    SetHeight(height);
}

int TMetafile::MMWidth() const {
    return FImage ? FImage->FWidth : 0;
}
int TMetafile::MMHeight() const {
    return FImage ? FImage->FHeight : 0;
}

void TMetafile::SetMMWidth(int value) {
    if (FImage)
        FImage->FTempWidth = 0;
    // An equal value neither copies a shared image nor reports a change.
    if (FImage && FImage->FWidth == value)
        return;
    UniqueImage();
    FImage->FWidth = value;
    Changed(this);
}

void TMetafile::SetMMHeight(int value) {
    if (FImage)
        FImage->FTempHeight = 0;
    if (FImage && FImage->FHeight == value)
        return;
    UniqueImage();
    FImage->FHeight = value;
    Changed(this);
}

WORD TMetafile::Inch() const {
    return FImage ? FImage->FInch : 0;
}

// Changes the pixel size but not the frame, since a non-zero value makes GetWidth and GetHeight
// scale by the screen instead of the recording device.
void TMetafile::SetInch(WORD value) {
    if (FImage && FImage->FInch == value)
        return;
    UniqueImage();
    FImage->FInch = value;
    Changed(this);
}

// Only lent: the image still owns the handle. ReleaseHandle is the way to take it over.
HENHMETAFILE TMetafile::Handle() const {
    return FImage ? FImage->FHandle : HENHMETAFILE{};
}

bool TMetafile::HandleAllocated() const {
    return FImage && FImage->FHandle;
}

// Takes ownership of the handle. Its header is read before anything changes, so a refused handle
// leaves the picture as it was; null skips the check and keeps the old frame size.
void TMetafile::SetHandle(HENHMETAFILE value) {
    ENHMETAHEADER header{};
    if (value && GetEnhMetaFileHeader(value, sizeof(header), &header) == 0)
        InvalidMetafile();
    UniqueImage();
    if (FImage->FHandle && !(FImage->FHandle == value))
        DeleteEnhMetaFile(FImage->FHandle);
    // Made from the previous handle. It must be cleared before GetPalette below, which would
    // otherwise return the cached one.
    InternalDeletePalette(FImage->FPalette);
    FImage->FPalette = {};
    FImage->FHandle = value;
    FImage->FTempWidth = 0;
    FImage->FTempHeight = 0;
    if (value)
        FImage->SetFrameSize(header.rclFrame);
    FPaletteModified = static_cast<bool>(GetPalette());
    Changed(this);
}

// The image is made unique first, so that other pictures keep their handle, and the field is
// cleared so that the destructor does not delete what the caller now owns.
HENHMETAFILE TMetafile::ReleaseHandle() {
    UniqueImage();
    const HENHMETAFILE handle = FImage->FHandle;
    FImage->FHandle = {};
    return handle;
}

// Built on first use and cached in the image, which deletes it; callers must not.
HPALETTE TMetafile::GetPalette() {
    if (!FImage || !FImage->FHandle)
        return {};
    if (FImage->FPalette)
        return FImage->FPalette;
    UINT count = GetEnhMetaFilePaletteEntries(FImage->FHandle, 0, nullptr);
    if (count == 0)
        return {};
    // A logical palette counts its entries in a byte here: larger counts
    // keep only their low 8 bits.
    if (count > 256)
        count &= 0xFF;
    // Needed a second time because of the mask: 512 becomes 0 and gives no palette, 300 becomes
    // 44, and 256 passes unmasked.
    if (count == 0)
        return {};
    TMaxLogPalette palette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = WORD(count);
    GetEnhMetaFilePaletteEntries(FImage->FHandle, count, palette.palPalEntry);
    FImage->FPalette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&palette));
    return FImage->FPalette;
}

// Ignoring the value leaves the flag as the constructor set it.
void TMetafile::SetTransparent(bool) {}

void TMetafile::Draw(TCanvas* canvas, const TRect& rect) {
    if (!FImage || !FImage->FHandle)
        return;
    HDC dc = canvas->Handle();
    const HPALETTE palette = GetPalette();
    HPALETTE previous{};
    if (palette) {
        // TRUE selects it as a background palette, so drawing does not take over the system
        // palette.
        previous = SelectPalette(dc, palette, TRUE);
        RealizePalette(dc);
    }
    // The platform maps the frame onto the rectangle with its right and
    // bottom edges included, so the last pixel row and column are inside.
    const RECT r{rect.Left, rect.Top, rect.Right - 1, rect.Bottom - 1};
    // A rectangle from 0 to 100 is passed with a right edge of 99.
    PlayEnhMetaFile(dc, FImage->FHandle, &r);
    if (palette)
        SelectPalette(dc, previous, TRUE);
}

// SaveToStream picks its format by FEnhanced, so the flag is switched for the length of the call
// and put back on success and on failure alike. Extensions other than "wmf" keep the current
// format.
void TMetafile::SaveToFile(const std::string& fileName) {
    const bool enhanced = FEnhanced;
    if (LowerCaseExtension(FileNameExtension(fileName)) == "wmf")
        FEnhanced = false;
    try {
        TGraphic::SaveToFile(fileName);
    } catch (...) {
        FEnhanced = enhanced;
        throw;
    }
    FEnhanced = enhanced;
}

void TMetafile::SaveToStream(TStream& stream) {
    if (!FImage)
        return;
    if (FEnhanced) {
        // The first call only asks for the size; zero, as for a picture without a handle, writes
        // nothing.
        const UINT size = GetEnhMetaFileBits(FImage->FHandle, 0, nullptr);
        if (size == 0)
            return;
        std::vector<BYTE> bytes(size);
        GetEnhMetaFileBits(FImage->FHandle, size, bytes.data());
        stream.WriteBuffer(bytes.data(), size);
        return;
    }
    const int inch = FImage->FInch != 0 ? FImage->FInch : kDefaultInch;
    TMetafileHeader header{};
    header.Key = WMFKey;
    // The frame in units of the inch value: 2540 at 96 gives 96. The field has 16 bits, so larger
    // results lose their upper ones.
    header.Right = std::int16_t(MulDiv(FImage->FWidth, inch, kHundredthsPerInch));
    header.Bottom = std::int16_t(MulDiv(FImage->FHeight, inch, kHundredthsPerInch));
    header.Inch = WORD(inch);
    // Computed from the other fields, so it comes after them.
    header.CheckSum = ComputeAldusChecksum(header);

    HDC screen = GetDC(nullptr);
    const UINT size = GetWinMetaFileBits(FImage->FHandle, 0, nullptr, MM_ANISOTROPIC, screen);
    std::vector<BYTE> records(size);
    const UINT written = GetWinMetaFileBits(FImage->FHandle, size, records.data(), MM_ANISOTROPIC, screen);
    ReleaseDC(nullptr, screen);
    // Checked before the first write, so a failed conversion leaves the stream untouched, and
    // after the screen context is released, so the error does not leak it.
    if (written < size)
        GDIError();
    stream.WriteBuffer(&header, sizeof(header));
    stream.WriteBuffer(records.data(), size);
}

// Writes a placeholder length, then the data, then goes back to fill the length in, so the stream
// must allow seeking. The length counts its own 4 bytes: 100 bytes of data are stored as 104.
// Without an image not even the length is written.
void TMetafile::WriteData(TStream& stream) {
    if (!FImage)
        return;
    const std::int64_t start = stream.Position();
    std::int32_t length = 0;
    stream.WriteBuffer(&length, sizeof(length));
    SaveToStream(stream);
    const std::int64_t end = stream.Position();
    length = std::int32_t(end - start);
    stream.SetPosition(start);
    stream.WriteBuffer(&length, sizeof(length));
    stream.SetPosition(end);
}

// The description is a run of texts each ended by a zero. In "App\0Title\0\0", index 1 skips past
// the zero at 3 and takes the characters from 4 to 8. Too few parts give an empty text.
std::string TMetafile::DescriptionPart(int index) const {
    if (!FImage || !FImage->FHandle)
        return {};
    const UINT length = GetEnhMetaFileDescription(FImage->FHandle, 0, nullptr);
    if (length == 0)
        return {};
    std::u16string text(length, u'\0');
    GetEnhMetaFileDescription(FImage->FHandle, length, text.data());
    std::size_t start = 0;
    for (int part = 0; part < index; ++part) {
        const std::size_t end = text.find(u'\0', start);
        if (end == std::u16string::npos)
            return {};
        start = end + 1;
    }
    const std::size_t end = text.find(u'\0', start);
    return Utf8(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
}

std::string TMetafile::CreatedBy() const {
    return DescriptionPart(0);
}
std::string TMetafile::Description() const {
    return DescriptionPart(1);
}

// The arguments are ignored and the enhanced metafile is fetched from the clipboard, which must be
// open. A missing one is refused before the old image is dropped.
void TMetafile::LoadFromClipboardFormat(WORD, HANDLE, HPALETTE) {
    const HANDLE data = GetClipboardData(CF_ENHMETAFILE);
    if (!data)
        InvalidGraphic(SUnknownClipboardFormat);
    NewImage();
    // Copied because the clipboard keeps ownership of its own handle.
    FImage->FHandle = CopyEnhMetaFile(HENHMETAFILE(HGDIOBJ(data)), nullptr);
    FImage->SetFrameSize(HandleHeader().rclFrame);
    FImage->FInch = 0;
    FEnhanced = true;
    Loaded();
}

void TMetafile::SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) {
    if (!FImage)
        return;
    format = CF_ENHMETAFILE;
    // A copy again, as the clipboard takes over what it is given while the image keeps its handle.
    data = HANDLE(CopyEnhMetaFile(FImage->FHandle, nullptr));
    palette = {};
}

void InitializeMetafileUnit() {
    HDC screen = GetDC(nullptr);
    // The vertical resolution serves for widths as well as heights.
    ScreenLogPixels = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    DeclareDefaultFileFormat("wmf", TMetafile::StaticClass());
    DeclareDefaultFileFormat("emf", TMetafile::StaticClass());
}
