// The program as a whole: the registry that start-up builds and shutdown
// frees, and the real Pelorim executable opening pictures through its
// picture dialog, worked by the preloaded stand-in user (pelorim_driver.cpp).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <set>
#include <vector>

#include "formats/picture_units.h"
#include "jpeg/jpeg_image.h"
#include "picture/file_formats.h"
#include "picture/graphic.h"
#include "platform/imaging/imaging.h"
#include "real_executable.h"
#include "ui/dialogs.h"

namespace {

// The dialog's filter with every picture kind registered.
const std::string kFullFilter =
    "All "
    "(*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf|"
    "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|"
    "TIFF Images (*.tif)|*.tif|TIFF Images (*.tiff)|*.tiff|Icons (*.ico)|*.ico|"
    "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf";

struct Kind {
    const char* Extension;
    const char* Description;
    const char* ClassName;
};
// The registry after start-up, oldest registration first.
const Kind kRegistry[] = {
    {"wmf", "Metafiles", "TMetafile"},
    {"emf", "Enhanced Metafiles", "TMetafile"},
    {"ico", "Icons", "TIcon"},
    {"tiff", "TIFF Images", "TWICImage"},
    {"tif", "TIFF Images", "TWICImage"},
    {"bmp", "Bitmaps", "TBitmap"},
    {"jpeg", "JPEG Image File", "TJPEGImage"},
    {"jpg", "JPEG Image File", "TJPEGImage"},
};

// The filter the dialog gets from the registry above, less the given kinds.
std::string ExpectedFilter(const std::set<std::string>& missing) {
    std::string all;
    std::string entries;
    std::string masks;
    for (auto it = std::rbegin(kRegistry); it != std::rend(kRegistry); ++it) {
        if (missing.count(it->Extension))
            continue;
        std::string mask = std::string("*.") + it->Extension;
        entries += std::string("|") + it->Description + " (" + mask + ")|" + mask;
        masks += (masks.empty() ? "" : ";") + mask;
    }
    return "All (" + masks + ")|" + masks + entries;
}

} // namespace

TEST(StartUpRegistry, GivesTheDialogItsFilterAndShutdownFreesIt) {
    InitializePictureUnits();
    EXPECT_EQ(kFullFilter.size(), 320u);
    EXPECT_EQ(ExpectedFilter({}), kFullFilter);
    EXPECT_EQ(GraphicFilter(TGraphic::StaticClass()), kFullFilter);

    const TFileFormatsList& registry = GetFileFormats();
    std::size_t row = 0;
    for (const Kind& kind : kRegistry) {
        ASSERT_LT(row, registry.Count());
        EXPECT_EQ(registry[row].Extension, kind.Extension);
        EXPECT_EQ(registry[row].GraphicClass->ClassName(), kind.ClassName);
        ++row;
    }
    EXPECT_EQ(registry.Count(), row);

    // Shutdown: the JPEG kind takes its two entries away, then the registry goes.
    FinalizeJPEGUnit();
    EXPECT_EQ(GraphicFilter(TGraphic::StaticClass()), ExpectedFilter({"jpg", "jpeg"}));
    FinalizePictureUnits();
    EXPECT_EQ(FileFormats(), nullptr);
}

namespace {

constexpr QRgb kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;
constexpr QRgb kButtonFace = 0xFFF0F0F0u; // the window colour around a small picture
// Top-left, top-right, bottom-left, bottom-right.
constexpr QRgb kQuadrants[4] = {kRed, kGreen, kBlue, kWhite};

QRgb QuadrantAt(int x, int y, int w, int h) {
    return kQuadrants[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
}

void LittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Bottom-up rows of blue, green, red (and alpha) bytes of the quadrant picture.
void QuadrantRows(std::vector<std::uint8_t>& out, int size, bool alpha) {
    for (int y = size - 1; y >= 0; --y) {
        std::size_t start = out.size();
        for (int x = 0; x < size; ++x) {
            QRgb c = QuadrantAt(x, y, size, size);
            out.insert(out.end(), {std::uint8_t(qBlue(c)), std::uint8_t(qGreen(c)), std::uint8_t(qRed(c))});
            if (alpha)
                out.push_back(0xFF);
        }
        while ((out.size() - start) % 4)
            out.push_back(0);
    }
}

void InfoHeader(std::vector<std::uint8_t>& out, int width, int height, int bits) {
    LittleEndian(out, 40, 4);
    LittleEndian(out, width, 4);
    LittleEndian(out, height, 4);
    LittleEndian(out, 1, 2);
    LittleEndian(out, bits, 2);
    for (int i = 0; i < 6; ++i)
        LittleEndian(out, 0, 4);
}

std::vector<std::uint8_t> QuadrantBitmap() {
    std::vector<std::uint8_t> dib;
    InfoHeader(dib, 2, 2, 24);
    QuadrantRows(dib, 2, false);
    std::vector<std::uint8_t> file = {'B', 'M'};
    LittleEndian(file, 14 + dib.size(), 4);
    LittleEndian(file, 0, 4);
    LittleEndian(file, 14 + 40, 4);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

// The same 2 x 2 picture as a TIFF file, made by the codec layer's writer.
std::vector<std::uint8_t> QuadrantTiff() {
    std::uint32_t pixels[4]; // blue, green, red, alpha bytes: QRgb's order in memory
    for (int i = 0; i < 4; ++i)
        pixels[i] = kQuadrants[i] | 0xFF000000u;
    std::vector<std::uint8_t> file;
    imaging::Factory* factory = imaging::Factory::Create();
    std::shared_ptr<imaging::Bitmap> bitmap;
    EXPECT_FALSE(imaging::Failed(factory->CreateBitmapFromMemory(
        2, 2, imaging::PixelFormat::Bgr32, 8, {reinterpret_cast<const std::uint8_t*>(pixels), 16}, bitmap)));
    EXPECT_FALSE(imaging::Failed(factory->Encode(*bitmap, imaging::ContainerFormat::Tiff, file)));
    factory->Release();
    return file;
}

// One 32 x 32 image at 32 bits, fully opaque.
std::vector<std::uint8_t> QuadrantIcon() {
    std::vector<std::uint8_t> image;
    InfoHeader(image, 32, 64, 32);
    QuadrantRows(image, 32, true);
    image.insert(image.end(), 32 * 4, 0); // the AND mask: every pixel shown
    std::vector<std::uint8_t> file;
    LittleEndian(file, 0, 2);
    LittleEndian(file, 1, 2);
    LittleEndian(file, 1, 2);
    file.insert(file.end(), {32, 32, 0, 0});
    LittleEndian(file, 1, 2);
    LittleEndian(file, 32, 2);
    LittleEndian(file, image.size(), 4);
    LittleEndian(file, 22, 4);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Every pixel of the image area matches the picture of size x size stretched
// over it, except within seam source pixels of where the quadrants meet (the
// JPEG encoder blends colours across them).
void ExpectStretchedQuadrants(const QImage& shown, int size, int seam, int tolerance) {
    ASSERT_EQ(shown.size(), QSize(781, 456));
    const int w = shown.width();
    const int h = shown.height();
    const int bandX = std::max(1, seam * w / size);
    const int bandY = std::max(1, seam * h / size);
    int mismatches = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool nearSeam = std::abs(x - w / 2) <= bandX || std::abs(y - h / 2) <= bandY;
            if (!nearSeam && !Near(shown.pixel(x, y), QuadrantAt(x, y, w, h), tolerance))
                ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
}

// The icon at its own size in the top-left corner, the window colour elsewhere.
void ExpectIconInCorner(const QImage& shown) {
    ASSERT_EQ(shown.size(), QSize(781, 456));
    int mismatches = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            QRgb expected = x < 32 && y < 32 ? QuadrantAt(x, y, 32, 32) : kButtonFace;
            if (!Near(shown.pixel(x, y), expected, 1))
                ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
}

} // namespace

TEST_P(RealExecutable, OpensPicturesThroughTheDialogAndKeepsTheLastOnAnError) {

    QString bitmap = Write("quadrants.bmp", QuadrantBitmap());
    QImage quadrants(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            quadrants.setPixel(x, y, QuadrantAt(x, y, 32, 32));
    QString jpeg = folder.filePath("quadrants.jpg");
    ASSERT_TRUE(quadrants.save(jpeg, "JPG", 100)); // Qt's own encoder, not ours
    QString icon = Write("quadrants.ico", QuadrantIcon());
    QString tiff = Write("quadrants.tif", QuadrantTiff());
    QString unregistered = Write("photo.PNG", QuadrantBitmap());

    // Pictures are read in the decoder: neither the TIFF codec's libraries
    // nor the metafile player ever come into the viewer's process.
    QStringList steps = {"open " + bitmap,
                         "grab " + folder.filePath("bitmap.png"),
                         "open " + jpeg,
                         "grab " + folder.filePath("jpeg.png"),
                         "open " + tiff,
                         "grab " + folder.filePath("tiff.png"),
                         "open " + QString(PELORIM_FIXTURES "/metafile/chart.wmf"),
                         "loaded libtiff",
                         "loaded pelorim-metafile-player",
                         "open " + icon,
                         "grab " + folder.filePath("icon.png")};
    steps << "open " + unregistered << "grab " + folder.filePath("after_error.png");
    steps << "shots " + jpeg + " " + folder.filePath("dialog.png") + " " + folder.filePath("preview.png");
    QStringList report = Run(steps);

    QStringList boxes = report.filter(QRegularExpression("^box\t"));
    ASSERT_EQ(boxes.size(), 1) << report.join('\n').toStdString();
    EXPECT_EQ(boxes[0], "box\tPelorim\tUnknown picture file extension (.PNG)");
    EXPECT_TRUE(report.endsWith("done"));
    // The dialog of the running program lists every registered kind.
    QStringList filters = report.filter(QRegularExpression("^filters\t"));
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_EQ(filters[0], "filters\t" + FilterToNameFilters(kFullFilter).join('\t'));

    ExpectStretchedQuadrants(QImage(folder.filePath("bitmap.png")).convertToFormat(QImage::Format_RGB32), 2,
                             0, 0);
    ExpectStretchedQuadrants(QImage(folder.filePath("jpeg.png")).convertToFormat(QImage::Format_RGB32), 32, 2,
                             8);
    EXPECT_EQ(report.filter(QRegularExpression("^loaded\t")).join('|').toStdString(),
              "loaded\tlibtiff\tno|loaded\tpelorim-metafile-player\tno");
    ExpectStretchedQuadrants(QImage(folder.filePath("tiff.png")).convertToFormat(QImage::Format_RGB32), 2, 0,
                             0);
    ExpectIconInCorner(QImage(folder.filePath("icon.png")).convertToFormat(QImage::Format_RGB32));
    // The dialog's pane previews the selected picture; its Preview window
    // shows it at its own size inside a 5-pixel border.
    EXPECT_TRUE(report.contains("pane\t (32x32)")) << report.join('\n').toStdString();
    EXPECT_TRUE(report.contains("preview\tPreview"));
    QImage preview = QImage(folder.filePath("preview.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(preview.size(), QSize(42, 42));
    EXPECT_TRUE(Near(preview.pixel(2, 2), kButtonFace, 1));
    EXPECT_TRUE(Near(preview.pixel(10, 10), kRed, 8));
    EXPECT_TRUE(Near(preview.pixel(31, 31), kWhite, 8));
    // The failed open left the previous picture on screen.
    EXPECT_EQ(QImage(folder.filePath("after_error.png")), QImage(folder.filePath("icon.png")));
}

namespace {

// A 2 x 2 bitmap of one colour.
std::vector<std::uint8_t> SolidBitmap(QRgb colour) {
    std::vector<std::uint8_t> file = QuadrantBitmap();
    for (std::size_t row = 54; row < file.size(); row += 8)
        for (std::size_t pixel = row; pixel < row + 6; pixel += 3)
            file.insert(
                file.erase(file.begin() + pixel, file.begin() + pixel + 3),
                {std::uint8_t(qBlue(colour)), std::uint8_t(qGreen(colour)), std::uint8_t(qRed(colour))});
    return file;
}

} // namespace

TEST_P(RealExecutable, KeysAndTheWheelStepThroughTheFolderPastABrokenFile) {
    QString first = Write("pic1.bmp", SolidBitmap(kRed));
    Write("pic2.bmp", SolidBitmap(kGreen));
    Write("pic3.bmp", {'B', 'M', 0, 0}); // broken: answered once, stepped over
    Write("pic10.bmp", SolidBitmap(kBlue));
    Write(".pic4.bmp", SolidBitmap(kWhite)); // hidden
    Write("pic5.txt", SolidBitmap(kWhite));
    QStringList report =
        Run({"open " + first, "look",       "key Right", "look",      "key Right", "look",       "key Space",
             "look",          "key PgDown", "look",      "wheel 120", "look",      "wheel 60",   "wheel 60",
             "look",          "key End",    "look",      "key Home",  "look",      "wheel -120", "look"});
    QStringList seen = report.filter(QRegularExpression("^(look|box)\t"));
    const QString red = "look\t#ff0000", green = "look\t#00ff00", blue = "look\t#0000ff";
    const QString box = "box\tPelorim\tStream read error.";
    const QStringList expected = {red, green, box, green, blue, blue, box, blue, green, blue, red, green};
    EXPECT_EQ(seen.join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_TRUE(report.endsWith("done"));
}

// A picture whose name begins like an option opens when -- ends the options;
// the toolkit's own option names the platform.
TEST_P(RealExecutable, OpensAPictureNamedLikeAnOptionAfterTheEndOfOptions) {
    Write("--help.bmp", SolidBitmap(kGreen));
    QStringList report = Run({"look"}, {"--", "--help.bmp"});
    EXPECT_EQ(report.filter(QRegularExpression("^(look|box)\t")).join('\n').toStdString(), "look\t#00ff00");
    EXPECT_TRUE(report.endsWith("done"));
}

INSTANTIATE_TEST_SUITE_P(Displays, RealExecutable, ::testing::Values(Display::Default, Display::Wayland),
                         [](const ::testing::TestParamInfo<Display>& info) {
                             return ::testing::PrintToString(info.param);
                         });

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
