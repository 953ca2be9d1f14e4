#pragma once
// Runs one of the built programs (or a tool on PATH) as a person types it,
// without a shell, and keeps what it printed.
#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;    // the exit status; -1 when it did not start or did not exit by itself
    std::string output; // standard output
    std::string errors; // standard error
};

// The environment is this process's, less the variables named in `unset`.
ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& unset = {});
