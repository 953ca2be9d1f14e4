// The program started as the desktop starts it, with a file to open. Each run
// is a process of its own (start-up happens once per process): the child runs
// the real start-up and loop, writes what the user would see to a report and
// ends; the test reads the report.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTimer>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/unit1.h"
#include "app/unit2.h"
#include "app/units.h"
#include "ui/application.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = FIXTURES;

// A folder of this run's own, which the children inherit through the
// environment, so that runs side by side do not share files.
constexpr const char* kScratchVariable = "PELORIM_STARTUP_TEST_FOLDER";

fs::path Scratch(const std::string& name) {
    return fs::path(std::getenv(kScratchVariable)) / name;
}

// In the child's loop, once start-up's own work is done: what the user would
// see, written to the report.
using Look = std::function<void(std::ostream& out)>;

// The picture shown, the name the dialog keeps and the folder it would open in.
void LookAtPictureAndDialog(std::ostream& out) {
    out << "shown " << Form1->Image1->Picture()->Width() << "x" << Form1->Image1->Picture()->Height() << "\n";
    out << "remembered " << Form1->OpenPictureDialog1->FileName() << "\n";
    TOpenPictureDialog::SetExecuteOverride([&](TOpenPictureDialog&, QFileDialog& d) {
        out << "dialog opens " << d.directory().absolutePath().toStdString() << "\n";
        return false;
    });
    Form1->Imagem1->Action()->trigger();
}

// In the child: main()'s start-up with these arguments, then `look` once the
// loop has run what start-up queued.
[[noreturn]] void RunPelorim(std::vector<std::string> arguments, const fs::path& report,
                             const Look& look = LookAtPictureAndDialog) {
    std::ofstream out(report);
    std::vector<std::string> words = {"Pelorim"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    {
        TApplication application(argc, argv.data());
        TApplication::SetMessageBoxHook([&](const std::string& text, const std::string& caption) {
            bool startedUp = Form1 && Form1->Showing();
            out << "box " << caption << " | " << text << " | " << (startedUp ? "after start-up" : "too early")
                << "\n";
        });
        StartUp(std::vector<std::string>(argv.begin() + 1, argv.begin() + argc));
        Application->QueueCommand(nullptr, [&] {
            look(out);
            Application->Terminate();
        });
        Application->Run();
    }
    FinalizeUnits();
    out.close();
    std::_Exit(0);
}

std::vector<std::string> ReadReport(const fs::path& report) {
    std::ifstream in(report);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Title() {
    return ApplicationTitleFromFileName(ExecutablePath());
}

} // namespace

TEST(StartedWithAFile, ARelativeNameIsShownAndTheDialogOpensInItsFolder) {
    fs::path report = Scratch("good.txt");
    // The working folder is the fixtures' folder; extra arguments are ignored.
    EXPECT_EXIT(
        {
            fs::current_path(kFixtures / "jpeg");
            RunPelorim({"color_baseline.jpg", "gray.jpg", "--unknown"}, report);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadReport(report), (std::vector<std::string>{
                                      "shown 121x79",
                                      "remembered " + (kFixtures / "jpeg/color_baseline.jpg").string(),
                                      "dialog opens " + (kFixtures / "jpeg").string(),
                                  }));
}

TEST(StartedWithAFile, AFileTheReadersRejectGetsTheDialogsErrorBox) {
    fs::path bad = Scratch("not_a_bitmap.bmp");
    std::ofstream(bad) << "this is not a bitmap at all, just some text";
    fs::path report = Scratch("bad.txt");
    EXPECT_EXIT(RunPelorim({bad.string()}, report), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadReport(report), (std::vector<std::string>{
                                      "box " + Title() + " | Bitmap image is not valid. | after start-up",
                                      "shown 0x0",
                                      "remembered " + bad.string(),
                                      "dialog opens " + bad.parent_path().string(),
                                  }));
}

TEST(StartedWithAFile, AMissingFileGetsTheFileOpenError) {
    fs::path missing = Scratch("missing.jpg");
    fs::remove(missing);
    fs::path report = Scratch("missing.txt");
    EXPECT_EXIT(RunPelorim({missing.string()}, report), ::testing::ExitedWithCode(0), "");
    std::vector<std::string> lines = ReadReport(report);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "box " + Title() + " | Cannot open file \"" + missing.string() +
                            "\". No such file or directory. | after start-up");
    EXPECT_EQ(lines[1], "shown 0x0");
}

TEST(StartedWithAFile, WithoutAnArgumentNothingIsOpened) {
    fs::path report = Scratch("none.txt");
    EXPECT_EXIT(RunPelorim({}, report), ::testing::ExitedWithCode(0), "");
    std::vector<std::string> lines = ReadReport(report);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "shown 0x0");
    EXPECT_EQ(lines[1], "remembered ");
}

TEST(StartedWithoutAFile, TheAboutWindowIsMadeOnItsFirstUseAndKeptWhereItWasLeft) {
    fs::path report = Scratch("about.txt");
    EXPECT_EXIT(RunPelorim({}, report,
                           [](std::ostream& out) {
                               out << "after start-up " << (AboutBox2 ? "made" : "not made") << "\n";
                               const TAboutBox2* first = nullptr;
                               QPoint left;
                               for (int use = 1; use <= 2; ++use) {
                                   QTimer::singleShot(0, [&] {
                                       QWidget* window = AboutBox2->Window();
                                       if (use == 1) {
                                           first = AboutBox2;
                                           left = window->pos() + QPoint(40, 30);
                                           window->move(left);
                                       } else {
                                           out << (AboutBox2 == first ? "same window" : "another window")
                                               << (window->pos() == left ? ", where it was left" : ", moved")
                                               << "\n";
                                       }
                                       AboutBox2->SetModalResult(mrOk);
                                   });
                                   Form1->Sobreoprograma1->Action()->trigger();
                               }
                           }),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadReport(report),
              (std::vector<std::string>{"after start-up not made", "same window, where it was left"}));
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // Each child starts afresh by running this program again, not by a fork
    // of a process that already has a toolkit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    bool parent = std::getenv(kScratchVariable) == nullptr;
    fs::path folder = fs::path(::testing::TempDir()) / ("pelorim_startup_" + std::to_string(getpid()));
    if (parent) {
        fs::create_directories(folder);
        setenv(kScratchVariable, folder.c_str(), 1);
    }
    int result = RUN_ALL_TESTS();
    if (parent)
        fs::remove_all(folder);
    return result;
}
