#pragma once
// The program's start-up, shared by the executable and its tests.
#include <string>
#include <vector>

// With the application object made: the picture kinds, the application's own
// initialisation and the main window; the About window is made the first time
// the menu asks for it. The first argument, if any, names a picture that is
// opened, as a name confirmed in the picture dialog is, once the main window
// is shown; the others are ignored.
void StartUp(const std::vector<std::string>& arguments);
