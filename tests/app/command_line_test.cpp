// Pelorim's command line: what each call asks for, and the real program's
// answers in a terminal with no display at all, where starting the toolkit
// would end it with Qt's own abort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "program_run.h"

namespace {

using Request = CommandLine::Request;
using Words = std::vector<std::string>;

// Builds the argument array as a program receives it, with the program's name at index 0, so
// Parse({"a.jpg"}) passes a count of 2. Unlike the array main() gets, this one has no null pointer
// after its last entry: the count alone marks the end.
CommandLine Parse(const Words& arguments) {
    std::vector<const char*> argv = {"/usr/bin/Pelorim"};
    // By reference, since the array keeps pointers into these strings: a copy made for each turn
    // of the loop would be gone before the parse.
    for (const std::string& a : arguments)
        argv.push_back(a.c_str());
    // The array ends with this call, while the callers go on reading the result, so nothing in it
    // may point into the array.
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// One accepted command line and the whole result expected of it; `what` labels the row when a
// check fails.
struct ParseCase {
    const char* what;
    Words arguments;
    Request request;
    Words files;
    Words toolkit; // after the program's name
};

// The first -- is dropped and ends the options, so a second one is a file name: "-- --help -x --"
// leaves three files. Files and toolkit words each keep the order they were typed in, even when
// mixed.
const ParseCase kParses[] = {
    {"nothing: the empty window", {}, Request::Run, {}, {}},
    {"a file, as Open With gives it", {"/home/ana/photo.jpg"}, Request::Run, {"/home/ana/photo.jpg"}, {}},
    {"every name is kept; the start-up opens the first",
     {"a.jpg", "b.jpg"},
     Request::Run,
     {"a.jpg", "b.jpg"},
     {}},
    {"a lone dash is a file name", {"-"}, Request::Run, {"-"}, {}},
    {"after --, names that look like options",
     {"--", "--help", "-x", "--"},
     Request::Run,
     {"--help", "-x", "--"},
     {}},
    {"--help anywhere before --", {"photo.jpg", "--help"}, Request::Help, {"photo.jpg"}, {}},
    {"the first of --version and --help answers", {"--version", "--help"}, Request::Version, {}, {}},
    {"--help after -- is a file", {"--", "--help"}, Request::Run, {"--help"}, {}},
    {"the toolkit's options go to the toolkit with their values, not among the files",
     {"-platform", "offscreen", "photo.jpg", "-style", "Fusion", "-display", ":1", "-session", "1a2b"},
     Request::Run,
     {"photo.jpg"},
     {"-platform", "offscreen", "-style", "Fusion", "-display", ":1", "-session", "1a2b"}},
    // Taken as it stands, as the toolkit itself would.
    {"a value that looks like an option", {"-style", "--help"}, Request::Run, {}, {"-style", "--help"}},
};

// The checks are EXPECTs, so a failing row doesn't hide the rows after it.
TEST(CommandLine, SaysWhatTheCallAsksFor) {
    for (const ParseCase& c : kParses) {
        const CommandLine line = Parse(c.arguments);
        EXPECT_EQ(line.What, c.request) << c.what;
        EXPECT_EQ(line.Files, c.files) << c.what;
        // The toolkit's list starts with the program's name, as Qt expects of an argument array;
        // the rows leave it out, so an empty `toolkit` still means a list of one word.
        Words toolkit = {"/usr/bin/Pelorim"};
        toolkit.insert(toolkit.end(), c.toolkit.begin(), c.toolkit.end());
        EXPECT_EQ(line.ToolkitArguments, toolkit) << c.what;
        EXPECT_EQ(line.Error, "") << c.what;
    }
}

// A refused command line and its full message, which also labels the row on failure.
struct RefusalCase {
    Words arguments;
    const char* error;
};

// An error outweighs an answer already found: --help followed by --bogus is refused, so parsing
// must go on to the end after --help. A missing value can be noticed only where the option is the
// last word, since otherwise the next word is taken as its value, whatever it looks like.
const RefusalCase kRefusals[] = {
    {{"--bogus"}, "Pelorim: unknown option '--bogus'; 'Pelorim --help' lists the options"},
    {{"photo.jpg", "-h"}, "Pelorim: unknown option '-h'; 'Pelorim --help' lists the options"},
    // The toolkit's own options that are not handed over, and the
    // double-dash spelling the toolkit would also take.
    {{"-reverse", "photo.jpg"}, "Pelorim: unknown option '-reverse'; 'Pelorim --help' lists the options"},
    {{"--platform", "xcb"}, "Pelorim: unknown option '--platform'; 'Pelorim --help' lists the options"},
    {{"--help", "--bogus"}, "Pelorim: unknown option '--bogus'; 'Pelorim --help' lists the options"},
    {{"photo.jpg", "-platform"},
     "Pelorim: option '-platform' needs a value; 'Pelorim --help' lists the options"},
};

// Only the request and the message are checked; the files and toolkit words of a refused line are
// left open.
TEST(CommandLine, RefusesWhatItDoesNotKnowNamingIt) {
    for (const RefusalCase& c : kRefusals) {
        const CommandLine line = Parse(c.arguments);
        EXPECT_EQ(line.What, Request::Error) << c.error;
        EXPECT_EQ(line.Error, c.error);
    }
}

// Pelorim's own options first, then those it hands to the toolkit under a
// heading of their own, each with its value and what it does in one column.
TEST(CommandLine, TheHelpListsEachOptionUnderItsHeading) {
    // Compared to the last space and newline, so a new or reworded option has to be changed here
    // too.
    EXPECT_EQ(CommandLineHelp(),
              "Usage: Pelorim [OPTION]... [--] [FILE]\n"
              "Shows a picture in a window: Windows and OS/2 bitmaps (.bmp), icons (.ico),\n"
              "placeable Windows metafiles (.wmf), enhanced metafiles (.emf), JPEG (.jpg,\n"
              ".jpeg) and TIFF (.tif, .tiff) files, of the kind the name's extension says.\n"
              "FILE is opened as the picture dialog opens it, and the arrow keys then step\n"
              "through its folder; names after the first are ignored.\n"
              "\n"
              "Options:\n"
              "  --help              show this help and exit\n"
              "  --version           show the version and exit\n"
              "  --                  end the options: every later argument is a file name\n"
              "\n"
              "Options passed to the Qt toolkit:\n"
              "  -platform NAME      the window system plugin: xcb, wayland, offscreen...\n"
              "  -display DISPLAY    the X display to connect to, in place of $DISPLAY\n"
              "  -style STYLE        the look of the controls: Fusion, Windows...\n"
              "  -session ID         the session an X session manager restores\n"
              "\n"
              "The manual page Pelorim(1) says more.\n");
    // PELORIM_VERSION has to be a string literal, as it is joined to its neighbours when compiled.
    EXPECT_EQ(CommandLineVersion(), "Pelorim " PELORIM_VERSION "\n");
}

// No display, no compositor, no platform named: the answers come before
// the toolkit would look for one.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// Answers are expected on standard output with status 0, refusals on standard error with status 2,
// the other stream staying empty.
struct AnswerCase {
    Words arguments;
    int status;
    std::string output;
    std::string errors;
};

// Runs the built program itself, so it also covers what the parsing tests can't: the exit status,
// the stream chosen and the newline that ends a refusal, which the parsed message lacks.
TEST(CommandLine, TheProgramAnswersInTheTerminalWithoutADisplay) {
    const AnswerCase cases[] = {
        {{"--help"}, 0, CommandLineHelp(), ""},
        {{"photo.jpg", "--help"}, 0, CommandLineHelp(), ""},
        {{"--version"}, 0, "Pelorim " PELORIM_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "Pelorim: unknown option '--bogus'; 'Pelorim --help' lists the options\n"},
        {{"photo.jpg", "-platform"},
         2,
         "",
         "Pelorim: option '-platform' needs a value; 'Pelorim --help' lists the options\n"},
    };
    for (const AnswerCase& c : cases) {
        Words call = {PELORIM_EXECUTABLE};
        call.insert(call.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = RunProgram(call, kNoDisplay);
        // The label is the first argument, so every row needs at least one. The error output is
        // added because it may tell why the status is wrong.
        EXPECT_EQ(run.status, c.status) << c.arguments[0] << ": " << run.errors;
        EXPECT_EQ(run.output, c.output) << c.arguments[0];
        // Compared whole, so even a stray toolkit warning fails the row.
        EXPECT_EQ(run.errors, c.errors) << c.arguments[0];
    }
}

} // namespace
