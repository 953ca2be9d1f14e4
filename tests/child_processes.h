#pragma once
// Other processes as /proc shows them: a program's children (the viewer's
// decoder) and the files a process holds open.
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The processes whose parent is `parent`.
inline std::vector<pid_t> ChildProcesses(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The parent is the second field after the name, which ends at the last ')'.
        const std::size_t end = line.rfind(')');
        if (end == std::string::npos || end + 4 > line.size())
            continue;
        const std::size_t parentAt = line.find(' ', end + 2);
        if (parentAt != std::string::npos && std::stol(line.substr(parentAt + 1)) == parent)
            children.push_back(pid_t(std::stol(name)));
    }
    return children;
}

// Whether the process holds the file open (the kernel names it by its real path).
inline bool HoldsOpen(pid_t pid, const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(file, error);
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        if (std::filesystem::read_symlink(fd.path(), error) == real)
            return true;
    return false;
}
