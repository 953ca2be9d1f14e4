#pragma once
// The surface a render draws into, and writing it to a file whose extension
// names the format.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/gdi/gdi.h"

// A 32-bit top-down DIB section of the raster layer, so that the picture
// limit and the layer's pixel allocation hold for it as for any picture.
// Pixels are 0x00RRGGBB words (B, G, R, unused in memory), top row first,
// rows packed without padding. It starts black.
class RenderedSurface {
  public:
    // Raises EOutOfResources with the layer's reason when it refuses the size.
    RenderedSurface(int width, int height);
    ~RenderedSurface();
    RenderedSurface(RenderedSurface&& other) noexcept;
    RenderedSurface& operator=(RenderedSurface&&) = delete;
    RenderedSurface(const RenderedSurface&) = delete;
    RenderedSurface& operator=(const RenderedSurface&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint32_t* Pixels() const { return pixels_; }
    std::uint32_t* Row(int y) const { return pixels_ + std::size_t(y) * std::size_t(width_); }
    HBITMAP Section() const { return section_; }

  private:
    int width_ = 0;
    int height_ = 0;
    HBITMAP section_{};
    std::uint32_t* pixels_ = nullptr;
};

class TGraphic;
class Exception;
class EFCreateError;

// The error as the error box shows it, on a line of its own on standard error.
void ReportError(const Exception& e);

// Fills the surface with `background` and draws the picture over all of it,
// as the main window's image control draws into its whole area.
void DrawPicture(TGraphic* graphic, RenderedSurface& surface, COLORREF background);

// The error of an output file that cannot be made or opened, naming the file
// and the system's reason (an errno value).
EFCreateError CreateError(const std::string& fileName, int error);
// Makes (or empties) the named file and fills it by `write`. When `write`
// fails the file is removed again, so that a failing render leaves nothing
// behind. Raises EFCreateError naming the file and the system's reason, or
// what `write` raised.
void WriteOutputFile(const std::string& fileName, const std::function<void(std::FILE*)>& write);

// True for the extensions WriteSurface understands (.bmp, .png, .ppm, any case).
bool IsSupportedOutput(const std::string& fileName);
// Writes the surface to `out` in the format the extension of `fileName`
// names; raises Exception with a message on failure.
void WriteSurface(const RenderedSurface& surface, const std::string& fileName, std::FILE* out);
// Writes the surface as PNG; with `alpha` the surface's top bytes are
// premultiplied alpha, written as straight RGBA.
void WritePngSurface(const RenderedSurface& surface, std::FILE* out, bool alpha);
