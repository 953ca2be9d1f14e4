// The manual pages: groff reads them without a warning, and each lists
// exactly the options its program lists in --help, with the same values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "program_run.h"

namespace {

// Option name to what the text calls its value (lower case; empty for none).
using Options = std::map<std::string, std::string>;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The items of the page's OPTIONS section: the line after each .TP, such as
// `.BI \-\-size " W" x H`, read as the option `--size` with the value `WxH`.
Options PageOptions(const std::string& page) {
    std::ifstream in(page);
    Options options;
    bool inSection = false, tag = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH", 0) == 0) {
            inSection = line == ".SH OPTIONS";
        } else if (inSection && line == ".TP") {
            tag = true;
        } else if (tag) {
            tag = false;
            line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
            std::istringstream words(line);
            std::string macro, name, value;
            words >> macro >> name;
            for (std::string word; words >> word;)
                value += word;
            std::erase(value, '"');
            options[name] = Lower(value);
        }
    }
    return options;
}

// The option lines of --help: two spaces, the option, its value if any, and
// at least two spaces before what it does.
Options HelpOptions(const std::string& help) {
    Options options;
    const std::regex optionLine(R"(^  (-\S*)(?: (\S+))?  )");
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, optionLine))
            options[match[1]] = Lower(match[2]);
    }
    return options;
}

struct Page {
    const char* file;
    const char* program;
    // Documented ahead of the program: the page lists them before the program
    // accepts them. Each must leave this list once the program lists it.
    std::set<std::string> ahead;
};

const Page kPages[] = {
    {"Pelorim.1", PELORIM_EXECUTABLE, {}},
    {"pelorim-render.1", PELORIM_RENDER, {}},
};

TEST(ManualPages, GroffReadsThemWithoutAWarning) {
    for (const Page& page : kPages) {
        const ProgramRun run =
            RunProgram({"groff", "-ww", "-mandoc", "-z", std::string(PAGES) + "/" + page.file});
        EXPECT_EQ(run.status, 0) << page.file;
        EXPECT_EQ(run.errors, "") << page.file;
    }
}

TEST(ManualPages, ListTheOptionsTheProgramsList) {
    for (const Page& page : kPages) {
        Options documented = PageOptions(std::string(PAGES) + "/" + page.file);
        const ProgramRun help = RunProgram({page.program, "--help"});
        ASSERT_EQ(help.status, 0) << page.program;
        const Options listed = HelpOptions(help.output);
        EXPECT_GE(listed.size(), 3u) << help.output;
        for (const std::string& option : page.ahead) {
            EXPECT_EQ(listed.count(option), 0u) << page.file << ": the program lists " << option
                                                << " now, so the page is no longer ahead of it";
            documented.erase(option);
        }
        EXPECT_EQ(documented, listed) << page.file;
    }
}

} // namespace
