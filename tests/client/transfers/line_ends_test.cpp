// CR LF to LF for files received as text: in one block, split between
// blocks, and a whole file larger than one read block.
#include "client/transfers/line_ends.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/temp_dir.h"

namespace {

struct Case {
    std::vector<std::string> blocks;
    std::string expected;
};

TEST(CrLfToLf, BlocksInAnyCut)
{
    const Case cases[] = {
        {{"a\r\nb\r\n"}, "a\nb\n"}, {{"a\r", "\nb"}, "a\nb"},  // CR LF split between two blocks
        {{"a\r", "b\r"}, "a\rb\r"},  // lone CRs stay, also at the very end
        {{"\r", "", "\n"}, "\n"},  // an empty block in between
        {{"a\r\r\n"}, "a\r\n"},     {{"\n\n"}, "\n\n"},       {{""}, ""},
    };
    for (const Case &c : cases) {
        CrLfToLf converter;
        std::string out;
        for (const std::string &block : c.blocks)
            converter.Feed(block.data(), block.size(), out);
        converter.Finish(out);
        EXPECT_EQ(out, c.expected) << testing::PrintToString(c.blocks);
    }
}

TEST(ConvertReceivedText, FileAcrossReadBlocksKeepsItsMode)
{
    amb::test::TempDir dir;
    // A CR at the last byte of the first 64 KiB read and its LF in the next.
    std::string text(65535, 'x');
    text += "\r\nline\r\nlast\r";
    const std::string path = dir.write("t.txt", text);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(ConvertReceivedText(path, error)) << error;
    EXPECT_EQ(amb::test::readFile(path), std::string(65535, 'x') + "\nline\nlast\r");
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(ConvertReceivedText, MissingFileIsAnError)
{
    amb::test::TempDir dir;
    std::string error;
    EXPECT_FALSE(ConvertReceivedText(dir.path() + "none.txt", error));
    EXPECT_NE(error.find("none.txt"), std::string::npos);
}

}  // namespace
