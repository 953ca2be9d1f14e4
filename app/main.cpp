// Pelorim: a picture viewer.
#include <QGuiApplication>
#include <algorithm>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/units.h"
#include "ui/application.h"

int main(int argc, char** argv) {
    int exitCode;
    {
        TApplication application(argc, argv);
        // Lets the desktop match the window to the installed entry and its icon.
        QGuiApplication::setDesktopFileName("pelorim");
        // The toolkit has taken its own options out of the list by now: what
        // is left are the files the desktop hands over.
        std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
        exitCode = RunApplication([&] {
            StartUp(arguments);
            Application->Run();
        });
    }
    // The windows and their pictures are gone before the picture kinds go.
    FinalizeUnits();
    return exitCode;
}
