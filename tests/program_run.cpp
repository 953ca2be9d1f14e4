/*
 * Spawns a program with a filtered environment, waits for it and returns its exit status and
 * printed text. Output goes to temporary files, not pipes, so a program that prints a lot cannot
 * block while this process waits for it to end.
 */
#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

extern char** environ;

namespace {

std::string ReadAndRemove(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that was never created reads as empty text, and removing it is no error.
    std::string text{std::istreambuf_iterator<char>(in), {}};
    in.close();
    std::filesystem::remove(file);
    return text;
}

bool IsUnset(const char* entry, const std::vector<std::string>& unset) {
    // Compares the whole name before the first '=': "PATH=/bin" matches "PATH" but not "PAT".
    const std::string_view variable(entry, std::string_view(entry).find('='));
    return std::find(unset.begin(), unset.end(), variable) != unset.end();
}

} // namespace

ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& unset) {
    std::vector<char*> argv;
    // These pointers borrow from the caller's strings, which outlive the spawn.
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
        if (!IsUnset(*e, unset))
            envp.push_back(*e);
    envp.push_back(nullptr);

    // The counter keeps runs within one process apart, the process id those of different
    // processes.
    static int runs = 0;
    const std::filesystem::path stem =
        std::filesystem::temp_directory_path() /
        ("pelorim-run-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
    const std::string outputFile = stem.string() + ".out", errorsFile = stem.string() + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);

    ProgramRun run;
    int status = 0;
    // A program ended by a signal fails WIFEXITED, so the status stays -1.
    if (started && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.output = ReadAndRemove(outputFile);
    run.errors = ReadAndRemove(errorsFile);
    return run;
}
