#pragma once
// pelorim-render confines itself before it parses a picture: a thumbnailer
// runs on every file that appears in a folder the user opens, so a fault in
// any reader must not reach the user's files, programs or network.
//
// Once confined, for the rest of its life, the process
//  - can gain no privileges (no-new-privs), so nothing it could start would;
//  - can read only the picture and the read-only places drawing needs, write
//    no file by name, and make, rename or remove nothing (Landlock);
//  - cannot start programs, open sockets of any family, trace or read other
//    processes, mount, load modules or BPF programs: those calls fail with
//    EPERM, as does every call the renderer does not use (seccomp);
//  - runs under limits of processor time, address space and output size.
// What the running kernel lacks (Landlock, seccomp) is left out without a
// word: a thumbnailer's standard error is read as the picture's failure.
#include <cstdint>
#include <string>
#include <vector>

struct ConfinementPlan {
    std::string Picture;                  // the input file, readable
    std::vector<std::string> FontFolders; // what the font configuration names, for a metafile's text
    std::uint64_t OutputBytes = 0;        // the most the render may write
};

// Processor seconds a render may use: the largest pictures the readers
// accept take about five drawn whole. Limits already lower (set by whoever
// started the renderer) are kept, never raised.
inline constexpr unsigned kRenderProcessorSeconds = 30;

void Confine(const ConfinementPlan& plan);
