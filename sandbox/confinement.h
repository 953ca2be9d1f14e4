#pragma once
// The confinement of the processes that parse pictures: pelorim-render, run
// on every file that appears in a folder the user opens, and the viewer's
// decoder, which reads every picture the viewer shows. A fault in any reader
// must not reach the user's files, programs or network.
//
// Once confined, for the rest of its life, the process
//  - can gain no privileges (no-new-privs), so nothing it could start would;
//  - can read only what its plan names and the read-only places drawing
//    needs, write no file by name, and make, rename or remove nothing
//    (Landlock);
//  - cannot start programs, open sockets of any family, trace or read other
//    processes, signal any process but itself, mount, load modules or BPF
//    programs: those calls fail with EPERM, as does every call the plan's
//    program does not use (seccomp);
//  - runs under limits of address space and output size, and of processor
//    time (for the renderer's one run, or for each of the decoder's requests).
// What the running kernel lacks (Landlock, seccomp) is left out without a
// word: a thumbnailer's standard error is read as the picture's failure, and
// the viewer's decoder still keeps a fault out of the viewer's process.
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

// Which program is confined: the system calls each may use differ.
enum class ConfinedProgram {
    Renderer, // draws one picture and writes it to a descriptor opened before
    Decoder   // answers the viewer on the socket at kDecoderSocket, pictures arriving as descriptors
};

struct ConfinementPlan {
    ConfinedProgram Program = ConfinedProgram::Renderer;
    std::vector<std::string> ReadableFiles; // besides the fixed places (the renderer's picture)
    std::vector<std::string> FontFolders;   // what the font configuration names, for a metafile's text
    std::uint64_t OutputBytes = 0;          // the most the process may write to files
    // Processor seconds for the whole run, set as the process confines itself;
    // 0 for a process that limits each request (LimitProcessorTimeFromNow).
    unsigned ProcessorSeconds = 0;
};

// Processor seconds a render, or one request of the decoder, may use: the
// largest pictures the readers accept take about five drawn whole.
inline constexpr unsigned kPictureProcessorSeconds = 30;

// The processor seconds a picture may use in this process: the limit above,
// or the soft limit whoever started the process set lower (never raised).
unsigned ProcessorSecondsPerPicture();

// The processor limit that leaves `seconds` more than `used` has spent
// (user and system time, in whole seconds rounded up, so that the limit is
// never less than `seconds` away), never beyond the hard limit of `now`.
rlimit ProcessorLimitFromNow(const rusage& used, const rlimit& now, unsigned seconds);

// From now on the process may use `seconds` more of processor time (SIGXCPU,
// which ends it, at the limit), never beyond its hard limit.
void LimitProcessorTimeFromNow(unsigned seconds);

void Confine(const ConfinementPlan& plan);
