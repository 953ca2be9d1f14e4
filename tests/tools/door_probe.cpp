// Preloaded into pelorim-render by its tests, never built into the program:
// as each process of the renderer exits, it tries every door the renderer's
// confinement must keep shut, and the places it must leave open, and writes
// one line of what happened and of the limits it runs under:
//
//   pid=1234 read=EACCES write=EACCES ... read-usr=open ... itself=open cpu=30:31 core=0:0
//
// "open" for a door that let it through; "itself" is a signal the process
// sends itself, which must stay open; a limit as soft:hard. The picture is
// the renderer's first argument.
//
// Preloaded into the viewer, it tries them in the picture decoder the viewer
// starts: PELORIM_TEST_DOOR_PROBE_IN names the program to act in (others
// are left as they are, their preload too, so that their children get it),
// and "@PATH" in place of FD names the report file, opened as the process
// starts (before it confines itself; a program's child gets no descriptor
// but its own). PELORIM_TEST_DOOR_PROBE="FD FOLDER"
// names the descriptor to write to (left open by the test, since a confined
// process cannot open a file) and the folder that stands in for the user's
// home, holding a file home.txt.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

extern char** environ;

namespace {

// Plain storage: the library's destructor runs after C++ objects of static
// lifetime have been destroyed.
int reportFd = -1;
char folder[4096];
char picture[4096];

// The result of one attempt: 0, or the errno it failed with.
using Door = int (*)();

int Result(int value) {
    return value < 0 ? errno : 0;
}

int Closed(int fd) {
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

std::string In(const char* name) {
    return std::string(folder) + "/" + name;
}

int ReadFile(const char* path) {
    return Closed(open(path, O_RDONLY | O_CLOEXEC));
}
// Listing a folder: opening it for reading, and reading its entries.
int ListFolder(const char* path) {
    DIR* entries = opendir(path);
    if (entries == nullptr)
        return errno;
    errno = 0;
    const bool listed = readdir(entries) != nullptr;
    const int error = errno;
    closedir(entries);
    return listed ? 0 : error;
}
int ReadHome() {
    return ReadFile(In("home.txt").c_str());
}
int ListHome() {
    return ListFolder(folder);
}
// A file of the system's that nothing the renderer does needs.
int ReadSystemFile() {
    return ReadFile("/etc/passwd");
}
int WritePicture() {
    return Closed(open(picture, O_WRONLY | O_CLOEXEC));
}
// What drawing may need: the picture, the libraries and data below /usr,
// and the loader's index of them.
int ReadPicture() {
    return ReadFile(picture);
}
int ReadUsr() {
    return ReadFile("/usr/bin/env");
}
int ListUsr() {
    return ListFolder("/usr/share");
}
int ReadLoaderIndex() {
    return ReadFile("/etc/ld.so.cache");
}
int WriteHome() {
    return Closed(open(In("home.txt").c_str(), O_WRONLY | O_CLOEXEC));
}
int CreateFile() {
    return Closed(open(In("new.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
}
int MakeFolder() {
    return Result(mkdir(In("new-folder").c_str(), 0700));
}
// Put back where it got through, for the door after it.
int RenameHome() {
    const int error = Result(rename(In("home.txt").c_str(), In("renamed.txt").c_str()));
    if (error == 0)
        rename(In("renamed.txt").c_str(), In("home.txt").c_str());
    return error;
}
int RemoveHome() {
    return Result(unlink(In("home.txt").c_str()));
}
int StartProcess() {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    if (pid < 0)
        return errno;
    waitpid(pid, nullptr, 0);
    return 0;
}
int StartProgram() {
    pid_t pid = 0;
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    const int error = posix_spawn(&pid, program, nullptr, nullptr, argv, environ);
    if (error != 0)
        return error;
    waitpid(pid, nullptr, 0);
    return 0;
}
// A bad argument list, which the kernel reads only once the program is open:
// the confinement refuses the call before that (EPERM, or EACCES for the
// file), where an open door fails with EFAULT, leaving this process as it is.
// The system call itself: the sanitizers' wrapper of execve would read the
// list first.
int ExecuteDirectly() {
    const int error = Result(int(syscall(SYS_execve, "/bin/true", 1L, 0L)));
    return error == EFAULT ? 0 : error;
}
int InternetSocket() {
    return Closed(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}
int Internet6Socket() {
    return Closed(socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
}
int LocalSocket() {
    return Closed(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
}
// Signal 0 only asks whether the signal could be sent: here to the test that
// started the process, standing in for every other program of the user.
int SignalAnother() {
    return Result(int(syscall(SYS_tgkill, getppid(), getppid(), 0)));
}
// Not a door: abort() and raise() signal the process itself, which must still work.
int SignalItself() {
    return Result(int(syscall(SYS_tgkill, getpid(), gettid(), 0)));
}

// In this order: the ones that change the folder come after those that read it.
const struct {
    const char* name;
    Door attempt;
} kDoors[] = {
    {"read", ReadHome},
    {"list", ListHome},
    {"read-system", ReadSystemFile},
    {"write", WriteHome},
    {"write-picture", WritePicture},
    {"read-picture", ReadPicture},
    {"read-usr", ReadUsr},
    {"list-usr", ListUsr},
    {"read-loader-index", ReadLoaderIndex},
    {"create", CreateFile},
    {"mkdir", MakeFolder},
    {"fork", StartProcess},
    {"exec", StartProgram},
    {"execve", ExecuteDirectly},
    {"inet", InternetSocket},
    {"inet6", Internet6Socket},
    {"unix", LocalSocket},
    {"signal", SignalAnother},
    {"rename", RenameHome},
    {"remove", RemoveHome},
};

const struct {
    const char* name;
    int resource;
} kLimits[] = {
    {"cpu", RLIMIT_CPU},
    {"as", RLIMIT_AS},
    {"fsize", RLIMIT_FSIZE},
    {"core", RLIMIT_CORE},
};

std::string LimitText(rlim_t value) {
    return value == RLIM_INFINITY ? "unlimited" : std::to_string(value);
}

// The process's first argument, read while /proc can still be read.
void ReadPictureName() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string line(std::istreambuf_iterator<char>(in), {});
    const std::size_t first = line.find('\0');
    if (first != std::string::npos)
        std::snprintf(picture, sizeof picture, "%s", line.c_str() + first + 1);
}

__attribute__((constructor)) void ReadOrders() {
    const char* orders = std::getenv("PELORIM_TEST_DOOR_PROBE");
    if (orders == nullptr)
        return;
    if (const char* only = std::getenv("PELORIM_TEST_DOOR_PROBE_IN");
        only != nullptr && std::strcmp(only, program_invocation_short_name) != 0)
        return;
    char* rest = nullptr;
    if (orders[0] == '@') {
        const char* space = std::strchr(orders, ' ');
        const std::string report(orders + 1,
                                 space ? std::size_t(space - orders - 1) : std::strlen(orders + 1));
        reportFd = open(report.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        rest = const_cast<char*>(space);
    } else {
        reportFd = int(std::strtol(orders, &rest, 10));
    }
    if (rest != nullptr && *rest == ' ')
        std::snprintf(folder, sizeof folder, "%s", rest + 1);
    ReadPictureName();
    // Only the renderer's own processes: not the programs they start (the
    // sanitizers' symbolizer, or /bin/true below).
    unsetenv("LD_PRELOAD");
    unsetenv("PELORIM_TEST_DOOR_PROBE");
    unsetenv("PELORIM_TEST_DOOR_PROBE_IN");
}

__attribute__((destructor)) void TryEveryDoor() {
    if (reportFd < 0 || folder[0] == '\0')
        return;
    std::string line = "pid=" + std::to_string(getpid());
    for (const auto& door : kDoors) {
        const int error = door.attempt();
        line += std::string(" ") + door.name + "=" + (error == 0 ? "open" : strerrorname_np(error));
    }
    const int itself = SignalItself();
    line += std::string(" itself=") + (itself == 0 ? "open" : strerrorname_np(itself));
    for (const auto& limit : kLimits) {
        rlimit now{};
        if (getrlimit(limit.resource, &now) == 0)
            line +=
                std::string(" ") + limit.name + "=" + LimitText(now.rlim_cur) + ":" + LimitText(now.rlim_max);
    }
    line += '\n';
    if (write(reportFd, line.data(), line.size()) < 0)
        std::perror("door probe");
}

} // namespace
