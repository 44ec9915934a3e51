#include <gtest/gtest.h>

#include <filesystem>

#include "engine/io/files.h"

using namespace eng;

TEST(FilesTest, LinesSplitAtEveryLineBreakKind) {
    EXPECT_EQ(files::splitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(files::splitLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(files::splitLines("").empty());
}

TEST(FilesTest, WholeFilesRoundTripAndBomsAreRead) {
    auto dir = std::filesystem::temp_directory_path() / "vantor-files-test";
    std::filesystem::remove_all(dir);
    std::string p = (dir / "sub" / "f.bin").string();
    Bytes data{0, 1, 2, 255};
    ASSERT_TRUE(files::writeBytes(p, data));
    EXPECT_EQ(files::readBytes(p), data);
    EXPECT_FALSE(files::exists(p + ".tmp"));

    files::writeText(p, "\xEF\xBB\xBFhello\r\nworld");
    EXPECT_EQ(files::readText(p), "hello\r\nworld");
    Bytes utf16{0xFF, 0xFE, 'h', 0, 0xE9, 0, '\n', 0, 'x', 0};
    files::writeBytes(p, utf16);
    EXPECT_EQ(files::readLines(p), (std::vector<std::string>{"h\xC3\xA9", "x"}));
    EXPECT_TRUE(files::remove(p));
    EXPECT_FALSE(files::readBytes(p));
    std::filesystem::remove_all(dir);
}
