/*
 * Tests the text helpers: case handling, whole-text comparison, 1-based ranges, splitting at a
 * separator character, number checks, and percent and size formatting.
 */
#include "common/texts.h"

#include <gtest/gtest.h>

namespace {

TEST(Texts, UpperAsciiAndContainsText)
{
    // Only ASCII letters change; the bytes of the multibyte character pass through unchanged.
    EXPECT_EQ(UpperAscii("abc-XyZ \xe4\xb8\xad"), "ABC-XYZ \xe4\xb8\xad");
    // A true first argument ignores case and false compares exactly; an empty pattern is always
    // found.
    EXPECT_TRUE(ContainsText(true, "Hello World", "o wor"));
    EXPECT_FALSE(ContainsText(false, "Hello World", "o wor"));
    EXPECT_TRUE(ContainsText(false, "Hello World", "o Wor"));
    EXPECT_TRUE(ContainsText(true, "abc", ""));
}

TEST(Texts, SameTextComparesWholeTextsWithoutWildcards)
{
    // The whole texts must match, so '*' is compared as a plain character and a prefix is not
    // enough.
    EXPECT_TRUE(SameText(true, "/Pub/\xe4\xb8\xad", "/pUB/\xe4\xb8\xad"));
    EXPECT_FALSE(SameText(false, "/Pub", "/pub"));
    EXPECT_FALSE(SameText(true, "/pub/*", "/pub/a"));
    EXPECT_FALSE(SameText(true, "ab", "abc"));
    EXPECT_TRUE(SameText(false, "", ""));
}

TEST(Texts, CopyRangeUsesOneBasedHalfOpenPositions)
{
    // Positions are 1-based and the end is excluded, so 2..4 gives "bc". A start below 1 is raised
    // to 1, an end past the text is cut to its length, and an empty or reversed range gives "".
    EXPECT_EQ(CopyRange("abcdef", 2, 4), "bc");
    EXPECT_EQ(CopyRange("abcdef", 0, 3), "ab");
    EXPECT_EQ(CopyRange("abcdef", -5, 2), "a");
    EXPECT_EQ(CopyRange("abcdef", 4, 100), "def");
    EXPECT_EQ(CopyRange("abcdef", 4, 4), "");
    EXPECT_EQ(CopyRange("abcdef", 5, 2), "");
    EXPECT_EQ(CopyRange("abc", 10, 20), "");
}

struct TokenCase {
    const char *text;
    char sep;
    const char *first;
    const char *last;
    const char *rest;
    const char *dropLast;
    int count;
};

TEST(Texts, TokenFunctions)
{
    // Leading separators are skipped and runs of them count as one ("a b  c" has 3 tokens).
    // TokenRest keeps a trailing separator while DropLastToken keeps leading ones. Text made only
    // of separators has 0 tokens, yet FirstToken and LastToken return it whole.
    const TokenCase cases[] = {
        {"  ls -l", ' ', "ls", "-l", "-l", "  ls", 2},
        {"/pub/incoming/", '/', "pub", "incoming", "incoming/", "/pub", 2},
        {"/pub//incoming", '/', "pub", "incoming", "incoming", "/pub", 2},
        {"a b  c", ' ', "a", "c", "b  c", "a b", 3},
        {"word", ' ', "word", "word", "", "", 1},
        {"/pub", '/', "pub", "pub", "", "", 1},
        {"a,b,", ',', "a", "b", "b,", "a", 2},
        {"x*y", '*', "x", "y", "y", "x", 2},
        {"", ' ', "", "", "", "", 0},
        {"a", ' ', "a", "a", "", "", 1},
        {"/", '/', "/", "/", "", "", 0},
        {"   ", ' ', "   ", "   ", "", "", 0},
        {"///", '/', "///", "///", "", "", 0},
    };
    for (const TokenCase &c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "' sep '" + c.sep + "'");
        EXPECT_EQ(FirstToken(c.text, c.sep), c.first);
        EXPECT_EQ(LastToken(c.text, c.sep), c.last);
        EXPECT_EQ(TokenRest(c.text, c.sep), c.rest);
        EXPECT_EQ(DropLastToken(c.text, c.sep), c.dropLast);
        EXPECT_EQ(TokenCount(c.text, c.sep), c.count);
    }
}

TEST(Texts, IsNumberText)
{
    // ".." and "e" are accepted, so the check does not enforce the form of a number. Blanks, a hex
    // prefix, letters and commas are rejected.
    for (const char *yes : {"0", "123", "-1.5", "+2", "1e10", "1E-3", "..", "e"})
        EXPECT_TRUE(IsNumberText(yes)) << yes;
    for (const char *no : {"", " 1", "1 ", "0x10", "12a", "1,000"})
        EXPECT_FALSE(IsNumberText(no)) << no;
}

TEST(Texts, PercentText)
{
    // Arguments are total then done: 2 of 3 gives 66%, truncated. Fractions under 1% give 0%,
    // including -1 of 1000, while -1 of 100 gives -1%.
    EXPECT_EQ(PercentText(0, 5), "0%");
    EXPECT_EQ(PercentText(3, 2), "66%");
    EXPECT_EQ(PercentText(3, 3), "100%");
    EXPECT_EQ(PercentText(200, 1), "0%");
    EXPECT_EQ(PercentText(100, -1), "-1%");
    EXPECT_EQ(PercentText(1000, -1), "0%");
    EXPECT_EQ(PercentText(int64_t{8} << 40, int64_t{4} << 40), "50%");
}

TEST(Texts, SizeText)
{
    // Below 1024 the unit is "Byte"; above that the value is divided and truncated (1048575 gives
    // 1023KB), and GB is the largest unit, so 5 TiB prints as 5120GB.
    const std::pair<int64_t, const char *> cases[] = {
        {0, "0Byte"},           {1023, "1023Byte"},  {-5, "-5Byte"},
        {1024, "1KB"},          {1048575, "1023KB"}, {1048576, "1MB"},
        {1073741823, "1023MB"}, {1073741824, "1GB"}, {int64_t{5} << 40, "5120GB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(SizeText(bytes), text) << bytes;
}

TEST(Texts, SizeTextDetailed)
{
    // Whole multiples print without decimals; other values print two truncated decimals: 1025
    // gives 1.00KB, 6480/1024 = 6.328 gives 6.32KB. The gigabyte unit here is written "G".
    const std::pair<int64_t, const char *> cases[] = {
        {0, "0Byte"},
        {1023, "1023Byte"},
        {-5, "-5Byte"},
        {2048, "2KB"},
        {5 * 1024, "5KB"},
        {1536, "1.50KB"},
        {1025, "1.00KB"},
        {1024 + 1023, "1.99KB"},
        {6480, "6.32KB"},
        {3 * 1048576, "3MB"},
        {3 * 1048576 + 1048576 / 4, "3.25MB"},
        {1073741824, "1G"},
        {2 * int64_t{1073741824}, "2G"},
        {int64_t{1073741824} + 1073741824 / 10, "1.09G"},
        {int64_t{5} << 40, "5120G"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(SizeTextDetailed(bytes), text) << bytes;
}

}  // namespace
