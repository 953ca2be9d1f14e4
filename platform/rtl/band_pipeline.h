#pragma once
// Bands of rows worked on by a few helper threads while the caller goes on
// making the next band: a decoder hands over each band of rows it has
// written, and the work on them (a colour conversion) is done by the time
// the decoder is. The bands must share nothing they write.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace rtl {

class BandPipeline {
  public:
    using Work = std::function<void(int first, int end)>;

    // Up to `helpers` threads; with none to be had, Submit does the work itself.
    BandPipeline(unsigned helpers, Work work) : FWork(std::move(work)) {
        for (unsigned i = 0; i < helpers; ++i) {
            try {
                FHelpers.emplace_back([this] { Serve(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    ~BandPipeline() { Finish(); }
    BandPipeline(const BandPipeline&) = delete;
    BandPipeline& operator=(const BandPipeline&) = delete;

    // The helpers the machine can spare beside the caller, at most `most`.
    static unsigned SpareHelpers(unsigned most) {
        const unsigned cores = std::thread::hardware_concurrency();
        return std::min(most, cores > 1 ? cores - 1 : 0u);
    }

    // Rows [first, end) are ready for the work.
    void Submit(int first, int end) {
        if (FHelpers.empty())
            return FWork(first, end);
        {
            std::lock_guard lock(FMutex);
            FBands.emplace_back(first, end);
        }
        FReady.notify_one();
    }

    // Waits until every band submitted is done; nothing may be submitted after.
    void Finish() {
        {
            std::lock_guard lock(FMutex);
            FClosing = true;
        }
        FReady.notify_all();
        for (std::thread& helper : FHelpers)
            helper.join();
        FHelpers.clear();
    }

  private:
    void Serve() {
        for (;;) {
            std::pair<int, int> band;
            {
                std::unique_lock lock(FMutex);
                FReady.wait(lock, [this] { return FClosing || !FBands.empty(); });
                if (FBands.empty())
                    return;
                band = FBands.front();
                FBands.pop_front();
            }
            FWork(band.first, band.second);
        }
    }

    Work FWork;
    std::mutex FMutex;
    std::condition_variable FReady;
    std::deque<std::pair<int, int>> FBands;
    bool FClosing = false;
    std::vector<std::thread> FHelpers;
};

} // namespace rtl
