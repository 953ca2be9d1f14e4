// A step through a folder: from the key event on the main window to the new
// picture drawn in it (the folder looked at, the picture read, decoded and
// stretched over the window, the next one asked for ahead), against loading
// and drawing the same file alone in the same window. A 24-megapixel JPEG and
// a 100 x 100 BMP, three of each in a folder of their own, made in /tmp when
// the bench starts. The JPEG's middle is one colour (ff00ff), so that a
// whole-process run can tell when it is on screen (first_draw_probe.cpp).
// Qt runs on its off-screen platform.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/startup.h"
#include "app/unit1.h"
#include "app/units.h"
#include "bitmap/bitmap.h"
#include "synthetic_jpeg.h"
#include "ui/application.h"

namespace {

namespace fs = std::filesystem;

const char* const kNames[] = {"a", "b", "c"};

void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// As a folder looks that nobody is writing into: last changed an hour ago.
void Settle(const fs::path& folder) {
    const timespec anHourAgo{time(nullptr) - 3600, 0};
    const timespec times[2] = {anHourAgo, anHourAgo};
    utimensat(AT_FDCWD, folder.c_str(), times, 0);
}

fs::path MakeJpegFolder() {
    constexpr int kWidth = 6000;
    constexpr int kHeight = 4000;
    std::vector<unsigned char> rgb = bench_jpeg::SyntheticRgb(kWidth, kHeight);
    for (int y = kHeight * 3 / 8; y < kHeight * 5 / 8; ++y)
        for (int x = kWidth * 3 / 8; x < kWidth * 5 / 8; ++x) {
            unsigned char* pixel = &rgb[(std::size_t(y) * kWidth + x) * 3];
            pixel[0] = 0xFF, pixel[1] = 0x00, pixel[2] = 0xFF;
        }
    const std::vector<unsigned char> jpeg = bench_jpeg::EncodeJpeg(rgb, kWidth, kHeight, false);
    const fs::path folder = "/tmp/pelorim-bench-browse-jpeg";
    fs::create_directories(folder);
    for (const char* name : kNames)
        WriteBytes(folder / (std::string(name) + ".jpg"), jpeg);
    Settle(folder);
    return folder;
}

fs::path MakeBmpFolder() {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(100, 100);
    for (int y = 0; y < 100; ++y) {
        auto* row = static_cast<unsigned char*>(bitmap.ScanLine(y));
        for (int x = 0; x < 300; ++x)
            row[x] = static_cast<unsigned char>(x * 7 + y * 3);
    }
    const fs::path folder = "/tmp/pelorim-bench-browse-bmp";
    fs::create_directories(folder);
    for (const char* name : kNames)
        bitmap.SaveToFile((folder / (std::string(name) + ".bmp")).string());
    Settle(folder);
    return folder;
}

// The main window shown at its designed size, with b of the folder open.
bool ShowFirst(benchmark::State& state, const fs::path& file) {
    Form1->Show();
    for (int i = 0; i < 100 && !Form1->Window()->testAttribute(Qt::WA_Mapped); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    Form1->OpenPicture(file.string());
    Form1->Image1->Widget()->repaint();
    QCoreApplication::processEvents();
    if (!Form1->Window()->testAttribute(Qt::WA_Mapped) || Form1->Image1->Picture()->Graphic() == nullptr) {
        state.SkipWithError("the main window does not show the picture");
        return false;
    }
    return true;
}

// What the loop does between two steps: the picture ahead is asked for.
void LetTheLoopRun(benchmark::State& state) {
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

void StepOurs(benchmark::State& state, const fs::path& folder, const char* extension) {
    if (!ShowFirst(state, folder / (std::string("b") + extension)))
        return;
    QWidget* window = Form1->Window();
    bool right = true;
    for (auto _ : state) {
        // b to c and back: each step shows the other picture.
        QKeyEvent key(QEvent::KeyPress, right ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &key);
        Form1->Image1->Widget()->repaint();
        right = !right;
        LetTheLoopRun(state);
    }
    if (Form1->Image1->Picture()->Graphic() == nullptr)
        state.SkipWithError("no picture shown");
}

void StepPeer(benchmark::State& state, const fs::path& folder, const char* extension) {
    if (!ShowFirst(state, folder / (std::string("b") + extension)))
        return;
    const std::string files[] = {(folder / (std::string("c") + extension)).string(),
                                 (folder / (std::string("b") + extension)).string()};
    int next = 0;
    for (auto _ : state) {
        Form1->Image1->Picture()->LoadFromFile(files[next]);
        Form1->Image1->Widget()->repaint();
        next = 1 - next;
        LetTheLoopRun(state);
    }
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int result = 0;
    {
        TApplication application(argc, argv);
        StartUp({});
        const fs::path jpegs = MakeJpegFolder();
        const fs::path bitmaps = MakeBmpFolder();
        for (auto [name, folder, extension] : {std::tuple{"BM_step_jpeg_24mp", jpegs, ".jpg"},
                                               std::tuple{"BM_step_bmp_100x100", bitmaps, ".bmp"}}) {
            benchmark::RegisterBenchmark((std::string(name) + "/ours").c_str(), StepOurs, folder, extension)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark((std::string(name) + "/peer").c_str(), StepPeer, folder, extension)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    FinalizeUnits();
    return result;
}
