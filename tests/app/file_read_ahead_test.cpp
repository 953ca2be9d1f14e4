// Reading the next picture's bytes on a thread of its own.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file_read_ahead.h"

TEST(FileReadAhead, ReadsTheWholeFileAndLeavesWhatIsNoFileWithinTheLimit) {
    QTemporaryDir folder;
    const std::string picture = folder.filePath("next.jpg").toStdString();
    std::ofstream(picture, std::ios::binary) << std::string((3 << 20) + 5, 'x'); // more than one block
    const std::string huge = folder.filePath("huge.bmp").toStdString();
    std::ofstream(huge, std::ios::binary).put('x');
    std::filesystem::resize_file(huge, FileReadAhead::MaxBytes + 1); // sparse: costs no disk

    FileReadAhead reader;
    for (const std::string& skipped :
         {huge, folder.path().toStdString(), folder.filePath("gone.jpg").toStdString()})
        reader.Request(skipped);
    reader.WaitUntilIdle();
    EXPECT_EQ(reader.BytesRead(), 0);

    reader.Request(picture);
    reader.WaitUntilIdle();
    EXPECT_EQ(reader.BytesRead(), (3 << 20) + 5);
}
