#include "common/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Utf8Case {
    const char *name;
    std::string bytes;
    bool valid;
};

TEST(IsValidUtf8, AcceptsExactlyWellFormedText)
{
    const Utf8Case cases[] = {
        {"empty", "", true},
        {"ascii", "hello.txt", true},
        {"embedded NUL", std::string("a\0b", 3), true},
        {"chinese", "\xE4\xB8\x8B\xE8\xBD\xBD", true},  // 下载
        {"largest two-byte", "\xDF\xBF", true},
        {"smallest three-byte", "\xE0\xA0\x80", true},
        {"last before surrogates", "\xED\x9F\xBF", true},
        {"first after surrogates", "\xEE\x80\x80", true},
        {"four-byte emoji", "\xF0\x9F\x98\x80", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"overlong slash C0", "\xC0\xAF", false},
        {"overlong C1", "\xC1\xBF", false},
        {"overlong three-byte", "\xE0\x80\xAF", false},
        {"overlong four-byte", "\xF0\x80\x80\xAF", false},
        {"surrogate D800", "\xED\xA0\x80", false},
        {"surrogate DFFF", "\xED\xBF\xBF", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"F5 lead", "\xF5\x80\x80\x80", false},
        {"FF byte", "a\xFF", false},
        {"stray continuation", "a\x80", false},
        {"truncated at end", "\xE4\xB8", false},
        {"lead followed by ascii",
         "\xE4"
         "ab",
         false},
        {"GBK text", "\xCF\xC2\xD4\xD8", false},  // 下载 in GBK
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.name;
}

TEST(GbkToUtf8, DecodesGbkAndReplacesBadBytes)
{
    EXPECT_EQ(GbkToUtf8("plain"), "plain");
    EXPECT_EQ(GbkToUtf8("\xCF\xC2\xD4\xD8.txt"), "下载.txt");
    // Pairs that GB2312 lacks but GBK has: 镕 (0xE946) and the extension area 0x8140 (丂).
    EXPECT_EQ(GbkToUtf8("\xE9\x46\x81\x40"), "镕丂");
    EXPECT_EQ(GbkToUtf8("\x80"
                        "5"),
              "€5");  // the Windows code page's euro sign
    // A lone byte 0xFF and a lead byte cut off at the end each become U+FFFD.
    EXPECT_EQ(GbkToUtf8("a\xFF"
                        "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(GbkToUtf8("ab\xCF"), "ab\xEF\xBF\xBD");
    // A lead byte followed by an invalid trail byte does not swallow the ASCII behind it.
    EXPECT_EQ(GbkToUtf8("\x81\x0A"
                        "x"),
              "\xEF\xBF\xBD\nx");
}

TEST(Utf8ToGbk, EncodesAndMarksUnmappableCharacters)
{
    EXPECT_EQ(Utf8ToGbk("plain"), "plain");
    EXPECT_EQ(Utf8ToGbk("下载.txt"), "\xCF\xC2\xD4\xD8.txt");
    EXPECT_EQ(Utf8ToGbk("a😀b"), "a?b");  // no GBK code
    EXPECT_EQ(Utf8ToGbk("a\xE4\xB8"
                        "b"),
              "a?b");  // broken UTF-8 sequence
    EXPECT_EQ(Utf8ToGbk("\xFF\xFE"
                        "c"),
              "??c");
    EXPECT_EQ(Utf8ToGbk("\xED\xA0\x80"), "???");  // a surrogate is three bad bytes
}

TEST(Encoding, RoundTripOfEveryGbkPair)
{
    // Every two-byte GBK code (lead 0x81..0xFE, trail 0x40..0xFE without 0x7F)
    // decodes to a character that encodes back to a code of that character:
    // a name read from a GBK server must reach it again unchanged.
    std::string all;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) {
                all += static_cast<char>(lead);
                all += static_cast<char>(trail);
            }
    const std::string utf8 = GbkToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos);
    std::vector<std::string> lost;
    for (size_t i = 0; i < all.size(); i += 2) {
        const std::string pair = all.substr(i, 2);
        const std::string back = Utf8ToGbk(GbkToUtf8(pair));
        if (back.size() != 2 || GbkToUtf8(back) != GbkToUtf8(pair))
            lost.push_back(pair);
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " codes do not come back, the first: " << std::hex
                              << (static_cast<unsigned char>(lost.front()[0]) << 8 |
                                  static_cast<unsigned char>(lost.front()[1]));
    // Pairs from the areas that GBK leaves to users and that later tables
    // fill with radicals and vertical forms.
    for (const char *pair : {"\xA1\x40", "\xA6\xD9", "\xA8\xBC", "\xAA\xA1", "\xFE\x50", "\xFE\x51"})
        EXPECT_EQ(Utf8ToGbk(GbkToUtf8(pair)), pair);
}

TEST(DecodeLegacyText, KeepsUtf8AndDecodesGbk)
{
    EXPECT_EQ(DecodeLegacyText("下载"), "下载");
    EXPECT_EQ(DecodeLegacyText("\xCF\xC2\xD4\xD8"), "下载");
    EXPECT_EQ(DecodeLegacyText(""), "");
}

TEST(CutUtf8, NeverSplitsASequence)
{
    const std::string text = "ab下载";  // 2 + 3 + 3 bytes
    const struct {
        size_t limit;
        std::string expected;
    } cases[] = {
        {0, ""}, {1, "a"}, {2, "ab"}, {3, "ab"}, {4, "ab"}, {5, "ab下"}, {7, "ab下"}, {8, text}, {100, text},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CutUtf8(text, c.limit), c.expected) << c.limit;
    EXPECT_EQ(CutUtf8("😀x", 3), "");
    EXPECT_EQ(CutUtf8("😀x", 4), "😀");
    // Invalid text is cut at the limit: stray bytes are not characters.
    EXPECT_EQ(CutUtf8("\x80\x80\x80\x80\x80", 2), "\x80\x80");
}

}  // namespace
