// What `cmake --install` puts on a desktop: the menu entry, the application
// icon in the icon theme, the software-centre data, the thumbnailer and the
// manual pages, each checked by the tool or in the way the desktop itself
// uses it.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace fs = std::filesystem;

namespace {

// The keys of one group of a desktop-entry style file.
std::map<std::string, std::string> ReadGroup(const fs::path& file, const std::string& group) {
    std::ifstream in(file);
    std::map<std::string, std::string> keys;
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[')
            inGroup = line == "[" + group + "]";
        else if (inGroup && line.find('=') != std::string::npos)
            keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
    return keys;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

struct PngSize {
    bool valid = false;
    int width = 0;
    int height = 0;
};

// The size from a PNG file's signature and header chunk.
PngSize ReadPngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 24> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size()))
        return {};
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(std::begin(signature), std::end(signature), head.begin()) ||
        std::string(head.begin() + 12, head.begin() + 16) != "IHDR")
        return {};
    auto big = [&](int at) {
        return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
    };
    return {true, big(16), big(20)};
}

// A PNG file's pixels as straight R, G, B, A bytes, top row first; whether
// the file itself stores alpha.
struct PngPixels {
    int width = 0;
    int height = 0;
    bool storesAlpha = false;
    std::vector<png_byte> rgba;
    const png_byte* At(int x, int y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
};

PngPixels ReadPng(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    PngPixels p;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return p;
    p.storesAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr))
        return {};
    p.width = int(image.width);
    p.height = int(image.height);
    return p;
}

const char* const kMimeTypes = "image/bmp;image/x-icon;image/vnd.microsoft.icon;image/wmf;image/x-wmf;"
                               "image/emf;image/x-emf;image/tiff;image/jpeg;";
const std::string kAppId = PELORIM_APP_ID;

class DesktopInstall : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        prefix = new fs::path(fs::temp_directory_path() / ("pelorim-install-" + std::to_string(getpid())));
        fs::remove_all(*prefix);
        installed =
            RunProgram({CMAKE_COMMAND, "--install", BUILD_TREE, "--prefix", prefix->string()}).status == 0;
    }
    static void TearDownTestSuite() {
        fs::remove_all(*prefix);
        delete prefix;
    }
    void SetUp() override { ASSERT_TRUE(installed) << "cmake --install failed"; }

    static fs::path* prefix;
    static bool installed;
};

fs::path* DesktopInstall::prefix = nullptr;
bool DesktopInstall::installed = false;

} // namespace

TEST_F(DesktopInstall, TheMenuEntryIsValidAndOpensTheRegisteredKinds) {
    fs::path entry = *prefix / "share/applications" / (kAppId + ".desktop");
    ASSERT_TRUE(fs::exists(entry));
    const ProgramRun validation = RunProgram({"desktop-file-validate", entry.string()});
    EXPECT_EQ(validation.status, 0);
    EXPECT_EQ(validation.output, ""); // where it gives its warnings

    auto keys = ReadGroup(entry, "Desktop Entry");
    EXPECT_EQ(keys["Name"], "Pelorim");
    EXPECT_EQ(keys["Exec"], "Pelorim %f");
    EXPECT_EQ(keys["MimeType"], kMimeTypes);
    EXPECT_EQ(Split(keys["Categories"], ';'), (std::vector<std::string>{"Graphics", "Viewer"}));
    // English, with the Portuguese for desktops in that language.
    EXPECT_EQ(keys["GenericName"], "Picture Viewer");
    EXPECT_EQ(keys["GenericName[pt]"], "Visualizador de imagens");
    EXPECT_EQ(keys["Comment"], "Shows BMP, JPEG and TIFF pictures, icons and WMF and EMF metafiles");
    EXPECT_EQ(keys["Comment[pt]"], "Mostra imagens BMP, JPEG e TIFF, ícones e metarquivos WMF e EMF");
    EXPECT_EQ(keys["Icon"], kAppId);

    fs::path program = *prefix / "bin/Pelorim";
    EXPECT_TRUE(fs::exists(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(DesktopInstall, TheIconThemeHasTheApplicationIconInEverySize) {
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        std::string folder = std::to_string(size) + "x" + std::to_string(size);
        PngSize png = ReadPngSize(*prefix / "share/icons/hicolor" / folder / "apps" / (kAppId + ".png"));
        EXPECT_TRUE(png.valid) << folder;
        EXPECT_EQ(png.width, size);
        EXPECT_EQ(png.height, size);
    }
}

// Runs the thumbnailer entry's command line as a file manager does: the line
// split into words, %i the input path, %o the output path, %s the size.
int RunThumbnailer(const fs::path& entry, const fs::path& input, const fs::path& output, int size) {
    std::vector<std::string> args;
    for (std::string word : Split(ReadGroup(entry, "Thumbnailer Entry")["Exec"], ' ')) {
        if (word == "%i")
            word = input.string();
        else if (word == "%o")
            word = output.string();
        else if (word == "%s")
            word = std::to_string(size);
        args.push_back(word);
    }
    return RunProgram(args).status;
}

TEST_F(DesktopInstall, TheThumbnailerDrawsTheLargerSideAtTheAskedSize) {
    fs::path entry = *prefix / "share/thumbnailers/pelorim.thumbnailer";
    ASSERT_TRUE(fs::exists(entry));
    auto keys = ReadGroup(entry, "Thumbnailer Entry");
    EXPECT_EQ(keys["MimeType"], kMimeTypes);
    // The installed renderer by its path, whatever the file manager's PATH
    // holds (this test's has no pelorim-render).
    const std::string renderer = (*prefix / "bin/pelorim-render").string();
    EXPECT_EQ(keys["TryExec"], renderer);
    EXPECT_EQ(Split(keys["Exec"], ' ').front(), renderer);

    struct Case {
        const char* input;    // from the source tree
        int width, height[2]; // the width at 256; the height at 128 and at 256
        bool alpha;           // icons and codec pictures with alpha keep it, the rest lie on white
        int inside;           // where the picture is, in hundredths of the thumbnail across and down
        const char* output;   // file managers choose the name, not always ending in .png
    } cases[] = {
        {"tests/fixtures/jpeg/color_baseline.jpg", 256, {84, 167}, false, 75, "thumb.png"}, // 121 x 79
        {"tests/fixtures/jpeg/cmyk.jpg", 256, {84, 167}, false, 75, "thumb"},
        {"tests/fixtures/bmp/seed_bits8_overlong_table.bmp", 256, {85, 171}, false, 75, "thumb.tmp"}, // 3 x 2
        {"tests/fixtures/ico/landscape_multi.ico", 256, {128, 256}, true, 75, "icon.png"}, // 16 to 256 square
        {"tests/fixtures/tiff/alpha_disc.tif", 256, {85, 171}, true, 50, "disc.png"},      // 48 x 32
        {"tests/fixtures/metafile/chart.wmf", 256, {85, 171}, false, 75, "chart.png"}, // by the player module
        {"fuzz/corpus/emf/seed_sample_chart.emf", 256, {96, 192}, false, 75, "emf.png"},
    };
    for (const Case& c : cases) {
        for (int size : {128, 256}) {
            const std::string what = std::string(c.input) + " at " + std::to_string(size);
            fs::path output = *prefix / c.output;
            fs::remove(output);
            EXPECT_EQ(RunThumbnailer(entry, fs::path(SOURCE_TREE) / c.input, output, size), 0) << what;
            const PngPixels png = ReadPng(output);
            EXPECT_EQ(png.width, c.width * size / 256) << what;
            EXPECT_EQ(png.height, c.height[size / 256]) << what;
            EXPECT_EQ(png.storesAlpha, c.alpha) << what;
            if (png.width == 0)
                continue;
            // The picture covers the thumbnail, not a corner of it.
            const png_byte* inside = png.At(png.width * c.inside / 100, png.height * c.inside / 100);
            EXPECT_EQ(inside[3], 255) << what;
            EXPECT_FALSE(inside[0] == 255 && inside[1] == 255 && inside[2] == 255) << what;
            // Round icons and discs leave their corners to the file manager's ground.
            if (c.alpha) {
                EXPECT_EQ(png.At(0, 0)[3], 0) << what;
            }
        }
    }

    // A file our readers reject fails the thumbnailer and leaves no thumbnail:
    // the output it had made stays empty, since once confined the renderer can
    // remove no file.
    fs::path output = *prefix / "rejected.png";
    EXPECT_EQ(RunThumbnailer(entry, fs::path(FIXTURES) / "bmp/fuzz_image_size_overflow.bmp", output, 128), 1);
    EXPECT_TRUE(fs::exists(output));
    EXPECT_EQ(fs::file_size(output), 0u);
}

// An icon's thumbnail is drawn from its image that covers the thumbnail, not
// from a smaller one enlarged: at 256 it is the 256 x 256 image itself, at 128
// that image shrunk (each pixel the average of its 2 x 2 block), although the
// 48 x 48 image is nearer to 128.
TEST_F(DesktopInstall, AnIconsThumbnailIsDrawnFromItsLargestImage) {
    fs::path entry = *prefix / "share/thumbnailers/pelorim.thumbnailer";
    // The icon's 256 x 256 entry holds this very PNG file.
    const PngPixels image = ReadPng(fs::path(SOURCE_TREE) / "resources/icons/mainicon_256.png");
    ASSERT_EQ(image.width, 256);
    for (int size : {256, 128}) {
        fs::path output = *prefix / ("large-icon-" + std::to_string(size) + ".png");
        ASSERT_EQ(RunThumbnailer(entry, fs::path(FIXTURES) / "ico/landscape_multi.ico", output, size), 0);
        const PngPixels thumbnail = ReadPng(output);
        ASSERT_EQ(thumbnail.width, size);
        const int block = 256 / size;
        // Shrinking averages colours weighted by their alpha; a little more
        // room where the average is taken in steps of the halftone.
        const int tolerance = block == 1 ? 2 : 6;
        int differing = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                int alpha = 0, weighted[3] = {};
                for (int by = 0; by < block; ++by)
                    for (int bx = 0; bx < block; ++bx) {
                        const png_byte* i = image.At(x * block + bx, y * block + by);
                        alpha += i[3];
                        for (int k = 0; k < 3; ++k)
                            weighted[k] += i[k] * i[3];
                    }
                const png_byte* t = thumbnail.At(x, y);
                const int expectedAlpha = alpha / (block * block);
                bool same = std::abs(int(t[3]) - expectedAlpha) <= tolerance;
                // Faint pixels lose colour precision on the way through premultiplied alpha.
                for (int k = 0; k < 3 && expectedAlpha >= 128; ++k)
                    same = same && std::abs(int(t[k]) - weighted[k] / alpha) <= tolerance;
                differing += same ? 0 : 1;
            }
        EXPECT_EQ(differing, 0) << "at " << size;
    }
}

namespace {

// The text of every element named `tag` (without attributes) in `xml`.
std::vector<std::string> Elements(const std::string& xml, const std::string& tag) {
    std::vector<std::string> found;
    const std::regex element("<" + tag + "(?: [^>]*)?>([^<]*)</" + tag + ">");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

} // namespace

// Software centres list the program from this file: valid without a remark
// short of pedantic, and naming the menu entry, the icon's name and the
// media types the menu entry offers.
TEST_F(DesktopInstall, TheSoftwareCentreDataIsValidAndAgreesWithTheMenuEntry) {
    fs::path metainfo = *prefix / "share/metainfo" / (kAppId + ".metainfo.xml");
    ASSERT_TRUE(fs::exists(metainfo));
    const ProgramRun validation =
        RunProgram({"appstreamcli", "validate", "--no-net", "--strict", metainfo.string()});
    EXPECT_EQ(validation.status, 0) << validation.output;

    std::ifstream in(metainfo);
    const std::string xml{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(Elements(xml, "id"), std::vector<std::string>{kAppId});
    const std::vector<std::string> launchables = Elements(xml, "launchable");
    ASSERT_EQ(launchables.size(), 1u);
    EXPECT_TRUE(fs::exists(*prefix / "share/applications" / launchables[0])) << launchables[0];
    EXPECT_EQ(Elements(xml, "mediatype"), Split(kMimeTypes, ';'));
    // The newest release, listed first, is the version the programs report.
    std::smatch release;
    ASSERT_TRUE(std::regex_search(xml, release, std::regex("<release version=\"([^\"]+)\"")));
    EXPECT_EQ(release[1], PELORIM_VERSION);
}

TEST_F(DesktopInstall, TheManualPagesAreInPlace) {
    for (const char* page : {"Pelorim.1", "pelorim-render.1"})
        EXPECT_TRUE(fs::exists(*prefix / "share/man/man1" / page)) << page;
}

// make uninstall: what the install put at a prefix goes, with the folders it
// leaves empty, except the prefix's own bin, lib, share and share/man, and the
// desktop's MIME cache forgets the menu entry; what was there before stays.
TEST(Uninstall, RemovesWhatTheInstallPutAndLeavesTheRest) {
    const struct {
        const char* what;
        bool staged;     // under DESTDIR, where no cache is kept
        bool otherEntry; // another program's menu entry beside ours
    } cases[] = {
        {"at the prefix, beside another entry", false, true},
        {"at the prefix, alone", false, false},
        {"staged", true, false},
    };
    for (const auto& c : cases) {
        const fs::path root = fs::temp_directory_path() / ("pelorim-uninstall-" + std::to_string(getpid()));
        fs::remove_all(root);
        const fs::path prefix = c.staged ? fs::path("/opt/pelorim") : root / "prefix";
        const fs::path files = c.staged ? root / "opt/pelorim" : prefix;
        const fs::path applications = files / "share/applications";
        fs::create_directories(applications);
        if (c.otherEntry)
            std::ofstream(applications / "other.desktop")
                << "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\nMimeType=image/png;\n";
        if (c.staged)
            setenv("DESTDIR", root.c_str(), 1);
        EXPECT_EQ(RunProgram({CMAKE_COMMAND, "--install", BUILD_TREE, "--prefix", prefix.string()}).status,
                  0);
        // As make install refreshes it.
        if (!c.staged) {
            EXPECT_EQ(RunProgram({"update-desktop-database", applications.string()}).status, 0);
        }
        EXPECT_TRUE(fs::exists(files / "bin/pelorim-render")) << c.what;
        const ProgramRun uninstall =
            RunProgram({std::string(SOURCE_TREE) + "/scripts/uninstall", BUILD_TREE, prefix.string()});
        unsetenv("DESTDIR");
        EXPECT_EQ(uninstall.status, 0) << uninstall.errors;

        std::set<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(files))
            left.insert(fs::relative(entry.path(), files).string());
        std::set<std::string> expected = {"bin", "lib", "share", "share/man"};
        if (c.otherEntry)
            expected.insert({"share/applications", "share/applications/other.desktop",
                             "share/applications/mimeinfo.cache"});
        EXPECT_EQ(left, expected) << c.what;
        std::ifstream cache(applications / "mimeinfo.cache");
        const std::string cached{std::istreambuf_iterator<char>(cache), {}};
        EXPECT_EQ(cached.find(kAppId), std::string::npos) << c.what;
        fs::remove_all(root);
    }
}
