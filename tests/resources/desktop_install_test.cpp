// What `cmake --install` puts on a desktop: the menu entry, the application
// icon in the icon theme and the thumbnailer, each checked by the tool or in
// the way the desktop itself uses it.
#include <gtest/gtest.h>

#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Runs a program found on PATH, without a shell; its exit status, or -1.
int RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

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

// One pixel of a PNG file as 0xRRGGBB; -1 when the file cannot be read.
long ReadPngPixel(const fs::path& file, int x, int y) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return -1;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) || x >= int(image.width) ||
        y >= int(image.height))
        return -1;
    const png_byte* p = &pixels[(std::size_t(y) * image.width + x) * 3];
    return (long(p[0]) << 16) | (p[1] << 8) | p[2];
}

const char* const kMimeTypes = "image/bmp;image/x-icon;image/vnd.microsoft.icon;image/wmf;image/x-wmf;"
                               "image/emf;image/x-emf;image/tiff;image/jpeg;";

class DesktopInstall : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        prefix = new fs::path(fs::temp_directory_path() / ("pelorim-install-" + std::to_string(getpid())));
        fs::remove_all(*prefix);
        installed = RunProgram({CMAKE_COMMAND, "--install", BUILD_TREE, "--prefix", prefix->string()}) == 0;
        // The desktop finds both programs on its PATH.
        std::string path = (*prefix / "bin").string() + ":" + std::getenv("PATH");
        setenv("PATH", path.c_str(), 1);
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
    fs::path entry = *prefix / "share/applications/pelorim.desktop";
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_EQ(RunProgram({"desktop-file-validate", entry.string()}), 0);

    auto keys = ReadGroup(entry, "Desktop Entry");
    EXPECT_EQ(keys["Name"], "Pelorim");
    EXPECT_EQ(keys["Exec"], "Pelorim %f");
    EXPECT_EQ(keys["MimeType"], kMimeTypes);
    EXPECT_EQ(Split(keys["Categories"], ';'), (std::vector<std::string>{"Graphics", "Viewer"}));
    EXPECT_FALSE(keys["Comment"].empty());
    EXPECT_EQ(keys["Icon"], "pelorim");

    fs::path program = *prefix / "bin/Pelorim";
    EXPECT_TRUE(fs::exists(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(DesktopInstall, TheIconThemeHasTheApplicationIconInEverySize) {
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        std::string folder = std::to_string(size) + "x" + std::to_string(size);
        PngSize png = ReadPngSize(*prefix / "share/icons/hicolor" / folder / "apps/pelorim.png");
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
    return RunProgram(args);
}

TEST_F(DesktopInstall, TheThumbnailerDrawsTheLargerSideAtTheAskedSize) {
    fs::path entry = *prefix / "share/thumbnailers/pelorim.thumbnailer";
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_EQ(ReadGroup(entry, "Thumbnailer Entry")["MimeType"], kMimeTypes);

    struct Case {
        const char* input;
        int size;
        const char* output; // file managers choose the name, not always ending in .png
        int width, height;
    } cases[] = {
        {"jpeg/color_baseline.jpg", 128, "thumb.png", 128, 84},           // 121 x 79
        {"jpeg/one_row.jpg", 256, "thumb", 256, 7},                       // 37 x 1
        {"bmp/seed_bits8_overlong_table.bmp", 128, "thumb.tmp", 128, 85}, // 3 x 2
        {"ico/landscape_multi.ico", 128, "icon.png", 128, 128},           // 16 to 256 square
        {"metafile/chart.wmf", 128, "chart.png", 128, 85}, // 6 x 4 inches, drawn by the player module
    };
    for (const Case& c : cases) {
        fs::path output = *prefix / c.output;
        fs::remove(output);
        EXPECT_EQ(RunThumbnailer(entry, fs::path(FIXTURES) / c.input, output, c.size), 0) << c.input;
        PngSize png = ReadPngSize(output);
        EXPECT_TRUE(png.valid) << c.input;
        EXPECT_EQ(png.width, c.width) << c.input;
        EXPECT_EQ(png.height, c.height) << c.input;
        // The picture covers the thumbnail: an icon draws itself at its own
        // size, and is not left small in a corner of white.
        EXPECT_NE(ReadPngPixel(output, c.width * 3 / 4, c.height * 3 / 4), 0xFFFFFF) << c.input;
    }

    // A file our readers reject fails the thumbnailer and leaves no thumbnail.
    fs::path output = *prefix / "rejected.png";
    EXPECT_EQ(RunThumbnailer(entry, fs::path(FIXTURES) / "bmp/fuzz_image_size_overflow.bmp", output, 128), 1);
    EXPECT_FALSE(fs::exists(output));
}
