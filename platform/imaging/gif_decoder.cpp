// GIF through giflib: the first image of the file on its logical screen, with
// the transparent colour of the graphic control block before it. Later
// images are never read, so an animation of any length costs one frame.
#include <cstring>

#include "platform/imaging/codec_libraries.h"
#include "platform/imaging/codecs.h"

namespace imaging {
namespace {

struct Source {
    Bytes data;
    std::size_t position = 0;
};

int ReadFromBytes(GifFileType* gif, GifByteType* out, int count) {
    auto* source = static_cast<Source*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(std::size_t(count), source->data.size() - source->position);
    std::memcpy(out, source->data.data() + source->position, n);
    source->position += n;
    return int(n);
}

struct GifFile {
    GifFileType* gif = nullptr;
    explicit GifFile(Source& source) {
        int error = 0;
        gif = Gif().DGifOpen(&source, ReadFromBytes, &error);
    }
    ~GifFile() {
        int error = 0;
        if (gif)
            Gif().DGifCloseFile(gif, &error);
    }
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;
};

// Reads records up to the first image descriptor, remembering the
// transparent index of the last graphic control block on the way.
bool SeekFirstImage(GifFileType* gif, int& transparent) {
    transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type;
        if (Gif().DGifGetRecordType(gif, &type) == GIF_ERROR)
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return Gif().DGifGetImageDesc(gif) != GIF_ERROR;
        if (type == TERMINATE_RECORD_TYPE)
            return false;
        if (type != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (Gif().DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            return false;
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
            GraphicsControlBlock control;
            if (Gif().DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
        }
        while (block != nullptr)
            if (Gif().DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return false;
    }
}

// The row of the frame that the n-th decoded line fills.
int InterlacedRow(int line, int height) {
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows = height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
        if (line < rows)
            return kStart[pass] + line * kStep[pass];
        line -= rows;
    }
    return -1;
}

} // namespace

Status DecodeGif(Bytes data, std::shared_ptr<Bitmap>& frame) {
    Source source{data};
    GifFile file(source);
    GifFileType* gif = file.gif;
    int transparent = NO_TRANSPARENT_COLOR;
    if (!gif || !SeekFirstImage(gif, transparent))
        return Status::BadData;
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || desc.Width <= 0 || desc.Height <= 0)
        return Status::BadData;
    // A screen smaller than its first image (or none at all) grows to hold it.
    const int width = std::max(int(gif->SWidth), desc.Left + desc.Width);
    const int height = std::max(int(gif->SHeight), desc.Top + desc.Height);
    if (Status s = CheckDecodedSize(std::uint64_t(width), std::uint64_t(height)); Failed(s))
        return s;
    std::uint8_t palette[256][4] = {};
    for (int i = 0; i < map->ColorCount && i < 256; ++i) {
        palette[i][0] = map->Colors[i].Blue;
        palette[i][1] = map->Colors[i].Green;
        palette[i][2] = map->Colors[i].Red;
        palette[i][3] = 255;
    }
    if (transparent >= 0 && transparent < 256)
        std::memset(palette[transparent], 0, 4);
    BitmapWriter out;
    // Outside the first image the screen is transparent.
    if (Status s = BitmapWriter::Allocate(width, height, PixelFormat::Bgra32, out); Failed(s))
        return s;
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    for (int n = 0; n < desc.Height; ++n) {
        if (Gif().DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
            return Status::BadData;
        const int row = desc.Interlace ? InterlacedRow(n, desc.Height) : n;
        std::uint8_t* dst = out.Row(desc.Top + row) + 4 * std::size_t(desc.Left);
        for (int x = 0; x < desc.Width; ++x)
            std::memcpy(dst + 4 * x, palette[line[std::size_t(x)]], 4);
    }
    frame = out.Finish();
    return Status::Ok;
}

} // namespace imaging
