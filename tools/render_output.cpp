#include "tools/render_output.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "bitmap/bitmap.h"
#include "picture/file_formats.h"
#include "picture/picture.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

namespace {

std::string OutputKind(const std::string& fileName) {
    return LowerCaseExtension(FileNameExtension(fileName));
}

// Through the picture model's own BMP writer, as a 24-bit file.
void WriteBmp(const RenderedSurface& s, const std::string& fileName) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(s.Width, s.Height);
    for (int y = 0; y < s.Height; ++y) {
        auto* row = static_cast<std::uint8_t*>(bitmap.ScanLine(y));
        const std::uint32_t* src = &s.Pixels[std::size_t(y) * s.Width];
        for (int x = 0; x < s.Width; ++x) {
            row[x * 3] = std::uint8_t(src[x]);
            row[x * 3 + 1] = std::uint8_t(src[x] >> 8);
            row[x * 3 + 2] = std::uint8_t(src[x] >> 16);
        }
    }
    TFileStream out(fileName, fmCreate);
    bitmap.SaveToStream(out);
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
    std::fprintf(f.get(), "P6\n%d %d\n255\n", s.Width, s.Height);
    std::vector<std::uint8_t> row(std::size_t(s.Width) * 3);
    for (int y = 0; y < s.Height; ++y) {
        const std::uint32_t* src = &s.Pixels[std::size_t(y) * s.Width];
        for (int x = 0; x < s.Width; ++x) {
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
    png_set_IHDR(png, info, png_uint_32(s.Width), png_uint_32(s.Height), 8, PNG_COLOR_TYPE_RGB,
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
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(s.Height));
    for (int y = 0; y < s.Height; ++y)
        rows[std::size_t(y)] =
            reinterpret_cast<std::uint8_t*>(const_cast<std::uint32_t*>(&s.Pixels[std::size_t(y) * s.Width]));
    if (!WritePngRows(f.get(), s, rows.data()))
        throw EWriteError("Stream write error");
}

} // namespace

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
