#pragma once
// The program's start-up, shared by the executable and its tests.
#include <string>
#include <vector>

// With the application object made: the picture kinds, the application's own
// initialisation, the main window and the About window. The first argument,
// if any, names a picture that is opened, as a name confirmed in the picture
// dialog is, once the main window is shown; the others are ignored.
void StartUp(const std::vector<std::string>& arguments);
