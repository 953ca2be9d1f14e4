// Writes the system-call filters of the confined programs (the renderer and
// the viewer's decoder) as classic BPF programs, at build time: libseccomp
// builds them here, so neither program loads libseccomp nor spends its start
// on building a filter, and each installs its finished program with one call.
//
// Each filter is an allow-list: the calls below are what drawing a picture of
// every kind uses once the process has confined itself (traced for BMP, icon,
// JPEG, TIFF, WMF and EMF with text), and the decoder's few more for talking
// to the viewer over the one socket it was given. Everything else — starting programs,
// sockets of any family, ptrace and other processes' memory, mounts and
// namespaces, kernel modules, BPF, performance counters, io_uring — fails
// with EPERM instead of killing the process, so that a library that merely
// probes for something gets an error it already handles.
//
// usage: syscall_filter_generator renderer|decoder OUT.inc
#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sandbox/decoder_socket.h"
#include "sandbox/own_process_marker.h"

namespace {

enum class Condition {
    Always,
    ThreadsOnly,   // clone: threads of this process, never a new process
    ReadOnlyLimit, // prlimit64: reading a limit, never setting one
    OwnProcess,    // tgkill: a thread of this process, whose id is patched in when installed
    ViewerSocket,  // recvmsg, sendmsg: the socket the viewer handed over, at its fixed number
    OwnCpuLimit    // prlimit64: this process's processor limit, set afresh for each request
};

struct AllowedCall {
    int number;
    Condition condition;
};

#define ALLOW(name)                                                                                          \
    { SCMP_SYS(name), Condition::Always }

// Grouped by what needs them.
const AllowedCall kAllowed[] = {
    // Reading the picture, writing the encoded output to the descriptor
    // opened before confinement; file names are Landlock's to refuse.
    ALLOW(read),
    ALLOW(pread64),
    ALLOW(readv),
    ALLOW(write),
    ALLOW(writev),
    ALLOW(lseek),
    ALLOW(openat),
    ALLOW(open),
    ALLOW(close),
    ALLOW(fstat),
    ALLOW(newfstatat),
    ALLOW(stat),
    ALLOW(lstat),
    ALLOW(statx),
    ALLOW(fstatfs),
    ALLOW(statfs),
    ALLOW(access),
    ALLOW(faccessat),
    ALLOW(faccessat2),
    ALLOW(readlink),
    ALLOW(readlinkat),
    ALLOW(getdents64),
    ALLOW(getcwd), // full paths in messages
    ALLOW(flock),  // the reader's shared lock on its input
    ALLOW(fcntl),
    ALLOW(fadvise64),
    ALLOW(dup),
    ALLOW(ftruncate),
    // Memory: the C library's allocator, the pixel gate's mappings, and the
    // loader mapping libraries loaded late (libtiff with the first TIFF).
    ALLOW(brk),
    ALLOW(mmap),
    ALLOW(munmap),
    ALLOW(mremap),
    ALLOW(mprotect),
    ALLOW(madvise),
    // Threads (the toolkit's and the codecs') and their synchronisation.
    {SCMP_SYS(clone), Condition::ThreadsOnly},
    ALLOW(futex),
    // Wake-ups of a toolkit thread's event loop; the sanitizers' memory
    // probes write through a pipe too. Both stay within the process.
    ALLOW(eventfd2),
    ALLOW(pipe2),
    ALLOW(pipe),
    ALLOW(poll),
    ALLOW(ppoll),
    ALLOW(set_robust_list),
    ALLOW(rseq),
    ALLOW(sched_yield),
    ALLOW(sched_getaffinity),
    ALLOW(gettid),
    ALLOW(getpid),
    ALLOW(exit),
    ALLOW(exit_group),
    // Signals the process sends itself (abort) and its handlers.
    ALLOW(rt_sigaction),
    ALLOW(rt_sigprocmask),
    ALLOW(rt_sigreturn),
    ALLOW(sigaltstack),
    // Only to this process: another of the user's programs is out of reach
    // even where Landlock cannot scope signals.
    {SCMP_SYS(tgkill), Condition::OwnProcess},
    // Time, identity and randomness the libraries ask for.
    ALLOW(clock_gettime),
    ALLOW(clock_getres),
    ALLOW(gettimeofday),
    ALLOW(nanosleep),
    ALLOW(clock_nanosleep),
    ALLOW(getrandom),
    ALLOW(getuid),
    ALLOW(geteuid),
    ALLOW(getgid),
    ALLOW(getegid),
    ALLOW(uname),
    ALLOW(sysinfo), // the memory size, which codec libraries size their buffers by
    ALLOW(getrusage),
    {SCMP_SYS(prlimit64), Condition::ReadOnlyLimit},
};

// What the decoder needs beyond drawing: the pictures' descriptors arrive
// with the requests and the answers go back on the viewer's socket, and each
// request gets the processor time of one picture. No socket can be made or
// connected, so the socket it started with is the only one it ever has.
const AllowedCall kDecoderAllowed[] = {
    {SCMP_SYS(recvmsg), Condition::ViewerSocket},
    {SCMP_SYS(sendmsg), Condition::ViewerSocket},
    {SCMP_SYS(prlimit64), Condition::OwnCpuLimit},
};

#undef ALLOW

bool Add(scmp_filter_ctx filter, const AllowedCall& call) {
    switch (call.condition) {
    case Condition::Always:
        return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call.number, 0) == 0;
    case Condition::ThreadsOnly:
        return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call.number, 1,
                                SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
    case Condition::ReadOnlyLimit:
        return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call.number, 1, SCMP_A2(SCMP_CMP_EQ, 0, 0)) == 0;
    case Condition::OwnProcess:
        return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call.number, 1,
                                SCMP_A0_32(SCMP_CMP_EQ, kOwnProcessMarker)) == 0;
    case Condition::ViewerSocket:
        return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call.number, 1,
                                SCMP_A0_32(SCMP_CMP_EQ, std::uint32_t(kDecoderSocket))) == 0;
    case Condition::OwnCpuLimit:
        // Process 0 is the caller itself.
        return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call.number, 2, SCMP_A0_32(SCMP_CMP_EQ, 0),
                                SCMP_A1_32(SCMP_CMP_EQ, RLIMIT_CPU)) == 0;
    }
    return false;
}

struct Instruction {
    std::uint16_t code;
    std::uint8_t jt, jf;
    std::uint32_t k;
};

// The marker must stand only where the process id is compared, once for
// each call allowed to this process alone, or the patch would miss one or
// change something else.
bool MarkersOnlyWherePatched(const std::vector<Instruction>& program) {
    std::size_t expected = 0;
    for (const AllowedCall& call : kAllowed)
        expected += call.condition == Condition::OwnProcess;
    std::size_t found = 0;
    for (const Instruction& instruction : program) {
        if (instruction.k != kOwnProcessMarker)
            continue;
        if (instruction.code != kCompareWithConstant)
            return false;
        ++found;
    }
    return found == expected;
}

// The BPF program as the lines of a C++ array initialiser.
bool WriteProgram(scmp_filter_ctx filter, std::FILE* out) {
    std::FILE* exported = std::tmpfile();
    if (exported == nullptr || seccomp_export_bpf(filter, fileno(exported)) != 0)
        return false;
    std::rewind(exported);
    std::vector<Instruction> program;
    for (Instruction instruction; std::fread(&instruction, sizeof instruction, 1, exported) == 1;)
        program.push_back(instruction);
    std::fclose(exported);
    if (!MarkersOnlyWherePatched(program))
        return false;
    std::fputs("// Made at build time by syscall_filter_generator; do not edit.\n", out);
    for (const Instruction& instruction : program)
        std::fprintf(out, "{0x%04x, %u, %u, 0x%08x},\n", instruction.code, instruction.jt, instruction.jf,
                     instruction.k);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool decoder = argc == 3 && std::strcmp(argv[1], "decoder") == 0;
    if (argc != 3 || (!decoder && std::strcmp(argv[1], "renderer") != 0)) {
        std::fputs("usage: syscall_filter_generator renderer|decoder OUT.inc\n", stderr);
        return 2;
    }
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    bool built = filter != nullptr &&
                 seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ERRNO(EPERM)) == 0 &&
                 // The process sets no-new-privileges itself, before Landlock.
                 seccomp_attr_set(filter, SCMP_FLTATR_CTL_NNP, 0) == 0 &&
                 // A binary tree of the calls instead of a linear list.
                 seccomp_attr_set(filter, SCMP_FLTATR_CTL_OPTIMIZE, 2) == 0 &&
                 // clone3 passes its flags in memory the filter cannot read;
                 // "not implemented" sends the C library back to clone.
                 seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    for (const AllowedCall& call : kAllowed)
        built = built && Add(filter, call);
    if (decoder)
        for (const AllowedCall& call : kDecoderAllowed)
            built = built && Add(filter, call);
    std::FILE* out = built ? std::fopen(argv[2], "w") : nullptr;
    const bool written = out != nullptr && WriteProgram(filter, out);
    if (out != nullptr && std::fclose(out) != 0)
        built = false;
    if (filter != nullptr)
        seccomp_release(filter);
    if (!built || !written) {
        std::fprintf(stderr, "syscall_filter_generator: cannot build the filter\n");
        return 1;
    }
    return 0;
}
