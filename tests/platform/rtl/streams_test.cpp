/*
 * Tests the memory, file and resource streams through real bytes and real files. The file tests
 * share a fixture that gives each process a temporary folder and deletes it after each test. The
 * failure cases pin the exception type and, where users see it, the message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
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
    // Four bytes remain after position 2, so asking for 10 returns 4 and stays within the array.
    s.SetPosition(2);
    char out[4] = {};
    EXPECT_EQ(s.Read(out, 10), 4);
    EXPECT_EQ(std::string(out, 4), "cdef");
    s.SetPosition(4);
    try {
        // Only two bytes are left at position 4; ReadBuffer must deliver the full count or throw,
        // unlike Read.
        s.ReadBuffer(out, 3);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }
}

TEST(MemoryStream, SetSizeAndTrimKeepBytes) {
    TMemoryStream s;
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
        ASSERT_EQ(s.Size(), size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 7), "pelorim") << size;
        // The pointer is taken after SetSize, because growing may move the block.
        const std::byte* bytes = s.Memory();
        // Counting starts at the old size, so the text and the x written at the end of the
        // previous round are left out.
        EXPECT_EQ(std::count(bytes + before, bytes + size, std::byte{0}), size - before) << size;
        s.SetPosition(size - 1);
        s.WriteBuffer("x", 1); // the last byte of each block written, so a reused block would show it
    }
    s.TrimCapacity();
    // This x was written at the end of the 3 MiB round and must survive both the move to 9 MiB and
    // the trim.
    EXPECT_EQ(s.Memory()[(std::int64_t(3) << 20) - 1], std::byte{'x'});
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
}

class FileStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder.
        dir = fs::temp_directory_path() / ("pelorim_rtl_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(FileStreamTest, MissingFileNamesFullPathAndTrimmedReason) {
    fs::path cwd = fs::current_path();
    // The name is opened relative to the working directory, so the message can only hold the full
    // path if the stream expanded it.
    fs::current_path(dir);
    try {
        TFileStream s("missing.bmp", fmOpenRead | fmShareDenyWrite);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot open file \"" + (dir / "missing.bmp").string() + "\". No such file or directory");
    }
    fs::current_path(cwd);
}

TEST_F(FileStreamTest, ReadsWholeFileAndRefusesWhileAWriterHoldsTheLock) {
    fs::path p = dir / "data.bin";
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
    // flock ties a lock to the open file, not the process, so this lock conflicts with a second
    // open from the same test. LOCK_NB makes a lock left by the first stream fail here instead of
    // hanging.
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    EXPECT_THROW(TFileStream(p.string(), fmOpenRead | fmShareDenyWrite), EFOpenError);
    ::close(writer);
}

TEST_F(FileStreamTest, DirectoryIsNotAFile) {
    EXPECT_THROW(TFileStream(dir.string(), fmOpenRead | fmShareDenyWrite), EFOpenError);
}

TEST(ResourceStream, ReadsRegisteredBytesAndRefusesUnknownNames) {
    // Static, so the bytes stay valid after the test, which never unregisters them.
    static const unsigned char bytes[] = {1, 2, 3};
    RegisterResource({RT_RCDATA, "TESTRES", bytes, sizeof bytes});
    TResourceStream s("TESTRES", RT_RCDATA);
    EXPECT_EQ(s.Size(), 3);
    EXPECT_THROW(TResourceStream("NOPE", RT_RCDATA), EResNotFound);
}
