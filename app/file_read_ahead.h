#pragma once
// Reads a file the user is likely to open next on a thread of its own, so
// that its bytes are in the system's cache when it is opened and the open
// does not wait for the disk.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Whether every byte of the file is in the system's cache.
bool IsWhollyCached(const std::string& path);

class FileReadAhead {
  public:
    // Files larger than this are left alone: no reader takes them whole in
    // time for a step to feel quick, and they would push everything else
    // out of the cache.
    static constexpr std::int64_t MaxBytes = std::int64_t{512} << 20;

    FileReadAhead();
    // Stops a read under way at its next block.
    ~FileReadAhead();
    FileReadAhead(const FileReadAhead&) = delete;
    FileReadAhead& operator=(const FileReadAhead&) = delete;

    // Reads `path` next, unless the cache holds all of it already; a request
    // not yet started is dropped for it, and a read under way stops at its
    // next block.
    void Request(std::string path);
    // Waits until every request made so far has been read or dropped (tests).
    void WaitUntilIdle();
    // How many bytes the reads have brought in so far (tests).
    std::int64_t BytesRead();

  private:
    void Run(std::stop_token stop);
    // Reads the file block by block while it is still the latest request.
    void ReadFile(const std::string& path, std::uint64_t request, const std::stop_token& stop,
                  std::unique_ptr<char[]>& block);
    bool Superseded(std::uint64_t request, const std::stop_token& stop);

    std::mutex FLock;
    std::condition_variable_any FWake;
    std::condition_variable FIdle;
    std::optional<std::string> FPending;
    std::uint64_t FRequests = 0;
    bool FReading = false;
    std::int64_t FBytesRead = 0;
    std::jthread FWorker; // last: it stops before the members it uses go
};
