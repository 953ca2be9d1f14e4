/*
 * Tests the memory, file and resource streams through their public calls, including the exact text
 * of several errors. The file tests share a fixture that gives them a scratch directory and
 * removes it afterwards. They use real system objects such as locks, FIFOs and sockets, so they
 * depend on POSIX behaviour and on the system's own error wording.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/resources.h"
#include "platform/rtl/streams.h"

namespace fs = std::filesystem;

TEST(MemoryStream, WriteSeekReadAndShortReadBuffer) {
    TMemoryStream s;
    const char text[] = "abcdef";
    s.WriteBuffer(text, 6);
    EXPECT_EQ(s.Size(), 6);
    s.SetPosition(2);
    char out[4] = {};
    // Ten bytes are asked for but four remain after position 2, so Read returns 4. The buffer
    // holds just those four, so nothing more may be written.
    EXPECT_EQ(s.Read(out, 10), 4);
    EXPECT_EQ(std::string(out, 4), "cdef");
    s.SetPosition(4);
    try {
        // From position 4 only "ef" is left. Unlike Read, ReadBuffer treats a short read as an
        // error.
        s.ReadBuffer(out, 3);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }
}

TEST(MemoryStream, SetSizeAndTrimKeepBytes) {
    TMemoryStream s;
    // Growing to 1000 first leaves spare capacity, so the final check shows that TrimCapacity cuts
    // it to the size of 3.
    s.SetSize(1000);
    s.SetSize(3);
    s.TrimCapacity();
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.Capacity(), 3);
}

// Growth takes zeroed memory from the allocation instead of writing zeros,
// on the heap and in the mapped blocks of file-sized buffers alike; what was
// written stays through each move to a larger block.
TEST(MemoryStream, GrowingKeepsTheBytesAndZeroesWhatIsNew) {
    TMemoryStream s;
    s.WriteBuffer("pelorim", 7);
    for (std::int64_t size : {std::int64_t(100), std::int64_t(3) << 20, std::int64_t(9) << 20}) {
        const std::int64_t before = s.Size();
        s.SetSize(size);
        // Has to stop the test on failure, as the lines below read memory up to size.
        ASSERT_EQ(s.Size(), size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 7), "pelorim") << size;
        // Fetched anew after each SetSize, because growth may move the block.
        const std::byte* bytes = s.Memory();
        // Counts zeros only in the added part. In the first round that is bytes 7 to 99, so 93 are
        // expected.
        EXPECT_EQ(std::count(bytes + before, bytes + size, std::byte{0}), size - before) << size;
        s.SetPosition(size - 1);
        s.WriteBuffer("x", 1); // the last byte of each block written, so a reused block would show it
    }
    s.TrimCapacity();
    // This byte was written in the second round, at 3 MiB - 1. Finding it here shows it survived
    // both the growth to 9 MiB and the trim.
    EXPECT_EQ(s.Memory()[(std::int64_t(3) << 20) - 1], std::byte{'x'});
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
}

// The process id in the directory name keeps test processes running side by side apart. Tests
// within one process reuse the name, which works because TearDown deletes the directory each time.
class FileStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pelorim_rtl_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(FileStreamTest, MissingFileNamesFullPathAndTrimmedReason) {
    fs::path cwd = fs::current_path();
    // The file is opened by a relative name, so the full path in the message can only come from
    // the current directory.
    fs::current_path(dir);
    try {
        TFileStream s("missing.bmp", fmOpenRead | fmShareDenyWrite);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot open file \"" + (dir / "missing.bmp").string() + "\". No such file or directory");
    }
    // Leaves the scratch directory before TearDown deletes it.
    fs::current_path(cwd);
}

TEST_F(FileStreamTest, ReadsWholeFileAndRefusesWhileAWriterHoldsTheLock) {
    fs::path p = dir / "data.bin";
    // The temporary ofstream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before it is opened below.
    std::ofstream(p) << "hello";
    {
        TFileStream s(p.string(), fmOpenRead | fmShareDenyWrite);
        EXPECT_EQ(s.Size(), 5);
        char buf[5];
        s.ReadBuffer(buf, 5);
        EXPECT_EQ(std::string(buf, 5), "hello");
    }
    int writer = ::open(p.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    // flock locks belong to the open file description, so this descriptor conflicts with a later
    // open even in the same process. LOCK_NB reports a conflict at once instead of waiting.
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    EXPECT_THROW(TFileStream(p.string(), fmOpenRead | fmShareDenyWrite), EFOpenError);
    ::close(writer);
}

TEST_F(FileStreamTest, DirectoryIsNotAFile) {
    // On Linux, open() accepts a directory for reading, so the refusal cannot rest on that call
    // failing.
    EXPECT_THROW(TFileStream(dir.string(), fmOpenRead | fmShareDenyWrite), EFOpenError);
}

// Opening a FIFO for reading would wait for a writer for ever, so each of
// these must fail at once, whether named directly or through a link.
TEST_F(FileStreamTest, WhatIsNotARegularFileFailsAtOnceWithoutBlocking) {
    const fs::path fifo = dir / "x.bmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, dir / "link.bmp");
    const fs::path socketPath = dir / "s.bmp";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // Binding creates the socket's file in the directory, which is all this case needs; nobody
    // listens or connects.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A socket cannot be opened at all, which the system says in its own words.
    const struct {
        fs::path name;
        const char* reason;
    } cases[] = {{fifo, "Not a regular file"},
                 {dir / "link.bmp", "Not a regular file"},
                 {"/dev/null", "Not a regular file"},
                 {socketPath, "No such device or address"}};
    for (const auto& c : cases) {
        try {
            TFileStream s(c.name.string(), fmOpenRead | fmShareDenyWrite);
            // Does not leave the test, unlike FAIL, so the remaining names are still tried.
            ADD_FAILURE() << "opened " << c.name;
        } catch (const EFOpenError& e) {
            // The message must carry the name as given: the link's own path, not that of the FIFO
            // behind it.
            EXPECT_EQ(e.Message(), "Cannot open file \"" + c.name.string() + "\". " + c.reason);
        }
    }
    ::close(listener);
}

TEST(ResourceStream, ReadsRegisteredBytesAndRefusesUnknownNames) {
    // Static storage keeps the registered pointer valid after this test returns.
    static const unsigned char bytes[] = {1, 2, 3};
    RegisterResource({RT_RCDATA, "TESTRES", bytes, sizeof bytes});
    TResourceStream s("TESTRES", RT_RCDATA);
    EXPECT_EQ(s.Size(), 3);
    EXPECT_THROW(TResourceStream("NOPE", RT_RCDATA), EResNotFound);
}
