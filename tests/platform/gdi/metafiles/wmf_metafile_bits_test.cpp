// The Windows-format bridge of the enhanced-metafile services.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/gdi/metafiles/wmf_conversion.h"
#include "platform/gdi/metafiles/wmf_records.h"
#include "tests/platform/gdi/metafiles/wmf_builder.h"

using namespace pelorim::gdi;
using wmf_test::WmfBuilder;

// Sends metafiles in the older Windows format through SetWinMetaFileBits and checks what
// GetWinMetaFileBits gives back from the resulting enhanced handle. Reading takes two calls: one
// with no buffer returns the byte count, the next fills a buffer of that size. Input that is
// refused yields a null handle, and GetLastError is read straight after the failing call. Handles
// that were made are freed with DeleteEnhMetaFile.
TEST(WinMetaFileBits, GivesBackTheRecordsItWasMadeFrom) {
    const auto wmf = WmfBuilder().Window(0, 0, 300, 200).Ellipse(0, 0, 300, 200).Bytes();
    const METAFILEPICT picture{MM_ANISOTROPIC, 0, 0, {}};
    const HENHMETAFILE h = SetWinMetaFileBits(UINT(wmf.size()), wmf.data(), {}, &picture);
    ASSERT_TRUE(h);
    ENHMETAHEADER header{};
    ASSERT_EQ(GetEnhMetaFileHeader(h, sizeof(header), &header), sizeof(header));
    EXPECT_EQ(header.szlDevice.cx, DisplayReferenceDevice().pixels.cx);

    const UINT size = GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, {});
    ASSERT_EQ(size, wmf.size());
    std::vector<std::uint8_t> back(size);
    EXPECT_EQ(GetWinMetaFileBits(h, size - 1, back.data(), MM_ANISOTROPIC, {}), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetWinMetaFileBits(h, size, back.data(), MM_ANISOTROPIC, {}), size);
    EXPECT_EQ(back, wmf);
    DeleteEnhMetaFile(h);
}

TEST(WinMetaFileBits, TakesTheBoxOfAPlaceableHeaderAndKeepsOnlyTheRecords) {
    const WmfBuilder drawing = WmfBuilder().Rectangle(0, 0, 50, 50);
    const auto file = drawing.Placeable(0, 0, 200, 100, 96);
    const HENHMETAFILE h = SetWinMetaFileBits(UINT(file.size()), file.data(), {}, nullptr);
    ASSERT_TRUE(h);
    ENHMETAHEADER header{};
    GetEnhMetaFileHeader(h, sizeof(header), &header);
    const ReferenceDevice display = DisplayReferenceDevice();
    // rclFrame is in hundredths of a millimetre, so the box width counts as 200 display pixels: at
    // 508 mm across 1920 pixels it would be 200 * 50800 / 1920, rounded to 5292.
    EXPECT_EQ(header.rclFrame.right, MulDiv(200, display.millimeters.cx * 100, display.pixels.cx));
    std::vector<std::uint8_t> back(GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, {}));
    GetWinMetaFileBits(h, UINT(back.size()), back.data(), MM_ANISOTROPIC, {});
    EXPECT_EQ(back, drawing.Bytes());
    DeleteEnhMetaFile(h);

    // Drawing and box match the accepted file above, which leaves the last argument as the sole
    // cause of the refusal.
    const auto badSum = drawing.Placeable(0, 0, 200, 100, 96, 0x1234);
    EXPECT_FALSE(SetWinMetaFileBits(UINT(badSum.size()), badSum.data(), {}, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST(WinMetaFileBits, RefusesBrokenRecordsAndConvertsNativeMetafiles) {
    const std::vector<std::uint8_t> broken = WmfBuilder().Record(0x041B, {1, 2, 3, 4}, 50).Bytes();
    EXPECT_FALSE(SetWinMetaFileBits(UINT(broken.size()), broken.data(), {}, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_FALSE(SetWinMetaFileBits(0, nullptr, {}, nullptr));

    // An enhanced metafile of its own writes its records in the older format.
    auto emf = ConvertWinMetaFileToEnhanced(WmfBuilder().Rectangle(0, 0, 40, 30).Bytes(), nullptr,
                                            DisplayReferenceDevice(), 1 << 20);
    // The header takes 108 bytes, and 12 more skip the comment's type, size and data length, so
    // the flip hits its first data byte. XOR with 0xFF changes that byte whatever its value.
    emf[108 + 12] ^= 0xFF; // the comment after the header no longer holds the original
    const HENHMETAFILE h = SetEnhMetaFileBits(UINT(emf.size()), emf.data());
    ASSERT_TRUE(h);
    const UINT size = GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, {});
    std::vector<std::uint8_t> records(size);
    ASSERT_EQ(GetWinMetaFileBits(h, size, records.data(), MM_ANISOTROPIC, {}), size);
    const auto parsed = ParseWmfRecords(records);
    ASSERT_TRUE(parsed.has_value());
    // Just the last record is pinned, which leaves the conversion free to put setup records before
    // the rectangle.
    EXPECT_EQ(parsed->records.back().function, META_RECTANGLE);
    DeleteEnhMetaFile(h);
}
