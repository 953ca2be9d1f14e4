#include "platform/imaging/tiff_glue.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <utility>

namespace imaging::tiff_glue {
namespace {

using Client = MemoryFile::Client;

Client& ClientOf(thandle_t handle) {
    return *static_cast<Client*>(handle);
}

// The largest growth a written file may reach; far beyond any picture the
// pixel limit lets through.
constexpr std::uint64_t kMaxWrittenBytes = std::uint64_t(4) << 30;

constexpr std::size_t kMinLibraryAllocation = 1 << 20;

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t count) {
    Client& c = ClientOf(handle);
    if (count <= 0 || c.position >= c.size)
        return 0;
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(count), c.size - c.position);
    if (c.fd >= 0) {
        const ssize_t got = pread(c.fd, buffer, std::size_t(n), off_t(c.position));
        if (got <= 0)
            return 0;
        c.position += std::uint64_t(got);
        return tmsize_t(got);
    }
    const std::uint8_t* base = c.out ? c.out->data() : c.data;
    std::memcpy(buffer, base + c.position, n);
    c.position += n;
    return tmsize_t(n);
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t count) {
    Client& c = ClientOf(handle);
    if (!c.out || count < 0)
        return 0;
    const std::uint64_t end = c.position + std::uint64_t(count);
    if (end > kMaxWrittenBytes)
        return 0;
    if (end > c.out->size())
        c.out->resize(end);
    std::memcpy(c.out->data() + c.position, buffer, std::size_t(count));
    c.position = end;
    c.size = std::max<std::uint64_t>(c.size, end);
    return count;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    Client& c = ClientOf(handle);
    std::uint64_t base = whence == SEEK_CUR ? c.position : whence == SEEK_END ? c.size : 0;
    // Offsets come from the file; a wrap-around is a bad seek, not a position.
    if (offset > kMaxWrittenBytes || base + offset > kMaxWrittenBytes)
        return toff_t(-1);
    c.position = base + offset;
    return c.position;
}

int CloseProc(thandle_t) {
    return 0;
}
toff_t SizeProc(thandle_t handle) {
    return ClientOf(handle).size;
}

// Reading straight from the bytes we hold spares the library a copy.
int MapProc(thandle_t handle, void** base, toff_t* size) {
    Client& c = ClientOf(handle);
    if (c.out || c.fd >= 0)
        return 0;
    *base = const_cast<std::uint8_t*>(c.data);
    *size = c.size;
    return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

int CountError(TIFF*, void* user, const char*, const char*, va_list) {
    ++static_cast<Diagnostics*>(user)->errors;
    return 1; // handled: the global handler stays silent too
}

int CountWarning(TIFF*, void* user, const char*, const char*, va_list) {
    ++static_cast<Diagnostics*>(user)->warnings;
    return 1;
}

} // namespace

MemoryFile::MemoryFile(Bytes data) {
    client_.data = data.data();
    client_.size = data.size();
    Open("rM");
}

MemoryFile::MemoryFile(int fd, std::uint64_t size) {
    client_.fd = fd;
    client_.size = size;
    Open("r");
}

MemoryFile::MemoryFile(std::vector<std::uint8_t>& out, const char* mode) {
    out.clear();
    client_.out = &out;
    Open(mode);
}

void MemoryFile::Open(const char* mode) {
    TIFFOpenOptions* options = Tiff().TIFFOpenOptionsAlloc();
    if (!options)
        return;
    Tiff().TIFFOpenOptionsSetErrorHandlerExtR(options, CountError, &diagnostics_);
    Tiff().TIFFOpenOptionsSetWarningHandlerExtR(options, CountWarning, &diagnostics_);
    // No single buffer of the library may pass the limit our own pixels have
    // (with a floor for the directories of tiny pictures under a tiny limit).
    const std::size_t limit = std::clamp<std::size_t>(MaxPictureBytes(), kMinLibraryAllocation, 0x7FFFFFFF);
    Tiff().TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(limit));
    tif_ = Tiff().TIFFClientOpenExt("memory", mode, &client_, ReadProc, WriteProc, SeekProc, CloseProc,
                                    SizeProc, MapProc, UnmapProc, options);
    Tiff().TIFFOpenOptionsFree(options);
}

bool MemoryFile::Close() {
    if (!tif_)
        return false;
    Tiff().TIFFClose(std::exchange(tif_, nullptr));
    return diagnostics_.errors == 0;
}

MemoryFile::~MemoryFile() {
    if (tif_)
        Tiff().TIFFClose(tif_);
}

} // namespace imaging::tiff_glue
