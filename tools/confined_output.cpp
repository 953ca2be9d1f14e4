#include "tools/confined_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "tools/render_output.h"

namespace {

// How far the output has come, for the processor limit's handler; one output
// a process.
enum Stage : int { kDrawing, kWriting, kWritten };
std::atomic<int> stage = kDrawing;
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");
int outputFile = -1;
bool outputRegular = false;
pid_t writer = 0; // the thread that writes the output

// The processor limit stops the render with the message a thumbnailer shows,
// emptying the output when its writing had begun. The handler never returns:
// a system call it interrupted would be restarted through a call the
// confinement refuses.
void AtProcessorLimit(int) {
    switch (stage.load()) {
    case kWritten:
        _exit(0); // the picture is in place
    case kWriting:
        if (gettid() != writer) {
            // Only the writer empties the file: emptied from here, the
            // writer's next write could still land after that.
            tgkill(getpid(), writer, SIGXCPU);
            for (;;) {
                timespec second{1, 0};
                nanosleep(&second, nullptr);
            }
        }
        if (outputRegular) {
            [[maybe_unused]] const int emptied = ftruncate(outputFile, 0);
        }
        break;
    default:
        break;
    }
    constexpr char kStopped[] = "The renderer stopped: CPU time limit exceeded.\n";
    [[maybe_unused]] const ssize_t said = write(STDERR_FILENO, kStopped, sizeof kStopped - 1);
    _exit(1);
}

void TakeProcessorLimit() {
    struct sigaction action {};
    action.sa_handler = AtProcessorLimit;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXCPU, &action, nullptr);
}

// All of `count` bytes, or false.
bool WriteAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= std::size_t(written);
    }
    return true;
}

// The encoded bytes, from their start, into the output from its start.
bool CopyEncoded(int encoded, int file) {
    if (lseek(encoded, 0, SEEK_SET) != 0)
        return false;
    std::vector<char> block(256 * 1024);
    for (;;) {
        const ssize_t got = read(encoded, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!WriteAll(file, block.data(), std::size_t(got)))
            return false;
    }
}

} // namespace

ConfinedOutput::ConfinedOutput(const std::string& fileName) {
    // In memory, where the output-size limit holds as for a file.
    const int encoded = memfd_create("pelorim-render-output", MFD_CLOEXEC);
    if (encoded < 0 || (FEncoded = fdopen(encoded, "w+b")) == nullptr) {
        if (encoded >= 0)
            close(encoded);
        throw EOutOfResources("Out of system resources");
    }
    FFile = open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (FFile < 0) {
        const int error = errno;
        std::fclose(FEncoded);
        throw CreateError(fileName, error);
    }
    struct stat status {};
    FRegular = fstat(FFile, &status) == 0 && S_ISREG(status.st_mode);
    outputFile = FFile;
    outputRegular = FRegular;
    writer = gettid();
    TakeProcessorLimit();
}

ConfinedOutput::~ConfinedOutput() {
    std::fclose(FEncoded);
    close(FFile);
}

void ConfinedOutput::Commit() {
    if (std::fflush(FEncoded) != 0 || std::ferror(FEncoded))
        throw EWriteError("Stream write error");
    const int encoded = fileno(FEncoded);
    const off_t length = lseek(encoded, 0, SEEK_END);
    stage = kWriting;
    if (length < 0 || !CopyEncoded(encoded, FFile) || (FRegular && ftruncate(FFile, length) != 0)) {
        if (FRegular) {
            [[maybe_unused]] const int emptied = ftruncate(FFile, 0);
        }
        stage = kDrawing;
        throw EWriteError("Stream write error");
    }
    stage = kWritten;
}
