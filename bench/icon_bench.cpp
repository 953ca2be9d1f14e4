// Building an icon's handle (load, choice, decode of the chosen image) from a
// file whose directory holds many entries, or a 256 x 256 image the choice
// passes over, against the same 32 x 32 image alone in a file of one entry:
// the difference is what the directory walk costs.
#include <benchmark/benchmark.h>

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
    // 255 small entries the choice passes over (all smaller than the chosen
    // one, coming first), then the 32 x 32 one.
    std::vector<IcoImage> images;
    for (int i = 0; i < 255; ++i)
        images.push_back(Sized(1 + i % 24, 1 + i % 24, 32));
    images.push_back(Chosen());
    return BuildIco(images);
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
    benchmark::RegisterBenchmark("BM_icon_256_entries/ours", BuildHandle, ManyEntries());
    benchmark::RegisterBenchmark("BM_icon_256_entries/peer", BuildHandle, alone);
    benchmark::RegisterBenchmark("BM_icon_skipped_256x256/ours", BuildHandle, Skipped256());
    benchmark::RegisterBenchmark("BM_icon_skipped_256x256/peer", BuildHandle, alone);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FinalizeBitmapUnit();
    return 0;
}
