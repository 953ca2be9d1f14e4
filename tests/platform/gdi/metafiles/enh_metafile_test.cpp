/*
 * Loads small pictures into metafile handles and checks what the handle functions report, refuse
 * and pass on. EmfBuilder supplies well-formed bytes, load() turns them into a handle, and put32()
 * overwrites single header or record fields to make the malformed cases. Since the builder has
 * already written its totals by then, a test that removes bytes must also correct the sizes it
 * wants accepted. The playback test works with two process-wide things, the registered player and
 * the record of its last call, so it clears both itself.
 */
#include "../gdi_test_support.h"
#include "emf_builder.h"

#include "platform/gdi/metafiles/metafile_player.h"

#include <functional>

using namespace gdi_test;
using emf_test::EmfBuilder;
using emf_test::Fields;

namespace {

class EnhMetafile : public GdiTest {};

// The description holds 16 UTF-16 units, which makes the header record 108 + 32 = 140 bytes. The
// end record carries the three palette entries.
std::vector<std::uint8_t> samplePicture() {
    // The explicit length 16 counts 7 + 1 + 6 + 2 units. Without it the string would stop at its
    // first NUL and hold only 7.
    EmfBuilder builder(RECTL{0, 0, 2099, 2969}, SIZEL{1920, 1080}, SIZEL{508, 286},
                       std::u16string(u"Pelorim\0Sample\0\0", 16));
    builder.add(EMR_SETPIXELV, Fields().point(3, 4).u32(RGB(1, 2, 3)));
    return builder.finish({{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}});
}

HENHMETAFILE load(const std::vector<std::uint8_t>& bytes) {
    return SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
}

// Overwrites in place, lowest byte first, without a range check: at + 3 must lie inside the
// vector.
void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = std::uint8_t(v >> (8 * i));
}

TEST_F(EnhMetafile, KeepsBytesHeaderDescriptionAndPalette) {
    const auto bytes = samplePicture();
    HENHMETAFILE emf = load(bytes);
    ASSERT_TRUE(emf);
    EXPECT_EQ(GetObjectType(emf), OBJ_ENHMETAFILE);

    ENHMETAHEADER header{};
    EXPECT_EQ(GetEnhMetaFileHeader(emf, 0, nullptr), 108u + 32u); // the description lives in the record
    EXPECT_EQ(GetEnhMetaFileHeader(emf, sizeof header, &header), sizeof header);
    EXPECT_EQ(header.rclFrame.right, 2099);
    EXPECT_EQ(header.szlDevice.cx, 1920);
    EXPECT_EQ(header.szlMillimeters.cy, 286);
    EXPECT_EQ(header.nBytes, bytes.size());

    std::vector<BYTE> back(GetEnhMetaFileBits(emf, 0, nullptr));
    ASSERT_EQ(back.size(), bytes.size());
    // Asking with a null buffer gives the size; with a large enough buffer the same call copies
    // and returns the count copied.
    EXPECT_EQ(GetEnhMetaFileBits(emf, UINT(back.size()), back.data()), back.size());
    EXPECT_EQ(back, bytes);
    SetLastError(0);
    // A buffer one byte short gets nothing, not a cut copy. The error is cleared first so that the
    // code read next comes from this call.
    EXPECT_EQ(GetEnhMetaFileBits(emf, UINT(back.size() - 1), back.data()), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    ASSERT_EQ(GetEnhMetaFileDescription(emf, 0, nullptr), 16u);
    WCHAR text[16];
    EXPECT_EQ(GetEnhMetaFileDescription(emf, 16, text), 16u);
    EXPECT_EQ(std::u16string(text, 16), std::u16string(u"Pelorim\0Sample\0\0", 16));
    EXPECT_EQ(GetEnhMetaFileDescription(emf, 3, text), 3u);

    ASSERT_EQ(GetEnhMetaFilePaletteEntries(emf, 0, nullptr), 3u);
    // Zeroed so that an entry written beyond the two asked for would show in entries[2].
    PALETTEENTRY entries[3]{};
    EXPECT_EQ(GetEnhMetaFilePaletteEntries(emf, 2, entries), 2u);
    EXPECT_EQ(entries[1].peRed, 40);
    EXPECT_EQ(entries[1].peBlue, 60);
    EXPECT_EQ(entries[2].peRed, 0); // not asked for

    // A copy outlives the original; handles are deleted once.
    HENHMETAFILE copy = CopyEnhMetaFile(emf, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(CopyEnhMetaFile(emf, "copy.emf"));
    EXPECT_TRUE(DeleteEnhMetaFile(emf));
    EXPECT_FALSE(DeleteEnhMetaFile(emf));
    // A deleted handle must answer like no metafile at all, while the copy still has its own bytes
    // and palette.
    EXPECT_EQ(GetEnhMetaFileHeader(emf, 0, nullptr), 0u);
    EXPECT_EQ(GetEnhMetaFileBits(copy, 0, nullptr), bytes.size());
    EXPECT_EQ(GetEnhMetaFilePaletteEntries(copy, 0, nullptr), 3u);
    EXPECT_TRUE(DeleteEnhMetaFile(copy));
}

TEST_F(EnhMetafile, ShortHeaderRecordReadsZerosBeyondIt) {
    auto bytes = EmfBuilder(RECTL{0, 0, 100, 100}).finish();
    // Rebuild with an 88-byte header record: drop bytes 88..107.
    bytes.erase(bytes.begin() + 88, bytes.begin() + 108);
    // The builder's picture is 108 + 20 = 128 bytes. After the cut 108 remain, so both the header
    // record's size and nBytes must be rewritten or the load would be refused.
    put32(bytes, 4, 88);
    put32(bytes, 48, std::uint32_t(bytes.size()));
    HENHMETAFILE emf = load(bytes);
    ASSERT_TRUE(emf);
    ENHMETAHEADER header;
    // Filling with 0xAB shows whether the 20 bytes past the record are written as zeros or just
    // left alone.
    std::memset(&header, 0xAB, sizeof header);
    EXPECT_EQ(GetEnhMetaFileHeader(emf, 0, nullptr), 88u);
    EXPECT_EQ(GetEnhMetaFileHeader(emf, sizeof header, &header), 108u);
    EXPECT_EQ(header.rclFrame.right, 100);
    EXPECT_EQ(header.szlMicrometers.cx, 0);
    EXPECT_EQ(GetEnhMetaFileDescription(emf, 0, nullptr), 0u);
    EXPECT_EQ(GetEnhMetaFilePaletteEntries(emf, 0, nullptr), 0u);
    DeleteEnhMetaFile(emf);
}

// Offsets in a built picture without description: the header record is 108
// bytes, the first record after it starts at 108, the end record is last.
constexpr std::size_t kFirstRecord = 108;

// One edit to an intact picture and whether the result may still become a handle.
struct Damage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
    bool accepted;
};

// The header fills bytes 0 to 107, the pixel record 108 to 127 and the end record, with its one
// palette entry, 128 to 151. The table below finds the end record at size - 24.
std::vector<std::uint8_t> twoRecordPicture() {
    EmfBuilder builder(RECTL{0, 0, 100, 100});
    builder.add(EMR_SETPIXELV, Fields().point(1, 1).u32(0));
    return builder.finish({{1, 2, 3, 0}});
}

TEST_F(EnhMetafile, WholeStreamIsValidatedBeforeAHandleExists) {
    // Offsets used here: 4 is the header record's size, 40 the signature, 48 nBytes, 52 the record
    // count, 56 the handle count, 60 and 64 the description's length and offset.
    const std::vector<Damage> table = {
        {"intact", [](auto&) {}, true},
        {"wrong signature", [](auto& b) { b[40] ^= 1; }, false},
        {"first record not a header", [](auto& b) { put32(b, 0, EMR_EOF); }, false},
        {"header record below 88 bytes", [](auto& b) { put32(b, 4, 84); }, false},
        {"header record size not a multiple of 4", [](auto& b) { put32(b, 4, 110); }, false},
        {"nBytes beyond the data", [](auto& b) { put32(b, 48, std::uint32_t(b.size() + 4)); }, false},
        {"nBytes below the header", [](auto& b) { put32(b, 48, 100); }, false},
        {"record size not a multiple of 4", [](auto& b) { put32(b, kFirstRecord + 4, 22); }, false},
        {"record size below 8", [](auto& b) { put32(b, kFirstRecord + 4, 4); }, false},
        {"record size zero", [](auto& b) { put32(b, kFirstRecord + 4, 0); }, false},
        {"record running past the end", [](auto& b) { put32(b, kFirstRecord + 4, 0x7FFFFFF0); }, false},
        {"no end record", [](auto& b) { put32(b, b.size() - 24, EMR_SETPIXELV); }, false},
        {"palette outside the end record", [](auto& b) { put32(b, b.size() - 24 + 8, 0x40000000); }, false},
        {"description outside the data", [](auto& b) { put32(b, 60, 1000), put32(b, 64, 108); }, false},
        {"description offset inside the record type", [](auto& b) { put32(b, 60, 1), put32(b, 64, 2); },
         false},
        // Writers miscount records and handles; nothing depends on them.
        {"wrong record count", [](auto& b) { put32(b, 52, 99); }, true},
        {"zero handles", [](auto& b) { b[56] = 0; }, true},
        {"unknown record type", [](auto& b) { put32(b, kFirstRecord, 0xBEEF); }, true},
    };
    for (const Damage& damage : table) {
        // Built anew for each row, so that one row's damage does not reach the next.
        auto bytes = twoRecordPicture();
        damage.apply(bytes);
        SetLastError(0);
        HENHMETAFILE emf = load(bytes);
        EXPECT_EQ(bool(emf), damage.accepted) << damage.name;
        if (emf)
            DeleteEnhMetaFile(emf);
        else
            EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << damage.name;
    }
}

TEST_F(EnhMetafile, OnlyNBytesAreKeptAndShortDataIsRefused) {
    auto bytes = twoRecordPicture();
    const std::size_t size = bytes.size();
    bytes.resize(size + 64, 0xEE); // trailing garbage after the metafile
    HENHMETAFILE emf = load(bytes);
    ASSERT_TRUE(emf);
    EXPECT_EQ(GetEnhMetaFileBits(emf, 0, nullptr), size);
    DeleteEnhMetaFile(emf);

    // 0, 8 and 87 bytes are less than the shortest header of 88. 108 holds the whole header and
    // 151 all but one byte, yet nBytes still says 152.
    for (UINT cut : {0u, 8u, 87u, 108u, UINT(size - 1)}) {
        EXPECT_FALSE(SetEnhMetaFileBits(cut, bytes.data())) << cut;
    }
    // A null pointer is a wrong argument, reported with a different code from malformed data.
    EXPECT_FALSE(SetEnhMetaFileBits(100, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The raster layer draws no metafile itself: each call goes to the player
// the program registered, and without one fails and leaves the surface alone.
struct RecordedPlay {
    int calls = 0;
    HDC dc{};
    HENHMETAFILE metafile{};
    // The address is kept, not the rectangle, so it may be compared after the call but read only
    // while the caller's rectangle lives.
    const RECT* rect = nullptr;
};
// The player takes no context argument, so the function below can report only through a global.
RecordedPlay recorded;

BOOL recordingPlayer(HDC dc, HENHMETAFILE metafile, const RECT* rect) {
    // The old count is read while the new value is built, before the assignment replaces it.
    recorded = {recorded.calls + 1, dc, metafile, rect};
    return TRUE;
}

TEST_F(EnhMetafile, PlaybackGoesToTheRegisteredPlayerOnly) {
    HENHMETAFILE emf = load(samplePicture());
    ASSERT_TRUE(emf);
    std::vector<std::uint32_t> pixels(8 * 8, 0x00808080);
    HDC dc = CreateSurfaceDC(pixels.data(), 8, 8, 8 * 4);
    const RECT rect{0, 0, 7, 7};

    SetLastError(0);
    // Needs a process in which no player is registered yet. The grey pixels then show that the
    // refused call drew nothing.
    EXPECT_FALSE(PlayEnhMetaFile(dc, emf, &rect));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(pixels, std::vector<std::uint32_t>(8 * 8, 0x00808080));

    recorded = {};
    SetEnhMetaFilePlayer(recordingPlayer);
    EXPECT_TRUE(PlayEnhMetaFile(dc, emf, &rect));
    EXPECT_EQ(recorded.calls, 1);
    EXPECT_EQ(recorded.dc, dc);
    EXPECT_EQ(recorded.metafile, emf);
    // The caller's own pointer must arrive, not the address of a copy.
    EXPECT_EQ(recorded.rect, &rect);

    // Takes the player away again, so later tests do not inherit it. The unchanged count shows
    // that the second call did not reach it.
    SetEnhMetaFilePlayer(nullptr);
    EXPECT_FALSE(PlayEnhMetaFile(dc, emf, &rect));
    EXPECT_EQ(recorded.calls, 1);
    DeleteDC(dc);
    DeleteEnhMetaFile(emf);
}

} // namespace
