// The Debian packaging agrees with the build: the package carries the
// version the programs report, and every package its build needs is one the
// project's package lists install, so that `make deb` works on a fresh
// machine and not only on one that has them already.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::string kTree = SOURCE_TREE;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The packages a list names, one a line, with # comments.
std::set<std::string> PackageList(const std::string& path) {
    std::set<std::string> names;
    std::istringstream lines(ReadText(path));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        if (std::string name; words >> name)
            names.insert(name);
    }
    return names;
}

// The package names of a control field spread over continuation lines: the
// first word of each alternative, without versions, architectures or
// build profiles.
std::set<std::string> ControlField(const std::string& control, const std::string& field) {
    std::smatch match;
    std::set<std::string> names;
    if (!std::regex_search(control, match, std::regex("\n" + field + ":((?:.*\n(?: .*\n)*))")))
        return names;
    const std::string value = match[1];
    const std::regex alternative("[^,|]+");
    for (auto it = std::sregex_iterator(value.begin(), value.end(), alternative);
         it != std::sregex_iterator(); ++it) {
        std::istringstream words(it->str());
        if (std::string name; words >> name)
            names.insert(name);
    }
    return names;
}

TEST(DebianPackaging, TheNewestChangelogEntryIsTheProgramsVersion) {
    std::istringstream changelog(ReadText(kTree + "/debian/changelog"));
    std::string first;
    std::getline(changelog, first);
    EXPECT_EQ(first.rfind("pelorim (" PELORIM_VERSION ") ", 0), 0u) << first;
}

TEST(DebianPackaging, ThePackageListsHoldEveryBuildDependency) {
    std::set<std::string> installed = PackageList(kTree + "/scripts/debian-packages.txt");
    installed.merge(PackageList(kTree + "/scripts/debian-packaging.txt"));
    // debhelper provides its compatibility level.
    installed.insert("debhelper-compat");
    const std::set<std::string> needed = ControlField(ReadText(kTree + "/debian/control"), "Build-Depends");
    EXPECT_GE(needed.size(), 5u);
    for (const std::string& package : needed)
        EXPECT_TRUE(installed.count(package)) << package << " is not in the package lists";
}

} // namespace
