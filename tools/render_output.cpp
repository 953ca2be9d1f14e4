#include "tools/render_output.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "picture/file_formats.h"
#include "picture/graphic_errors.h"
#include "picture/picture.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

namespace {

std::string OutputKind(const std::string& fileName) {
    return LowerCaseExtension(FileNameExtension(fileName));
}

// A 24-bit bottom-up file with the plain 40-byte header, as the picture
// model's own writer stores such a bitmap; the rows are converted from the
// surface a block at a time, so the pixels are not copied whole.
void WriteBmp(const RenderedSurface& s, const std::string& fileName) {
    const std::size_t stride = (std::size_t(s.Width()) * 3 + 3) & ~std::size_t(3);
    const std::size_t pixelBytes = stride * std::size_t(s.Height());
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = DWORD(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER));
    file.bfSize = DWORD(file.bfOffBits + pixelBytes);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(BITMAPINFOHEADER);
    info.biWidth = s.Width();
    info.biHeight = s.Height();
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = DWORD(pixelBytes);

    TFileStream out(fileName, fmCreate);
    out.WriteBuffer(&file, sizeof(file));
    out.WriteBuffer(&info, sizeof(info));
    constexpr std::size_t kBlockBytes = 256 * 1024;
    const int rowsPerBlock = int(std::max<std::size_t>(1, kBlockBytes / stride));
    std::vector<std::uint8_t> block(stride * std::size_t(rowsPerBlock));
    for (int y = s.Height() - 1; y >= 0;) {
        std::uint8_t* row = block.data();
        for (int n = 0; n < rowsPerBlock && y >= 0; ++n, --y, row += stride) {
            const std::uint32_t* src = s.Row(y);
            for (int x = 0; x < s.Width(); ++x) {
                row[x * 3] = std::uint8_t(src[x]);
                row[x * 3 + 1] = std::uint8_t(src[x] >> 8);
                row[x * 3 + 2] = std::uint8_t(src[x] >> 16);
            }
        }
        out.WriteBuffer(block.data(), std::int64_t(row - block.data()));
    }
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::unique_ptr<std::FILE, FileCloser> OpenForWriting(const std::string& fileName) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(fileName.c_str(), "wb"));
    if (!f)
        throw EFCreateError("Cannot create file \"" + ExpandFileName(fileName) + "\".");
    return f;
}

void WritePpm(const RenderedSurface& s, const std::string& fileName) {
    auto f = OpenForWriting(fileName);
    std::fprintf(f.get(), "P6\n%d %d\n255\n", s.Width(), s.Height());
    std::vector<std::uint8_t> row(std::size_t(s.Width()) * 3);
    for (int y = 0; y < s.Height(); ++y) {
        const std::uint32_t* src = s.Row(y);
        for (int x = 0; x < s.Width(); ++x) {
            row[std::size_t(x) * 3] = std::uint8_t(src[x] >> 16);
            row[std::size_t(x) * 3 + 1] = std::uint8_t(src[x] >> 8);
            row[std::size_t(x) * 3 + 2] = std::uint8_t(src[x]);
        }
        if (std::fwrite(row.data(), 1, row.size(), f.get()) != row.size())
            throw EWriteError("Stream write error");
    }
}

// libpng reports errors by longjmp; nothing with a destructor lives between
// setjmp and the calls that may jump.
bool WritePngRows(std::FILE* f, const RenderedSurface& s, std::uint8_t** rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(s.Width()), png_uint_32(s.Height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void WritePng(const RenderedSurface& s, const std::string& fileName) {
    auto f = OpenForWriting(fileName);
    // The surface's little-endian 0x00RRGGBB words are B, G, R, X in memory.
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(s.Height()));
    for (int y = 0; y < s.Height(); ++y)
        rows[std::size_t(y)] = reinterpret_cast<std::uint8_t*>(s.Row(y));
    if (!WritePngRows(f.get(), s, rows.data()))
        throw EWriteError("Stream write error");
}

} // namespace

RenderedSurface::RenderedSurface(int width, int height) : width_(width), height_(height) {
    void* bits = nullptr;
    SetLastError(0);
    section_ = CreateTopDownSection32(width, height, &bits);
    if (!section_ || bits == nullptr) {
        if (section_)
            DeleteObject(section_);
        GDIError();
    }
    pixels_ = static_cast<std::uint32_t*>(bits);
}

RenderedSurface::~RenderedSurface() {
    if (section_)
        DeleteObject(section_);
}

RenderedSurface::RenderedSurface(RenderedSurface&& other) noexcept
    : width_(other.width_), height_(other.height_), section_(std::exchange(other.section_, {})),
      pixels_(std::exchange(other.pixels_, nullptr)) {}

bool IsSupportedOutput(const std::string& fileName) {
    const std::string kind = OutputKind(fileName);
    return kind == "bmp" || kind == "png" || kind == "ppm";
}

void WriteSurface(const RenderedSurface& surface, const std::string& fileName) {
    const std::string kind = OutputKind(fileName);
    if (kind == "bmp")
        WriteBmp(surface, fileName);
    else if (kind == "png")
        WritePng(surface, fileName);
    else if (kind == "ppm")
        WritePpm(surface, fileName);
}

void WritePngSurface(const RenderedSurface& surface, const std::string& fileName) {
    WritePng(surface, fileName);
}
