/*
 * Tests the picture holder: loading by file extension, change notification, the stored form, and
 * replacing the held graphic. The fixture registers one fake format in the shared registry, and a
 * load then goes from the extension to that kind and on to the file's bytes. A counter fed by the
 * holder's listener shows how often each step notifies. Two plain tests cover extension parsing
 * and the error raised for a failed GDI call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "fake_graphic.h"
#include "picture/file_formats.h"
#include "picture/graphic_errors.h"
#include "picture/picture.h"

namespace fs = std::filesystem;

namespace {

// Relies on the same name giving the same class each time: SetUp registers it, and ForceType later
// has to recognise it as the kind already held.
TGraphicClass FakeKind() {
    return FakeGraphic::Kind("TFakeKind");
}

class PictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Drops whatever an earlier test left, so that "fak" is looked up in a fresh registry.
        FreeFileFormats();
        GetFileFormats().Add("fak", "Fakes", 0, FakeKind());
        // The process id keeps test processes that run at the same time out of each other's
        // directory, which TearDown deletes whole.
        dir = fs::temp_directory_path() / ("pelorim_picture_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        picture.SetOnChange([this](TPersistent*) { ++changes; });
    }
    void TearDown() override {
        fs::remove_all(dir);
        FreeFileFormats();
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        fs::path p = dir / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to a loader.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    // Gives null for an empty holder as well as for a graphic of another class, so tests check the
    // result before they read FData.
    FakeGraphic* Held() { return dynamic_cast<FakeGraphic*>(picture.Graphic()); }

    fs::path dir;
    TPicture picture;
    int changes = 0;
};

} // namespace

TEST(FileNameExtension, FollowsTheLastFullStopOfTheName) {
    struct Case {
        const char* name;
        const char* ext;
    };
    // A full stop in a directory name does not count, a trailing one gives an empty extension, and
    // a leading one still starts an extension.
    const Case cases[] = {
        {"/home/ana/photo.PNG", "PNG"}, {"picture.Png", "Png"}, {"/tmp/my.pictures/photo", ""}, {"photo", ""},
        {"archive.tar.bmp", "bmp"},     {"ends.with.", ""},     {"/a/.hidden", "hidden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameExtension(c.name), c.ext) << c.name;
}

TEST_F(PictureTest, UnknownExtensionNamesItAsTyped) {
    // Neither file is created here. The error is about the extension and not about opening, so the
    // extension is checked first.
    for (auto [name, shown] : {std::pair{"photo.PNG", "PNG"}, {"/tmp/my.pictures/photo", ""}}) {
        try {
            picture.LoadFromFile(name);
            FAIL() << name;
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), std::string("Unknown picture file extension (.") + shown + ")");
        }
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(PictureTest, SuccessfulLoadNotifiesOnceAndFailedLoadKeepsThePicture) {
    // The upper-case extension must find the format registered as "fak".
    picture.LoadFromFile(Write("first.FAK", "abc"));
    EXPECT_EQ(changes, 1);
    ASSERT_NE(Held(), nullptr);
    EXPECT_EQ(Held()->FData, "abc");
    EXPECT_EQ(picture.Width(), 3);

    // Both extensions are known, so these loads fail later: the first on the file's contents, the
    // second on opening it. Neither may touch the held graphic or notify.
    EXPECT_THROW(picture.LoadFromFile(Write("bad.fak", "Xbad")), EInvalidGraphic);
    EXPECT_THROW(picture.LoadFromFile((dir / "missing.fak").string()), EFOpenError);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Held()->FData, "abc");

    // The held picture's own changes reach the holder's listener.
    Held()->Changed(Held());
    EXPECT_EQ(changes, 2);
}

TEST_F(PictureTest, EmptyHolderHasNoSize) {
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
}

TEST_F(PictureTest, StoredFormRoundTripsAndUnknownClassReadsEmpty) {
    picture.LoadFromFile(Write("a.fak", "pixels"));
    TMemoryStream stored;
    picture.WriteData(stored);
    // Name length, name, then the graphic's own data.
    ASSERT_GE(stored.Size(), 10);
    // One length byte and the nine characters of "TFakeKind" make the ten bytes required above.
    EXPECT_EQ(static_cast<int>(stored.Memory()[0]), 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.Memory()) + 1, 9), "TFakeKind");

    TPicture copy;
    int copyChanges = 0;
    copy.SetOnChange([&](TPersistent*) { ++copyChanges; });
    // Writing left the position at the end, so the stream is rewound before it is read.
    stored.SetPosition(0);
    copy.ReadData(stored);
    EXPECT_EQ(copyChanges, 1);
    auto* g = dynamic_cast<FakeGraphic*>(copy.Graphic());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->FData, "pixels");

    TMemoryStream unknown;
    const char name[] = "\x0aTPngImage";
    unknown.WriteBuffer(name, 11);
    unknown.WriteBuffer("junk", 4);
    unknown.SetPosition(0);
    // The copy still holds the graphic read above, so the null that follows shows that an unknown
    // class clears the holder.
    copy.ReadData(unknown);
    EXPECT_EQ(copy.Graphic(), nullptr);
}

TEST_F(PictureTest, StoredFormThroughTheFilerWritesOnlyWhatDiffers) {
    picture.LoadFromFile(Write("a.fak", "pixels"));
    TBinaryPropertyWriter writer;
    picture.DefineProperties(writer);
    ASSERT_EQ(writer.Properties().count("Data"), 1u);

    TPicture same;
    same.Assign(&picture);
    // The ancestor holds an equal graphic, so nothing differs and no property is written.
    TBinaryPropertyWriter againstAncestor(&same);
    picture.DefineProperties(againstAncestor);
    EXPECT_TRUE(againstAncestor.Properties().empty());

    TPicture restored;
    // The reader is fed with what the first writer collected, which closes the round trip.
    TBinaryPropertyReader reader(writer.Properties());
    restored.DefineProperties(reader);
    ASSERT_NE(restored.Graphic(), nullptr);
    EXPECT_TRUE(restored.Graphic()->Equals(picture.Graphic()));
}

TEST_F(PictureTest, SetGraphicHoldsACopyAndForceTypeReplaces) {
    FakeGraphic mine(FakeKind());
    mine.FData = "abc";
    picture.SetGraphic(&mine);
    EXPECT_EQ(changes, 1);
    ASSERT_NE(Held(), nullptr);
    EXPECT_NE(Held(), &mine);
    EXPECT_EQ(Held()->FData, "abc");

    // The holder already has this kind, so nothing is replaced and the count stays at 1.
    picture.ForceType(FakeKind());
    EXPECT_EQ(changes, 1);
    TGraphicClass other = FakeGraphic::Kind("TOtherKind");
    // Another kind replaces the graphic with a new, empty one; the contents "abc" are not carried
    // over.
    TGraphic* forced = picture.ForceType(other);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(forced->ClassType(), other);
    EXPECT_TRUE(forced->Empty());
}

TEST(GraphicErrors, GDICheckPassesValuesAndRaisesTheLastError) {
    EXPECT_EQ(GDICheck(5), 5);
    // With no error pending, a zero result gets the general message.
    SetLastError(0);
    try {
        GDICheck(0);
        FAIL();
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), "Out of system resources");
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    try {
        GDICheck(0);
        FAIL();
    } catch (const EOutOfResources& e) {
        // The text for a pending error comes from the system, so the test only requires that it is
        // present and differs from the general one.
        EXPECT_NE(e.Message(), "Out of system resources");
        EXPECT_FALSE(e.Message().empty());
    }
    // The last error is state that outlives the test, so it is cleared again.
    SetLastError(0);
}
