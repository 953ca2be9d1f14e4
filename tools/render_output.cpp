/*
 * Keeps a drawn picture as 32-bit pixels in a bitmap section and encodes it as BMP, PPM or PNG
 * onto a stream the caller owns. DrawPicture lays the background and stretches the picture over
 * it; WriteSurface then chooses the encoder by the file name's extension, while WritePngSurface
 * takes PNG whatever the name. WriteOutputFile puts opening, a checked close and removal on
 * failure around such an encoder.
 */
#include "tools/render_output.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "bitmap/bitmap.h"
#include "picture/canvas.h"
#include "picture/file_formats.h"
#include "picture/graphic_errors.h"
#include "picture/picture.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rtl_consts.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_table.h"

namespace {

std::string OutputKind(const std::string& fileName) {
    return LowerCaseExtension(FileNameExtension(fileName));
}

// A 24-bit bottom-up file with the plain 40-byte header, as the picture
// model's own writer stores such a bitmap; the rows are converted from the
// surface a block at a time, so the pixels are not copied whole.
void WriteBlock(std::FILE* out, const void* bytes, std::size_t count) {
    if (std::fwrite(bytes, 1, count, out) != count)
        throw EWriteError("Stream write error");
}

void WriteBmp(const RenderedSurface& s, std::FILE* out) {
    // Rows are padded to a multiple of four bytes: at width 781, 2343 bytes of colour make a
    // stride of 2344.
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

    WriteBlock(out, &file, sizeof(file));
    WriteBlock(out, &info, sizeof(info));
    constexpr std::size_t kBlockBytes = 256 * 1024;
    const int rowsPerBlock = int(std::max<std::size_t>(1, kBlockBytes / stride));
    // Zeroed once; the loops below write only colour bytes, so the padding stays zero in each
    // block.
    std::vector<std::uint8_t> block(stride * std::size_t(rowsPerBlock));
    // The inner loop moves y, so this one has no step. At stride 2344 a block holds 111 rows: 456
    // rows make four full blocks and one of 12, its length taken from where `row` stopped.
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
        WriteBlock(out, block.data(), std::size_t(row - block.data()));
    }
}

void WritePpm(const RenderedSurface& s, std::FILE* out) {
    std::fprintf(out, "P6\n%d %d\n255\n", s.Width(), s.Height());
    std::vector<std::uint8_t> row(std::size_t(s.Width()) * 3);
    for (int y = 0; y < s.Height(); ++y) {
        const std::uint32_t* src = s.Row(y);
        for (int x = 0; x < s.Width(); ++x) {
            row[std::size_t(x) * 3] = std::uint8_t(src[x] >> 16);
            row[std::size_t(x) * 3 + 1] = std::uint8_t(src[x] >> 8);
            row[std::size_t(x) * 3 + 2] = std::uint8_t(src[x]);
        }
        WriteBlock(out, row.data(), row.size());
    }
}

// Straight colours from premultiplied ones, as PNG keeps them.
void Unpremultiply(const std::uint32_t* from, int width, std::uint32_t* to) {
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = from[x], a = p >> 24;
        // Alpha 0 would divide by zero below; alpha 255 leaves the colours as they are.
        if (a == 0 || a == 255) {
            to[x] = a == 0 ? 0 : p;
            continue;
        }
        // Division rounded to nearest: at alpha 128 a stored 64 gives (16320 + 64) / 128 = 128.
        // The cap keeps a colour larger than its alpha from spilling into the neighbouring
        // channel.
        auto straight = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
        to[x] = (a << 24) | (straight((p >> 16) & 0xFF) << 16) | (straight((p >> 8) & 0xFF) << 8) |
                straight(p & 0xFF);
    }
}

// libpng reports errors by longjmp; nothing with a destructor lives between
// setjmp and the calls that may jump. The surface's little-endian words are
// B, G, R, X (or A) in memory; `row` is where a straight-alpha row is made.
bool WritePngRows(std::FILE* f, const RenderedSurface& s, bool alpha, std::uint32_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    // An error in a later libpng call returns here with a non-zero value, so this one branch frees
    // both structures.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(s.Width()), png_uint_32(s.Height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The surface has four bytes a pixel even when the PNG stores three; this makes libpng drop
    // the fourth.
    if (!alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_set_bgr(png);
    for (int y = 0; y < s.Height(); ++y) {
        const std::uint32_t* pixels = s.Row(y);
        if (alpha) {
            Unpremultiply(pixels, s.Width(), row);
            pixels = row;
        }
        png_write_row(png, reinterpret_cast<png_const_bytep>(pixels));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void WritePng(const RenderedSurface& s, std::FILE* out, bool alpha) {
    // The row is owned here, outside the function libpng jumps back into, so its destructor still
    // runs. Without alpha it is empty and never read.
    std::vector<std::uint32_t> row(alpha ? std::size_t(s.Width()) : 0);
    if (!WritePngRows(out, s, alpha, row.data()))
        throw EWriteError("Stream write error");
}

struct OutputCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using OutputFile = std::unique_ptr<std::FILE, OutputCloser>;

// Flushes and closes; raises EWriteError when the bytes did not all arrive.
void CloseOutput(OutputFile file) {
    // Buffered bytes may reach the file only now, hence the check. release() comes first because
    // fclose ends the stream even when it fails, and the deleter must not close it again.
    if (std::fclose(file.release()) != 0)
        throw EWriteError("Stream write error");
}

} // namespace

RenderedSurface::RenderedSurface(int width, int height) : width_(width), height_(height) {
    void* bits = nullptr;
    SetLastError(0);
    section_ = CreateTopDownSection32(width, height, &bits);
    if (!section_ || bits == nullptr) {
        // Freed by hand: the destructor does not run for an object whose constructor throws.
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

// The pixels stay where they are and change owner; the source is left without a section, so its
// destructor frees nothing.
RenderedSurface::RenderedSurface(RenderedSurface&& other) noexcept
    : width_(other.width_), height_(other.height_), section_(std::exchange(other.section_, {})),
      pixels_(std::exchange(other.pixels_, nullptr)) {}

void DrawPicture(TGraphic* graphic, RenderedSurface& s, COLORREF background) {
    // COLORREF keeps red in its low byte, the surface in bits 16 to 23: RGB(0x12, 0x34, 0x56)
    // becomes 0x00123456, with a top byte of zero.
    const std::uint32_t ground = (std::uint32_t(GetRValue(background)) << 16) |
                                 (std::uint32_t(GetGValue(background)) << 8) | GetBValue(background);
    // One run over the whole surface, relying on rows that follow each other without gaps, as the
    // stride of width * 4 below does.
    std::fill_n(s.Pixels(), std::size_t(s.Width()) * std::size_t(s.Height()), ground);
    // Stretch on, Proportional and Center off: the whole control.
    StretchDrawOnSurface(s.Pixels(), s.Width(), s.Height(), s.Width() * 4, Rect(0, 0, s.Width(), s.Height()),
                         graphic);
    // The window procedure gives memory DCs back after every message.
    FreeMemoryContexts();
}

// With the terminal's line ends: the system's texts end their lines in CR LF.
void ReportError(const Exception& e) {
    std::string message = ExceptionBoxText(e.Message());
    std::erase(message, '\r');
    if (message.empty() || message.back() != '\n')
        message += '\n';
    std::fputs(message.c_str(), stderr);
}

bool IsSupportedOutput(const std::string& fileName) {
    const std::string kind = OutputKind(fileName);
    return kind == "bmp" || kind == "png" || kind == "ppm";
}

// A kind without a branch here writes nothing and raises nothing, so callers check
// IsSupportedOutput first, and a new format must be added to both.
void WriteSurface(const RenderedSurface& surface, const std::string& fileName, std::FILE* out) {
    const std::string kind = OutputKind(fileName);
    if (kind == "bmp")
        WriteBmp(surface, out);
    else if (kind == "png")
        WritePng(surface, out, false);
    else if (kind == "ppm")
        WritePpm(surface, out);
}

void WritePngSurface(const RenderedSurface& surface, std::FILE* out, bool alpha) {
    WritePng(surface, out, alpha);
}

EFCreateError CreateError(const std::string& fileName, int error) {
    return EFCreateError(Format(LoadStr(SFCreateErrorEx), {ExpandFileName(fileName), SysErrorText(error)}));
}

void WriteOutputFile(const std::string& fileName, const std::function<void(std::FILE*)>& write) {
    OutputFile file(std::fopen(fileName.c_str(), "wb"));
    if (!file)
        throw CreateError(fileName, errno);
    try {
        write(file.get());
        CloseOutput(std::move(file));
    } catch (...) {
        // Does nothing when CloseOutput has already taken the file and failed; after a failed
        // write it closes the stream before the name is removed. The first exception then goes on
        // to the caller.
        file.reset();
        ::unlink(fileName.c_str());
        throw;
    }
}
