#include "tools/thumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "bitmap/bitmap.h"
#include "formats/icon.h"
#include "formats/icon_reader.h"
#include "formats/metafile.h"
#include "formats/wic_image.h"
#include "jpeg/jpeg_image.h"
#include "jpeg/jpeg_thumbnail.h"
#include "picture/graphic_errors.h"
#include "picture/picture.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

namespace {

// The larger side becomes `fit`, the other keeps the proportion (at least one
// pixel); a picture without a size fills the square.
void FitSize(int pictureWidth, int pictureHeight, int fit, int& width, int& height) {
    width = height = fit;
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return;
    const auto scaled = [fit](long long side, long long larger) {
        return int(std::max(1LL, (side * fit + larger / 2) / larger));
    };
    if (pictureWidth >= pictureHeight)
        height = scaled(pictureHeight, pictureWidth);
    else
        width = scaled(pictureWidth, pictureHeight);
}

// A memory context with one bitmap selected, deleted on every path.
class SelectedBitmap {
  public:
    explicit SelectedBitmap(HBITMAP bitmap) : FDC(CreateCompatibleDC({})) {
        if (FDC)
            FOld = SelectObject(FDC, bitmap);
    }
    ~SelectedBitmap() {
        if (FDC) {
            SelectObject(FDC, FOld);
            DeleteDC(FDC);
        }
    }
    SelectedBitmap(const SelectedBitmap&) = delete;
    SelectedBitmap& operator=(const SelectedBitmap&) = delete;
    HDC Get() const { return FDC; }

  private:
    HDC FDC;
    HGDIOBJ FOld{};
};

// Rows [top, top + rows) of `target` become the whole of a 32-bit picture,
// each pixel the average of what it covers; the fourth bytes are averaged
// with the colours.
void StretchSmoothly(HBITMAP source, int sourceWidth, int sourceHeight, RenderedSurface& target, int top,
                     int rows) {
    SelectedBitmap from(source);
    HDC to = CreateSurfaceDC(target.Pixels(), target.Width(), target.Height(), target.Width() * 4);
    const bool drawn =
        from.Get() && to && SetStretchBltMode(to, HALFTONE) &&
        StretchBlt(to, 0, top, target.Width(), rows, from.Get(), 0, 0, sourceWidth, sourceHeight, SRCCOPY);
    if (to)
        DeleteDC(to);
    if (!drawn)
        OutOfResources();
}

// A 32-bit picture brought to the thumbnail's size.
RenderedSurface Shrunk(HBITMAP source, int sourceWidth, int sourceHeight, int fit) {
    int width = 0, height = 0;
    FitSize(sourceWidth, sourceHeight, fit, width, height);
    RenderedSurface s(width, height);
    StretchSmoothly(source, sourceWidth, sourceHeight, s, 0, height);
    return s;
}

// A picture that arrives row by row, shrunk as it comes: each band of rows is
// narrowed to the thumbnail's width at once, and the narrow picture is then
// brought to the thumbnail's height, the same two passes of averages as a
// shrink of the whole picture. Straight alpha is premultiplied on the way in.
class StreamedShrink : public imaging::RowSink {
  public:
    explicit StreamedShrink(int fit) : FFit(fit) {}

    imaging::Status Begin(int width, int height, imaging::PixelFormat format) override {
        FitSize(width, height, FFit, FWidth, FHeight);
        FSourceWidth = width;
        FSourceHeight = height;
        FStraight = format == imaging::PixelFormat::Bgra32;
        FAlpha = format != imaging::PixelFormat::Bgr32;
        try {
            FNarrow.emplace(FWidth, height);
            FBand.emplace(width, std::min(height, kBandRows));
        } catch (const Exception&) {
            return imaging::Status::OutOfMemory;
        }
        return imaging::Status::Ok;
    }

    void Row(int y, const std::uint8_t* pixels) override {
        std::uint32_t* row = FBand->Row(y - FBandTop);
        std::memcpy(row, pixels, std::size_t(FSourceWidth) * 4);
        if (FStraight)
            Premultiply(row, FSourceWidth);
        if (y + 1 - FBandTop == FBand->Height() || y + 1 == FSourceHeight) {
            StretchSmoothly(FBand->Section(), FSourceWidth, y + 1 - FBandTop, *FNarrow, FBandTop,
                            y + 1 - FBandTop);
            FBandTop = y + 1;
        }
    }

    Thumbnail Finish() {
        RenderedSurface s(FWidth, FHeight);
        StretchSmoothly(FNarrow->Section(), FWidth, FSourceHeight, s, 0, FHeight);
        return {std::move(s), FAlpha};
    }

  private:
    static constexpr int kBandRows = 64;

    static void Premultiply(std::uint32_t* row, int width) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x], a = p >> 24;
            const auto scaled = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (scaled((p >> 16) & 0xFF) << 16) | (scaled((p >> 8) & 0xFF) << 8) |
                     scaled(p & 0xFF);
        }
    }

    int FFit;
    int FWidth = 0, FHeight = 0;
    int FSourceWidth = 0, FSourceHeight = 0;
    bool FStraight = false, FAlpha = false;
    int FBandTop = 0;
    std::optional<RenderedSurface> FNarrow; // the thumbnail's width, the picture's height
    std::optional<RenderedSurface> FBand;   // rows of the picture waiting to be narrowed
};

// Premultiplied pixels over an opaque colour.
void Flatten(RenderedSurface& s, COLORREF background) {
    const std::uint32_t ground[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
    for (int y = 0; y < s.Height(); ++y) {
        std::uint32_t* row = s.Row(y);
        for (int x = 0; x < s.Width(); ++x) {
            const std::uint32_t p = row[x], rest = 255 - (p >> 24);
            std::uint32_t out = 0;
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t value = ((p >> (8 * c)) & 0xFF) + (ground[c] * rest + 127) / 255;
                out |= std::min<std::uint32_t>(value, 255) << (8 * c);
            }
            row[x] = out;
        }
    }
}

Thumbnail WithAlpha(RenderedSurface s, std::optional<COLORREF> background) {
    if (!background)
        return {std::move(s), true};
    Flatten(s, *background);
    return {std::move(s), false};
}

// The icon's chosen image with its alpha (or its mask made alpha), shrunk.
std::optional<RenderedSurface> IconThumbnail(TIcon& icon, int fit) {
    TBitmap bitmap;
    bitmap.Assign(&icon);
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0)
        return std::nullopt;
    return Shrunk(bitmap.Handle(), bitmap.Width(), bitmap.Height(), fit);
}

// A codec picture that has alpha, from its decoded pixels; nothing for an
// opaque one.
std::optional<RenderedSurface> CodecAlphaThumbnail(TWICImage& image, int fit) {
    const TWICBitmapHandle decoded = image.Handle();
    if (!decoded || decoded->Format() == imaging::PixelFormat::Bgr32)
        return std::nullopt;
    if (decoded->StoredAs(imaging::PixelFormat::Pbgra32) && decoded->SharedSection())
        return Shrunk(decoded->SharedSection(), decoded->Width(), decoded->Height(), fit);
    RenderedSurface premultiplied(decoded->Width(), decoded->Height());
    const std::size_t stride = std::size_t(decoded->Width()) * 4;
    if (decoded->CopyPixels(imaging::PixelFormat::Pbgra32,
                            {reinterpret_cast<std::uint8_t*>(premultiplied.Pixels()),
                             stride * std::size_t(decoded->Height())},
                            stride) != imaging::Status::Ok)
        OutOfResources();
    return Shrunk(premultiplied.Section(), decoded->Width(), decoded->Height(), fit);
}

// Icons and codec pictures that have alpha, shrunk with it; nothing for the rest.
std::optional<RenderedSurface> AlphaThumbnail(TGraphic* graphic, int fit) {
    if (auto* icon = dynamic_cast<TIcon*>(graphic))
        return IconThumbnail(*icon, fit);
    if (auto* codec = dynamic_cast<TWICImage*>(graphic))
        return CodecAlphaThumbnail(*codec, fit);
    return std::nullopt;
}

} // namespace

bool IsJpegFileName(const std::string& fileName) {
    const TGraphicClass kind = FindGraphicClassOfFile(fileName);
    return kind != nullptr && kind->InheritsFrom(TJPEGImage::StaticClass());
}

bool IsMetafileFileName(const std::string& fileName) {
    const TGraphicClass kind = FindGraphicClassOfFile(fileName);
    return kind != nullptr && kind->InheritsFrom(TMetafile::StaticClass());
}

std::optional<Thumbnail> StreamedTiffThumbnail(const std::string& fileName, int fit,
                                               std::optional<COLORREF> background) {
    const TGraphicClass kind = FindGraphicClassOfFile(fileName);
    if (kind == nullptr || !kind->InheritsFrom(TWICImage::StaticClass()))
        return std::nullopt;
    // Without blocking on a FIFO; what is not a regular file is left to the
    // picture holder, which says so.
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    if (fd < 0)
        return std::nullopt;
    StreamedShrink shrink(fit);
    const bool read = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                      imaging::ReadTiffRows(fd, std::uint64_t(status.st_size), shrink) == imaging::Status::Ok;
    close(fd);
    if (!read)
        return std::nullopt;
    Thumbnail thumbnail = shrink.Finish();
    if (!thumbnail.Alpha)
        return thumbnail;
    return WithAlpha(std::move(thumbnail.Surface), background);
}

Thumbnail JpegThumbnail(const std::string& fileName, int fit) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    TBitmap bitmap;
    DecodeJpegThumbnail(file, fit, bitmap);
    return {Shrunk(bitmap.Handle(), bitmap.Width(), bitmap.Height(), fit), false};
}

namespace {

// The square side an icon's thumbnail asks the image choice for: the smallest
// of the icon's images that still covers the thumbnail, so that the image is
// only ever shrunk (16, 48 and 256 images give the 256 one for a thumbnail of
// 128, not the 48 one enlarged); the thumbnail's own side where none does.
int IconRequestFor(const TIcon& icon, int fit) {
    const TIconImage* image = icon.Image();
    if (image == nullptr || !image->FMemoryImage)
        return fit;
    TMemoryStream& data = *image->FMemoryImage;
    const std::span<const std::byte> bytes(data.Memory(), std::size_t(data.Size()));
    TCursorOrIcon header{};
    if (bytes.size() < sizeof header)
        return fit;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (header.wType != rc3_Icon)
        return fit;
    int request = 0;
    for (const TIconRec& entry : ReadIconDirectory(bytes, header.Count)) {
        const int side = std::min(entry.Width ? entry.Width : 256, entry.Height ? entry.Height : 256);
        if (side >= fit && (request == 0 || side < request))
            request = side;
    }
    return request ? request : fit;
}

} // namespace

void LoadForThumbnail(TPicture& picture, const std::string& fileName, int fit) {
    picture.LoadFromFile(fileName, [fit](TGraphic& graphic) {
        if (auto* icon = dynamic_cast<TIcon*>(&graphic)) {
            const int request = IconRequestFor(*icon, fit);
            icon->SetSize(request, request);
        }
    });
}

Thumbnail PictureThumbnail(TPicture& picture, int fit, std::optional<COLORREF> background) {
    if (std::optional<RenderedSurface> withAlpha = AlphaThumbnail(picture.Graphic(), fit))
        return WithAlpha(std::move(*withAlpha), background);
    int width = 0, height = 0;
    FitSize(picture.Width(), picture.Height(), fit, width, height);
    RenderedSurface s(width, height);
    DrawPicture(picture.Graphic(), s, background.value_or(RGB(255, 255, 255)));
    return {std::move(s), false};
}
