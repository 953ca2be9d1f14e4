// Reading the next picture's bytes on a thread of its own.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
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
