/*
 * Tests text-line handling: DecodeTextLines splits bytes into lines, and
 * ReadTextLines/WriteTextLines load and save a file of lines. Each line read from a file is
 * decoded on its own, and saving writes UTF-8.
 */
#include "common/text_lines.h"

#include "common/encoding.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using amb::test::TempDir;

TEST(TextLines, SplitsAtEveryLineEnd)
{
    const struct {
        const char *bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\n\r\nb\r\r", {"a", "", "b", ""}},
    };
    // CR LF, LF and a lone CR each end a line, and a trailing end adds no empty line. For
    // "a\n\r\nb\r\r", the CR LF closes an empty line and the second CR closes another.
    for (const auto &c : cases)
        EXPECT_EQ(DecodeTextLines(c.bytes), c.lines) << c.bytes;
}

// A plan written by an older version holds one GBK name among UTF-8 ones:
// each line keeps its own text, and saving writes all of them as UTF-8.
TEST(TextLines, MixedUtf8AndGbkLinesRoundTrip)
{
    TempDir dir;
    const std::string file = dir.write("Layout upload list.cfg",
                                       "/home/u/下载/新.txt\r\n/home/u/" + Utf8ToGbk("上传文件.zip") +
                                           "\r\n/home/u/plain.bin\r\n/home/u/中文.doc\r\n");
    const std::vector<std::string> expected = {"/home/u/下载/新.txt", "/home/u/上传文件.zip", "/home/u/plain.bin",
                                               "/home/u/中文.doc"};
    std::vector<std::string> lines;
    // The GBK line comes back as UTF-8 text beside the lines that were already UTF-8.
    ASSERT_TRUE(ReadTextLines(file, lines));
    EXPECT_EQ(lines, expected);

    ASSERT_TRUE(WriteTextLines(file, lines));
    EXPECT_TRUE(IsValidUtf8(dir.read("Layout upload list.cfg")));
    std::vector<std::string> again;
    ASSERT_TRUE(ReadTextLines(file, again));
    EXPECT_EQ(again, expected);
}

TEST(TextLines, MissingFileIsReported)
{
    TempDir dir;
    std::vector<std::string> lines{"kept"};
    // Missing file: the call returns false and the vector keeps its old contents.
    EXPECT_FALSE(ReadTextLines(dir.path() + "none.txt", lines));
    EXPECT_EQ(lines, std::vector<std::string>{"kept"});
}

}  // namespace
