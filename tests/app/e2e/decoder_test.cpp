// The real viewer reads and draws its pictures in the decoder it starts: the
// doors the decoder finds shut, what a decoder that crashes, is killed,
// stops or runs out of processor time costs (one box; the picture shown
// stays), and the pixels, which are those pelorim-render draws.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <map>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "real_executable.h"
#include "tests/child_processes.h"
#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr QRgb kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;
// The window colour around a picture: the toolkit's own button colour.
constexpr const char* kButtonFace = "efefef";

// Waits until the viewer's decoder holds `file` open (it is reading it) and
// stops it there; the decoder's process id, or 0 when that never came.
pid_t StopWhileReading(qint64 viewer, const fs::path& file) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<pid_t> decoders;
    while (decoders.empty() && std::chrono::steady_clock::now() < until)
        decoders = ChildProcesses(pid_t(viewer));
    const std::string folder = "/proc/" + std::to_string(decoders.empty() ? 0 : decoders.front()) + "/fd";
    while (!decoders.empty() && std::chrono::steady_clock::now() < until) {
        if (HoldsOpen(decoders.front(), file)) {
            kill(decoders.front(), SIGSTOP);
            // Stopped with the file still open: in the middle of reading it.
            if (HoldsOpen(decoders.front(), file))
                return decoders.front();
            kill(decoders.front(), SIGCONT);
        }
        if (!fs::exists(folder))
            return 0;
    }
    return 0;
}

// A picture of one colour, written by the toolkit's own encoder.
QString WriteSolid(const QTemporaryDir& folder, const QString& name, QRgb colour, int width = 2,
                   int height = 2) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    const QString path = folder.filePath(name);
    image.save(path, "BMP");
    return path;
}

void LowerProcessorLimit(rlim_t seconds) {
    rlimit limit{seconds, RLIM_INFINITY};
    setrlimit(RLIMIT_CPU, &limit);
}

// A kernel without Landlock or seccomp, as the renderer's tests make one:
// the calls that set them up fail as they fail there. The filter is built
// here and only installed in the child, where nothing may allocate.
std::vector<sock_filter> OlderKernelFilter() {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(landlock_create_ruleset), 0);
    seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(seccomp), 0);
    seccomp_rule_add(filter, SCMP_ACT_ERRNO(EINVAL), SCMP_SYS(prctl), 1,
                     SCMP_A0(SCMP_CMP_EQ, PR_SET_SECCOMP, 0));
    std::FILE* exported = std::tmpfile();
    seccomp_export_bpf(filter, fileno(exported));
    seccomp_release(filter);
    std::rewind(exported);
    std::vector<sock_filter> program;
    for (sock_filter instruction; std::fread(&instruction, sizeof instruction, 1, exported) == 1;)
        program.push_back(instruction);
    std::fclose(exported);
    return program;
}

// The report's boxes and looks, in order.
QString Seen(const QStringList& report) {
    return report.filter(QRegularExpression("^(look|box)\t")).join('\n');
}

class ViewersDecoder : public RealExecutable {
  protected:
    // The probe's line for each process it ran in, by pid, read from the
    // FIFO it wrote to (a confined decoder can write to no file).
    std::map<qint64, std::map<QString, QString>> Doors() {
        std::map<qint64, std::map<QString, QString>> processes;
        std::string text;
        char buffer[4096];
        for (ssize_t got; FReport >= 0 && (got = read(FReport, buffer, sizeof buffer)) > 0;)
            text.append(buffer, std::size_t(got));
        for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts)) {
            const QStringList words = line.split(' ');
            const qint64 pid = words[0].section('=', 1).toLongLong();
            for (const QString& word : words.mid(1))
                processes[pid][word.section('=', 0, 0)] = word.section('=', 1);
        }
        return processes;
    }

    void TearDown() override {
        if (FReport >= 0)
            close(FReport);
    }

    RunOptions Probed() {
        QFile(folder.filePath("home.txt")).open(QIODevice::WriteOnly);
        const QString report = folder.filePath("doors");
        EXPECT_EQ(mkfifo(report.toStdString().c_str(), 0600), 0);
        // Open for reading first, so that the probe's open for writing goes through.
        FReport = open(report.toStdString().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        RunOptions options;
        options.Preload = {PELORIM_DOOR_PROBE};
        options.Environment = {"PELORIM_TEST_DOOR_PROBE=@" + report + " " + folder.path(),
                               "PELORIM_TEST_DOOR_PROBE_IN=pelorim-decoder"};
        return options;
    }

    int FReport = -1;
};

} // namespace

// While the viewer shows a picture, its decoder reaches none of the user's
// files, programs, network or other processes; it is a process of its own.
TEST_P(ViewersDecoder, FindsEveryDoorShut) {
    const QString red = WriteSolid(folder, "red.bmp", kRed);
    qint64 viewer = 0;
    RunOptions options = Probed();
    options.Meanwhile = [&viewer](qint64 pid) { viewer = pid; };
    const QStringList seen = Run({"open " + red, "look"}, options);
    EXPECT_EQ(Seen(seen).toStdString(), "look\t#ff0000");
    const auto processes = Doors();
    ASSERT_EQ(processes.size(), 1u) << "the probe ran in the decoder alone";
    EXPECT_NE(processes.begin()->first, viewer);
    const auto& doors = processes.begin()->second;
    for (const char* door : {"read", "write", "create", "mkdir", "rename", "remove", "fork", "exec", "execve",
                             "inet", "inet6", "unix", "signal"}) {
        ASSERT_TRUE(doors.contains(door)) << door;
        EXPECT_TRUE(doors.at(door) == "EPERM" || doors.at(door) == "EACCES")
            << door << " " << doors.at(door).toStdString();
    }
    EXPECT_EQ(doors.at("itself").toStdString(), "open");
    // Each request may use a picture's 30 seconds of processor time from its start.
    ASSERT_TRUE(doors.contains("cpu"));
    const QStringList cpu = doors.at("cpu").split(':');
    ASSERT_EQ(cpu.size(), 2);
    EXPECT_GE(cpu[0].toInt(), 31) << doors.at("cpu").toStdString();
    EXPECT_LE(cpu[0].toInt(), 40) << doors.at("cpu").toStdString();
}

// Where the kernel has neither Landlock nor seccomp, the pictures are still
// read in the decoder's own process, unconfined, and nothing is said.
TEST_P(ViewersDecoder, OnAnOlderKernelRunsUnconfinedInItsOwnProcess) {
    const QString red = WriteSolid(folder, "red.bmp", kRed);
    qint64 viewer = 0;
    RunOptions options = Probed();
    static std::vector<sock_filter> program = OlderKernelFilter();
    static sock_fprog installed{static_cast<unsigned short>(program.size()), program.data()};
    options.BeforeStart = [] {
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &installed);
    };
    options.Meanwhile = [&viewer](qint64 pid) { viewer = pid; };
    EXPECT_EQ(Seen(Run({"open " + red, "look"}, options)).toStdString(), "look\t#ff0000");
    const auto processes = Doors();
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_NE(processes.begin()->first, viewer);
    EXPECT_EQ(processes.begin()->second.at("read").toStdString(), "open");
    EXPECT_EQ(processes.begin()->second.at("unix").toStdString(), "open");
}

// A decoder that crashes while a picture is only shown costs a box; the
// window keeps the picture (drawn again where it was from the pixels kept,
// read again for a new size), and the next one opens in a fresh decoder.
TEST_P(ViewersDecoder, CrashingWhileAPictureIsShownKeepsIt) {
    // Red on the left, green on the right: a new width moves the edge.
    QImage halves(2, 1, QImage::Format_RGB888);
    halves.setPixel(0, 0, kRed);
    halves.setPixel(1, 0, kGreen);
    const QString shown = folder.filePath("halves.bmp");
    halves.save(shown, "BMP");
    const QString green = WriteSolid(folder, "green.bmp", kGreen);
    const QStringList report =
        Run({"resize 781 456", "open " + shown, "grab " + folder.filePath("before.png"), "signal SEGV", "box",
             "grab " + folder.filePath("after.png"), "resize 500 456",
             "grab " + folder.filePath("narrower.png"), "open " + green, "look"});
    EXPECT_EQ(Seen(report).toStdString(),
              "box\tPelorim\tThe picture decoder stopped: Segmentation fault.\nlook\t#00ff00");
    EXPECT_EQ(QImage(folder.filePath("after.png")), QImage(folder.filePath("before.png")));
    const QImage narrower = QImage(folder.filePath("narrower.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(narrower.size(), QSize(500, 456));
    EXPECT_EQ(narrower.pixel(249, 200), kRed);
    EXPECT_EQ(narrower.pixel(250, 200), kGreen);
    EXPECT_TRUE(report.endsWith("done"));
}

// Crashed, killed, stopped past the wall-clock limit (twice the processor
// seconds a picture may use: 2 here, from the limit the viewer was started
// under) while a large picture loads: the box, the picture before stays, and
// the next picture opens.
TEST_P(ViewersDecoder, LostWhileLoadingKeepsThePictureBefore) {
    const QString red = WriteSolid(folder, "red.bmp", kRed);
    const QString large = WriteSolid(folder, "large.bmp", kGreen, 6000, 4000);
    const QString green = WriteSolid(folder, "green.bmp", kGreen);
    const struct {
        int signal;
        const char* reason;
    } cases[] = {{SIGSEGV, "The picture decoder stopped: Segmentation fault"},
                 {SIGKILL, "The picture decoder stopped: Killed"},
                 {0, "The picture decoder did not answer within 4 seconds"}};
    for (const auto& c : cases) {
        RunOptions options;
        options.BeforeStart = [] { LowerProcessorLimit(2); };
        pid_t stopped = 0;
        options.Meanwhile = [&](qint64 viewer) {
            stopped = StopWhileReading(viewer, large.toStdString());
            if (stopped != 0 && c.signal != 0) {
                kill(stopped, c.signal);
                kill(stopped, SIGCONT);
            }
        };
        const QStringList report =
            Run({"open " + red, "grab " + folder.filePath("before.png"), "open " + large,
                 "grab " + folder.filePath("after.png"), "open " + green, "look"},
                options);
        EXPECT_NE(stopped, 0) << c.reason;
        EXPECT_EQ(Seen(report).toStdString(), "box\tPelorim\tCannot read picture \"" + large.toStdString() +
                                                  "\". " + c.reason + ".\nlook\t#00ff00");
        EXPECT_EQ(QImage(folder.filePath("after.png")), QImage(folder.filePath("before.png"))) << c.reason;
    }
}

// A file built to run long (200,000 fills) stops at the processor limit in
// its first draw: the box, the picture shown before comes back, and the
// next step through the folder goes on past it. (Stepped to, not typed in
// the dialog, whose pane would read it too.)
TEST_P(ViewersDecoder, APictureThatRunsPastTheProcessorLimitNeverReplacesTheOneBefore) {
    const QString red = WriteSolid(folder, "a-red.bmp", kRed);
    WriteEllipses(folder.filePath("b-slow.emf").toStdString(), 200000);
    WriteSolid(folder, "c-green.bmp", kGreen);
    RunOptions options;
    options.Arguments = {red};
    options.BeforeStart = [] { LowerProcessorLimit(1); };
    const QStringList report = Run({"look", "grab " + folder.filePath("before.png"), "key Right", "box",
                                    "grab " + folder.filePath("after.png"), "key Right", "look"},
                                   options);
    // On a machine so busy that the decoder gets less than half a processor,
    // the wall-clock limit (twice the processor limit) answers first.
    const std::string box =
        "box\tPelorim\tCannot draw picture \"" + folder.filePath("b-slow.emf").toStdString() + "\". ";
    const std::string seen = Seen(report).toStdString();
    EXPECT_TRUE(seen == "look\t#ff0000\n" + box +
                            "The picture decoder stopped: CPU time limit exceeded.\nlook\t#00ff00" ||
                seen == "look\t#ff0000\n" + box +
                            "The picture decoder did not answer within 2 seconds.\nlook\t#00ff00")
        << seen;
    EXPECT_EQ(QImage(folder.filePath("after.png")), QImage(folder.filePath("before.png")));
}

// Every kind, at two sizes of the window, shows exactly the pixels the
// renderer draws at that size.
TEST_P(ViewersDecoder, ShowsWhatTheRendererDrawsForEveryKindAtTwoSizes) {
    const std::string fixtures = PELORIM_FIXTURES;
    const std::string kinds[] = {
        fixtures + "/bmp/seed_rle8_delta.bmp",    fixtures + "/ico/landscape_multi.ico",
        fixtures + "/jpeg/color_progressive.jpg", fixtures + "/tiff/alpha_disc.tif",
        fixtures + "/metafile/chart.wmf",         fixtures + "/metafile/libreoffice_sample.emf"};
    const QSize sizes[] = {{781, 456}, {500, 333}};
    const auto shotOf = [this](const std::string& kind, const QSize& size) {
        return folder.filePath(QString("%1-%2.png").arg(fs::path(kind).filename().c_str()).arg(size.width()));
    };
    QStringList steps;
    for (const std::string& kind : kinds)
        for (const QSize& size : sizes) {
            const QString shot = shotOf(kind, size);
            steps << QString("resize %1 %2").arg(size.width()).arg(size.height())
                  << "open " + QString::fromStdString(kind) << "grab " + shot;
        }
    const QStringList report = Run(steps);
    EXPECT_EQ(Seen(report).toStdString(), "");
    for (const std::string& kind : kinds)
        for (const QSize& size : sizes) {
            const QString shot = shotOf(kind, size);
            const QString drawn = folder.filePath("rendered.png");
            QProcess render;
            render.start(PELORIM_RENDER, {QString::fromStdString(kind), drawn, "--size",
                                          QString("%1x%2").arg(size.width()).arg(size.height()),
                                          "--background", kButtonFace});
            ASSERT_TRUE(render.waitForFinished(60000));
            ASSERT_EQ(render.exitCode(), 0) << kind;
            const QImage shown = QImage(shot).convertToFormat(QImage::Format_RGB32);
            const QImage expected = QImage(drawn).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), expected.size()) << kind;
            int differing = 0;
            QPoint first;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (shown.pixel(x, y) != expected.pixel(x, y) && differing++ == 0)
                        first = QPoint(x, y);
            EXPECT_EQ(differing, 0) << kind << " at " << size.width() << ", first at " << first.x() << ","
                                    << first.y() << ": " << std::hex << shown.pixel(first) << " for "
                                    << expected.pixel(first);
        }
}

// The decoder does not depend on the display; one run on the default one.
INSTANTIATE_TEST_SUITE_P(Display, ViewersDecoder, ::testing::Values(Display::Default),
                         [](const ::testing::TestParamInfo<Display>&) { return std::string("Default"); });

// The viewer neither links nor loads what reads picture files (the TIFF
// codec's libraries are loaded where a TIFF is read, the metafile player is
// a module): neither is among its needed libraries, and the player's code
// is not in it.
TEST(ViewerProgram, LinksNoMetafilePlayerAndNoTiffLibrary) {
    QProcess readelf;
    readelf.start("readelf", {"--dynamic", "--wide", PELORIM_EXECUTABLE});
    ASSERT_TRUE(readelf.waitForFinished(60000));
    const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
    ASSERT_TRUE(dynamic.contains("(NEEDED)"));
    EXPECT_FALSE(dynamic.contains("libtiff"));
    EXPECT_FALSE(dynamic.contains("pelorim-metafile-player"));
    QProcess symbols;
    symbols.start("nm", {"--defined-only", "--demangle", PELORIM_EXECUTABLE});
    ASSERT_TRUE(symbols.waitForFinished(60000));
    const QString defined = QString::fromUtf8(symbols.readAllStandardOutput());
    ASSERT_TRUE(defined.contains("StartPictureDecoder"));
    EXPECT_FALSE(defined.contains("RegisterEnhMetaFilePlayer"));
}
