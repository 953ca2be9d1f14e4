/*
 * Gives byte streams over memory and files one common behaviour. The base class builds its size
 * query, copying and checked transfers on the virtual Seek, Read and Write, so a stream type
 * supplies those and gets the rest. A memory stream reads through a pointer and a size, and the
 * growable one has to renew that pointer whenever its own buffer may have moved. A file stream
 * opens by path or, for reading while descriptors are handed over, from a process-wide stack of
 * them. Raw Read and Write report shortfalls by their count; ReadBuffer and WriteBuffer turn them
 * into exceptions.
 */
#include "platform/rtl/streams.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rtl_consts.h"
#include "platform/rtl/string_table.h"

// Moves to the end and back to learn the size, so the position is disturbed for the duration of
// the call.
std::int64_t TStream::Size() {
    std::int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    std::int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

// A stream type that does not override this ignores the request silently.
void TStream::SetSize(std::int64_t) {}

// A short read raises, but the bytes that did arrive are already consumed: asking for 4 with 3
// left moves a memory stream on by 3. A zero count does not reach Read at all.
void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count != 0 && Read(buffer, count) != count)
        ReadError();
}

// A memory stream may stand beyond its end, so the difference is clamped: size 10 at position 12
// gives 0, not -2.
std::int64_t Remaining(TStream& stream) {
    return std::max<std::int64_t>(0, stream.Size() - stream.Position());
}

void ReadError() {
    throw EReadError(LoadStr(SReadError));
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError(LoadStr(SWriteError));
}

// A count of 0 means the whole source from its start; any other count copies from the source's
// current position. The data goes through a buffer of at most 1 MiB, so 2.5 MiB moves in steps of
// 1, 1 and 0.5. If a step raises, the earlier ones stay written.
std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    std::int64_t result = count;
    std::vector<std::byte> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 20)));
    while (count > 0) {
        auto n = std::min<std::int64_t>(count, static_cast<std::int64_t>(buffer.size()));
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        count -= n;
    }
    return result;
}

// Shifts make the result independent of the machine's byte order, and unsigned operands keep the
// top byte clear of the sign bit. FE FF FF FF gives -2.
std::int32_t ReadInt32LE(TStream& stream) {
    std::uint8_t bytes[4];
    stream.ReadBuffer(bytes, 4);
    return static_cast<std::int32_t>(std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) |
                                     (std::uint32_t(bytes[2]) << 16) | (std::uint32_t(bytes[3]) << 24));
}

void WriteInt32LE(TStream& stream, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16),
                                   std::uint8_t(u >> 24)};
    stream.WriteBuffer(bytes, 4);
}

// --- memory streams ---------------------------------------------------------

void TCustomMemoryStream::SetPointer(const std::byte* memory, std::int64_t size) {
    FMemory = memory;
    FSize = size;
}

// Clips to what is left: size 10, position 8 and count 5 give 2 bytes.
std::int64_t TCustomMemoryStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0 || FPosition >= FSize)
        return 0;
    std::int64_t n = std::min(count, FSize - FPosition);
    std::memcpy(buffer, FMemory + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    switch (origin) {
    case TSeekOrigin::soBeginning:
        FPosition = offset;
        break;
    case TSeekOrigin::soCurrent:
        FPosition += offset;
        break;
    case TSeekOrigin::soEnd:
        FPosition = FSize + offset;
        break;
    }
    // A target before the start becomes 0: size 10 with soEnd and -12 gives -2, then 0. A target
    // past the end is kept; Read returns 0 there.
    if (FPosition < 0)
        FPosition = 0;
    return FPosition;
}

// The vector's size is the capacity, while FSize is how much of it counts as content. From a
// capacity of 100, needing 101 gives 150 and needing 400 gives 400.
void TMemoryStream::Grow(std::int64_t needed) {
    if (needed <= static_cast<std::int64_t>(FBuffer.size()))
        return;
    // Grow geometrically but keep the vector's size equal to the logical capacity.
    std::int64_t capacity = std::max<std::int64_t>(needed, static_cast<std::int64_t>(FBuffer.size()) * 3 / 2);
    try {
        FBuffer.resize(static_cast<std::size_t>(capacity));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
    // The resize may have moved the bytes, which would leave the read pointer dangling.
    SetPointer(FBuffer.data(), FSize);
}

// Grows to the exact size, without the spare half Grow adds. Shrinking keeps the storage, which
// TrimCapacity can give back, and pulls a position beyond the new end back to it.
void TMemoryStream::SetSize(std::int64_t newSize) {
    if (newSize < 0)
        newSize = 0;
    if (newSize > static_cast<std::int64_t>(FBuffer.size())) {
        try {
            FBuffer.resize(static_cast<std::size_t>(newSize));
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory("Out of memory");
        }
    }
    FSize = newSize;
    SetPointer(FBuffer.data(), FSize);
    if (FPosition > FSize)
        FPosition = FSize;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0)
        return 0;
    std::int64_t end = FPosition + count;
    Grow(end);
    std::memcpy(FBuffer.data() + FPosition, buffer, static_cast<std::size_t>(count));
    FPosition = end;
    // Overwriting inside the content leaves the size alone: with size 10, 3 bytes at position 2
    // keep it at 10, while 5 bytes at position 8 make it 13.
    if (end > FSize)
        FSize = end;
    SetPointer(FBuffer.data(), FSize);
    return count;
}

void TMemoryStream::Clear() {
    FBuffer.clear();
    FBuffer.shrink_to_fit();
    FSize = 0;
    FPosition = 0;
    SetPointer(nullptr, 0);
}

// The resize comes first because shrink_to_fit only drops capacity above the vector's size.
void TMemoryStream::TrimCapacity() {
    FBuffer.resize(static_cast<std::size_t>(FSize));
    FBuffer.shrink_to_fit();
    SetPointer(FBuffer.data(), FSize);
}

// Replaces the content with the whole source, whatever its position was. The size is set first
// because the bytes are read straight into the buffer.
void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    std::int64_t n = source.Size();
    SetSize(n);
    if (n != 0)
        source.ReadBuffer(FBuffer.data(), n);
    FPosition = 0;
}

// Nothing is copied, so the bytes must outlive the stream.
TBytesStream::TBytesStream(std::span<const std::byte> bytes) {
    SetPointer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// --- file streams -----------------------------------------------------------

namespace {

// A FIFO, a device or a socket holds no picture, and reading one could wait
// for ever; the system has no error number that says so.
constexpr const char* kNotARegularFile = "Not a regular file";

struct HandedOver {
    std::string FileName;
    int Descriptor = -1;
};

std::vector<HandedOver>& HandedOverFiles() {
    static std::vector<HandedOver> files;
    return files;
}

// A copy of the descriptor handed over for the name, at its start; -1 with
// errno set when none is (ENOENT) or it cannot be copied.
int OpenHandedOver(const std::string& fileName) {
    // The latest entry wins when a name was handed over twice. Names are compared exactly as
    // given, without expanding paths.
    for (auto it = HandedOverFiles().rbegin(); it != HandedOverFiles().rend(); ++it) {
        if (it->FileName != fileName)
            continue;
        // The stream can close its copy without closing the original. Both share one file offset,
        // hence the rewind.
        const int copy = ::fcntl(it->Descriptor, F_DUPFD_CLOEXEC, 0);
        if (copy >= 0 && ::lseek(copy, 0, SEEK_SET) < 0) {
            // close may overwrite errno, which the caller reads for its message.
            const int error = errno;
            ::close(copy);
            errno = error;
            return -1;
        }
        return copy;
    }
    errno = ENOENT;
    return -1;
}

} // namespace

THandedOverFile::THandedOverFile(std::string fileName, int descriptor) {
    HandedOverFiles().push_back({std::move(fileName), descriptor});
}

// Removes the last entry, whichever object added it, so these objects must end in the reverse
// order of their creation, as nested scopes do.
THandedOverFile::~THandedOverFile() {
    HandedOverFiles().pop_back();
}

// Works on the text of the path, so the file need not exist and symbolic links are not followed:
// "a/../b" under /tmp becomes "/tmp/b".
std::string ExpandFileName(const std::string& fileName) {
    std::error_code ec;
    auto full = std::filesystem::absolute(fileName, ec);
    if (ec)
        return fileName;
    return full.lexically_normal().string();
}

std::string SysErrorText(int errnoValue) {
    std::string text = std::strerror(errnoValue);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' || text.back() == '.'))
        text.pop_back();
    return text;
}

TFileStream::TFileStream(const std::string& fileName, unsigned mode) : FFileName(fileName) {
    // fmCreate is compared as a whole value, before the mode is split into access bits and share
    // flags.
    if (mode == fmCreate) {
        FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (FHandle < 0)
            throw EFCreateError(
                Format(LoadStr(SFCreateErrorEx), {ExpandFileName(fileName), SysErrorText(errno)}));
        return;
    }
    // While anything is handed over, a read-only open looks only in that list, and an unlisted
    // name fails with ENOENT even if the path exists. Opens for writing still go to the path.
    int access = (mode & 3) == fmOpenWrite ? O_WRONLY : (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    // Without blocking: opening a FIFO waits for a writer, and a device may
    // wait for anything; the type is then checked on what was opened.
    FHandle = access == O_RDONLY && !HandedOverFiles().empty()
                  ? OpenHandedOver(fileName)
                  : ::open(fileName.c_str(), access | O_CLOEXEC | O_NONBLOCK);
    std::string reason = FHandle < 0 ? SysErrorText(errno) : std::string();
    // Each failed check leaves its reason and falls through to the close and the throw; passing
    // them all returns with the handle open.
    if (FHandle >= 0) {
        // Linux has no mandatory share modes; an advisory lock is how a reader keeps
        // cooperating writers (which take an exclusive lock) out.
        struct stat st {};
        if (::fstat(FHandle, &st) != 0) {
            reason = SysErrorText(errno);
        } else if (S_ISDIR(st.st_mode)) {
            reason = SysErrorText(EISDIR);
        } else if (!S_ISREG(st.st_mode)) {
            reason = kNotARegularFile;
        } else if ((mode & fmShareDenyWrite) && ::flock(FHandle, LOCK_SH | LOCK_NB) != 0) {
            // The lock request does not wait, so a conflicting lock shows up as EWOULDBLOCK; EBUSY
            // has the clearer text.
            reason = SysErrorText(errno == EWOULDBLOCK ? EBUSY : errno);
        } else if (::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK) != 0) {
            reason = SysErrorText(errno);
        } else {
            return;
        }
        ::close(FHandle);
        // The destructor does not run for a constructor that throws, so the handle is closed here.
        FHandle = -1;
    }
    throw EFOpenError(Format(LoadStr(SFOpenErrorEx), {ExpandFileName(fileName), reason}));
}

TFileStream::~TFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}

// Keeps reading until the count is met, since one call may deliver less. End of file and an error
// both end the loop and return the bytes so far.
std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    std::int64_t total = 0;
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
        ssize_t n =
            ::read(FHandle, out + total, static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
        count -= n;
    }
    return total;
}

// If the disk fills after 3 of 10 bytes this returns 3, and WriteBuffer then raises EWriteError.
std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    std::int64_t total = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (count > 0) {
        ssize_t n =
            ::write(FHandle, in + total, static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
        count -= n;
    }
    return total;
}

// Unlike a memory stream, a target before the start is not clamped: it returns -1 and the position
// stays.
std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                 : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                    : SEEK_END;
    off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

// The file position does not move, even when the file now ends before it.
void TFileStream::SetSize(std::int64_t newSize) {
    if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0)
        throw EWriteError(LoadStr(SWriteError));
}
