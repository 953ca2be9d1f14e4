/*
 * Checks the registry of picture formats: the filter text it builds for a file dialog, its lookups
 * by extension and by class name, and the removal of kinds. All but the last test fill a list of
 * their own, usually through ViewerKinds, and compare what comes back. Entries are read newest
 * first, so the order of the Add calls decides the expected strings. The last test works on the
 * shared registry instead and frees it before and during its run, because the entries there
 * outlive a single call.
 */
#include <gtest/gtest.h>

#include "fake_graphic.h"
#include "picture/file_formats.h"
#include "picture/picture.h"
#include "resources/strings.h"

namespace {

// The eight registrations of the viewer, with stand-in kinds of the same names.
struct ViewerKinds {
    TGraphicClass metafile = FakeGraphic::Kind("TMetafile");
    TGraphicClass icon = FakeGraphic::Kind("TIcon");
    TGraphicClass wic = FakeGraphic::Kind("TWICImage");
    TGraphicClass bitmap = FakeGraphic::Kind("TBitmap");
    TGraphicClass jpeg = FakeGraphic::Kind("TJPEGImage");

    void Fill(TFileFormatsList& list) const {
        // The filter runs through these calls in reverse: jpg, added last, heads the expected
        // string and wmf ends it.
        list.Add("wmf", "Metafiles", 0, metafile);
        list.Add("emf", "Enhanced Metafiles", 0, metafile);
        list.Add("ico", "Icons", 0, icon);
        list.Add("tiff", "TIFF Images", 0, wic);
        list.Add("tif", "TIFF Images", 0, wic);
        // No text is given here, only a string resource id. The list has to look the description
        // up, and the first test reads it back at index 5.
        list.Add("bmp", "", SVBitmaps, bitmap);
        list.Add("jpeg", "JPEG Image File", 0, jpeg);
        list.Add("jpg", "JPEG Image File", 0, jpeg);
    }
};

// Only the descriptions are returned; the second output is needed for the call and dropped. The
// default kind is the common base class, so no entry is filtered out unless a test passes a
// narrower one.
std::string Filter(TFileFormatsList& list, TGraphicClass kind = TGraphic::StaticClass()) {
    std::string descriptions, filters;
    list.BuildFilterStrings(kind, descriptions, filters);
    return descriptions;
}

} // namespace

TEST(FileFormats, ViewerFilterIsTheNineEntryString) {
    ViewerKinds k;
    TFileFormatsList list;
    k.Fill(list);
    std::string filter = Filter(list);
    EXPECT_EQ(
        filter,
        "All (*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;"
        "*.wmf|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|TIFF "
        "Images "
        "(*.tif)|*.tif|TIFF Images (*.tiff)|*.tiff|Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|"
        "Metafiles (*.wmf)|*.wmf");
    EXPECT_EQ(filter.size(), 320u);
    // The string-table description was fetched and kept.
    EXPECT_EQ(list[5].Description, "Bitmaps");
}

TEST(FileFormats, UnregisteringJPEGLeavesSevenEntries) {
    ViewerKinds k;
    TFileFormatsList list;
    k.Fill(list);
    list.Remove(k.jpeg);
    std::string filter = Filter(list);
    // A search limited to position 0 works as a "starts with" test.
    EXPECT_EQ(filter.rfind("All (*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf)|", 0), 0u) << filter;
    // Six formats and the "All" entry make seven pairs: seven bars inside the pairs and six
    // between them, 13 in total.
    EXPECT_EQ(std::count(filter.begin(), filter.end(), '|'), 13);
}

TEST(FileFormats, SingleAndEmptyRegistries) {
    TFileFormatsList empty;
    EXPECT_EQ(Filter(empty), "");
    TFileFormatsList single;
    single.Add("bmp", "Bitmaps", 0, FakeGraphic::Kind("TBitmap"));
    // With one format there is no "All" entry, since it would only repeat that format.
    EXPECT_EQ(Filter(single), "Bitmaps (*.bmp)|*.bmp");
}

TEST(FileFormats, LookupIgnoresCaseAndPrefersTheNewestRegistration) {
    ViewerKinds k;
    TFileFormatsList list;
    k.Fill(list);
    for (const char* ext : {"JPG", "Jpg", "jpg"})
        EXPECT_EQ(list.FindExt(ext), k.jpeg) << ext;
    EXPECT_EQ(list.FindExt("tif"), k.wic);
    EXPECT_EQ(list.FindExt("png"), nullptr);
    EXPECT_EQ(list.FindExt(""), nullptr);

    TGraphicClass newer = FakeGraphic::Kind("TOtherBitmap");
    // The older bmp entry is not removed first, so the lookup has to choose between two. The
    // upper-case extension also has to come out as "*.bmp" in the filter.
    list.Add("BMP", "Other", 0, newer);
    EXPECT_EQ(list.FindExt("bmp"), newer);
    // The new entry comes first, right after the "All" entry.
    std::string filter = Filter(list);
    EXPECT_EQ(filter.rfind("All (*.bmp;*.jpg;", 0), 0u) << filter;
    EXPECT_NE(filter.find(";*.wmf|Other (*.bmp)|*.bmp|JPEG Image File (*.jpg)|"), std::string::npos)
        << filter;
}

TEST(FileFormats, FindClassNameIsExactAndCaseSensitive) {
    ViewerKinds k;
    TFileFormatsList list;
    k.Fill(list);
    EXPECT_EQ(list.FindClassName("TJPEGImage"), k.jpeg);
    EXPECT_EQ(list.FindClassName("TBitmap"), k.bitmap);
    EXPECT_EQ(list.FindClassName("tbitmap"), nullptr);
    EXPECT_EQ(list.FindClassName("TPngImage"), nullptr);
}

TEST(FileFormats, RemoveTakesDescendantsToo) {
    TGraphicClass base = FakeGraphic::Kind("TBaseKind");
    TGraphicClass derived = FakeGraphic::Kind("TDerivedKind", base);
    TGraphicClass other = FakeGraphic::Kind("TUnrelatedKind");
    TFileFormatsList list;
    list.Add("a", "A", 0, base);
    list.Add("b", "B", 0, derived);
    list.Add("c", "C", 0, other);
    list.Remove(base);
    // The derived kind goes with its base, which leaves only the unrelated one.
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0].GraphicClass, other);
    // Filtering by a kind keeps only that kind and its descendants.
    list.Add("d", "D", 0, derived);
    // The entry for "c" is still in the list but does not descend from base, so a single pair
    // without "All" remains.
    EXPECT_EQ(Filter(list, base), "D (*.d)|*.d");
}

TEST(FileFormats, DefaultEntriesFollowTheirFixedOrder) {
    FreeFileFormats();
    DeclareDefaultFileFormat("bmp", FakeGraphic::Kind("TBitmap"));
    DeclareDefaultFileFormat("ico", FakeGraphic::Kind("TIcon"));
    TFileFormatsList& list = GetFileFormats();
    ASSERT_EQ(list.Count(), 2u);
    // The declarations came in the order bmp, ico, yet ico stands first: the position does not
    // depend on the order of declaration.
    EXPECT_EQ(list[0].Extension, "ico");
    EXPECT_EQ(list[1].Extension, "bmp");
    EXPECT_EQ(list[1].Description, "Bitmaps");
    EXPECT_EQ(list[1].DescResID, 0);
    TPicture::UnregisterGraphicClass(FakeGraphic::Kind("TIcon"));
    EXPECT_EQ(list.Count(), 1u);
    FreeFileFormats();
    // Null takes the place of the fake kinds, so these two defaults no longer refer to them once
    // the test is over.
    DeclareDefaultFileFormat("bmp", nullptr);
    DeclareDefaultFileFormat("ico", nullptr);
    // Unregistering never creates the registry.
    TPicture::UnregisterGraphicClass(FakeGraphic::Kind("TIcon"));
    // FileFormats only reports the registry and gives null when there is none, while
    // GetFileFormats above creates it on demand.
    EXPECT_EQ(FileFormats(), nullptr);
}
