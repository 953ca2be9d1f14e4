// The pictures of a folder: which files count, their order, and the steps
// through them while the folder changes underneath.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "app/natural_order.h"
#include "app/picture_folder.h"

namespace fs = std::filesystem;

namespace {

std::u32string Key(const char* text) {
    std::u32string key;
    for (; *text; ++text)
        key += static_cast<char32_t>(*text);
    return key;
}

class FolderTest : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const {
        return (fs::path(folder.path().toStdString()) / name).string();
    }
    std::string Touch(const std::string& name) {
        std::ofstream(Path(name)) << "x";
        return Path(name);
    }
    // As a folder nobody has written to for an hour looks.
    void AgeFolder() {
        timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, folder.path().toStdString().c_str(), times, 0), 0);
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        for (const NaturalName& picture : ListPictures(folder.path().toStdString()))
            names.push_back(picture.Name());
        return names;
    }

    QTemporaryDir folder;
};

} // namespace

TEST(NaturalOrder, NumbersByValueCaseIgnored) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"img2", "img10"},
        {"img9", "img09x"},
        {"a1b2", "a1b10"},
        {"img2", "img2a"},
        {"1", "a"}, // a digit sorts before a letter, as its character does
        {"x99999999999999999999", "x100000000000000000000"}, // wider than any machine number
        {"photo", "Photo 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " < " + c.after);
        EXPECT_TRUE(NaturalName(c.before) < NaturalName(c.after));
        EXPECT_FALSE(NaturalName(c.after) < NaturalName(c.before));
    }
    // Equal in the natural order: only the exact name tells them apart.
    EXPECT_EQ(CompareNaturally(Key("img007"), Key("img7")), 0);
    EXPECT_TRUE(NaturalName("IMG1.JPG") < NaturalName("img1.jpg"));
    EXPECT_TRUE(NaturalName("a01") < NaturalName("a1"));
    EXPECT_TRUE(NaturalName("\xC3\x89mile") < NaturalName("\xC3\xA9mile")); // É, é
    EXPECT_TRUE(NaturalName("\xC3\xA9"
                            "a") < NaturalName("\xC3\x89"
                                               "b")); // éa, Éb: case folded beyond ASCII
    EXPECT_FALSE(NaturalName("same") < NaturalName("same"));
}

// Runs of zeros are the number 0 however long: they tie with each other,
// the rest of the name decides, and only a full tie falls to the exact bytes
// (where the shorter run comes first).
TEST(NaturalOrder, NamesMadeOfZeros) {
    const std::vector<std::string> expected = {"0", "00", "000", "00a",  "0a",  "0b", "1",
                                               "a", "a0", "a00", "a00b", "a0c", "a1"};
    for (const auto& [a, b] : {std::pair{"000", "0"}, {"a00", "a0"}, {"00a", "0a"}, {"x000001", "x1"}})
        EXPECT_EQ(CompareNaturally(Key(a), Key(b)), 0) << a << " ~ " << b;
    for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
        SCOPED_TRACE(expected[i] + " < " + expected[i + 1]);
        EXPECT_TRUE(NaturalName(expected[i]) < NaturalName(expected[i + 1]));
        EXPECT_FALSE(NaturalName(expected[i + 1]) < NaturalName(expected[i]));
    }
}

TEST_F(FolderTest, ListsEveryRegisteredKindInTheFileManagersOrder) {
    for (const char* name :
         {"img10.jpg", "img2.jpg", "img1.jpg", "IMG1.JPG", "a1.bmp", "a01.bmp", "Zeta.bmp", "alpha.Bmp",
          "b.TIFF", "c.tif", "d.ico", "e.emf", "f.wmf", "g.jpeg", "\xC3\xA9mile.bmp", "\xC3\x89mile.bmp",
          // not pictures of the folder
          ".hidden.jpg", "notes.txt", "photo.png", "noextension", "jpg", "archive.jpg.gz"})
        Touch(name);
    fs::create_directory(Path("folder.jpg"));
    fs::create_symlink(Path("folder.jpg"), Path("link-to-folder.bmp"));
    fs::create_symlink(Path("missing.bmp"), Path("dangling.bmp"));
    fs::create_symlink(Path("c.tif"), Path("link.ico"));

    const std::vector<std::string> expected = {
        "a01.bmp",   "a1.bmp",   "alpha.Bmp", "b.TIFF",           "c.tif",           "d.ico",
        "e.emf",     "f.wmf",    "g.jpeg",    "IMG1.JPG",         "img1.jpg",        "img2.jpg",
        "img10.jpg", "link.ico", "Zeta.bmp",  "\xC3\x89mile.bmp", "\xC3\xA9mile.bmp"};
    EXPECT_EQ(Listed(), expected);
}

TEST_F(FolderTest, StepsStopAtBothEnds) {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "notes.txt"})
        Touch(name);
    PictureFolder pictures;
    struct Case {
        const char* from;
        FolderStep step;
        const char* to; // nullptr: the step stays
    } cases[] = {
        {"a.bmp", FolderStep::Next, "b.bmp"},
        {"b.bmp", FolderStep::Next, "c.bmp"},
        {"c.bmp", FolderStep::Next, nullptr},
        {"c.bmp", FolderStep::Previous, "b.bmp"},
        {"a.bmp", FolderStep::Previous, nullptr},
        {"b.bmp", FolderStep::First, "a.bmp"},
        {"a.bmp", FolderStep::First, nullptr},
        {"b.bmp", FolderStep::Last, "c.bmp"},
        {"c.bmp", FolderStep::Last, nullptr},
        // A name that is not (or no longer) among them keeps its place in the order.
        {"bb.bmp", FolderStep::Next, "c.bmp"},
        {"bb.bmp", FolderStep::Previous, "b.bmp"},
        {"b.png", FolderStep::Previous, "b.bmp"},
        {"notes.txt", FolderStep::Previous, "c.bmp"},
        {"0.bmp", FolderStep::Previous, nullptr},
        {"0.bmp", FolderStep::Next, "a.bmp"},
        {"z.bmp", FolderStep::Last, "c.bmp"},
        {"bb.bmp", FolderStep::First, "a.bmp"},
        {"bb.bmp", FolderStep::Last, "c.bmp"},
        {"0.bmp", FolderStep::First, "a.bmp"},
        {"0.bmp", FolderStep::Last, "c.bmp"},
        {"z.bmp", FolderStep::First, "a.bmp"},
        {"z.bmp", FolderStep::Next, nullptr},
        {"z.bmp", FolderStep::Previous, "c.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " step " + std::to_string(int(c.step)));
        std::optional<std::string> to = pictures.Step(Path(c.from), c.step);
        if (c.to)
            EXPECT_EQ(to, Path(c.to));
        else
            EXPECT_EQ(to, std::nullopt);
    }
    EXPECT_EQ(pictures.Step(Path("sub/a.bmp"), FolderStep::Next), std::nullopt); // no such folder
}

TEST_F(FolderTest, FilesAddedRenamedOrDeletedBetweenStepsAreFoundOrSkipped) {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        Touch(name);
    AgeFolder(); // a listing that is then kept until the folder changes
    PictureFolder pictures;
    ASSERT_EQ(pictures.Step(Path("a.bmp"), FolderStep::Next), Path("b.bmp"));

    Touch("ab.bmp");
    EXPECT_EQ(pictures.Step(Path("a.bmp"), FolderStep::Next), Path("ab.bmp"));
    AgeFolder();
    fs::remove(Path("ab.bmp"));
    fs::remove(Path("b.bmp"));
    EXPECT_EQ(pictures.Step(Path("a.bmp"), FolderStep::Next), Path("c.bmp"));
    AgeFolder();
    fs::rename(Path("c.bmp"), Path("0.bmp"));
    EXPECT_EQ(pictures.Step(Path("a.bmp"), FolderStep::Next), std::nullopt);
    EXPECT_EQ(pictures.Step(Path("a.bmp"), FolderStep::Previous), Path("0.bmp"));
    // The shown file itself deleted: the steps go on from its place.
    AgeFolder();
    fs::remove(Path("a.bmp"));
    EXPECT_EQ(pictures.Step(Path("a.bmp"), FolderStep::Previous), Path("0.bmp"));
    EXPECT_EQ(pictures.Step(Path("a.bmp"), FolderStep::Next), std::nullopt);
    EXPECT_EQ(pictures.Step(Path("a.bmp"), FolderStep::First), Path("0.bmp"));
    EXPECT_EQ(pictures.Step(Path("a.bmp"), FolderStep::Last), Path("0.bmp"));
    // No picture left: every step stays.
    AgeFolder();
    fs::remove(Path("0.bmp"));
    for (FolderStep step : {FolderStep::Next, FolderStep::Previous, FolderStep::First, FolderStep::Last})
        EXPECT_EQ(pictures.Step(Path("0.bmp"), step), std::nullopt) << int(step);
}

// A picture that is a link into another folder can go without its own
// folder changing at all: the step that finds it gone looks at the folder
// again and goes past it.
TEST_F(FolderTest, APictureGoneWithoutItsFolderChangingIsSkipped) {
    QTemporaryDir elsewhere;
    const std::string target = (fs::path(elsewhere.path().toStdString()) / "b.bmp").string();
    std::ofstream(target) << "x";
    Touch("a.bmp");
    fs::create_symlink(target, Path("b.bmp"));
    Touch("c.bmp");
    AgeFolder();
    PictureFolder pictures;
    ASSERT_EQ(pictures.Step(Path("a.bmp"), FolderStep::Next), Path("b.bmp"));
    fs::remove(target);
    EXPECT_EQ(pictures.Step(Path("a.bmp"), FolderStep::Next), Path("c.bmp"));
    EXPECT_EQ(pictures.Step(Path("c.bmp"), FolderStep::Previous), Path("a.bmp"));
}
