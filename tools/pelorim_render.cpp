// pelorim-render IN OUT [--size WxH | --natural | --fit N] [--screen-bpp N] [--background RRGGBB]
//                [--no-sandbox]
// pelorim-render --help | --version
//
// Loads IN through the picture holder and the format registry, draws it the
// way the main window's image control does (stretched over the whole
// control), and writes the result to OUT (.bmp, .png or .ppm).
//
// --fit N makes a thumbnail: the picture's larger side becomes N and its
// proportions are kept, shrunk smoothly; icons and codec pictures with alpha
// keep it unless a background is given, other pictures lie on white or the
// given background. OUT is always PNG whatever its name (thumbnailers choose
// the output name).
//
// The process confines itself before it reads the picture's bytes
// (confinement.h), once it has opened its output (confined_output.h);
// --no-sandbox draws unconfined, for debugging, and makes the output only
// once the picture is drawn.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bitmap/bitmap.h"
#include "formats/icon.h"
#include "formats/metafile.h"
#include "formats/picture_units.h"
#include "picture/canvas.h"
#include "picture/colors.h"
#include "picture/picture.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "sandbox/confinement.h"
#include "tools/confined_output.h"
#include "tools/metafile_player_loader.h"
#include "tools/render_output.h"
#include "tools/thumbnail.h"

namespace {

// The main window's image area at its designed client size.
constexpr int kDefaultWidth = 781;
constexpr int kDefaultHeight = 456;

struct Options {
    std::string In;
    std::string Out;
    int Width = kDefaultWidth;
    int Height = kDefaultHeight;
    bool Natural = false;
    int Fit = 0; // the thumbnail's larger side; 0 when not a thumbnail
    int ScreenBpp = 32;
    std::optional<COLORREF> Background;
    bool Confined = true;
};

constexpr const char* kUsage =
    "usage: pelorim-render IN OUT [--size WxH | --natural | --fit N] [--screen-bpp N] [--background RRGGBB]\n"
    "                     [--no-sandbox]\n"
    "  OUT ends in .bmp, .png or .ppm; with --fit it is always written as PNG\n";

constexpr const char* kHelp =
    "\n"
    "Loads the picture IN as Pelorim does and writes what the window's image area\n"
    "would show to OUT.\n"
    "\n"
    "  --size WxH           the image area's size, 781x456 unless given (up to 32768)\n"
    "  --natural            the picture's own size\n"
    "  --fit N              a thumbnail whose larger side is N, proportions kept\n"
    "  --screen-bpp N       the screen's bits per pixel: 1, 4, 8, 16, 24 or 32\n"
    "  --background RRGGBB  the colour around and under the picture, in hexadecimal\n"
    "  --no-sandbox         draw without the renderer's confinement, for debugging\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Exit status: 0 when OUT is written; 1 when IN cannot be loaded or drawn or OUT\n"
    "cannot be written, with the message on standard error; 2 for a wrong call.\n"
    "Confined, a failed render leaves an OUT that existed as it was, a new OUT empty.\n"
    "The manual page pelorim-render(1) says more.\n";

// --help and --version answer on their own, wherever they stand.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::fputs("pelorim-render " PELORIM_VERSION "\n", stdout);
            return 0;
        }
    }
    return std::nullopt;
}

bool ParseInt(std::string_view text, int& value, int base = 10) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr int kMaxSide = 32768;

bool ParseSize(std::string_view text, int& w, int& h) {
    const auto x = text.find('x');
    return x != std::string_view::npos && ParseInt(text.substr(0, x), w) && ParseInt(text.substr(x + 1), h) &&
           w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide;
}

std::optional<Options> ParseArguments(int argc, char** argv) {
    Options o;
    bool sized = false;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--size" && hasValue) {
            if (!ParseSize(argv[++i], o.Width, o.Height))
                return std::nullopt;
            sized = true;
        } else if (arg == "--natural") {
            o.Natural = true;
        } else if (arg == "--no-sandbox") {
            o.Confined = false;
        } else if (arg == "--fit" && hasValue) {
            if (!ParseInt(argv[++i], o.Fit) || o.Fit <= 0 || o.Fit > kMaxSide)
                return std::nullopt;
        } else if (arg == "--screen-bpp" && hasValue) {
            if (!ParseInt(argv[++i], o.ScreenBpp))
                return std::nullopt;
            if (o.ScreenBpp != 1 && o.ScreenBpp != 4 && o.ScreenBpp != 8 && o.ScreenBpp != 16 &&
                o.ScreenBpp != 24 && o.ScreenBpp != 32)
                return std::nullopt;
        } else if (arg == "--background" && hasValue) {
            const std::string_view hex = argv[++i];
            int rgb = 0;
            // Six hexadecimal digits: the number reader alone would take a sign.
            if (hex.size() != 6 || !std::all_of(hex.begin(), hex.end(), IsHexDigit) ||
                !ParseInt(hex, rgb, 16))
                return std::nullopt;
            o.Background = RGB(BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb));
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return std::nullopt;
        } else if (positional == 0) {
            o.In = arg;
            ++positional;
        } else if (positional == 1) {
            o.Out = arg;
            ++positional;
        } else {
            return std::nullopt;
        }
    }
    const int sizings = int(sized) + int(o.Natural) + int(o.Fit > 0);
    if (positional != 2 || sizings > 1 || (o.Fit == 0 && !IsSupportedOutput(o.Out)))
        return std::nullopt;
    return o;
}

RenderedSurface Render(TPicture& picture, const Options& o) {
    RenderedSurface s(o.Natural ? std::max(picture.Width(), 1) : o.Width,
                      o.Natural ? std::max(picture.Height(), 1) : o.Height);
    DrawPicture(picture.Graphic(), s, o.Background ? *o.Background : ColorToRGB(clBtnFace));
    return s;
}

// Metafiles (the registry knows them by their names) are drawn by a module
// loaded for them alone, so that other pictures start without its libraries.
std::unique_ptr<TMetafilePlayback> PlaybackFor(const std::string& fileName, int& argc, char** argv) {
    if (!IsMetafileFileName(fileName))
        return nullptr;
    // PELORIM_METAFILE_PLAYER is the module's path relative to the program's folder.
    return std::make_unique<TMetafilePlayback>(argc, argv, PELORIM_METAFILE_PLAYER);
}

// A thumbnail the cheapest way the file allows.
Thumbnail DrawThumbnail(const Options& o) {
    if (IsJpegFileName(o.In))
        return JpegThumbnail(o.In, o.Fit);
    if (std::optional<Thumbnail> streamed = StreamedTiffThumbnail(o.In, o.Fit, o.Background))
        return std::move(*streamed);
    TPicture picture;
    LoadForThumbnail(picture, o.In, o.Fit);
    return PictureThumbnail(picture, o.Fit, o.Background);
}

Thumbnail DrawView(const Options& o) {
    TPicture picture;
    picture.LoadFromFile(o.In);
    return {Render(picture, o), false};
}

void Write(const Options& o, const Thumbnail& drawn, std::FILE* out) {
    if (o.Fit > 0)
        WritePngSurface(drawn.Surface, out, drawn.Alpha);
    else
        WriteSurface(drawn.Surface, o.Out, out);
}

// The most any encoding of the render's surface can take: five bytes a pixel
// hold the largest (PNG with alpha: four, and a filter byte a row of at least
// one pixel), a sixty-fourth more and 64 KiB the containers' framing.
std::uint64_t MaxOutputBytes(const Options& o) {
    const std::uint64_t pixels = o.Fit > 0   ? std::uint64_t(o.Fit) * std::uint64_t(o.Fit)
                                 : o.Natural ? MaxPictureBytes() / 4
                                             : std::uint64_t(o.Width) * std::uint64_t(o.Height);
    return pixels * 5 + pixels / 64 + 65536;
}

// Fails as loading the picture would, before anything is made: an
// extension no picture kind has, or a file that cannot be opened.
void CheckInput(const std::string& fileName) {
    GraphicClassOfFile(fileName);
    const TFileStream readable(fileName, fmOpenRead | fmShareDenyWrite); // and closed again
}

// Confined: checks the input, loads what drawing needs, opens the output and
// confines the process, then reads and draws the picture and writes it.
// Unconfined, the output file is made only once the picture is drawn.
int RenderPicture(const Options& o, int& argc, char** argv) {
    try {
        if (o.Confined)
            CheckInput(o.In);
        const auto playback = PlaybackFor(o.In, argc, argv);
        std::optional<ConfinedOutput> output;
        if (o.Confined) {
            output.emplace(o.Out);
            Confine({ConfinedProgram::Renderer,
                     {o.In},
                     playback ? playback->FontFolders() : std::vector<std::string>{},
                     MaxOutputBytes(o),
                     kPictureProcessorSeconds});
        }
        const Thumbnail drawn = o.Fit > 0 ? DrawThumbnail(o) : DrawView(o);
        if (output) {
            Write(o, drawn, output->Encoded());
            output->Commit();
        } else {
            WriteOutputFile(o.Out, [&](std::FILE* out) { Write(o, drawn, out); });
        }
    } catch (const Exception& e) {
        ReportError(e);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> answered = AnswerHelpOrVersion(argc, argv))
        return *answered;
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const Options& o = *options;
    SetScreenBitsPerPixel(o.ScreenBpp);
    InitializePictureUnits();
    const int status = RenderPicture(o, argc, argv);
    FinalizePictureUnits();
    return status;
}
