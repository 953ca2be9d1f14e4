#pragma once
// libtiff on memory: a read client over bytes we hold (or over an open file,
// read as the library asks), a write client into a growing buffer, and
// per-file handlers that keep the library quiet. The
// global handlers are never touched, so other users of the library in the
// process keep theirs.
#include <cstdint>
#include <vector>

#include "platform/imaging/codec_libraries.h"
#include "platform/imaging/codecs.h"

namespace imaging::tiff_glue {

// What the library said while a file was open; nothing is printed.
struct Diagnostics {
    int errors = 0;
    int warnings = 0;
};

class MemoryFile {
  public:
    // Opens the bytes for reading, or the emptied buffer for writing with
    // the library's mode letters ("wb" big-endian, "wl" little-endian).
    explicit MemoryFile(Bytes data);
    // Reads the `size` bytes of an open file as the library asks for them,
    // so that the file is never held whole.
    MemoryFile(int fd, std::uint64_t size);
    explicit MemoryFile(std::vector<std::uint8_t>& out, const char* mode = "w");
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    TIFF* tif() const { return tif_; }
    const Diagnostics& diagnostics() const { return diagnostics_; }
    // Finishes a written file; false when the library reported an error.
    bool Close();

    // The client's state, reached by the library's callbacks.
    struct Client {
        const std::uint8_t* data = nullptr;
        std::vector<std::uint8_t>* out = nullptr;
        int fd = -1;
        std::uint64_t size = 0;
        std::uint64_t position = 0;
    };

  private:
    void Open(const char* mode);

    Client client_;
    Diagnostics diagnostics_;
    TIFF* tif_ = nullptr;
};

} // namespace imaging::tiff_glue
