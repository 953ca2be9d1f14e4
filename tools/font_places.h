#pragma once
// What the font configuration reads, for a confinement that must leave it
// readable: the folders of fonts and of their caches (the user's own among
// them) and, when asked, the configuration files themselves, for a process
// that starts the toolkit's fonts only once confined (the viewer names its
// own to its decoder).
#include <string>
#include <vector>

std::vector<std::string> FontConfigurationPlaces(bool configurationFiles);
