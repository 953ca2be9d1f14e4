// Building an icon's handle (load, choice, decode of the chosen image) from a
// file whose directory holds many entries, or a 256 x 256 image the choice
// passes over, against the same 32 x 32 image alone in a file of one entry:
// the difference is what the directory walk costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bitmap/bitmap.h"
#include "formats/icon.h"
#include "ico_builder.h"

namespace {

IcoImage Chosen() {
    IcoImage image = Sized(32, 32, 32);
    image.pixel = [](int x, int y) {
        return 0xFF000000u | std::uint32_t(x * 8) << 16 | std::uint32_t(y * 8);
    };
    return image;
}

std::vector<std::uint8_t> ManyEntries() {
    // 255 entries the choice passes over (all smaller than the chosen one,
    // coming first), then the 32 x 32 one. They all point at the chosen
    // image's data, so that the file is no bigger than the lone image's and
    // the difference is the walk alone.
    std::vector<IcoImage> images(256, Chosen());
    for (int i = 0; i < 255; ++i)
        images[std::size_t(i)].entryWidth = images[std::size_t(i)].entryHeight = 1 + i % 24;
    std::vector<std::uint8_t> bytes = BuildIco(images);
    const std::size_t directoryEnd = sizeof(TCursorOrIcon) + images.size() * sizeof(TIconRec);
    TIconRec last{};
    std::memcpy(&last, &bytes[directoryEnd - sizeof(TIconRec)], sizeof last);
    for (std::size_t i = 0; i < images.size(); ++i) {
        TIconRec entry{};
        std::memcpy(&entry, &bytes[sizeof(TCursorOrIcon) + i * sizeof(TIconRec)], sizeof entry);
        entry.DIBOffset = LONG(directoryEnd);
        entry.DIBSize = last.DIBSize;
        std::memcpy(&bytes[sizeof(TCursorOrIcon) + i * sizeof(TIconRec)], &entry, sizeof entry);
    }
    const std::vector<std::uint8_t> chosen(bytes.begin() + last.DIBOffset,
                                           bytes.begin() + last.DIBOffset + last.DIBSize);
    bytes.resize(directoryEnd);
    bytes.insert(bytes.end(), chosen.begin(), chosen.end());
    return bytes;
}

std::vector<std::uint8_t> Skipped256() {
    return BuildIco({Sized(256, 256, 32), Chosen()});
}

void BuildHandle(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    for (auto _ : state) {
        TIcon icon;
        LoadIcoBytes(icon, bytes);
        benchmark::DoNotOptimize(icon.Handle());
    }
}

} // namespace

int main(int argc, char** argv) {
    InitializeBitmapUnit();
    benchmark::Initialize(&argc, argv);
    const std::vector<std::uint8_t> alone = BuildIco({Chosen()});
    // Both files must end in the same 32 x 32 image, or the pair compares nothing.
    for (const auto& bytes : {ManyEntries(), Skipped256()}) {
        TIcon icon;
        LoadIcoBytes(icon, bytes);
        if (icon.Width() != 32)
            return 1;
    }
    benchmark::RegisterBenchmark("BM_icon_256_entries/ours", BuildHandle, ManyEntries());
    benchmark::RegisterBenchmark("BM_icon_256_entries/peer", BuildHandle, alone);
    benchmark::RegisterBenchmark("BM_icon_skipped_256x256/ours", BuildHandle, Skipped256());
    benchmark::RegisterBenchmark("BM_icon_skipped_256x256/peer", BuildHandle, alone);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FinalizeBitmapUnit();
    return 0;
}
