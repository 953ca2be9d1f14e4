// Pelorim: a picture viewer.
#include <QGuiApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/picture_decoder.h"
#include "app/startup.h"
#include "app/units.h"
#include "ui/application.h"

int main(int argc, char** argv) {
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    switch (commandLine.What) {
    case CommandLine::Request::Help:
        std::fputs(CommandLineHelp().c_str(), stdout);
        return 0;
    case CommandLine::Request::Version:
        std::fputs(CommandLineVersion().c_str(), stdout);
        return 0;
    case CommandLine::Request::Error:
        std::fprintf(stderr, "%s\n", commandLine.Error.c_str());
        return 2;
    case CommandLine::Request::Run:
        break;
    }
    LaunchPictureDecoder();
    // The toolkit keeps its argument list for as long as it runs.
    std::vector<std::string> toolkitWords = commandLine.ToolkitArguments;
    std::vector<char*> toolkitArgv;
    for (std::string& word : toolkitWords)
        toolkitArgv.push_back(word.data());
    toolkitArgv.push_back(nullptr);
    int toolkitArgc = static_cast<int>(toolkitWords.size());
    int exitCode;
    {
        TApplication application(toolkitArgc, toolkitArgv.data());
        // Lets the desktop match the window to the installed entry and its icon.
        QGuiApplication::setDesktopFileName(PELORIM_APP_ID);
        exitCode = RunApplication([&] {
            StartUp(commandLine.Files);
            Application->Run();
        });
    }
    // The windows and their pictures are gone before the picture kinds go.
    FinalizeUnits();
    return exitCode;
}
