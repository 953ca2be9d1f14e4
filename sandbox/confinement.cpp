#include "sandbox/confinement.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <vector>

#include "platform/gdi/gdi.h"
#include "sandbox/own_process_marker.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELORIM_UNDER_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PELORIM_UNDER_ADDRESS_SANITIZER
#endif
#ifdef PELORIM_UNDER_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>

// fontconfig keeps pointers to the configuration it parsed where
// LeakSanitizer does not look (they are freed at exit): not leaks, when the
// check runs before then.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
// A thumbnailer's standard error is read as the picture's failure.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

namespace {

// ---- Files (Landlock) -------------------------------------------------------

// Everything a confined process may read, each with what reads it then;
// nothing else can be read, and nothing at all written, made, renamed or
// removed by name (the renderer's output goes to a descriptor opened before,
// the decoder's pictures come and go as descriptors).
enum class Source { Fixed, PlanFiles, FontFolders };

struct ReadablePlace {
    Source source;
    const char* path; // for Source::Fixed
};

constexpr ReadablePlace kReadable[] = {
    // The renderer's picture itself.
    {Source::PlanFiles, nullptr},
    // Libraries loaded on first use (libtiff, giflib, libwebp and their
    // compression libraries with the first TIFF) and the system's shared
    // data, its fonts among them.
    {Source::Fixed, "/usr"},
    // The loader's index of those libraries.
    {Source::Fixed, "/etc/ld.so.cache"},
    // For a metafile's text: the folders of fonts and of their caches that
    // the font configuration names, the user's own among them; the font
    // files are opened while the text is drawn.
    {Source::FontFolders, nullptr},
};

// Landlock's access rights by the kernel interface's version (ABI); the
// header installed may be older than the running kernel.
constexpr std::uint64_t kFsTruncate = 1ULL << 14; // ABI 3
constexpr std::uint64_t kFsIoctlDev = 1ULL << 15; // ABI 5
constexpr std::uint64_t kNetBindTcp = 1ULL << 0;  // ABI 4
constexpr std::uint64_t kNetConnectTcp = 1ULL << 1;
constexpr std::uint64_t kScopeAbstractUnix = 1ULL << 0; // ABI 6
constexpr std::uint64_t kScopeSignal = 1ULL << 1;

// The ruleset's attributes as ABI 6 has them; an older kernel accepts the
// longer form as long as the fields it does not know are zero.
struct RulesetAttributes {
    std::uint64_t handledFs = 0;
    std::uint64_t handledNet = 0;
    std::uint64_t scoped = 0;
};

RulesetAttributes HandledBy(int abi) {
    RulesetAttributes a;
    a.handledFs = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1; // ABI 1: execute to make a symbolic link
    if (abi >= 2)
        a.handledFs |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        a.handledFs |= kFsTruncate;
    if (abi >= 5)
        a.handledFs |= kFsIoctlDev;
    if (abi >= 4)
        a.handledNet = kNetBindTcp | kNetConnectTcp;
    if (abi >= 6)
        a.scoped = kScopeAbstractUnix | kScopeSignal;
    return a;
}

enum class Kind { FileOrFolder, FileOnly };

// Reading below a folder, or reading one file; a place that does not exist
// here is skipped.
void AllowReading(int ruleset, const std::string& path, Kind kind = Kind::FileOrFolder) {
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat status {};
    if (fstat(fd, &status) == 0 && (kind == Kind::FileOrFolder || !S_ISDIR(status.st_mode))) {
        landlock_path_beneath_attr rule{};
        rule.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE;
        if (S_ISDIR(status.st_mode))
            rule.allowed_access |= LANDLOCK_ACCESS_FS_READ_DIR;
        rule.parent_fd = fd;
        syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    }
    close(fd);
}

void RestrictFiles(const ConfinementPlan& plan) {
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return; // a kernel without Landlock, or with it turned off
    const RulesetAttributes attributes = HandledBy(int(abi));
    const int ruleset = int(syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0)
        return;
    for (const ReadablePlace& place : kReadable) {
        switch (place.source) {
        case Source::Fixed:
            AllowReading(ruleset, place.path);
            break;
        case Source::PlanFiles:
            // A folder given as the picture opens nothing below it.
            for (const std::string& file : plan.ReadableFiles)
                AllowReading(ruleset, file, Kind::FileOnly);
            break;
        case Source::FontFolders:
            for (const std::string& folder : plan.FontFolders)
                AllowReading(ruleset, folder);
            break;
        }
    }
    syscall(SYS_landlock_restrict_self, ruleset, 0);
    close(ruleset);
}

// ---- System calls (seccomp) -------------------------------------------------

// Built at build time by syscall_filter_generator from its allow-lists.
constexpr sock_filter kRendererFilter[] = {
#include "renderer_syscall_filter.inc"
};
constexpr sock_filter kDecoderFilter[] = {
#include "decoder_syscall_filter.inc"
};

void RestrictSystemCalls(ConfinedProgram program) {
    const std::span<const sock_filter> built = program == ConfinedProgram::Decoder
                                                   ? std::span<const sock_filter>(kDecoderFilter)
                                                   : std::span<const sock_filter>(kRendererFilter);
    // The calls allowed only towards this process name it now.
    std::vector<sock_filter> filter(built.begin(), built.end());
    for (sock_filter& instruction : filter)
        if (instruction.code == kCompareWithConstant && instruction.k == kOwnProcessMarker)
            instruction.k = std::uint32_t(getpid());
    sock_fprog installed{static_cast<unsigned short>(filter.size()), filter.data()};
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &installed); // EINVAL where the kernel has no seccomp
}

// ---- Limits -------------------------------------------------------------------

// Only ever lowered: a limit set lower by whoever started the process stays.
void Lower(int resource, rlim_t soft, rlim_t hard) {
    rlimit now{};
    if (getrlimit(resource, &now) != 0)
        return;
    rlimit next{std::min(now.rlim_cur, soft), std::min(now.rlim_max, hard)};
    next.rlim_cur = std::min(next.rlim_cur, next.rlim_max);
    setrlimit(resource, &next);
}

// The address space a render may take: room for four pictures at the
// picture limit the readers enforce (the picture, a surface as large, the
// file's bytes and a decoder's copy), and a gibibyte for the libraries, the
// toolkit that metafile text needs and its threads. The largest pictures
// accepted take about two of those four. No limit under AddressSanitizer,
// which reserves terabytes of shadow memory up front.
rlim_t AddressSpaceBytes() {
#ifdef PELORIM_UNDER_ADDRESS_SANITIZER
    return RLIM_INFINITY;
#else
    return rlim_t(4) * MaxPictureBytes() + (rlim_t(1) << 30);
#endif
}

void LimitResources(const ConfinementPlan& plan) {
    // SIGXCPU at the limit, SIGKILL a second later if that was ignored.
    if (plan.ProcessorSeconds > 0)
        Lower(RLIMIT_CPU, plan.ProcessorSeconds, plan.ProcessorSeconds + 1);
    Lower(RLIMIT_AS, AddressSpaceBytes(), AddressSpaceBytes());
    Lower(RLIMIT_FSIZE, plan.OutputBytes, plan.OutputBytes);
    // Beyond it a write fails (EFBIG), and the render with a write error,
    // instead of the process being stopped in the middle of its output.
    signal(SIGXFSZ, SIG_IGN);
    // A render stopped by its limits leaves no core file behind.
    Lower(RLIMIT_CORE, 0, 0);
}

// The soft processor limit the process started with, in seconds.
rlim_t StartingProcessorLimit() {
    static const rlim_t limit = [] {
        rlimit now{};
        return getrlimit(RLIMIT_CPU, &now) == 0 ? now.rlim_cur : RLIM_INFINITY;
    }();
    return limit;
}

// Read before anything lowers it.
[[maybe_unused]] const rlim_t kReadAtStart = StartingProcessorLimit();

} // namespace

unsigned ProcessorSecondsPerPicture() {
    return unsigned(
        std::min<rlim_t>(kPictureProcessorSeconds, std::max<rlim_t>(StartingProcessorLimit(), 1)));
}

rlimit ProcessorLimitFromNow(const rusage& used, const rlimit& now, unsigned seconds) {
    const rlim_t spent = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
    return {std::min<rlim_t>(spent + seconds, now.rlim_max), now.rlim_max};
}

void LimitProcessorTimeFromNow(unsigned seconds) {
    rusage used{};
    rlimit now{};
    if (getrusage(RUSAGE_SELF, &used) != 0 || getrlimit(RLIMIT_CPU, &now) != 0)
        return;
    const rlimit next = ProcessorLimitFromNow(used, now, seconds);
    setrlimit(RLIMIT_CPU, &next);
}

void Confine(const ConfinementPlan& plan) {
#ifdef PELORIM_UNDER_ADDRESS_SANITIZER
    // LeakSanitizer's check at exit stops the threads through ptrace, which
    // the confinement refuses: leaks are looked for now, and not again.
    __lsan_do_leak_check();
#endif
    LimitResources(plan);
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    RestrictFiles(plan);
    // Last: the filter refuses the calls that set up the steps above.
    RestrictSystemCalls(plan.Program);
}
