/*
 * Brings a file into the system's cache by reading it on a background thread and discarding the
 * bytes. Request puts a path in a one-place slot and wakes the worker; Run empties the slot and
 * hands the path to ReadFile. FRequests numbers the requests, so a read whose number is no longer
 * the latest gives up before its next block. FLock guards the slot, the counter, the reading flag
 * and the byte count, but is not held during disk reads.
 */
#include "app/file_read_ahead.h"

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

class FileDescriptor {
  public:
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; ReadFile then turns it away
    // as not a regular file.
    explicit FileDescriptor(const std::string& path)
        : FValue(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~FileDescriptor() {
        if (FValue >= 0)
            close(FValue);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Value() const { return FValue; }

  private:
    int FValue;
};

// Whether every page of the open file is in the system's cache already, as
// it is when the user comes back to a picture: then there is nothing to read.
bool WhollyCached(int file, off_t size) {
    // mmap refuses a length of zero, so an empty file is answered first.
    if (size == 0)
        return true;
    void* mapped = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, file, 0);
    if (mapped == MAP_FAILED)
        return false;
    const long page = sysconf(_SC_PAGESIZE);
    // One byte per page, rounded up: 10000 bytes in 4096-byte pages need 3.
    std::vector<unsigned char> resident((static_cast<std::size_t>(size) + page - 1) / page);
    bool cached =
        mincore(mapped, static_cast<std::size_t>(size), resident.data()) == 0 &&
        std::all_of(resident.begin(), resident.end(), [](unsigned char pageState) { return pageState & 1; });
    munmap(mapped, static_cast<std::size_t>(size));
    return cached;
}

} // namespace

bool IsWhollyCached(const std::string& path) {
    FileDescriptor file(path);
    struct stat status {};
    return file.Value() >= 0 && fstat(file.Value(), &status) == 0 &&
           WhollyCached(file.Value(), status.st_size);
}

FileReadAhead::FileReadAhead() = default;

FileReadAhead::~FileReadAhead() {
    FWorker.request_stop();
    FWake.notify_all();
}

void FileReadAhead::Request(std::string path) {
    // The worker starts with the first request: a program that never reads
    // ahead does not pay for a thread.
    if (!FWorker.joinable())
        FWorker = std::jthread([this](std::stop_token stop) { Run(stop); });
    {
        std::lock_guard lock(FLock);
        FPending = std::move(path);
        // Counted under the same lock that stores the path, so Run always takes a path with its
        // own number.
        ++FRequests;
    }
    FWake.notify_all();
}

void FileReadAhead::WaitUntilIdle() {
    std::unique_lock lock(FLock);
    FIdle.wait(lock, [this] { return !FPending && !FReading; });
}

std::int64_t FileReadAhead::BytesRead() {
    std::lock_guard lock(FLock);
    return FBytesRead;
}

bool FileReadAhead::Superseded(std::uint64_t request, const std::stop_token& stop) {
    std::lock_guard lock(FLock);
    return stop.stop_requested() || FRequests != request;
}

void FileReadAhead::Run(std::stop_token stop) {
    // The bytes only need to pass through: the cache keeps them. The block is
    // taken when a file first needs reading, and never cleared.
    std::unique_ptr<char[]> block;
    for (;;) {
        std::string path;
        std::uint64_t request;
        {
            std::unique_lock lock(FLock);
            // Reached after every return from ReadFile, so a skipped or failed file also lets
            // WaitUntilIdle go on.
            FReading = false;
            FIdle.notify_all();
            // False only when a stop finds the slot empty; with a path still pending, ReadFile
            // runs but Superseded ends it before the first block.
            if (!FWake.wait(lock, stop, [this] { return FPending.has_value(); }))
                return;
            path = std::move(*FPending);
            FPending.reset();
            request = FRequests;
            FReading = true;
        }
        ReadFile(path, request, stop, block);
    }
}

void FileReadAhead::ReadFile(const std::string& path, std::uint64_t request, const std::stop_token& stop,
                             std::unique_ptr<char[]>& block) {
    FileDescriptor file(path);
    struct stat status {};
    if (file.Value() < 0 || fstat(file.Value(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > MaxBytes || WhollyCached(file.Value(), status.st_size))
        return;
    if (!block)
        block = std::make_unique_for_overwrite<char[]>(kBlockBytes);
    for (off_t offset = 0; offset < status.st_size;) {
        if (Superseded(request, stop))
            return;
        ssize_t got = pread(file.Value(), block.get(), kBlockBytes, offset);
        // Zero means the file shrank after fstat; without this return the offset would stand still
        // and the loop would not end.
        if (got <= 0)
            return;
        offset += got;
        std::lock_guard lock(FLock);
        FBytesRead += got;
    }
}
