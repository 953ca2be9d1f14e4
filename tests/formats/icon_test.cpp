// The icon picture: loading, building its handle, drawing, conversion,
// saving and the failures.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bitmap/bitmap.h"
#include "formats/icon.h"
#include "ico_builder.h"
#include "picture/canvas.h"
#include "picture/file_formats.h"
#include "picture/graphic_errors.h"
#include "picture/picture.h"
#include "tests/test_files.h"
#include "tests/test_surface.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kGround = 0x00336699; // the window colour icons are drawn over
constexpr std::uint32_t kRed = 0x00FF0000, kBlue = 0x000000FF, kGreen = 0x0000FF00;

const std::string kNotValid = "Icon image is not valid";
const std::string kReadError = "Stream read error";

// Draws the graphic into rect of a width x height surface of kGround; the
// pixels top-down, 0x00RRGGBB.
std::vector<std::uint32_t> DrawOver(TGraphic& graphic, int width, int height, TRect rect) {
    TestSurface surface(width, height, kGround);
    surface.StretchDraw(rect, graphic);
    return surface.Pixels();
}

std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

// A 32 x 32 picture telling which quarter a pixel is in, with a transparent
// top-left pixel. Indexed depths show red, blue and green through their
// table; one bit has only black and red.
IcoImage Quarters(int bitCount) {
    IcoImage image = Sized(32, 32, bitCount);
    image.palette = {{0, 0, 0, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}};
    image.pixel = [bitCount](int x, int y) -> std::uint32_t {
        const int which = y < 16 ? 0 : (x < 16 ? 1 : 2);
        if (bitCount == 1)
            return which == 1 ? 0 : 1;
        if (bitCount <= 8)
            return std::uint32_t(which + 1);
        return which == 0 ? kRed : which == 1 ? kBlue : kGreen;
    };
    image.transparent = [](int x, int y) { return x == 0 && y == 0; };
    return image;
}

TEST(Icon, LoadKeepsTheBytesAndChecksOnlyTheHeader) {
    // A directory pointing nowhere still loads: it is read when first measured.
    IcoImage nowhere = Sized(32, 32);
    nowhere.rawData = {1, 2, 3};
    std::vector<std::uint8_t> bytes = BuildIco({nowhere});
    TIcon icon;
    int changes = 0;
    icon.SetOnChange([&](TPersistent*) { ++changes; });
    LoadIcoBytes(icon, bytes);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(icon.Empty());
    EXPECT_FALSE(icon.HandleAllocated());
    EXPECT_TRUE(icon.Transparent());
    TMemoryStream& kept = *icon.Image()->FMemoryImage;
    ASSERT_EQ(std::size_t(kept.Size()), bytes.size());
    EXPECT_EQ(std::memcmp(kept.Memory(), bytes.data(), bytes.size()), 0);
}

// The image data of an indexed image whose header declares `declared`
// colours, with only the first `stored` entries of its table kept.
std::vector<std::uint8_t> WithDeclaredTable(const IcoImage& image, DWORD declared, std::size_t stored) {
    std::vector<std::uint8_t> data = BuildIconImage(image);
    const std::size_t full = std::size_t(1) << image.bitCount;
    BITMAPINFOHEADER bi;
    std::memcpy(&bi, data.data(), sizeof bi);
    bi.biClrUsed = declared;
    std::memcpy(data.data(), &bi, sizeof bi);
    data.erase(data.begin() + long(40 + 4 * stored), data.begin() + long(40 + 4 * full));
    return data;
}

// Each row: a file and the message it gives at load or, when the load
// passes, at the first measurement.
struct IconFailure {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string message;
};

std::vector<IconFailure> IconFailures() {
    const std::vector<std::uint8_t> good = BuildIco({Sized(32, 32)});
    auto patched = [&](std::size_t at, std::vector<std::uint8_t> with) {
        std::vector<std::uint8_t> b = good;
        std::copy(with.begin(), with.end(), b.begin() + long(at));
        return b;
    };
    auto cut = [&](std::size_t length) {
        return std::vector<std::uint8_t>(good.begin(), good.begin() + long(length));
    };
    IcoImage png = Sized(32, 32);
    png.rawData = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    png.rawData.resize(200, 0);
    IcoImage shortRows = Sized(32, 32);
    shortRows.rawData = BuildIconImage(Sized(32, 32));
    shortRows.rawData.resize(shortRows.rawData.size() - 1); // the mask's last byte is missing
    // Four colours declared and stored, and the mask's last byte missing:
    // neither table leaves room for the rows.
    IcoImage shortTableShortRows = Sized(32, 32, 8);
    shortTableShortRows.rawData = WithDeclaredTable(shortTableShortRows, 4, 4);
    shortTableShortRows.rawData.pop_back();
    IcoImage headerOnly = Sized(32, 32);
    headerOnly.rawData = BuildIconImage(Sized(32, 32));
    headerOnly.rawData.resize(39);
    // A header without rows still has its colour table read, so the table
    // must be in the entry: each indexed depth cut one byte into its table.
    auto cutInTable = [](int width, int headerHeight, int bitCount) {
        IcoImage image = Sized(32, 32, bitCount);
        image.rawData = BuildIconImage(image);
        BITMAPINFOHEADER bi;
        std::memcpy(&bi, image.rawData.data(), sizeof bi);
        bi.biWidth = width;
        bi.biHeight = headerHeight;
        std::memcpy(image.rawData.data(), &bi, sizeof bi);
        image.rawData.resize(sizeof bi + 4 * (std::size_t(1) << bitCount) - 1);
        return BuildIco({image});
    };
    return {
        {"1 bit, no rows, table cut", cutInTable(32, 1, 1), kNotValid},
        {"4 bits, no rows, table cut", cutInTable(32, 0, 4), kNotValid},
        {"8 bits, no width, table cut", cutInTable(0, 64, 8), kNotValid},
        {"five bytes", cut(5), kReadError},
        {"cursor type", BuildIco({Sized(32, 32)}, 2), kNotValid},
        {"type 0x8001", patched(2, {1, 0x80}), kNotValid},
        {"zero entries", patched(4, {0, 0}), kNotValid},
        {"directory only", cut(6 + 16), kNotValid},
        {"entry's header past the end of the file", patched(6 + 12, {0xFF, 0xFF, 0, 0}), kNotValid},
        {"file ends inside the entry's header", cut(6 + 16 + 39), kNotValid},
        {"entry larger than any picture", patched(6 + 8, {0xFF, 0xFF, 0xFF, 0x7F}), kNotValid},
        {"entry offset negative", patched(6 + 12, {0xFF, 0xFF, 0xFF, 0xFF}), kNotValid},
        {"entry size negative", patched(6 + 8, {0xF0, 0xFF, 0xFF, 0xFF}), kNotValid},
        {"entry shorter than its header promises", BuildIco({shortRows}), kNotValid},
        {"declared table and rows longer than the entry", BuildIco({shortTableShortRows}), kNotValid},
        {"entry shorter than a header", BuildIco({headerOnly}), kNotValid},
        {"PNG entry", BuildIco({png}), kNotValid},
        {"header height of 2^31 rows", patched(22 + 8, {0, 0, 0, 0x80}), kNotValid},
        {"depth the platform refuses", patched(22 + 14, {3, 0}), "The parameter is incorrect.\r\n"},
    };
}

TEST(Icon, FailuresGiveTheirMessageAndKeepWhatWasThere) {
    for (const IconFailure& c : IconFailures()) {
        TIcon icon;
        LoadIcoBytes(icon, BuildIco({Sized(16, 16)}));
        ASSERT_EQ(icon.Width(), 16);
        const TIconImage* before = icon.Image();
        const std::string atLoad = MessageOf([&] { LoadIcoBytes(icon, c.bytes); });
        if (!atLoad.empty()) {
            EXPECT_EQ(atLoad, c.message) << c.name;
            EXPECT_EQ(icon.Image(), before) << c.name;
            EXPECT_EQ(icon.Width(), 16) << c.name;
            continue;
        }
        EXPECT_EQ(MessageOf([&] { icon.Width(); }), c.message) << c.name;
        // The data stays and the handle is not made, so a later query tries again.
        EXPECT_FALSE(icon.HandleAllocated()) << c.name;
        EXPECT_FALSE(icon.Empty()) << c.name;
        EXPECT_EQ(MessageOf([&] { icon.Height(); }), c.message) << c.name;
        EXPECT_EQ(MessageOf([&] { DrawOver(icon, 4, 4, Rect(0, 0, 4, 4)); }), c.message) << c.name;
    }
}

TEST(Icon, EveryDepthDrawsAtItsOwnSizeThroughItsMask) {
    for (int bitCount : {1, 4, 8, 24, 32}) {
        TIcon icon;
        LoadIcoBytes(icon, BuildIco({Quarters(bitCount)}));
        ASSERT_EQ(icon.Width(), 32) << bitCount;
        ASSERT_EQ(icon.Height(), 32) << bitCount;
        // A big rectangle does not stretch it: the icon covers its top-left 32 x 32.
        const auto px = DrawOver(icon, 80, 50, Rect(0, 0, 80, 50));
        auto at = [&](int x, int y) { return px[std::size_t(y) * 80 + x]; };
        EXPECT_EQ(at(0, 0), kGround) << bitCount;
        EXPECT_EQ(at(5, 5), kRed) << bitCount;
        EXPECT_EQ(at(5, 20), bitCount == 1 ? 0u : kBlue) << bitCount;
        EXPECT_EQ(at(31, 31), bitCount == 1 ? kRed : kGreen) << bitCount;
        EXPECT_EQ(at(32, 5), kGround) << bitCount;
        EXPECT_EQ(at(5, 32), kGround) << bitCount;
        EXPECT_EQ(at(79, 49), kGround) << bitCount;
    }
}

TEST(Icon, DrawsAtTheRectanglesCorner) {
    TIcon icon;
    LoadIcoBytes(icon, BuildIco({Quarters(24)}));
    const auto px = DrawOver(icon, 50, 50, Rect(10, 7, 12, 9));
    EXPECT_EQ(px[7 * 50 + 10], kGround); // the transparent corner
    EXPECT_EQ(px[8 * 50 + 11], kRed);
    EXPECT_EQ(px[(7 + 31) * 50 + 10 + 31], kGreen);
    EXPECT_EQ(px[(7 + 32) * 50 + 10 + 32], kGround);
}

TEST(Icon, AlphaBlendsWhenTheColourImageHasAnyOtherwiseTheMaskDecides) {
    // Half-transparent red over the ground; the mask says opaque everywhere
    // but alpha wins.
    IcoImage alpha = Sized(4, 4);
    alpha.pixel = [](int x, int) { return x < 2 ? 0x80FF0000u : 0x00000000u; };
    TIcon blended;
    LoadIcoBytes(blended, BuildIco({alpha}));
    const auto px = DrawOver(blended, 4, 4, Rect(0, 0, 4, 4));
    const auto channel = [](std::uint32_t p, int shift) { return int((p >> shift) & 0xFF); };
    // Premultiplied, then over the ground, each rounded: 128 + 25.4 and 0 + 50.8.
    EXPECT_EQ(channel(px[0], 16), 153);
    EXPECT_EQ(channel(px[0], 8), 51);
    EXPECT_EQ(px[3], kGround); // alpha 0 shows the ground, whatever the mask

    // All alpha bytes zero: the mask alone decides.
    IcoImage masked = Sized(4, 4);
    masked.pixel = [](int, int) { return kBlue; };
    masked.transparent = [](int x, int) { return x >= 2; };
    TIcon throughMask;
    LoadIcoBytes(throughMask, BuildIco({masked}));
    const auto mp = DrawOver(throughMask, 4, 4, Rect(0, 0, 4, 4));
    EXPECT_EQ(mp[0], kBlue);
    EXPECT_EQ(mp[3], kGround);
}

// A PNG stream of width x height pixels, 0xAARRGGBB by pixel (alpha dropped
// without `alpha`), as icon editors store their large images.
std::vector<std::uint8_t> PngStream(int width, int height, bool alpha,
                                    const std::function<std::uint32_t(int x, int y)>& pixel) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    const int channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels.push_back(std::uint8_t(pixel(x, y) >> (8 * c)));
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> stream(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, stream.data(), &size, 0, pixels.data(), 0, nullptr));
    return stream;
}

// An image stored as a PNG stream is decoded wherever the choice lands on it:
// its alpha decides what shows (the mask is made from it), a stream without
// alpha is opaque, and the directory's size still wins.
TEST(Icon, PngImagesAreDrawnWithTheirAlpha) {
    const auto halves = [](int x, int y) -> std::uint32_t {
        return x < 16 ? 0xFFFF0000u : y < 16 ? 0x00000000u : 0x800000FFu;
    };
    struct Case {
        bool alpha;
        int entrySide;
    } cases[] = {{true, 32}, {false, 32}, {true, 48}};
    for (const Case& c : cases) {
        IcoImage png = Sized(32, 32);
        png.rawData = PngStream(32, 32, c.alpha, halves);
        png.entryWidth = png.entryHeight = c.entrySide;
        TIcon icon;
        // The viewer aims at the screen's 32; the 48 has to be asked for.
        if (c.entrySide != 32)
            icon.SetSize(c.entrySide, c.entrySide);
        LoadIcoBytes(icon, BuildIco({Sized(16, 16), png}));
        ASSERT_EQ(icon.Width(), c.entrySide) << c.alpha;
        const auto px = DrawOver(icon, 64, 64, Rect(0, 0, 64, 64));
        const int s = c.entrySide;
        auto at = [&](int x, int y) { return px[std::size_t(y) * 64 + std::size_t(x)]; };
        EXPECT_EQ(at(2, 2), kRed) << c.alpha << s;
        EXPECT_EQ(at(s - 3, 2), c.alpha ? kGround : 0u) << c.alpha << s;
        const std::uint32_t blended = at(s - 3, s - 3);
        EXPECT_EQ(int(blended & 0xFF), c.alpha ? 128 + 76 : 0xFF) << c.alpha << s; // 0x99 * 127 / 255 = 76.2
        EXPECT_EQ(at(s + 1, 2), kGround) << c.alpha << s;
    }
}

// A file cut inside its image shows as the platform shows it: the entry is
// read into a zero-filled block of its declared size, so the rows that are
// missing (the top ones, stored last) are black and their mask lets them show.
TEST(Icon, ACutIconShowsWithItsMissingRowsBlack) {
    std::vector<std::uint8_t> bytes = BuildIco({Quarters(24)});
    const std::size_t colorRows = 32 * RowBytes(32, 24);
    bytes.resize(6 + 16 + 40 + colorRows / 2 + 5 * RowBytes(32, 24)); // 21 of 32 colour rows, no mask
    TIcon icon;
    LoadIcoBytes(icon, bytes);
    ASSERT_EQ(icon.Width(), 32);
    const auto px = DrawOver(icon, 32, 32, Rect(0, 0, 32, 32));
    EXPECT_EQ(px[0], 0u);             // missing mask rows: even the corner shows
    EXPECT_EQ(px[10 * 32 + 5], 0u);   // a missing row: black
    EXPECT_EQ(px[12 * 32 + 5], kRed); // a row that came
    EXPECT_EQ(px[31 * 32 + 31], kGreen);
}

// An indexed image whose header declares another count of colours than its
// depth has: the depth's full table is read whenever the data holds it with
// the rows after it, the declared shorter one only when that alone leaves
// room for the rows.
TEST(Icon, AColourTableIsReadInFullWhenItFitsOtherwiseAsTheHeaderDeclaresIt) {
    struct Case {
        const char* what;
        DWORD declared;
        bool fullStored;
    } cases[] = {
        {"four declared, four stored", 4, false},
        {"four declared, all stored", 4, true},
        {"more declared than the depth has, all stored", 300, true},
    };
    for (int bitCount : {4, 8})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bitCount << " bits, " << c.what);
            IcoImage image = Quarters(bitCount);
            image.rawData =
                WithDeclaredTable(image, c.declared, c.fullStored ? std::size_t(1) << bitCount : 4);
            TIcon icon;
            LoadIcoBytes(icon, BuildIco({image}));
            ASSERT_EQ(icon.Width(), 32);
            const auto px = DrawOver(icon, 32, 32, Rect(0, 0, 32, 32));
            EXPECT_EQ(px[0], kGround);
            EXPECT_EQ(px[5 * 32 + 5], kRed);
            EXPECT_EQ(px[20 * 32 + 5], kBlue);
            EXPECT_EQ(px[31 * 32 + 31], kGreen);
        }
}

TEST(Icon, ChoosesTheSystemSizeAmongRealSizesAndDepths) {
    std::vector<IcoImage> images;
    for (int side : {16, 48, 256})
        for (int bits : {4, 8, 32})
            images.push_back(Sized(side, side, bits, WORD(bits <= 8 ? 1 << bits : 0)));
    IcoImage wanted = Quarters(32);
    images.insert(images.begin() + 4, wanted);
    TIcon icon;
    LoadIcoBytes(icon, BuildIco(images));
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.Height(), 32);
    const auto px = DrawOver(icon, 32, 32, Rect(0, 0, 32, 32));
    EXPECT_EQ(px[5 * 32 + 5], kRed);
    EXPECT_EQ(px[20 * 32 + 5], kBlue);
}

TEST(Icon, OtherEntriesDataIsNeverRead) {
    // Hundreds of entries whose data is missing or PNG: only the chosen one is decoded.
    std::vector<IcoImage> images(300, Sized(64, 64));
    for (std::size_t i = 0; i < images.size(); ++i)
        images[i].rawData = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
    images[150] = Quarters(24);
    TIcon icon;
    LoadIcoBytes(icon, BuildIco(images));
    EXPECT_EQ(icon.Width(), 32);
}

TEST(Icon, TheDirectorySizeWinsOverTheImageHeader) {
    // The entry says 48 x 48, the header 32 x 32: resampled to 48 x 48.
    IcoImage image = Sized(32, 32, 24);
    image.entryWidth = image.entryHeight = 48;
    image.pixel = [](int x, int) { return x < 16 ? kRed : kBlue; };
    TIcon icon;
    LoadIcoBytes(icon, BuildIco({image}));
    EXPECT_EQ(icon.Width(), 48);
    EXPECT_EQ(icon.Height(), 48);
    const auto px = DrawOver(icon, 60, 60, Rect(0, 0, 60, 60));
    EXPECT_EQ(px[10 * 60 + 0], kRed);
    EXPECT_EQ(px[10 * 60 + 23], kRed);
    EXPECT_EQ(px[10 * 60 + 24], kBlue);
    EXPECT_EQ(px[47 * 60 + 47], kBlue);
    EXPECT_EQ(px[48 * 60 + 48], kGround);
}

TEST(Icon, StockIconAndEmptyIcon) {
    TIcon stock;
    LoadIcoBytes(stock, std::vector<std::uint8_t>(6, 0));
    EXPECT_EQ(stock.Width(), 0);
    EXPECT_EQ(stock.Height(), 0);
    EXPECT_EQ(stock.Handle(), StockIcon());
    const auto px = DrawOver(stock, 40, 40, Rect(0, 0, 1, 1));
    EXPECT_EQ(px[0], kGround);              // the application icon's transparent corner
    EXPECT_EQ(px[16 * 40 + 16], 0x78C4F0u); // its sky, drawn at its own 32 x 32
    EXPECT_EQ(px[33 * 40 + 33], kGround);

    TIcon empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.Width(), GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(empty.Height(), GetSystemMetrics(SM_CYICON));
    EXPECT_FALSE(empty.Handle());
    EXPECT_EQ(DrawOver(empty, 4, 4, Rect(0, 0, 4, 4))[0], kGround);
}

TEST(Icon, RequestedSizeSteersTheChoiceUntilTheHandleExists) {
    const auto bytes = BuildIco({Sized(16, 16), Sized(32, 32), Sized(48, 48)});
    TIcon icon;
    icon.SetWidth(48);
    LoadIcoBytes(icon, bytes);
    icon.SetHeight(48);
    EXPECT_EQ(icon.Width(), 48);
    EXPECT_EQ(MessageOf([&] { icon.SetWidth(16); }), "Cannot change the size of an icon");
    EXPECT_EQ(MessageOf([&] { icon.SetHeight(16); }), "Cannot change the size of an icon");
    EXPECT_EQ(MessageOf([&] { icon.SetSize(16, 16); }), "Cannot change the size of an icon");

    TIcon small;
    small.SetSize(16, 16);
    LoadIcoBytes(small, bytes);
    EXPECT_EQ(small.Width(), 16);
}

// A request with one side zero asks nothing of that side: the icon's
// screen size stands in only when both are zero, and otherwise the zero side
// draws the choice to the smallest images along it.
TEST(Icon, ARequestWithOneSideZeroChoosesByTheOtherSide) {
    const auto bytes = BuildIco({Sized(48, 48), Sized(48, 16), Sized(32, 32), Sized(16, 16)});
    struct Case {
        TPoint request;
        TPoint chosen;
    } cases[] = {
        {{48, 0}, {48, 16}},
        {{0, 16}, {16, 16}},
        {{0, 0}, {32, 32}},
    };
    for (const Case& c : cases) {
        TIcon icon;
        icon.SetSize(c.request.X, c.request.Y);
        LoadIcoBytes(icon, bytes);
        EXPECT_EQ(icon.Width(), c.chosen.X) << c.request.X << " x " << c.request.Y;
        EXPECT_EQ(icon.Height(), c.chosen.Y) << c.request.X << " x " << c.request.Y;
    }
}

TEST(Icon, AssignSharesTheImageAndNullEmpties) {
    TIcon a, b;
    LoadIcoBytes(a, BuildIco({Quarters(24)}));
    a.SetSize(16, 16);
    b.Assign(&a);
    EXPECT_EQ(b.Image(), a.Image());
    EXPECT_EQ(b.RequestedSize(), (TPoint{0, 0}));
    EXPECT_EQ(b.Handle(), a.Handle());
    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());
    EXPECT_FALSE(a.Empty());
    EXPECT_EQ(a.Width(), 32);
}

TEST(Icon, AssignToBitmapGivesAlpha) {
    // No alpha in the icon: alpha comes from the mask.
    TIcon masked;
    LoadIcoBytes(masked, BuildIco({Quarters(24)}));
    TBitmap fromMask;
    fromMask.Assign(&masked);
    ASSERT_EQ(fromMask.Width(), 32);
    EXPECT_EQ(fromMask.PixelFormat(), pf32bit);
    EXPECT_EQ(fromMask.AlphaFormat(), afDefined);
    auto pixelOf = [](TBitmap& b, int x, int y) {
        return static_cast<const std::uint32_t*>(b.ScanLine(y))[x];
    };
    EXPECT_EQ(pixelOf(fromMask, 0, 0), 0u);
    EXPECT_EQ(pixelOf(fromMask, 5, 5), 0xFF000000u | kRed);
    EXPECT_EQ(pixelOf(fromMask, 5, 20), 0xFF000000u | kBlue);

    // Alpha in the icon: kept as drawn over black.
    IcoImage image = Sized(2, 2);
    image.pixel = [](int x, int) { return x == 0 ? 0xFF00FF00u : 0x00000000u; };
    TIcon alpha;
    LoadIcoBytes(alpha, BuildIco({image}));
    TBitmap withAlpha;
    withAlpha.Assign(&alpha);
    EXPECT_EQ(pixelOf(withAlpha, 0, 0) & 0xFFFFFF, kGreen);
    EXPECT_EQ(pixelOf(withAlpha, 1, 0) & 0xFFFFFF, 0u);

    // Alpha that stays below half everywhere is alpha all the same: red 0x20,
    // green 0x40 and blue 0x60 at 0x40, premultiplied.
    IcoImage faint = Sized(2, 2);
    faint.pixel = [](int x, int) { return x == 0 ? 0x40204060u : 0x00000000u; };
    TIcon low;
    LoadIcoBytes(low, BuildIco({faint}));
    TBitmap withLowAlpha;
    withLowAlpha.Assign(&low);
    EXPECT_EQ(pixelOf(withLowAlpha, 0, 0), 0x40081018u);
    EXPECT_EQ(pixelOf(withLowAlpha, 1, 0), 0u);
}

TEST(Icon, SavesItsBytesOrRebuildsThemFromTheHandle) {
    const auto bytes = BuildIco({Quarters(8), Quarters(32)});
    TIcon loaded;
    LoadIcoBytes(loaded, bytes);
    TMemoryStream saved;
    loaded.SaveToStream(saved);
    ASSERT_EQ(std::size_t(saved.Size()), bytes.size());
    EXPECT_EQ(std::memcmp(saved.Memory(), bytes.data(), bytes.size()), 0);

    TIcon fromHandle;
    fromHandle.SetHandle(CopyIcon(loaded.Handle()));
    EXPECT_EQ(fromHandle.Width(), 32);
    TMemoryStream rebuilt;
    fromHandle.SaveToStream(rebuilt);
    rebuilt.SetPosition(0);
    TIcon again;
    again.LoadFromStream(rebuilt);
    const auto original = DrawOver(loaded, 32, 32, Rect(0, 0, 32, 32));
    EXPECT_EQ(DrawOver(again, 32, 32, Rect(0, 0, 32, 32)), original);

    TIcon stock;
    stock.SetHandle(StockIcon());
    TMemoryStream stockBytes;
    stock.SaveToStream(stockBytes);
    EXPECT_EQ(stockBytes.Size(), 6);

    TIcon empty;
    EXPECT_EQ(MessageOf([&] { empty.SaveToStream(stockBytes); }), kNotValid);
}

TEST(Icon, ClipboardIsRefused) {
    TIcon icon;
    WORD format = 0;
    HANDLE data;
    HPALETTE palette;
    EXPECT_EQ(MessageOf([&] { icon.SaveToClipboardFormat(format, data, palette); }),
              "Clipboard does not support Icons");
    EXPECT_EQ(MessageOf([&] { icon.LoadFromClipboardFormat(format, data, palette); }),
              "Clipboard does not support Icons");
}

TEST(Icon, HandlesAreReleasedWithTheLastSharer) {
    const auto exercise = [] {
        TIcon a;
        LoadIcoBytes(a, BuildIco({Quarters(24)}));
        a.Handle();
        TIcon b;
        b.Assign(&a);
        TBitmap bitmap;
        bitmap.Assign(&b);
        FreeMemoryContexts();
    };
    exercise(); // the raster layer makes its stock objects on first use
    const std::size_t before = LiveHandleCount();
    exercise();
    EXPECT_EQ(LiveHandleCount(), before);
}

class IconInPicture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pelorim_icons_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        picture.SetOnChange([this](TPersistent*) { ++changes; });
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        WriteFileBytes(dir / name, bytes);
        return (dir / name).string();
    }

    fs::path dir;
    TPicture picture;
    int changes = 0;
};

TEST_F(IconInPicture, IcoIsADefaultEntryOfTheRegistry) {
    EXPECT_EQ(GetFileFormats().FindExt("ICO"), TIcon::StaticClass());
    EXPECT_EQ(GetFileFormats().FindClassName("TIcon"), TIcon::StaticClass());
    EXPECT_NE(GraphicFilter(TGraphic::StaticClass()).find("|Icons (*.ico)|*.ico"), std::string::npos);
}

TEST_F(IconInPicture, ABadIconFailsInsideTheLoadAndThePreviousPictureStays) {
    picture.LoadFromFile(Write("good.ico", BuildIco({Quarters(24)})));
    ASSERT_EQ(changes, 1);
    TGraphic* held = picture.Graphic();
    for (const IconFailure& c : IconFailures()) {
        EXPECT_EQ(MessageOf([&] { picture.LoadFromFile(Write("bad.ico", c.bytes)); }), c.message) << c.name;
        EXPECT_EQ(picture.Graphic(), held) << c.name;
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(picture.Width(), 32);
}

TEST_F(IconInPicture, TheIconAccessorForcesAnIcon) {
    picture.LoadFromFile(Write("good.ico", BuildIco({Quarters(24)})));
    TIcon* icon = picture.Icon();
    EXPECT_EQ(icon, picture.Graphic());
    EXPECT_EQ(icon->Width(), 32);
    TBitmap bitmap;
    picture.SetGraphic(&bitmap);
    changes = 0;
    EXPECT_TRUE(picture.Icon()->Empty()); // another kind is replaced, not converted
    EXPECT_EQ(changes, 1);
}

} // namespace
