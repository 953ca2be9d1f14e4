// pelorim-render run as a program: 0 when the picture was written, 1 with the
// error box's text on stderr when the picture or the output fails, 2 with the
// usage for arguments it cannot use; the pixels of each output format; and
// the confinement it draws under.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <png.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/child_processes.h"
#include "tests/formats/ico_builder.h"
#include "tests/jpeg_segments.h"
#include "tests/test_files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
// Pixels as 0xRRGGBB, top row first.
using Pixels = std::vector<std::uint32_t>;

struct Picture {
    int width = 0;
    int height = 0;
    Pixels pixels;
};

const std::string kChart = std::string(PELORIM_FIXTURES) + "/metafile/chart.wmf";

// Under AddressSanitizer a process's peak memory holds the sanitizer's own.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELORIM_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(PELORIM_ADDRESS_SANITIZER)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// A 3 x 2 picture: red, green, blue over white, black and a mixed colour.
const Picture kKnown{3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x123456}};

void PutLe(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// A plain 24-bit bottom-up BMP file, written byte by byte.
Bytes Bmp24(const Picture& p) {
    const std::uint32_t stride = (std::uint32_t(p.width) * 3 + 3) & ~3u;
    const std::uint32_t size = stride * std::uint32_t(p.height);
    Bytes out{'B', 'M'};
    PutLe(out, 54 + size, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    for (std::uint32_t v : {40u, std::uint32_t(p.width), std::uint32_t(p.height)})
        PutLe(out, v, 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    for (std::uint32_t v : {0u, size, 0u, 0u, 0u, 0u})
        PutLe(out, v, 4);
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width; ++x)
            PutLe(out, p.pixels[std::size_t(y) * p.width + x], 3); // blue, green, red
        out.resize(out.size() + (stride - std::uint32_t(p.width) * 3), 0);
    }
    return out;
}

// The samples of one pixel of a TIFF written by WriteStripTiff.
using TiffSamples = std::function<Bytes(std::uint32_t x, std::uint32_t y)>;

// The top half red on the left and blue on the right, the bottom half green.
Bytes Halves(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t rgb = y >= height / 2 ? 0x00FF00 : x < width / 2 ? 0xFF0000 : 0x0000FF;
    return {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)};
}

// The TIFF's extra sample: alpha stored straight, or premultiplied.
constexpr std::uint16_t kStraightAlpha = 2, kPremultipliedAlpha = 1;

// Writes an uncompressed TIFF in strips of 16 rows, a row at a time (a
// child's peak memory counts what the test process ever held): RGB, or RGBA
// when `samples` is 4; the halves above unless `pixel` is given; with an
// orientation tag unless `orientation` is 1 (the top row first, left to right).
void WriteStripTiff(const std::string& path, std::uint32_t width, std::uint32_t height,
                    std::uint32_t samples = 3, TiffSamples pixel = {}, std::uint16_t alpha = kStraightAlpha,
                    std::uint16_t orientation = 1) {
    if (!pixel)
        pixel = [width, height](std::uint32_t x, std::uint32_t y) { return Halves(x, y, width, height); };
    const std::uint32_t rowBytes = width * samples, rowsPerStrip = 16;
    const std::uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    const std::uint32_t pixelsAt = 8, tablesAt = pixelsAt + rowBytes * height;
    const std::uint32_t countsAt = tablesAt + 4 * strips, depthsAt = countsAt + 4 * strips,
                        ifdAt = depthsAt + 2 * samples;
    std::ofstream file(path, std::ios::binary);
    auto put = [&file](const Bytes& bytes) {
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    Bytes head{'I', 'I', 42, 0};
    PutLe(head, ifdAt, 4);
    put(head);
    for (std::uint32_t y = 0; y < height; ++y) {
        Bytes row;
        for (std::uint32_t x = 0; x < width; ++x) {
            const Bytes p = pixel(x, y);
            row.insert(row.end(), p.begin(), p.begin() + samples);
        }
        put(row);
    }
    Bytes tail;
    for (std::uint32_t i = 0; i < strips; ++i)
        PutLe(tail, pixelsAt + i * rowsPerStrip * rowBytes, 4);
    for (std::uint32_t i = 0; i < strips; ++i)
        PutLe(tail, std::min(rowsPerStrip, height - i * rowsPerStrip) * rowBytes, 4);
    for (std::uint32_t i = 0; i < samples; ++i)
        PutLe(tail, 8, 2);
    std::vector<std::array<std::uint32_t, 4>> entries = {
        {256, 4, 1, width},
        {257, 4, 1, height},
        {258, 3, samples, depthsAt},
        {259, 3, 1, 1},
        {262, 3, 1, 2},
        // One strip's offset and length are held in the entries themselves.
        {273, 4, strips, strips == 1 ? pixelsAt : tablesAt},
        {274, 3, 1, orientation},
        {277, 3, 1, samples},
        {278, 4, 1, rowsPerStrip},
        {279, 4, strips, strips == 1 ? rowBytes * height : countsAt},
        {284, 3, 1, 1},
    };
    if (samples == 4)
        entries.push_back({338, 3, 1, alpha}); // the fourth sample
    PutLe(tail, std::uint32_t(entries.size()), 2);
    for (const auto& e : entries) {
        PutLe(tail, e[0], 2);
        PutLe(tail, e[1], 2);
        PutLe(tail, e[2], 4);
        PutLe(tail, e[3], 4); // short values sit in the low half, little-endian
    }
    PutLe(tail, 0, 4);
    put(tail);
}

// A metafile's bounds (pixels) and frame (0.01 mm), left, top, right, bottom.
using MetafileBox = std::array<std::uint32_t, 8>;
constexpr MetafileBox kSquareBox = {0, 0, 199, 199, 0, 0, 5292, 5292};

// Writes an enhanced metafile of `count` records, each an ellipse filling the
// whole picture: slow to draw on purpose.
void WriteEllipses(const std::string& path, std::uint32_t count, const MetafileBox& box = kSquareBox) {
    const std::uint32_t size = 108 + 24 * count + 20;
    Bytes header;
    // Type and size, bounds, frame (0.01 mm), signature, version, bytes,
    // records, handles and reserved (16 bits each), description and palette,
    // the reference device in pixels and millimetres, pixel format, OpenGL and
    // micrometres.
    const std::pair<std::uint32_t, int> fields[] = {
        {1, 4},      {108, 4},    {box[0], 4}, {box[1], 4},     {box[2], 4},  {box[3], 4}, {box[4], 4},
        {box[5], 4}, {box[6], 4}, {box[7], 4}, {0x464D4520, 4}, {0x10000, 4}, {size, 4},   {count + 2, 4},
        {1, 2},      {0, 2},      {0, 4},      {0, 4},          {0, 4},       {1920, 4},   {1080, 4},
        {508, 4},    {286, 4},    {0, 4},      {0, 4},          {0, 4},       {508000, 4}, {286000, 4}};
    for (const auto& [value, bytes] : fields)
        PutLe(header, value, bytes);
    Bytes ellipse, end;
    for (std::uint32_t v : {42u, 24u, 0u, 0u, 199u, 199u})
        PutLe(ellipse, v, 4);
    for (std::uint32_t v : {14u, 20u, 0u, 0u, 20u})
        PutLe(end, v, 4);
    std::ofstream file(path, std::ios::binary);
    auto put = [&file](const Bytes& bytes) {
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    put(header);
    for (std::uint32_t i = 0; i < count; ++i)
        put(ellipse);
    put(end);
}

// The C library's allocator that checks each block's bounds as it is freed,
// beside the C library itself; none under AddressSanitizer, which checks more.
std::string CheckingAllocator() {
    Dl_info library{};
    if (kUnderAddressSanitizer || dladdr(reinterpret_cast<void*>(&::free), &library) == 0 ||
        library.dli_fname == nullptr)
        return {};
    const fs::path checking = fs::path(library.dli_fname).parent_path() / "libc_malloc_debug.so.0";
    return fs::exists(checking) ? checking.string() : std::string{};
}

class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() / ("pelorim_render_test_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        Write("known.bmp", Bmp24(kKnown));
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    void Write(const std::string& name, const Bytes& bytes) const { WriteFileBytes(folder_ / name, bytes); }

    struct Outcome {
        int status = -1;
        std::string output;
        std::string errors;
        long peakKiB = 0; // the program's largest resident size
        pid_t pid = 0;
    };
    // Runs pelorim-render with these arguments; names without a slash are in the test folder.
    // `environment` comes before the test's own; `prepare`, when given, runs
    // in the new process before the program starts.
    Outcome Render(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {},
                   const std::string& program = PELORIM_RENDER,
                   const std::function<void()>& prepare = {}) const {
        std::vector<std::string> args{program};
        for (const std::string& a : arguments)
            args.push_back(a.empty() || a[0] == '-' || a.find('/') != std::string::npos ||
                                   a.find('.') == std::string::npos
                               ? a
                               : Path(a));
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string outputFile = Path("stdout.txt");
        const std::string errorsFile = Path("stderr.txt");
        Outcome outcome;
        std::vector<std::string> childEnvironment = ChildEnvironment(environment);
        std::vector<char*> envp;
        for (std::string& e : childEnvironment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errors = ::open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || errors < 0 || dup2(out, 1) < 0 || dup2(errors, 2) < 0)
                _exit(126);
            if (prepare)
                prepare();
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        const bool started = pid > 0;
        int status = 0;
        rusage usage{};
        if (started && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status))
            outcome.status = WEXITSTATUS(status);
        outcome.peakKiB = usage.ru_maxrss;
        outcome.pid = pid;
        std::ifstream output(outputFile);
        outcome.output.assign(std::istreambuf_iterator<char>(output), {});
        std::ifstream errors(errorsFile);
        outcome.errors.assign(std::istreambuf_iterator<char>(errors), {});
        return outcome;
    }

    // `first`, then this process's environment with a runtime folder of the
    // test's own, so that Qt (started for metafile text) has nothing to say on
    // stderr; "XDG_RUNTIME_DIR" alone in `first` leaves that variable unset.
    // Unless `first` preloads a library of its own, the C library's checking
    // allocator is preloaded, so that a write past a buffer of the renderer's
    // stops it instead of passing unseen.
    std::vector<std::string> ChildEnvironment(const std::vector<std::string>& first) const {
        const fs::path runtime = folder_ / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        std::vector<std::string> environment;
        bool withRuntime = true;
        for (const std::string& e : first)
            if (e == "XDG_RUNTIME_DIR")
                withRuntime = false;
            else
                environment.push_back(e);
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0)
                environment.emplace_back(*e);
        if (withRuntime)
            environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        const bool preloads = std::any_of(first.begin(), first.end(),
                                          [](const std::string& e) { return e.starts_with("LD_PRELOAD="); });
        if (const std::string checking = CheckingAllocator(); !checking.empty() && !preloads) {
            environment.insert(environment.begin(),
                               {"LD_PRELOAD=" + checking, "GLIBC_TUNABLES=glibc.malloc.check=3"});
        }
        return environment;
    }

    fs::path folder_;
};

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t Le(const Bytes& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b.at(at + std::size_t(i));
    return v;
}

// The writer's BMP form: a 54-byte header, 24-bit bottom-up rows.
Picture ReadBmp(const std::string& path) {
    const Bytes b = ReadBytes(path);
    Picture p;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Le(b, 10, 4) != 54 || Le(b, 14, 4) != 40 ||
        Le(b, 28, 2) != 24 || Le(b, 2, 4) != b.size())
        return p;
    p.width = int(Le(b, 18, 4));
    p.height = int(Le(b, 22, 4));
    const std::size_t stride = (std::size_t(p.width) * 3 + 3) & ~std::size_t(3);
    if (b.size() != 54 + stride * std::size_t(p.height))
        return {};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels.push_back(Le(b, 54 + std::size_t(p.height - 1 - y) * stride + std::size_t(x) * 3, 3));
    return p;
}

// A PNG file's pixels as 0xAARRGGBB (straight alpha, 255 where the file has
// none), and whether the file keeps alpha.
struct RgbaPicture {
    Picture picture;
    bool alpha = false;
};

RgbaPicture ReadPngRgba(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    RgbaPicture p;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return p;
    p.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    Bytes rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return p;
    p.picture.width = int(image.width);
    p.picture.height = int(image.height);
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        p.picture.pixels.push_back(std::uint32_t(rgba[i + 3]) << 24 | std::uint32_t(rgba[i]) << 16 |
                                   std::uint32_t(rgba[i + 1]) << 8 | rgba[i + 2]);
    return p;
}

// A PNG file of opaque pixels, as 0xRRGGBB.
Picture ReadPng(const std::string& path) {
    Picture p = ReadPngRgba(path).picture;
    for (std::uint32_t& pixel : p.pixels)
        pixel &= 0xFFFFFF;
    return p;
}

// Writes a PNG file of 0xAARRGGBB pixels, with their alpha or without.
void WritePng(const std::string& path, const Picture& p, bool alpha) {
    Bytes samples;
    for (std::uint32_t v : p.pixels) {
        samples.insert(samples.end(), {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
        if (alpha)
            samples.push_back(std::uint8_t(v >> 24));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(p.width);
    image.height = png_uint_32(p.height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_image_write_to_file(&image, path.c_str(), 0, samples.data(), 0, nullptr);
}

Picture ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Picture p;
    in >> magic >> p.width >> p.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255)
        return {};
    for (int i = 0; i < p.width * p.height; ++i) {
        unsigned char rgb[3];
        if (!in.read(reinterpret_cast<char*>(rgb), 3))
            return {};
        p.pixels.push_back(std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2]);
    }
    if (in.peek() != std::ifstream::traits_type::eof())
        return {}; // more than the header says
    return p;
}

// The known picture with each pixel repeated `factor` times across and down.
Picture Enlarged(const Picture& p, int factor) {
    Picture out{p.width * factor, p.height * factor, {}};
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels.push_back(p.pixels[std::size_t(y / factor) * p.width + x / factor]);
    return out;
}

struct OutputCase {
    const char* out;
    std::vector<std::string> sizing;
    int factor; // of the known picture in the output
    Picture (*read)(const std::string&);
};

const OutputCase kOutputs[] = {
    {"out.bmp", {"--natural"}, 1, ReadBmp},     {"out.png", {"--natural"}, 1, ReadPng},
    {"out.ppm", {"--natural"}, 1, ReadPpm},     {"out.bmp", {"--size", "6x4"}, 2, ReadBmp},
    {"out.png", {"--size", "9x6"}, 3, ReadPng},
};

TEST_F(RenderTest, EachOutputFormatHoldsThePicturesPixels) {
    for (const OutputCase& c : kOutputs) {
        std::vector<std::string> args{"known.bmp", c.out};
        args.insert(args.end(), c.sizing.begin(), c.sizing.end());
        const Outcome outcome = Render(args);
        const std::string label = std::string(c.out) + " " + c.sizing.front();
        ASSERT_EQ(outcome.status, 0) << label << ": " << outcome.errors;
        EXPECT_EQ(outcome.errors, "") << label;
        const Picture expected = Enlarged(kKnown, c.factor);
        const Picture written = c.read(Path(c.out));
        EXPECT_EQ(written.width, expected.width) << label;
        EXPECT_EQ(written.height, expected.height) << label;
        EXPECT_EQ(written.pixels, expected.pixels) << label;
    }
}

struct FailureCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* errors; // stderr exactly; "usage" for the usage text
    // Found only once the confined renderer has made its output, which it then
    // cannot remove: it leaves the file empty. Unconfined, the output is made
    // only once the picture is drawn, and removed again when writing it fails.
    bool afterOutputMade = false;
};

// Bytes named as a bitmap that are none.
const Bytes kNotABitmap{'B', 'M', 0x10, 0x20, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
const std::string kTooWideForPng = std::string(PELORIM_FIXTURES) + "/bmp/fuzz_wide_mono_slow_stretch.bmp";

const std::string kUsagePrefix = "usage: pelorim-render IN OUT";

const FailureCase kFailures[] = {
    {"no arguments", {}, 2, "usage"},
    {"one argument", {"known.bmp"}, 2, "usage"},
    {"an unknown option", {"known.bmp", "out.png", "--sharpen"}, 2, "usage"},
    {"an output kind it cannot write", {"known.bmp", "out.gif"}, 2, "usage"},
    {"a size of zero", {"known.bmp", "out.png", "--size", "0x4"}, 2, "usage"},
    {"two sizings", {"known.bmp", "out.png", "--natural", "--fit", "32"}, 2, "usage"},
    {"the smallest thumbnail and another sizing",
     {"known.bmp", "out.png", "--fit", "1", "--size", "4x4"},
     2,
     "usage"},
    {"a screen depth that does not exist", {"known.bmp", "out.png", "--screen-bpp", "12"}, 2, "usage"},
    {"a background that is not RRGGBB", {"known.bmp", "out.png", "--background", "red"}, 2, "usage"},
    {"a background of five digits", {"known.bmp", "out.png", "--background", "12345"}, 2, "usage"},
    {"a background of seven digits", {"known.bmp", "out.png", "--background", "1234567"}, 2, "usage"},
    {"a background with a sign", {"known.bmp", "out.png", "--background", "-12345"}, 2, "usage"},
    // Each option that takes a value, last on the line without it.
    {"--size without its value", {"known.bmp", "out.png", "--size"}, 2, "usage"},
    {"--fit without its value", {"known.bmp", "out.png", "--fit"}, 2, "usage"},
    {"--screen-bpp without its value", {"known.bmp", "out.png", "--screen-bpp"}, 2, "usage"},
    {"--background without its value", {"known.bmp", "out.png", "--background"}, 2, "usage"},
    // Sizes past their bounds, and sizes that are not two numbers.
    {"a width past 32768", {"known.bmp", "out.png", "--size", "32769x1"}, 2, "usage"},
    {"a height past 32768", {"known.bmp", "out.png", "--size", "1x32769"}, 2, "usage"},
    {"a height of zero", {"known.bmp", "out.png", "--size", "4x0"}, 2, "usage"},
    {"a size without its height", {"known.bmp", "out.png", "--size", "4x"}, 2, "usage"},
    {"a size of one number", {"known.bmp", "out.png", "--size", "4"}, 2, "usage"},
    {"a thumbnail past 32768", {"known.bmp", "out.png", "--fit", "32769"}, 2, "usage"},
    {"a thumbnail of zero", {"known.bmp", "out.png", "--fit", "0"}, 2, "usage"},
    {"a third name", {"known.bmp", "out.png", "other.png"}, 2, "usage"},
    {"bytes that are not a bitmap", {"bad.bmp", "out.png"}, 1, "Bitmap image is not valid.\n", true},
    // The TIFF library's complaints are its own: only the box's message is said.
    {"a TIFF cut short", {"cut.tif", "out.png", "--fit", "16"}, 1, "Invalid image.\n", true},
    {"a TIFF cut short, viewed", {"cut.tif", "out.png"}, 1, "Invalid image.\n", true},
    {"an extension no picture kind has",
     {"picture.xyz", "out.png"},
     1,
     "Unknown picture file extension (.xyz)\n"},
    {"an extension no picture kind has, for a thumbnail",
     {"picture.xyz", "out.png", "--fit", "16"},
     1,
     "Unknown picture file extension (.xyz)\n"},
    // Larger than the picture limit: refused by the raster layer before any pixel is touched.
    {"a surface beyond the picture limit",
     {"known.bmp", "out.png", "--size", "32768x32768"},
     1,
     "Not enough memory resources are available to process this command.\n",
     true},
    // The largest thumbnail side the options take, 32768 x 21845 here.
    {"a thumbnail beyond the picture limit",
     {"known.bmp", "out.png", "--fit", "32768"},
     1,
     "Not enough memory resources are available to process this command.\n",
     true},
    // Its frame claims a surface far beyond the limit; once that ended the program unreported.
    {"a metafile drawn at a natural size beyond the limit",
     {std::string(PELORIM_FIXTURES) + "/metafile/fuzz_dib_source_area_overflow.emf", "out.png", "--natural"},
     1,
     "Not enough memory resources are available to process this command.\n",
     true},
    // Drawn, but wider than PNG allows: the output fails as it is encoded.
    {"a picture too wide for a PNG file",
     {kTooWideForPng, "out.png", "--natural"},
     1,
     "libpng warning: Image width exceeds user limit in IHDR\nlibpng error: Invalid IHDR data\n"
     "Stream write error.\n",
     true},
};

TEST_F(RenderTest, FailuresGiveTheirStatusAndMessageAndWriteNoPicture) {
    Write("bad.bmp", kNotABitmap);
    WriteStripTiff(Path("cut.tif"), 4, 4);
    fs::resize_file(Path("cut.tif"), 30); // within its pixels, before its directory
    Write("picture.xyz", Bmp24(kKnown));
    for (const FailureCase& c : kFailures) {
        for (const bool confined : {true, false}) {
            std::vector<std::string> args = c.args;
            if (!confined)
                args.push_back("--no-sandbox");
            const std::string what = std::string(c.what) + (confined ? "" : " (--no-sandbox)");
            const Outcome outcome = Render(args);
            EXPECT_EQ(outcome.status, c.status) << what;
            if (std::string(c.errors) == "usage")
                EXPECT_EQ(outcome.errors.rfind(kUsagePrefix, 0), 0u) << what << ": " << outcome.errors;
            else
                EXPECT_EQ(outcome.errors, c.errors) << what;
            EXPECT_EQ(outcome.output, "") << what;
            if (c.afterOutputMade && confined) {
                EXPECT_TRUE(fs::exists(Path("out.png"))) << what;
                EXPECT_EQ(ReadBytes(Path("out.png")), Bytes{}) << what;
            } else {
                EXPECT_FALSE(fs::exists(Path("out.png"))) << what;
            }
            fs::remove(Path("out.png"));
        }
    }
}

// A file already there under the output's name is replaced only by a
// finished picture, whole, however much longer it was; a render that fails
// leaves it as it was.
TEST_F(RenderTest, AnExistingOutputIsReplacedOnlyByAFinishedPicture) {
    Write("bad.bmp", kNotABitmap);
    const Bytes before(100000, 'x');
    const struct {
        std::vector<std::string> args;
        bool replaced;
    } cases[] = {
        {{"known.bmp", "out.png", "--fit", "64"}, true},
        {{"known.bmp", "out.png", "--fit", "64", "--no-sandbox"}, true},
        {{"bad.bmp", "out.png"}, false},
        {{"bad.bmp", "out.png", "--no-sandbox"}, false},
        // Confined, the encoding fails in memory, before the file is touched.
        {{kTooWideForPng, "out.png", "--natural"}, false},
    };
    ASSERT_EQ(Render({"known.bmp", "fresh.png", "--fit", "64", "--no-sandbox"}).status, 0);
    const Bytes fresh = ReadBytes(Path("fresh.png"));
    ASSERT_FALSE(fresh.empty());
    for (const auto& c : cases) {
        Write("out.png", before);
        const Outcome outcome = Render(c.args);
        const std::string what = c.args.front() + (c.args.back() == "--no-sandbox" ? " (--no-sandbox)" : "");
        EXPECT_EQ(outcome.status, c.replaced ? 0 : 1) << what << ": " << outcome.errors;
        EXPECT_TRUE(ReadBytes(Path("out.png")) == (c.replaced ? fresh : before)) << what;
    }
}

// A thumbnail is written as PNG whatever its name, as thumbnailers choose
// the name: at the smallest size too.
TEST_F(RenderTest, AThumbnailIsAPngFileWhateverItsName) {
    for (const char* fit : {"1", "16"}) {
        const Outcome outcome = Render({"known.bmp", "thumbnail.bmp", "--fit", fit});
        ASSERT_EQ(outcome.status, 0) << fit << ": " << outcome.errors;
        const Picture thumbnail = ReadPng(Path("thumbnail.bmp"));
        EXPECT_EQ(thumbnail.width, std::stoi(fit)) << fit;
    }
}

// A device (or a pipe) takes the picture as it comes; it has no length to set.
TEST_F(RenderTest, APictureCanBeWrittenToADevice) {
    const Outcome outcome = Render({"known.bmp", "/dev/null", "--fit", "16"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "");
}

// A program may be started with no standard input at all, so that the
// first descriptor the renderer opens is the lowest there is (for a TIFF
// read strip by strip, unconfined, the picture's); and the output it makes
// has the permissions any file the user makes has.
TEST_F(RenderTest, ARendererWithoutStandardInputDrawsAndMakesAnOrdinaryFile) {
    WriteStripTiff(Path("strips.tif"), 16, 16);
    for (const bool confined : {true, false}) {
        std::vector<std::string> args{"strips.tif", "out.png", "--fit", "16"};
        if (!confined)
            args.push_back("--no-sandbox");
        fs::remove(Path("out.png"));
        const Outcome outcome = Render(args, {}, PELORIM_RENDER, [] {
            ::close(0);
            ::umask(022);
        });
        EXPECT_EQ(outcome.status, 0) << confined << ": " << outcome.errors;
        EXPECT_EQ(ReadPng(Path("out.png")).width, 16) << confined;
        EXPECT_EQ(fs::status(Path("out.png")).permissions(), fs::perms(0644)) << confined;
    }
}

// --help and --version answer on standard output, wherever they stand, and
// nothing is drawn.
TEST_F(RenderTest, HelpAndVersionAnswerOnStandardOutput) {
    const struct {
        std::vector<std::string> args;
        const char* output; // "usage" for the usage text and the options
    } cases[] = {
        {{"--help"}, "usage"},
        {{"known.bmp", "out.png", "--help"}, "usage"},
        {{"--version"}, "pelorim-render " PELORIM_VERSION "\n"},
        {{"known.bmp", "out.png", "--version"}, "pelorim-render " PELORIM_VERSION "\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Render(c.args);
        EXPECT_EQ(outcome.status, 0) << c.args[0];
        EXPECT_EQ(outcome.errors, "") << c.args[0];
        if (std::string(c.output) == "usage") {
            EXPECT_EQ(outcome.output.rfind(kUsagePrefix, 0), 0u) << outcome.output;
            EXPECT_NE(outcome.output.find("\n  --fit N "), std::string::npos) << outcome.output;
        } else {
            EXPECT_EQ(outcome.output, c.output);
        }
        EXPECT_FALSE(fs::exists(Path("out.png")));
    }
}

// A missing input is found before the output is made.
TEST_F(RenderTest, AMissingInputOrAnUnwritableOutputNamesTheFile) {
    const Outcome missing = Render({"missing.bmp", "out.png"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors,
              "Cannot open file \"" + Path("missing.bmp") + "\". No such file or directory.\n");
    EXPECT_FALSE(fs::exists(Path("out.png")));

    // Opening a FIFO for reading waits for a writer, and a waiting renderer
    // uses no processor time for its limit to stop: each road in fails at once.
    for (const char* name : {"x.bmp", "x.jpg", "x.tif"}) {
        ASSERT_EQ(::mkfifo(Path(name).c_str(), 0600), 0);
        for (const std::vector<std::string>& options : {std::vector<std::string>{},
                                                        {"--no-sandbox"},
                                                        {"--fit", "64"},
                                                        {"--fit", "64", "--no-sandbox"}}) {
            std::vector<std::string> args{name, "out.png"};
            args.insert(args.end(), options.begin(), options.end());
            const Outcome fifo = Render(args);
            EXPECT_EQ(fifo.status, 1) << name << " " << options.size();
            EXPECT_EQ(fifo.errors, "Cannot open file \"" + Path(name) + "\". Not a regular file.\n")
                << name << " " << options.size();
        }
    }

    const std::string unwritable = Path("no-such-folder/out.bmp");
    const Outcome output = Render({"known.bmp", unwritable});
    EXPECT_EQ(output.status, 1);
    EXPECT_EQ(output.errors, "Cannot create file \"" + unwritable + "\". No such file or directory.\n");
}

// A metafile is played, not left as the background.
TEST_F(RenderTest, AMetafileIsDrawn) {
    const std::string chart = std::string(PELORIM_FIXTURES) + "/metafile/chart.wmf";
    const Outcome outcome = Render({chart, "chart.png", "--size", "64x48", "--background", "FFFFFF"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    const Picture written = ReadPng(Path("chart.png"));
    ASSERT_EQ(written.width, 64);
    ASSERT_EQ(written.height, 48);
    EXPECT_GT(std::count_if(written.pixels.begin(), written.pixels.end(),
                            [](std::uint32_t p) { return p != 0xFFFFFF; }),
              64 * 48 / 20);
}

// File managers may run thumbnailers without XDG_RUNTIME_DIR: a metafile's
// thumbnail is still made without a word on stderr, where only a picture's
// failure belongs.
TEST_F(RenderTest, AMetafileThumbnailSaysNothingWithoutARuntimeFolder) {
    const Outcome drawn = Render({kChart, "chart.png", "--fit", "64"}, {"XDG_RUNTIME_DIR"});
    EXPECT_EQ(drawn.status, 0);
    EXPECT_EQ(drawn.errors, "");
    Write("broken.wmf", Bytes(64, 0x55));
    const Outcome broken = Render({"broken.wmf", "broken.png", "--fit", "64"}, {"XDG_RUNTIME_DIR"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.errors, "Metafile is not valid.\n");
}

// A large TIFF of plain strips is read from its file and shrunk strip by
// strip: the thumbnail costs a fraction of the picture's 24 MB (and of its
// 18 MB file), and still shows it the right way up.
TEST_F(RenderTest, APlainTiffThumbnailIsMadeStripByStrip) {
    WriteStripTiff(Path("big.tif"), 3000, 2000);
    const Outcome outcome = Render({"big.tif", "big.png", "--fit", "60"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    if (!kUnderAddressSanitizer) { // its shadow and quarantine are counted too
        EXPECT_LT(outcome.peakKiB, 16 * 1024);
    }
    const Picture thumbnail = ReadPng(Path("big.png"));
    ASSERT_EQ(thumbnail.width, 60);
    ASSERT_EQ(thumbnail.height, 40);
    EXPECT_EQ(thumbnail.pixels[5 * 60 + 5], 0xFF0000u);
    EXPECT_EQ(thumbnail.pixels[5 * 60 + 55], 0x0000FFu);
    EXPECT_EQ(thumbnail.pixels[35 * 60 + 30], 0x00FF00u);
}

// A picture whose every pixel is red in its first half and blue in its
// second, across when it is wider than high, down otherwise.
Picture Split(int width, int height) {
    Picture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels.push_back((width >= height ? x < width / 2 : y < height / 2) ? 0xFF0000u : 0x0000FFu);
    return p;
}

// Thumbnails of pictures a thousand times wider than high or the other way:
// the thin side keeps at least one pixel and is rounded, not cut (25 of
// 1000 at 60 is 1.5 and gives 2), and the halves meet where they should.
// The one-pixel-wide TIFF is shrunk strip by strip, its 1000 rows leaving a
// last band of 40 that must be shrunk too.
TEST_F(RenderTest, ThumbnailsOfExtremeShapesKeepTheirThinSide) {
    Write("wide.bmp", Bmp24(Split(1000, 1)));
    Write("tall.bmp", Bmp24(Split(1, 1000)));
    Write("band.bmp", Bmp24(Split(1000, 25)));
    WriteStripTiff(Path("wide.tif"), 1000, 1); // all green: its top half has no rows
    WriteStripTiff(Path("tall.tif"), 1, 1000); // blue (its left half has no columns) over green
    struct Case {
        const char* file;
        Picture expected;
    } cases[] = {
        {"wide.bmp", Split(60, 1)}, {"tall.bmp", Split(1, 60)},
        {"band.bmp", Split(60, 2)}, {"wide.tif", {60, 1, Pixels(60, 0x00FF00)}},
        {"tall.tif", {1, 60, {}}},
    };
    cases[4].expected.pixels.assign(30, 0x0000FF);
    cases[4].expected.pixels.resize(60, 0x00FF00);
    for (const Case& c : cases) {
        const Outcome outcome = Render({c.file, "thumbnail.png", "--fit", "60"});
        ASSERT_EQ(outcome.status, 0) << c.file << ": " << outcome.errors;
        const Picture thumbnail = ReadPng(Path("thumbnail.png"));
        EXPECT_EQ(thumbnail.width, c.expected.width) << c.file;
        EXPECT_EQ(thumbnail.height, c.expected.height) << c.file;
        EXPECT_EQ(thumbnail.pixels, c.expected.pixels) << c.file;
    }
}

// A TIFF with straight alpha, shrunk strip by strip: premultiplied and then
// laid on the background, each step rounded to the nearest level (201 at
// alpha 128 is 100.9, the grey's 128 under the rest 63.75: 101 + 64 = 165).
TEST_F(RenderTest, AThumbnailWithAlphaIsRoundedOntoItsBackground) {
    WriteStripTiff(Path("alpha.tif"), 2, 1, 4, [](std::uint32_t x, std::uint32_t) {
        return x == 0 ? Bytes{201, 3, 40, 128} : Bytes{10, 20, 30, 255};
    });
    const Outcome outcome = Render({"alpha.tif", "alpha.png", "--fit", "2", "--background", "808080"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    const Picture thumbnail = ReadPng(Path("alpha.png"));
    ASSERT_EQ(thumbnail.width, 2);
    ASSERT_EQ(thumbnail.height, 1);
    EXPECT_EQ(thumbnail.pixels, (Pixels{0xA54254, 0x0A141E}));
}

// Premultiplied colours written straight to PNG, each rounded to the nearest
// level: 1 and 64 at alpha 128 are 1.99 and 127.5 (2 and 128), 127 at 254
// is 127.5 (128); a colour above its alpha, which no premultiplied pixel
// should hold, stops at 255; alpha 255 keeps the colour, alpha 0 leaves none. Straight alpha comes in
// premultiplied, rounded too: 3 at alpha 128 is 1.5 (2), written as 4.
TEST_F(RenderTest, AThumbnailKeepsItsAlphaExactToTheRounding) {
    const struct {
        const char* what;
        std::uint16_t alpha;
        std::vector<Bytes> samples; // red, green, blue, alpha by pixel
        Pixels expected;            // 0xAARRGGBB
    } cases[] = {
        {"premultiplied",
         kPremultipliedAlpha,
         {{1, 64, 200, 128}, {1, 0, 2, 2}, {10, 20, 30, 255}, {5, 6, 7, 0}, {1, 1, 0, 1}, {254, 127, 0, 254}},
         {0x800280FF, 0x028000FF, 0xFF0A141E, 0x00000000, 0x01FFFF00, 0xFEFF8000}},
        {"straight", kStraightAlpha, {{201, 3, 40, 128}, {10, 20, 30, 255}}, {0x80C90428, 0xFF0A141E}},
    };
    for (const auto& c : cases) {
        const auto width = std::uint32_t(c.samples.size());
        WriteStripTiff(
            Path("alpha.tif"), width, 1, 4, [&c](std::uint32_t x, std::uint32_t) { return c.samples[x]; },
            c.alpha);
        const Outcome outcome = Render({"alpha.tif", "alpha.png", "--fit", std::to_string(width)});
        ASSERT_EQ(outcome.status, 0) << c.what << ": " << outcome.errors;
        const RgbaPicture thumbnail = ReadPngRgba(Path("alpha.png"));
        EXPECT_TRUE(thumbnail.alpha) << c.what;
        EXPECT_EQ(thumbnail.picture.pixels, c.expected) << c.what;
    }
}

// An icon and a codec picture with alpha keep it in their thumbnail, unless a
// background is given, which they are then laid on, red, green and blue in
// their places; every other kind lies on white (or that background), and
// so does a codec picture without alpha.
TEST_F(RenderTest, AThumbnailKeepsAlphaOnlyWherePicturesHaveIt) {
    // Half transparent, then opaque.
    const Picture halfClear{2, 1, {0x80402010, 0xFF0A141E}};
    IcoImage image = Sized(2, 1);
    image.pixel = [&halfClear](int x, int) { return halfClear.pixels[std::size_t(x)]; };
    Write("icon.ico", BuildIco({image}));
    WritePng(Path("codec.tif"), halfClear, true);
    // Two rows, the second the other way round.
    const Picture twoRows{
        2, 2, {halfClear.pixels[0], halfClear.pixels[1], halfClear.pixels[1], halfClear.pixels[0]}};
    WritePng(Path("codec-rows.tif"), twoRows, true);
    WritePng(Path("opaque-codec.tif"), halfClear, false);
    const TiffSamples samples = [&halfClear](std::uint32_t x, std::uint32_t) {
        const std::uint32_t v = halfClear.pixels[x];
        return Bytes{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), std::uint8_t(v >> 24)};
    };
    WriteStripTiff(Path("strips.tif"), 2, 1, 4, samples);
    // Turned over: not read strip by strip, but as the viewer reads it.
    WriteStripTiff(Path("turned.tif"), 2, 1, 4, samples, kStraightAlpha, 2);
    WriteStripTiff(Path("opaque.tif"), 2, 1);
    Write("opaque.bmp", Bmp24({2, 1, {0x402010, 0x0A141E}}));
    // 0x40 at alpha 128 over white: 32 and 127 (127.49), and so on.
    const Pixels onWhite{0xFF9F8F87, 0xFF0A141E};
    const struct {
        const char* file;
        std::vector<std::string> background;
        bool alpha;
        Pixels expected; // 0xAARRGGBB
    } cases[] = {
        {"icon.ico", {}, true, halfClear.pixels},
        {"codec.tif", {}, true, halfClear.pixels},
        {"codec-rows.tif", {}, true, twoRows.pixels},
        {"strips.tif", {}, true, halfClear.pixels},
        {"turned.tif", {}, true, {0xFF0A141E, 0x80402010}},
        {"icon.ico", {"--background", "FFFFFF"}, false, onWhite},
        {"strips.tif", {"--background", "FFFFFF"}, false, onWhite},
        {"turned.tif", {"--background", "FFFFFF"}, false, {0xFF0A141E, onWhite[0]}},
        // Over 0x10, 0x20, 0x30: 32 + 8, 16 + 16, 8 + 24.
        {"codec.tif", {"--background", "102030"}, false, {0xFF282020, 0xFF0A141E}},
        {"opaque-codec.tif", {}, false, {0xFF402010, 0xFF0A141E}},
        {"opaque.tif", {}, false, {0xFF00FF00, 0xFF00FF00}},
        {"opaque.bmp", {}, false, {0xFF402010, 0xFF0A141E}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{c.file, "thumbnail.png", "--fit", "2"};
        args.insert(args.end(), c.background.begin(), c.background.end());
        const std::string what = c.file + (c.background.empty() ? "" : " on " + c.background.back());
        const Outcome outcome = Render(args);
        ASSERT_EQ(outcome.status, 0) << what << ": " << outcome.errors;
        const RgbaPicture thumbnail = ReadPngRgba(Path("thumbnail.png"));
        EXPECT_EQ(thumbnail.alpha, c.alpha) << what;
        EXPECT_EQ(thumbnail.picture.pixels, c.expected) << what;
    }
}

// An icon's thumbnail is drawn from the smallest of its images that covers
// the thumbnail's side, in whatever order the file lists them, so that it is
// only ever shrunk (an image covers it only with its shorter side); from the
// one nearest the side where none does.
TEST_F(RenderTest, AnIconThumbnailIsDrawnFromTheSmallestImageThatCoversIt) {
    const auto solid = [](int width, int height, std::uint32_t colour) {
        IcoImage image = Sized(width, height);
        image.pixel = [colour](int, int) { return 0xFF000000u | colour; };
        return image;
    };
    Write("sizes.ico", BuildIco({solid(48, 48, 0x00FF00), solid(256, 256, 0x0000FF), solid(64, 16, 0xFFFF00),
                                 solid(16, 16, 0xFF0000)}));
    const struct {
        int fit;
        std::uint32_t colour;
    } cases[] = {{8, 0xFF0000},  {16, 0xFF0000}, {17, 0x00FF00},  {47, 0x00FF00}, {48, 0x00FF00},
                 {49, 0x0000FF}, {64, 0x0000FF}, {256, 0x0000FF}, {300, 0x0000FF}};
    for (const auto& c : cases) {
        const Outcome outcome = Render({"sizes.ico", "thumbnail.png", "--fit", std::to_string(c.fit)});
        ASSERT_EQ(outcome.status, 0) << c.fit << ": " << outcome.errors;
        const Picture thumbnail = ReadPng(Path("thumbnail.png"));
        ASSERT_EQ(thumbnail.width, c.fit);
        ASSERT_EQ(thumbnail.height, c.fit);
        EXPECT_EQ(thumbnail.pixels[std::size_t(c.fit / 2) * std::size_t(c.fit) + std::size_t(c.fit / 2)],
                  c.colour)
            << "at " << c.fit;
    }
}

// Where the stored pixel (x, y) of a TIFF of each orientation shows in a
// picture of the given visual size.
std::pair<std::uint32_t, std::uint32_t> Shown(int orientation, std::uint32_t x, std::uint32_t y,
                                              std::uint32_t width, std::uint32_t height) {
    switch (orientation) {
    case 2: // rows from the top, each from the right
        return {width - 1 - x, y};
    case 3:
        return {width - 1 - x, height - 1 - y};
    case 4:
        return {x, height - 1 - y};
    case 5: // rows are columns from the left, each from the top
        return {y, x};
    case 6:
        return {width - 1 - y, x};
    case 7:
        return {width - 1 - y, height - 1 - x};
    case 8:
        return {y, height - 1 - x};
    default:
        return {x, y};
    }
}

// A TIFF shows the right way up whichever corner its rows start from: the
// same 40 x 20 picture stored in each of the eight orientations (rows that
// are columns for the last four) gives the same thumbnail.
TEST_F(RenderTest, ATiffThumbnailIsTurnedByItsOrientation) {
    constexpr std::uint32_t kWidth = 40, kHeight = 20;
    // A picture no turn or mirror leaves as it was: a corner of its own colour.
    const auto visual = [](std::uint32_t x, std::uint32_t y) {
        return x < 4 && y < 4 ? Bytes{255, 255, 0} : Halves(x, y, kWidth, kHeight);
    };
    Picture expected{int(kWidth), int(kHeight), {}};
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const Bytes rgb = visual(x, y);
            expected.pixels.push_back(std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2]);
        }
    for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
        const bool turned = orientation >= 5;
        WriteStripTiff(
            Path("turned.tif"), turned ? kHeight : kWidth, turned ? kWidth : kHeight, 3,
            [&](std::uint32_t x, std::uint32_t y) {
                const auto [vx, vy] = Shown(orientation, x, y, kWidth, kHeight);
                return visual(vx, vy);
            },
            kStraightAlpha, orientation);
        const Outcome outcome = Render({"turned.tif", "thumbnail.png", "--fit", std::to_string(kWidth)});
        ASSERT_EQ(outcome.status, 0) << "orientation " << orientation << ": " << outcome.errors;
        const Picture thumbnail = ReadPng(Path("thumbnail.png"));
        EXPECT_EQ(thumbnail.width, expected.width) << "orientation " << orientation;
        EXPECT_EQ(thumbnail.pixels, expected.pixels) << "orientation " << orientation;
    }
}

// The options' sizes at their bounds are taken, a picture without a height
// (a metafile whose frame is flat) is drawn at its natural size one pixel
// high, and each screen depth the help lists draws with the colours that
// depth has.
TEST_F(RenderTest, SizesAtTheirBoundsAndEveryScreenDepthAreTaken) {
    WriteEllipses(Path("flat.emf"), 0, {0, 0, 40, 0, 0, 0, 1000, 0});
    const struct {
        const char* input;
        std::vector<std::string> sizing;
        int width, height;
    } sizes[] = {
        // The main window's image area at its designed size.
        {"known.bmp", {}, 781, 456},
        {"known.bmp", {"--size", "32768x1"}, 32768, 1},
        {"known.bmp", {"--size", "1x32768"}, 1, 32768},
        {"flat.emf", {"--natural"}, 38, 1},
    };
    for (const auto& c : sizes) {
        std::vector<std::string> args{c.input, "out.bmp"};
        args.insert(args.end(), c.sizing.begin(), c.sizing.end());
        const std::string what = c.sizing.empty() ? "no sizing" : c.sizing.back();
        const Outcome outcome = Render(args);
        ASSERT_EQ(outcome.status, 0) << what << ": " << outcome.errors;
        const Picture written = ReadBmp(Path("out.bmp"));
        EXPECT_EQ(written.width, c.width) << what;
        EXPECT_EQ(written.height, c.height) << what;
    }
    const std::string photo = std::string(PELORIM_FIXTURES) + "/jpeg/color_baseline.jpg";
    for (const int depth : {1, 4, 8, 16, 24, 32}) {
        const Outcome outcome =
            Render({photo, "out.ppm", "--natural", "--screen-bpp", std::to_string(depth)});
        ASSERT_EQ(outcome.status, 0) << depth << ": " << outcome.errors;
        const Pixels pixels = ReadPpm(Path("out.ppm")).pixels;
        const std::size_t colours = std::set<std::uint32_t>(pixels.begin(), pixels.end()).size();
        if (depth <= 8)
            EXPECT_LE(colours, 1u << depth) << depth;
        else
            EXPECT_GT(colours, 256u) << depth;
        EXPECT_GT(colours, depth == 1 ? 1u : 8u) << depth;
    }
}

// The background, given as RRGGBB in digits and letters of either case, is
// what the view shows around a picture that does not fill it (an icon, drawn
// at its own size in the corner), and what a thumbnail shows through the
// clear corners of an icon.
TEST_F(RenderTest, TheBackgroundIsReadRedFirst) {
    const std::string icon = std::string(PELORIM_FIXTURES) + "/ico/landscape_multi.ico";
    const Outcome view = Render({icon, "out.ppm", "--size", "100x100", "--background", "09aAfF"});
    ASSERT_EQ(view.status, 0) << view.errors;
    EXPECT_EQ(ReadPpm(Path("out.ppm")).pixels.back(), 0x09AAFFu);
    const Outcome thumbnail = Render({icon, "out.png", "--fit", "64", "--background", "102030"});
    ASSERT_EQ(thumbnail.status, 0) << thumbnail.errors;
    const RgbaPicture flattened = ReadPngRgba(Path("out.png"));
    EXPECT_FALSE(flattened.alpha);
    ASSERT_EQ(flattened.picture.width, 64);
    EXPECT_EQ(flattened.picture.pixels.front(), 0xFF102030u);
    // Without one: the face colour of buttons around the view, white under a thumbnail.
    ASSERT_EQ(Render({icon, "out.ppm", "--size", "100x100"}).status, 0);
    EXPECT_EQ(ReadPpm(Path("out.ppm")).pixels.back(), 0xF0F0F0u);
    // A flat metafile has no proportions to keep: its thumbnail fills the square.
    WriteEllipses(Path("flat.emf"), 0, {0, 0, 40, 0, 0, 0, 1000, 0});
    ASSERT_EQ(Render({"flat.emf", "out.png", "--fit", "8"}).status, 0);
    const RgbaPicture empty = ReadPngRgba(Path("out.png"));
    EXPECT_EQ(empty.picture.width, 8);
    EXPECT_EQ(empty.picture.pixels, Pixels(64, 0xFFFFFFFF));
}

// Metafiles are drawn by a module the program loads for them alone; other
// pictures load neither it nor Qt. The loader's trace lists every library a
// run opens.
TEST_F(RenderTest, OnlyAMetafileLoadsThePlayerModuleAndQt) {
    const Outcome bitmap = Render({"known.bmp", "out.bmp"}, {"LD_DEBUG=files"});
    ASSERT_EQ(bitmap.status, 0) << bitmap.errors;
    ASSERT_NE(bitmap.errors.find("libc.so"), std::string::npos) << "no loader trace";
    EXPECT_EQ(bitmap.errors.find("libQt6"), std::string::npos);
    EXPECT_EQ(bitmap.errors.find("pelorim-metafile-player"), std::string::npos);
    // Nor does a bitmap's thumbnail load the TIFF library, which only a TIFF needs.
    const Outcome thumbnail = Render({"known.bmp", "out.png", "--fit", "16"}, {"LD_DEBUG=files"});
    ASSERT_EQ(thumbnail.status, 0) << thumbnail.errors;
    ASSERT_NE(thumbnail.errors.find("libc.so"), std::string::npos) << "no loader trace";
    EXPECT_EQ(thumbnail.errors.find("libtiff"), std::string::npos);

    const Outcome chart = Render({kChart, "chart.bmp", "--size", "300x200"}, {"LD_DEBUG=files"});
    ASSERT_EQ(chart.status, 0) << chart.errors;
    EXPECT_NE(chart.errors.find("pelorim-metafile-player"), std::string::npos);
    EXPECT_NE(chart.errors.find("libQt6Gui"), std::string::npos);
    EXPECT_EQ(ReadBmp(Path("chart.bmp")).pixels[139 * 300 + 69], 0xC02020u); // inside the first bar
}

// The module is taken from its one place beside the program's folder, never
// from the program's own folder or a library path the environment names.
TEST_F(RenderTest, AMetafileFailsWhenThePlayerModuleIsNotInItsPlace) {
    fs::create_directories(folder_ / "bin");
    const fs::path program = folder_ / "bin/pelorim-render";
    fs::copy_file(PELORIM_RENDER, program);
    fs::copy_file(PELORIM_METAFILE_PLAYER, folder_ / "bin" / fs::path(PELORIM_METAFILE_PLAYER).filename());

    const Outcome outcome =
        Render({kChart, "chart.bmp"}, {"LD_LIBRARY_PATH=" + (folder_ / "bin").string()}, program.string());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors.rfind("Cannot draw metafiles: ", 0), 0u) << outcome.errors;
    EXPECT_NE(outcome.errors.find("pelorim-metafile-player"), std::string::npos) << outcome.errors;
    EXPECT_FALSE(fs::exists(Path("chart.bmp")));

    // Bitmaps do not need it.
    EXPECT_EQ(Render({"known.bmp", "out.bmp"}, {}, program.string()).status, 0);
}

// ---- Confinement ------------------------------------------------------------

const std::string kFaces = std::string(PELORIM_SOURCE_TREE) + "/fuzz/corpus/emf/seed_faces.emf";

// One picture of each kind the readers know; one EMF draws text in every face
// metafiles commonly name, each from its own font file, and the drawing of the
// other starts threads of the toolkit.
const std::string kEveryKind[] = {
    "known.bmp",
    std::string(PELORIM_FIXTURES) + "/jpeg/color_baseline.jpg",
    std::string(PELORIM_FIXTURES) + "/ico/landscape_multi.ico",
    std::string(PELORIM_FIXTURES) + "/tiff/alpha_disc.tif",
    kChart,
    kFaces,
    std::string(PELORIM_SOURCE_TREE) + "/fuzz/corpus/emf/seed_shapes_paths.emf",
};

// Confinement takes nothing away that drawing needs: the libraries loaded
// late, the font configuration and every font file the text names.
TEST_F(RenderTest, EveryKindIsDrawnTheSameConfinedAsUnconfined) {
    for (const std::string& input : kEveryKind) {
        for (const std::vector<std::string>& sizing :
             {std::vector<std::string>{"--fit", "256"}, std::vector<std::string>{"--size", "300x200"}}) {
            const std::string what = input + " " + sizing.front();
            std::vector<std::string> confined{input, "confined.png"}, unconfined{input, "unconfined.png"};
            confined.insert(confined.end(), sizing.begin(), sizing.end());
            unconfined.insert(unconfined.end(), sizing.begin(), sizing.end());
            unconfined.push_back("--no-sandbox");
            const Outcome drawn = Render(confined);
            ASSERT_EQ(drawn.status, 0) << what << ": " << drawn.errors;
            EXPECT_EQ(drawn.errors, "") << what;
            ASSERT_EQ(Render(unconfined).status, 0) << what;
            const Bytes written = ReadBytes(Path("confined.png"));
            EXPECT_GT(written.size(), 100u) << what;
            EXPECT_EQ(written, ReadBytes(Path("unconfined.png"))) << what;
        }
    }
}

// The door probe's report (a test library preloaded into the renderer, which
// tries each door as each of its processes exits, after the picture was
// parsed): each door's outcome by door, for each process by its id.
std::map<std::string, std::map<std::string, std::string>> DoorsByProcess(const std::string& report) {
    std::map<std::string, std::map<std::string, std::string>> processes;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string process, word;
        words >> process;
        while (words >> word)
            processes[process][word.substr(0, word.find('='))] = word.substr(word.find('=') + 1);
    }
    return processes;
}

// What the confined renderer must not do: read, list or write the user's
// files or a system file it has no use for, write its picture, make,
// rename or remove anything, start a process or a program, open a socket, signal another process.
const char* const kShutDoors[] = {"read",  "list",   "read-system", "write", "write-picture", "create",
                                  "mkdir", "rename", "remove",      "fork",  "exec",          "execve",
                                  "inet",  "inet6",  "unix",        "signal"};
// What drawing needs, open to it confined too: the picture, files and
// folders below /usr, the loader's index.
const char* const kOpenPlaces[] = {"read-picture", "read-usr", "list-usr", "read-loader-index"};

// A file manager's process has no capabilities, and neither has the
// renderer it starts: a process with them could confine itself without
// giving up privileges first. Where the tests run as root they are dropped
// from the bounding set, so that the program started gets none.
void WithoutCapabilities() {
    for (int capability = 0; capability < 64; ++capability)
        prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
}

class DoorTest : public RenderTest {
  protected:
    // Runs the renderer with the probe and returns its report; the folder
    // stands in for the user's home, home.txt for the user's files.
    // `prepare` runs in the new process before the renderer starts, which
    // has no capabilities unless `withCapabilities` says so.
    std::map<std::string, std::map<std::string, std::string>> Probe(const std::vector<std::string>& arguments,
                                                                    pid_t& started,
                                                                    const std::function<void()>& prepare = {},
                                                                    bool withCapabilities = false) {
        // The probe in an unconfined process gets through and changes the folder.
        for (const char* made : {"new.txt", "new-folder"})
            fs::remove_all(folder_ / made);
        Write("home.txt", Bytes{'k', 'e', 'y'});
        const int report = ::open(Path("doors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        EXPECT_GE(report, 0);
        const Outcome outcome =
            Render(arguments,
                   {"LD_PRELOAD=" PELORIM_DOOR_PROBE,
                    "PELORIM_TEST_DOOR_PROBE=" + std::to_string(report) + " " + folder_.string()},
                   PELORIM_RENDER, [&prepare, withCapabilities] {
                       if (!withCapabilities)
                           WithoutCapabilities();
                       if (prepare)
                           prepare();
                   });
        ::close(report);
        EXPECT_EQ(outcome.status, 0) << arguments.front() << ": " << outcome.errors;
        EXPECT_EQ(outcome.errors, "") << arguments.front();
        EXPECT_GT(ReadPng(Path("out.png")).width, 0) << arguments.front();
        started = outcome.pid;
        return DoorsByProcess(ReadText(Path("doors.txt")));
    }
};

// Once confined, the renderer can reach none of the user's files, programs or
// network, and each attempt is an error it survives: the picture is still
// drawn. What drawing needs stays open. It is one process, the one that was
// started and parsed the picture.
TEST_F(DoorTest, TheConfinedRendererFindsEveryDoorShut) {
    for (const std::string& input : {std::string("known.bmp"), kChart}) {
        pid_t started = 0;
        const auto processes = Probe({input, "out.png", "--fit", "64"}, started);
        ASSERT_EQ(processes.size(), 1u) << input;
        ASSERT_TRUE(processes.contains("pid=" + std::to_string(started))) << input;
        const auto& doors = processes.at("pid=" + std::to_string(started));
        for (const char* door : kShutDoors) {
            ASSERT_TRUE(doors.contains(door)) << input << ": " << door;
            EXPECT_TRUE(doors.at(door) == "EPERM" || doors.at(door) == "EACCES")
                << input << ": " << door << " " << doors.at(door);
        }
        EXPECT_EQ(doors.at("itself"), "open") << input;
        for (const char* place : kOpenPlaces)
            EXPECT_EQ(doors.contains(place) ? doors.at(place) : "", "open") << input << ": " << place;
    }
}

// The limits, each as the kernel keeps it (soft:hard): processor seconds
// with a second's grace for the signal, an address space of four pictures
// at the limit and a gibibyte, output no larger than the largest encoding
// of the surface the options ask for, and no core file. Limits set lower by
// whoever started the renderer are kept.
TEST_F(DoorTest, TheRendererRunsUnderItsLimitsAndKeepsLowerOnes) {
    using Limits = std::vector<std::pair<int, rlimit>>;
    const struct {
        const char* what;
        std::vector<std::string> sizing;
        Limits start;
        std::map<std::string, std::string> expected;
    } cases[] = {
        // 64 x 64 pixels at five bytes, a sixty-fourth more, 64 KiB.
        {"a thumbnail",
         {"--fit", "64"},
         {},
         {{"cpu", "30:31"}, {"fsize", "86080:86080"}, {"core", "0:0"}, {"as", "5368709120:5368709120"}}},
        {"a view", {"--size", "300x200"}, {}, {{"fsize", "366473:366473"}}},
        // As large as the picture limit allows.
        {"the picture's own size", {"--natural"}, {}, {{"fsize", "1346437120:1346437120"}}},
        {"lower limits",
         {"--fit", "64"},
         {{RLIMIT_CPU, {10, 20}}, {RLIMIT_FSIZE, {50000, 60000}}, {RLIMIT_AS, {3ULL << 30, 4ULL << 30}}},
         {{"cpu", "10:20"}, {"fsize", "50000:60000"}, {"as", "3221225472:4294967296"}}},
        // Each half of a pair is lowered on its own.
        {"soft limits below the render's and hard ones above",
         {"--fit", "64"},
         {{RLIMIT_CPU, {25, 100}}, {RLIMIT_FSIZE, {50000, 90000}}, {RLIMIT_CORE, {1 << 20, RLIM_INFINITY}}},
         {{"cpu", "25:31"}, {"fsize", "50000:86080"}, {"core", "0:0"}}},
        {"a hard limit at the render's soft one",
         {"--fit", "64"},
         {{RLIMIT_CPU, {30, 30}}},
         {{"cpu", "30:30"}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"known.bmp", "out.png"};
        args.insert(args.end(), c.sizing.begin(), c.sizing.end());
        pid_t started = 0;
        // Where the tests run as root, a renderer that may raise its hard
        // limits still does not.
        const auto processes = Probe(
            args, started,
            [&c] {
                for (const auto& [resource, limit] : c.start)
                    setrlimit(resource, &limit);
            },
            true);
        const auto& report = processes.at("pid=" + std::to_string(started));
        for (const auto& [limit, expected] : c.expected) {
            if (limit == "as" && kUnderAddressSanitizer)
                continue; // its shadow memory needs the address space unlimited
            EXPECT_EQ(report.contains(limit) ? report.at(limit) : "", expected) << c.what << ": " << limit;
        }
    }
}

// Where Landlock cannot scope signals (Debian 12's kernel), the system-call
// filter alone keeps them within the process: the test makes Landlock look
// missing.
TEST_F(DoorTest, WithoutLandlockTheFilterStillSendsSignalsOnlyToItself) {
    const auto withoutLandlock = [] {
        scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(landlock_create_ruleset), 0);
        if (seccomp_load(filter) != 0)
            _exit(125);
        seccomp_release(filter);
    };
    pid_t started = 0;
    const auto processes = Probe({"known.bmp", "out.png", "--fit", "64"}, started, withoutLandlock);
    ASSERT_TRUE(processes.contains("pid=" + std::to_string(started)));
    const auto& doors = processes.at("pid=" + std::to_string(started));
    EXPECT_EQ(doors.at("signal"), "EPERM");
    EXPECT_EQ(doors.at("itself"), "open");
    // Landlock was what refused these: the filter alone lets them fail only as files.
    EXPECT_EQ(doors.at("read"), "open");
}

// --no-sandbox confines nothing: the probe finds every door open in the one
// process.
TEST_F(DoorTest, WithoutTheSandboxEveryDoorIsOpen) {
    pid_t started = 0;
    const auto processes = Probe({"known.bmp", "out.png", "--fit", "64", "--no-sandbox"}, started);
    ASSERT_EQ(processes.size(), 1u);
    ASSERT_TRUE(processes.contains("pid=" + std::to_string(started)));
    const auto& doors = processes.at("pid=" + std::to_string(started));
    for (const char* door : kShutDoors)
        EXPECT_EQ(doors.contains(door) ? doors.at(door) : "", "open") << door;
}

// A file built to run long (its 200,000 fills take seconds) is stopped by the
// renderer's limit of processor time, and an output larger than the limit on
// output fails as it is written; either leaves the output it made empty, never
// half-written. The test starts the renderer with lower limits, which the
// renderer keeps: it only ever lowers limits.
TEST_F(RenderTest, ARenderStoppedByItsLimitsLeavesItsOutputEmpty) {
    WriteEllipses(Path("slow.emf"), 200000);
    const struct {
        const char* limit;
        const char* input;
        const char* output;
        std::vector<std::string> sizing;
        const char* errors;
    } cases[] = {
        {"--cpu=1:unlimited",
         "slow.emf",
         "out.png",
         {"--fit", "256"},
         "The renderer stopped: CPU time limit exceeded.\n"},
        // 180,054 bytes of BMP.
        {"--fsize=10000", "known.bmp", "out.bmp", {"--size", "300x200"}, "Stream write error.\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{c.limit, "--", PELORIM_RENDER, Path(c.input), Path(c.output)};
        args.insert(args.end(), c.sizing.begin(), c.sizing.end());
        const Outcome outcome = Render(args, {}, "/usr/bin/prlimit");
        EXPECT_EQ(outcome.status, 1) << c.limit;
        EXPECT_EQ(outcome.errors, c.errors) << c.limit;
        EXPECT_TRUE(fs::exists(Path(c.output))) << c.limit;
        EXPECT_EQ(ReadBytes(Path(c.output)), Bytes{}) << c.limit;
    }
}

// The font files a metafile's text needs are read from wherever the font
// configuration keeps them, a folder of the user's own as well as the
// system's: here a configuration that knows only fonts copied into the test's
// folder.
TEST_F(RenderTest, FontsAreReadFromTheFoldersTheFontConfigurationNames) {
    fs::create_directories(folder_ / "fonts");
    for (const char* font :
         {"truetype/liberation2/LiberationSans-Regular.ttf", "truetype/dejavu/DejaVuSans.ttf"})
        fs::copy_file(fs::path("/usr/share/fonts") / font, folder_ / "fonts" / fs::path(font).filename());
    std::ofstream(Path("fonts.conf"))
        << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (folder_ / "fonts").string() << "</dir><cachedir>"
        << (folder_ / "font-cache").string() << "</cachedir></fontconfig>\n";
    const std::vector<std::string> configuration{"FONTCONFIG_FILE=" + Path("fonts.conf")};
    const Outcome drawn = Render({kFaces, "confined.png", "--size", "300x200"}, configuration);
    ASSERT_EQ(drawn.status, 0) << drawn.errors;
    ASSERT_EQ(Render({kFaces, "unconfined.png", "--size", "300x200", "--no-sandbox"}, configuration).status,
              0);
    EXPECT_EQ(ReadBytes(Path("confined.png")), ReadBytes(Path("unconfined.png")));
    // Those fonts drew it, not the system's.
    ASSERT_EQ(Render({kFaces, "system.png", "--size", "300x200", "--no-sandbox"}).status, 0);
    EXPECT_NE(ReadBytes(Path("confined.png")), ReadBytes(Path("system.png")));
}

// Whether the process holds the file open (the kernel names it by its real path).

// A disk that fills up while the picture is written: confined, the output
// is left empty (the renderer cannot remove it); unconfined, it is removed.
// The test gives the renderer a file system of its own, 16 KiB large, in
// namespaces of its own; where none can be made it is skipped.
TEST_F(RenderTest, AWriteThatFailsPartWayLeavesNoHalfWrittenPicture) {
    const fs::path small = folder_ / "small";
    fs::create_directories(small);
    const std::string input = Path("known.bmp"), output = (small / "out.bmp").string(),
                      result = Path("result.txt");
    for (const bool confined : {true, false}) {
        fs::remove(result);
        const pid_t child = fork();
        if (child == 0) {
            const uid_t uid = getuid();
            const gid_t gid = getgid();
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                _exit(77);
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
            if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") != 0)
                _exit(77);
            const pid_t renderer = fork();
            if (renderer == 0) {
                const int errors = ::open(Path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(errors, 2);
                // 180,054 bytes of BMP.
                execl(PELORIM_RENDER, PELORIM_RENDER, input.c_str(), output.c_str(), "--size", "300x200",
                      confined ? nullptr : "--no-sandbox", nullptr);
                _exit(127);
            }
            int status = 0;
            waitpid(renderer, &status, 0);
            struct stat written {};
            std::ofstream(result) << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << " "
                                  << (::stat(output.c_str(), &written) == 0 ? written.st_size : -1);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "no namespaces of the test's own here";
        EXPECT_EQ(ReadText(result), confined ? "1 0" : "1 -1") << confined;
        EXPECT_EQ(ReadText(Path("stderr.txt")), "Stream write error.\n") << confined;
    }
}

// A file manager that gives up on a thumbnail stops the process it started,
// while it draws: the output it had opened is left as it was, a file that
// existed with its bytes and a new one empty, never half-written.
TEST_F(RenderTest, ARendererStoppedFromOutsideLeavesItsOutputAsItWas) {
    WriteEllipses(Path("slow.emf"), 200000);
    const std::string input = Path("slow.emf"), output = Path("out.png");
    for (const bool existed : {false, true}) {
        const Bytes before = existed ? Bytes(100000, 'x') : Bytes{};
        fs::remove(output);
        if (existed)
            Write("out.png", before);
        const pid_t renderer = fork();
        if (renderer == 0) {
            execl(PELORIM_RENDER, PELORIM_RENDER, input.c_str(), output.c_str(), "--fit", "256", nullptr);
            _exit(127);
        }
        ASSERT_GT(renderer, 0);
        bool opened = false;
        for (int wait = 0; wait < 500 && !opened; ++wait) {
            opened = HoldsOpen(renderer, output);
            if (!opened)
                usleep(10000);
        }
        ::kill(renderer, SIGKILL);
        int status = 0;
        waitpid(renderer, &status, 0);
        ASSERT_TRUE(opened) << "the renderer never opened its output";
        EXPECT_TRUE(WIFSIGNALED(status)) << "the render ended before it was stopped";
        EXPECT_TRUE(ReadBytes(output) == before) << (existed ? "an existing output" : "a new output");
    }
}

// On a kernel without Landlock or seccomp (older ones, some containers) the
// renderer draws as it always has, and says nothing: a thumbnailer's
// standard error is read as the picture's failure. The test makes the kernel
// look like one: the calls that set them up fail as they fail there.
TEST_F(RenderTest, WithoutLandlockOrSeccompThePictureIsDrawnWithoutAWord) {
    const auto olderKernel = [] {
        scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(landlock_create_ruleset), 0);
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(seccomp), 0);
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(EINVAL), SCMP_SYS(prctl), 1,
                         SCMP_A0(SCMP_CMP_EQ, PR_SET_SECCOMP, 0));
        if (seccomp_load(filter) != 0)
            _exit(125);
        seccomp_release(filter);
    };
    for (const std::string& input : {std::string("known.bmp"), kChart}) {
        const Outcome drawn = Render({input, "out.png", "--fit", "64"}, {}, PELORIM_RENDER, olderKernel);
        EXPECT_EQ(drawn.status, 0) << input;
        EXPECT_EQ(drawn.errors, "") << input;
        ASSERT_EQ(Render({input, "unconfined.png", "--fit", "64", "--no-sandbox"}).status, 0) << input;
        EXPECT_EQ(ReadBytes(Path("out.png")), ReadBytes(Path("unconfined.png"))) << input;
    }
}

// A photograph stored sideways with its Exif orientation is drawn upright at
// its own size and in its thumbnail, as the viewer shows it: stored red
// left of blue and turned a quarter clockwise, red is on top.
TEST_F(RenderTest, APhotographIsDrawnUprightAsItsOrientationSays) {
    const Bytes sideways = jpeg_segments::Encode(
        48, 16, 3, [](int x, int, int k) { return std::uint8_t((x < 24) == (k == 0) ? 255 : 0); });
    Write("portrait.jpg", jpeg_segments::WithOrientation(sideways, 6));
    const auto reddish = [](std::uint32_t p) { return (p >> 16 & 0xFF) > 200 && (p & 0xFF) < 50; };
    const auto bluish = [](std::uint32_t p) { return (p >> 16 & 0xFF) < 50 && (p & 0xFF) > 200; };
    struct Case {
        std::vector<std::string> options;
        int width, height;
    } cases[] = {{{"--natural"}, 16, 48}, {{"--fit", "24"}, 8, 24}};
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"portrait.jpg", "portrait.png"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Render(arguments).status, 0) << c.options[0];
        const Picture drawn = ReadPng(Path("portrait.png"));
        ASSERT_EQ(drawn.width, c.width) << c.options[0];
        ASSERT_EQ(drawn.height, c.height) << c.options[0];
        EXPECT_TRUE(reddish(drawn.pixels[std::size_t(drawn.width) * 2 + 2])) << c.options[0];
        EXPECT_TRUE(bluish(drawn.pixels[std::size_t(drawn.width) * (drawn.height - 3) + 2])) << c.options[0];
    }
}

} // namespace
