/*
 * Sorts the arguments in one pass into file names, toolkit options with their values, and a
 * request to run, print help, print the version or report an error. One option table serves both
 * the parser and the help text, which keeps what is accepted and what is listed in step. Nothing
 * here prints or exits; the caller acts on the returned result.
 */
#include "app/command_line.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

struct Option {
    std::string_view Name;
    std::string_view Value; // what the help calls its value; empty for an option without one
    std::string_view Help;
    // Handed to the toolkit with its value. Only these few: the window system
    // and display people pick by hand, a style, and the session that X
    // session managers pass when they start a program again.
    bool Toolkit = false;
};

// The toolkit options stay last: the help prints their heading once, before the first of them, so
// a plain option placed after them would be listed under it.
constexpr Option kOptions[] = {
    {"--help", "", "show this help and exit"},
    {"--version", "", "show the version and exit"},
    {"--", "", "end the options: every later argument is a file name"},
    {"-platform", "NAME", "the window system plugin: xcb, wayland, offscreen...", true},
    {"-display", "DISPLAY", "the X display to connect to, in place of $DISPLAY", true},
    {"-style", "STYLE", "the look of the controls: Fusion, Windows...", true},
    {"-session", "ID", "the session an X session manager restores", true},
};

// Matches whole names only: "-platform=xcb" is unknown, as the value has to be the next argument.
const Option* FindOption(std::string_view name) {
    for (const Option& option : kOptions)
        if (option.Name == name)
            return &option;
    return nullptr;
}

// A lone "-" is a file name, not an option.
bool LooksLikeOption(std::string_view argument) {
    return argument.size() > 1 && argument[0] == '-';
}

// Starts from a fresh result, so files and toolkit options gathered before the error are dropped.
CommandLine Refused(std::string message) {
    CommandLine refused;
    refused.What = CommandLine::Request::Error;
    refused.Error = "Pelorim: " + std::move(message) + "; 'Pelorim --help' lists the options";
    return refused;
}

} // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    line.ToolkitArguments.push_back(argc > 0 ? argv[0] : "Pelorim");
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (optionsEnded || !LooksLikeOption(argument)) {
            line.Files.emplace_back(argument);
            continue;
        }
        // The loop reads on after --help, so a later unknown option still turns the answer into an
        // error.
        const Option* option = FindOption(argument);
        if (option == nullptr)
            return Refused("unknown option '" + std::string(argument) + "'");
        if (option->Name == "--help" || option->Name == "--version") {
            // The first of them answers, wherever it stands.
            if (line.What == CommandLine::Request::Run)
                line.What =
                    option->Name == "--help" ? CommandLine::Request::Help : CommandLine::Request::Version;
        } else if (option->Name == "--") {
            optionsEnded = true;
        } else if (i + 1 == argc) {
            return Refused("option '" + std::string(argument) + "' needs a value");
        } else {
            line.ToolkitArguments.emplace_back(argument);
            // The next argument is the value whatever it looks like: "-style --help" hands
            // "--help" to the toolkit and shows no help. The increment keeps the loop from reading
            // it again.
            line.ToolkitArguments.emplace_back(argv[++i]);
        }
    }
    return line;
}

std::string CommandLineHelp() {
    std::string help = "Usage: Pelorim [OPTION]... [--] [FILE]\n"
                       "Shows a picture in a window: Windows and OS/2 bitmaps (.bmp), icons (.ico),\n"
                       "placeable Windows metafiles (.wmf), enhanced metafiles (.emf), JPEG (.jpg,\n"
                       ".jpeg) and TIFF (.tif, .tiff) files, of the kind the name's extension says.\n"
                       "FILE is opened as the picture dialog opens it, and the arrow keys then step\n"
                       "through its folder; names after the first are ignored.\n";
    bool toolkitHeading = false;
    help += "\nOptions:\n";
    for (const Option& option : kOptions) {
        if (option.Toolkit && !toolkitHeading) {
            help += "\nOptions passed to the Qt toolkit:\n";
            toolkitHeading = true;
        }
        std::string name = "  " + std::string(option.Name);
        if (!option.Value.empty())
            name += " " + std::string(option.Value);
        // Help texts start at column 22, or two spaces after a longer name: "  --help" has 8
        // characters and gets 14 spaces.
        name.resize(std::max<std::size_t>(name.size() + 2, 22), ' ');
        help += name + std::string(option.Help) + "\n";
    }
    help += "\nThe manual page Pelorim(1) says more.\n";
    return help;
}

std::string CommandLineVersion() {
    return "Pelorim " PELORIM_VERSION "\n";
}
