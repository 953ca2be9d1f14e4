#pragma once
// Work over the rows of a large picture split in bands, one per core (up to
// a few), each band on a thread of its own and the first on the caller's.
// The bands must share nothing they write.
#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace rtl {

// Below this many bytes of pixels, starting threads costs more than it saves.
inline constexpr std::size_t kBandedWorkBytes = std::size_t(4) << 20;
inline constexpr unsigned kMaxBands = 8;

// Calls work(first, last) for bands that together cover rows [0, rows).
template <typename Work> void ForEachRowBand(int rows, std::size_t bytes, const Work& work) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int bands =
        bytes < kBandedWorkBytes || rows < 2 ? 1 : int(std::min({cores, kMaxBands, unsigned(rows)}));
    const auto first = [&](int band) { return int(std::int64_t(rows) * band / bands); };
    std::vector<std::thread> helpers;
    for (int band = 1; band < bands; ++band) {
        const int from = first(band), to = first(band + 1);
        try {
            helpers.emplace_back([&work, from, to] { work(from, to); });
        } catch (const std::system_error&) {
            work(from, to); // no thread to be had: this one does the band
        }
    }
    work(0, first(1));
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace rtl
