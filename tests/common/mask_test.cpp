/*
 * Table tests for MatchMask, which can fold case, and for MatchFindSpec, the wildcard used when
 * searching folders. Each MaskCase pairs a mask and a name with the expected result. ExpectCases
 * runs a list of them under one case setting and names the pair in any failure. The MatchMask
 * tables record its own rules, such as how an empty mask or name, a trailing '?' and the tail
 * after the last '*' are treated. The MatchFindSpec table shows where that function decides
 * differently.
 */
#include "common/mask.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
    const char *mask;
    const char *name;
    bool match;
};

void ExpectCases(bool ignoreCase, std::initializer_list<MaskCase> cases)
{
    for (const MaskCase &c : cases) {
        // The message quotes the mask and the name, since one failing row would otherwise look
        // like every other.
        EXPECT_EQ(MatchMask(ignoreCase, c.mask, c.name), c.match) << "mask '" << c.mask << "' name '" << c.name << "'";
    }
}

TEST(MatchMask, EverydayMasksIgnoringCase)
{
    // "*.C" fails on "A.CPP" because the part after '*' must reach the end of the name, and
    // "total*" fails on "total" because nothing is left for the '*'.
    ExpectCases(true,
                {
                    {"*.txt", "README.TXT", true},
                    {"READ.ME", "read.me", true},
                    {"*.C", "A.CPP", false},
                    {"*.C*", "A.CPP", true},
                    {"A*B*C", "AXBYC", true},
                    {"A*B*C", "AXBY", false},
                    {"*A*", "BAC", true},
                    {"*A*", "BA", false},
                    {"*B*", "AB", false},
                    {"??", "A", false},
                    {"??", "AB", true},
                    {"A*BC?", "AB", false},
                    {"FTP://*", "ftp://host/pub", true},
                    {"total*", "total 12", true},
                    {"total*", "total", false},
                    {"?:\\", "c:\\", true},
                    {"?:\\", "c:", false},
                    {"MAILTO:*", "mailto:", false},
                    {"MAILTO:*", "mailto:x@y", true},
                });
}

TEST(MatchMask, EmptyTextsAndOneCharacterRules)
{
    // An empty mask matches any name, while an empty name fails every mask that is not empty.
    ExpectCases(true,
                {
                    {"", "", true},
                    {"", "anything", true},
                    {"*", "", false},
                    {"A", "", false},
                    {"*", "x", true},
                    {"?", "x", true},
                    {"*", "long name", true},
                    {"?", "xy", false},
                    {"A*", "A", false},
                    {"*A", "A", false},
                    {"*?", "A", false},  // a one-character name needs a one-character mask
                    {"*?", "AB", true},
                    {"*?", "any text", true},
                });
}

TEST(MatchMask, QuestionMarkAtTheEndOfTheName)
{
    ExpectCases(true,
                {
                    {"A??", "AB", true},
                    {"A???", "AB", false},
                    {"A?*", "AB", true},
                    {"A?X", "AB", false},
                    {"A?", "AB", true},
                    {"A?", "ABC", false},
                });
}

// These rows record behaviour that other wildcard rules would judge differently.
TEST(MatchMask, HistoricalQuirksStayAsTheyAre)
{
    ExpectCases(true,
                {
                    // The tail after the last "*" is compared from the end of the name,
                    // whatever the part before "*" has already used.
                    {"AB*BC", "ABC", true},
                    {"*.TXT", ".TXT", true},
                    // "*.*" needs a dot with something after it.
                    {"*.*", "README", false},
                    {"*.*", "FILE.", false},
                    {"*.*", "FILE.X", true},
                    // "*" at the end needs a character once the name is used up.
                    {"AB*", "AB", false},
                    {"AB*", "ABC", true},
                    // The first occurrence of a literal run is taken, never a later one.
                    {"*A*B", "XAYAB", true},
                    {"*AB?C", "ABXABYC", false},
                    // "?" directly after "*" stands for nothing.
                    {"*?X", "X", false},
                    {"*?.TXT", "A.TXT", true},
                });
}

TEST(MatchMask, CaseFoldingTouchesAsciiLettersOnly)
{
    // Without folding, letters must match byte for byte.
    EXPECT_FALSE(MatchMask(false, "*.txt", "README.TXT"));
    EXPECT_TRUE(MatchMask(false, "*.TXT", "README.TXT"));
    EXPECT_FALSE(MatchMask(false, "abc", "ABC"));
    // Bytes of a double-byte character are compared as they are.
    const std::string chinese = "\xe4\xb8\xad\xe6\x96\x87.txt";
    EXPECT_TRUE(MatchMask(true, "*.TXT", chinese));
    EXPECT_TRUE(MatchMask(true, "\xe4\xb8\xad*", chinese));
    // The mask's first byte, 0xC4, differs from the name's, 0xE4, by 0x20, the gap folding bridges
    // for ASCII letters. The match still fails, so folding leaves bytes above 0x7F alone.
    EXPECT_FALSE(MatchMask(true, "\xc4\xb8\xad*", chinese));
}

TEST(MatchFindSpec, PlatformWildcard)
{
    struct Case {
        const char *spec;
        const char *name;
        bool match;
    };
    // Unlike MatchMask, "*.*" takes names without a dot, '*' may match nothing, the empty spec
    // matches nothing, and case always counts. "*ab?c" also finds a later run of ab, and '*' in a
    // name is an ordinary character the spec's '*' can cover.
    const Case cases[] = {
        {"*.*", "README", true},  {"*.*", "FILE.", true},    {"*.*", ".hidden", true},   {"*", "anything", true},
        {"*.txt", "a.txt", true}, {"*.txt", ".txt", true},   {"*.txt", "a.TXT", false},  {"*.txt", "a.txt.bak", false},
        {"a?c", "abc", true},     {"a?c", "ac", false},      {"a*b*c", "aXbYbZc", true}, {"*ab?c", "abxabyc", true},
        {"a.txt", "a.txt", true}, {"a.txt", "A.txt", false}, {"a*", "a*", true},         {"*", "*.*", true},
        {"a*", "a*b", true},      {"*b", "*xb", true},       {"", "a", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchFindSpec(c.spec, c.name), c.match) << c.spec << " / " << c.name;
}

}  // namespace
