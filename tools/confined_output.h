#pragma once
// The output file of a render that confines itself. A confined process can
// open, make or remove no file, so the output is opened (made when it does
// not exist, but not emptied) before confinement, and the picture is encoded
// into memory first and only then written to it. So a render that fails
// leaves a file that existed as it was, and a file it made empty; a write
// that fails part-way, or that the processor limit stops, empties the file:
// no half-written picture is ever left.
#include <cstdio>
#include <string>

class ConfinedOutput {
  public:
    // Opens or makes the named file and the memory the picture is encoded
    // into, and takes over the processor limit's signal (once the file is
    // being written, the limit empties it before the process stops). Raises
    // EFCreateError naming the file and the system's reason.
    explicit ConfinedOutput(const std::string& fileName);
    ~ConfinedOutput();
    ConfinedOutput(const ConfinedOutput&) = delete;
    ConfinedOutput& operator=(const ConfinedOutput&) = delete;

    // Where the picture is encoded.
    std::FILE* Encoded() const { return FEncoded; }
    // Replaces the file's bytes by the encoded ones. Raises EWriteError when
    // the encoding did not all arrive (the file is left as it was) or the
    // file could not take it all (the file is left empty).
    void Commit();

  private:
    int FFile = -1;
    bool FRegular = false; // a device or a pipe is written, never truncated
    std::FILE* FEncoded = nullptr;
};
