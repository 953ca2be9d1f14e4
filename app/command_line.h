#pragma once
// What Pelorim's command line asks for, read before the toolkit starts: the
// answers to --help and --version need no display, and the files go to the
// start-up straight from here, so that the toolkit never takes a file for one
// of its own options.
#include <string>
#include <vector>

struct CommandLine {
    enum class Request { Run, Help, Version, Error };
    Request What = Request::Run;
    // The program's name, then the toolkit's options with their values.
    std::vector<std::string> ToolkitArguments;
    // In the order given; the start-up opens the first.
    std::vector<std::string> Files;
    // With Request::Error: the line that names what is wrong.
    std::string Error;
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// What --help and --version print, each ending in a line end.
std::string CommandLineHelp();
std::string CommandLineVersion();
