#include "tools/confined_child.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/rtl/exceptions.h"
#include "tools/render_output.h"

namespace {

void Say(const std::string& message) {
    std::fputs((message + "\n").c_str(), stderr);
}

int WaitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}

// The program's exit status from the child's, once its output is in place.
int Finish(int status, int encoded, std::uint64_t outputBytes, const std::string& fileName) {
    if (status != -1 && WIFSIGNALED(status)) {
        // Its limit of processor time, most often: a file built to run long.
        Say(std::string("The renderer stopped: ") + strsignal(WTERMSIG(status)) + ".");
        return 1;
    }
    if (status == -1 || !WIFEXITED(status)) {
        Say("The renderer stopped.");
        return 1;
    }
    if (WEXITSTATUS(status) != 0)
        return WEXITSTATUS(status); // the child has said why
    try {
        PutOutputInPlace(encoded, outputBytes, fileName);
    } catch (const Exception& e) {
        ReportError(e);
        return 1;
    }
    return 0;
}

} // namespace

std::optional<int> RunInConfinedChild(const std::string& fileName, std::uint64_t outputBytes, int& output) {
    const int encoded = memfd_create("pelorim-render-output", MFD_CLOEXEC);
    if (encoded < 0) {
        Say(std::string("Cannot start the renderer: ") + std::strerror(errno) + ".");
        return 1;
    }
    // The child's status is needed; a caller that ignores SIGCHLD would have
    // it reaped unseen.
    signal(SIGCHLD, SIG_DFL);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        Say(std::string("Cannot start the renderer: ") + std::strerror(errno) + ".");
        close(encoded);
        return 1;
    }
    if (child == 0) {
        // A file manager that gives up on a thumbnail stops the process it
        // started; the render goes with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        output = encoded;
        return std::nullopt;
    }
    const int status = Finish(WaitFor(child), encoded, outputBytes, fileName);
    close(encoded);
    return status;
}
