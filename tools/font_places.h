#pragma once
// What the font configuration reads, for a confinement that must leave it
// readable: the folders of fonts and of their caches (the user's own among
// them) and, when asked, the configuration files themselves, for a process
// that starts the toolkit's fonts only once confined (then the
// configuration is read on its own, and its fonts are left to the toolkit).
#include <string>
#include <vector>

std::vector<std::string> FontConfigurationPlaces(bool configurationFiles);
