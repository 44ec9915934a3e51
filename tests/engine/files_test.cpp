/*
 * Checks the file helpers on in-memory strings and on real files under the system's temporary
 * folder. Each disk test builds its own folder and removes it at the end, and the failure test
 * also forks a child whose exit code carries the result back.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "engine/io/files.h"

using namespace eng;

TEST(FilesTest, LinesSplitAtEveryLineBreakKind) {
    EXPECT_EQ(files::splitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // An empty line in the middle is kept, but the final break adds no empty line after "b".
    EXPECT_EQ(files::splitLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(files::splitLines("").empty());
}

TEST(FilesTest, WholeFilesRoundTripAndBomsAreRead) {
    auto dir = std::filesystem::temp_directory_path() / "vantor-files-test";
    std::filesystem::remove_all(dir);
    // "sub" does not exist yet, so the write has to create the missing folders.
    std::string p = (dir / "sub" / "f.bin").string();
    Bytes data{0, 1, 2, 255};
    ASSERT_TRUE(files::writeBytes(p, data));
    EXPECT_EQ(files::readBytes(p), data);
    EXPECT_FALSE(files::exists(p + ".tmp"));

    files::writeText(p, "\xEF\xBB\xBFhello\r\nworld");
    EXPECT_EQ(files::readText(p), "hello\r\nworld");
    // FF FE marks little-endian UTF-16; the unit E9 00 is U+00E9, read back as the UTF-8 bytes C3
    // A9.
    Bytes utf16{0xFF, 0xFE, 'h', 0, 0xE9, 0, '\n', 0, 'x', 0};
    files::writeBytes(p, utf16);
    EXPECT_EQ(files::readLines(p), (std::vector<std::string>{"h\xC3\xA9", "x"}));
    EXPECT_TRUE(files::remove(p));
    EXPECT_FALSE(files::readBytes(p));
    std::filesystem::remove_all(dir);
}

TEST(FilesTest, FoldersAreNotFilesAndShortWritesFail) {
    auto dir = std::filesystem::temp_directory_path() / ("vantor-files-fail-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    EXPECT_FALSE(files::readBytes(dir.string()));
    EXPECT_FALSE(files::readText(dir.string()));
    EXPECT_FALSE(files::readLines(dir.string()));

    // A file size limit stands in for a full disk: the bytes fit the stream buffer, so only closing writes.
    std::string p = (dir / "big.bin").string();
    // The size limit cannot be raised again without privileges, so it is set only in a child.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process; ignored, the oversized write returns an error
        // instead.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{100, 100};
        setrlimit(RLIMIT_FSIZE, &lim);
        // _exit skips the exit handlers and stream buffers copied from the parent; 0 means the
        // write reported failure.
        _exit(files::writeBytes(p, Bytes(1000, 7)) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a cut-short write was reported as written";
    EXPECT_FALSE(files::exists(p));
    EXPECT_FALSE(files::exists(p + ".tmp"));
    std::filesystem::remove_all(dir);
}
