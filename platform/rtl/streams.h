#pragma once
// Byte streams: the abstract stream, memory streams, file streams and streams
// over resources embedded in the executable.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/zeroed_memory.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
  public:
    virtual ~TStream() = default;

    // Reads up to count bytes; returns how many were read.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes up to count bytes; returns how many were written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
    virtual std::int64_t Size();
    virtual void SetSize(std::int64_t newSize);

    // Reads exactly count bytes or raises EReadError "Stream read error".
    void ReadBuffer(void* buffer, std::int64_t count);
    // Writes exactly count bytes or raises EWriteError "Stream write error".
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Copies count bytes from source (all of it from the start when count is 0).
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// Bytes from the position to the end of the stream; 0 past the end.
std::int64_t Remaining(TStream& stream);
// Raises EReadError "Stream read error", as a short ReadBuffer does.
[[noreturn]] void ReadError();

// Stored forms keep their lengths as 4 little-endian bytes. A short read is
// EReadError "Stream read error", never a half-filled length.
std::int32_t ReadInt32LE(TStream& stream);
void WriteInt32LE(TStream& stream, std::int32_t value);

// A stream over a block of memory it does not necessarily own.
class TCustomMemoryStream : public TStream {
  public:
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return FSize; }
    const std::byte* Memory() const { return FMemory; }

  protected:
    void SetPointer(const std::byte* memory, std::int64_t size);
    std::int64_t FPosition = 0;

  private:
    const std::byte* FMemory = nullptr;
    std::int64_t FSize = 0;
};

class TMemoryStream : public TCustomMemoryStream {
  public:
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    void SetSize(std::int64_t newSize) override;
    void Clear();
    // Drops capacity beyond the size.
    void TrimCapacity();
    std::byte* Memory() { return FBuffer.data(); }
    const std::byte* Memory() const { return FBuffer.data(); }
    std::int64_t Capacity() const { return static_cast<std::int64_t>(FBuffer.capacity()); }
    void LoadFromStream(TStream& source);

  private:
    void Grow(std::int64_t needed);
    std::vector<std::byte, ZeroedAllocator<std::byte>> FBuffer;
    std::int64_t FSize = 0;
};

// A read-only stream over bytes that outlive it (embedded resources, test data).
class TBytesStream : public TCustomMemoryStream {
  public:
    explicit TBytesStream(std::span<const std::byte> bytes);
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
};

enum TFileMode : unsigned {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareDenyWrite = 0x0020,
    fmCreate = 0xFF00,
};

// A file opened by name. Open failures raise EFOpenError (EFCreateError for
// fmCreate) naming the full path and the system's reason.
class TFileStream : public TStream {
  public:
    TFileStream(const std::string& fileName, unsigned mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t newSize) override;
    const std::string& FileName() const { return FFileName; }
    // The open file's descriptor, the stream's own.
    int Handle() const { return FHandle; }

  private:
    int FHandle = -1;
    std::string FFileName;
};

// While it lives, a file stream opened for reading on exactly this name reads
// the given descriptor (a copy of it, from its start) instead of opening the
// name: a process that may open no file by name reads the file that another
// process opened for it, through the same readers. The descriptor stays the
// caller's.
class THandedOverFile {
  public:
    THandedOverFile(std::string fileName, int descriptor);
    ~THandedOverFile();
    THandedOverFile(const THandedOverFile&) = delete;
    THandedOverFile& operator=(const THandedOverFile&) = delete;
};

// The full path of a file name, as messages show it.
std::string ExpandFileName(const std::string& fileName);
// The system's text for an errno value, trimmed of trailing blanks, line breaks and full stops.
std::string SysErrorText(int errnoValue);
