// The codec picture's byte store: growth across the heap-to-mapping switch
// keeps what was written, sizes and positions behave like a memory stream.
#include <gtest/gtest.h>

#include <vector>

#include "formats/codec_bytes_stream.h"

namespace {

TEST(CodecBytesStream, GrowsAcrossTheMappingThresholdKeepingItsBytes) {
    TCodecBytesStream stream;
    std::vector<std::uint8_t> chunk(300 * 1024);
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 12; ++i) { // 3.6 MB in all: heap first, then mappings
        for (std::size_t j = 0; j < chunk.size(); ++j)
            chunk[j] = std::uint8_t(i * 31 + j);
        stream.WriteBuffer(chunk.data(), std::int64_t(chunk.size()));
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    ASSERT_EQ(stream.Size(), std::int64_t(all.size()));
    std::vector<std::uint8_t> back(all.size());
    stream.SetPosition(0);
    stream.ReadBuffer(back.data(), std::int64_t(back.size()));
    EXPECT_EQ(back, all);

    stream.SetSize(10);
    EXPECT_EQ(stream.Size(), 10);
    EXPECT_EQ(stream.Position(), 10);
    EXPECT_EQ(std::to_integer<int>(stream.Memory()[9]), 9);
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Memory(), nullptr);
    std::uint8_t byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), 0);
}

} // namespace
