// Reading the next picture's bytes on a thread of its own.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "app/file_read_ahead.h"

namespace {

// Writes the file and asks the system to drop it from its cache; false when
// the file system keeps it in memory anyway.
bool WriteUncached(const std::string& path, std::size_t size) {
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    int file = open(path.c_str(), O_RDONLY);
    fsync(file);
    posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
    close(file);
    return !IsWhollyCached(path);
}

} // namespace

TEST(FileReadAhead, BringsTheWholeFileIntoTheCacheOnce) {
    QTemporaryDir folder(QString::fromStdString(std::filesystem::current_path() / "read-ahead-XXXXXX"));
    const std::string picture = folder.filePath("next.jpg").toStdString();
    const std::size_t size = (3 << 20) + 5; // more than one block
    if (!WriteUncached(picture, size))
        GTEST_SKIP() << "the file system here keeps every file in memory";

    FileReadAhead reader;
    reader.Request(picture);
    reader.WaitUntilIdle();
    EXPECT_EQ(reader.BytesRead(), std::int64_t(size));
    EXPECT_TRUE(IsWhollyCached(picture));
    // Back to it: nothing left to read.
    reader.Request(picture);
    reader.WaitUntilIdle();
    EXPECT_EQ(reader.BytesRead(), std::int64_t(size));
}

// A file the cache holds only part of is read whole: what is missing may
// be anywhere in it.
TEST(FileReadAhead, ReadsAFileTheCacheHoldsOnlyPartOf) {
    QTemporaryDir folder(QString::fromStdString(std::filesystem::current_path() / "read-ahead-XXXXXX"));
    const std::string picture = folder.filePath("next.jpg").toStdString();
    const std::size_t size = (3 << 20) + 5;
    if (!WriteUncached(picture, size))
        GTEST_SKIP() << "the file system here keeps every file in memory";
    {
        // The second half: the system's own read-ahead runs forwards only, so
        // it cannot bring in the first half behind the test's back.
        std::ifstream half(picture, std::ios::binary);
        half.seekg(std::streamoff(size / 2));
        std::string last(size - size / 2, '\0');
        half.read(last.data(), std::streamsize(last.size()));
    }
    ASSERT_FALSE(IsWhollyCached(picture));

    FileReadAhead reader;
    reader.Request(picture);
    reader.WaitUntilIdle();
    EXPECT_EQ(reader.BytesRead(), std::int64_t(size));
    EXPECT_TRUE(IsWhollyCached(picture));
}

// Whether the process holds the file open or mapped.
bool HeldByThisProcess(const std::string& path) {
    const std::filesystem::path file = std::filesystem::canonical(path);
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error))
        if (std::filesystem::read_symlink(fd.path(), error) == file)
            return true;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.ends_with(" " + file.string()))
            return true;
    return false;
}

// Neither the look at the cache nor the read keeps the file open or mapped
// (a deleted picture's space would stay taken), not even as the lowest
// descriptor there is, which a program started without standard input gets.
TEST(FileReadAhead, LeavesTheFileNeitherOpenNorMapped) {
    QTemporaryDir folder(QString::fromStdString(std::filesystem::current_path() / "read-ahead-XXXXXX"));
    const std::string picture = folder.filePath("next.jpg").toStdString();
    const std::size_t size = (1 << 20) + 7;
    const bool uncached = WriteUncached(picture, size);
    ::close(0);
    FileReadAhead reader;
    reader.Request(picture);
    reader.WaitUntilIdle();
    IsWhollyCached(picture);
    const bool held = HeldByThisProcess(picture);
    ASSERT_EQ(::open("/dev/null", O_RDONLY), 0);
    EXPECT_FALSE(held);
    if (uncached) { // and it was read
        EXPECT_EQ(reader.BytesRead(), std::int64_t(size));
    }
}

// Waits until the reads have brought in more than `bytes`; false after a few
// seconds without.
bool ReadPast(FileReadAhead& reader, std::int64_t bytes) {
    for (int wait = 0; wait < 5000; ++wait) {
        if (reader.BytesRead() > bytes)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A sparse file, which costs no disk: reading it costs only the cache's time.
void WriteSparse(const std::string& path, std::int64_t size) {
    std::ofstream(path, std::ios::binary).put('x');
    std::filesystem::resize_file(path, std::uintmax_t(size));
}

// The user stepped on while a file as large as the limit was being read:
// that read stops at its next block and the newer request is read.
TEST(FileReadAhead, ANewerRequestStopsTheReadUnderWay) {
    QTemporaryDir folder(QString::fromStdString(std::filesystem::current_path() / "read-ahead-XXXXXX"));
    const std::string largest = folder.filePath("largest.tif").toStdString();
    const std::string next = folder.filePath("next.jpg").toStdString();
    const std::size_t size = (1 << 20) + 3;
    if (!WriteUncached(next, size))
        GTEST_SKIP() << "the file system here keeps every file in memory";
    WriteSparse(largest, FileReadAhead::MaxBytes);

    FileReadAhead reader;
    reader.Request(largest);
    ASSERT_TRUE(ReadPast(reader, 0)) << "a file at the limit is read";
    reader.Request(next);
    reader.WaitUntilIdle();
    EXPECT_TRUE(IsWhollyCached(next));
    EXPECT_LT(reader.BytesRead(), FileReadAhead::MaxBytes / 2);
}

// A file cut short while it is read, or gone before it is: its read ends
// there, and the next request is read.
TEST(FileReadAhead, AFileThatShrinksOrVanishesEndsItsRead) {
    QTemporaryDir folder(QString::fromStdString(std::filesystem::current_path() / "read-ahead-XXXXXX"));
    const std::string shrinking = folder.filePath("shrinking.jpg").toStdString();
    const std::string vanishing = folder.filePath("vanishing.jpg").toStdString();
    const std::string next = folder.filePath("next.jpg").toStdString();
    if (!WriteUncached(next, 4096) || !WriteUncached(vanishing, 4096))
        GTEST_SKIP() << "the file system here keeps every file in memory";
    WriteSparse(shrinking, FileReadAhead::MaxBytes);

    FileReadAhead reader;
    reader.Request(shrinking);
    ASSERT_TRUE(ReadPast(reader, 0));
    std::filesystem::resize_file(shrinking, 0);
    reader.WaitUntilIdle();
    reader.Request(vanishing);
    std::filesystem::remove(vanishing);
    reader.WaitUntilIdle();
    reader.Request(next);
    reader.WaitUntilIdle();
    EXPECT_TRUE(IsWhollyCached(next));
}

TEST(FileReadAhead, LeavesWhatIsNoFileWithinTheLimit) {
    QTemporaryDir folder;
    const std::string huge = folder.filePath("huge.bmp").toStdString();
    std::ofstream(huge, std::ios::binary).put('x');
    std::filesystem::resize_file(huge, FileReadAhead::MaxBytes + 1); // sparse: costs no disk

    FileReadAhead reader;
    for (const std::string& skipped :
         {huge, folder.path().toStdString(), folder.filePath("gone.jpg").toStdString()})
        reader.Request(skipped);
    reader.WaitUntilIdle();
    EXPECT_EQ(reader.BytesRead(), 0);
}
