/*
 * Unit tests for the FTP directory listing parser. They check that AcceptListingLine decides which
 * raw lines are kept, that ParseListingLine turns Unix, MS-DOS and many localized server lines
 * into a TFTP_FileData entry relative to a fixed today, and that IsDirectoryLine, IsFileLine and
 * IsLinkLine classify lines consistently. MLSD lines are parsed with ParseMlsdLine and rendered
 * back with UnixListingLineOf to confirm they survive a pass through the Unix parser. Remote names
 * are checked with IsValidRemoteName, and the listparse tool is run as a child process to confirm
 * it prints one line per input.
 */
#include "client/ftp/listing_parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/child_process.h"

namespace {

// Fixed reference date, so lines that show a time instead of a year get year 2000 in every case; a
// date later in the year, such as Dec 24 10:00, still gets 2000 rather than the year before.
const TListingDate kToday{2000, 6, 8};

// One input line with the expected result of AcceptListingLine (stored) and of ParseListingLine
// (entry); a default-constructed entry means no entry comes out.
struct Case {
    std::string line;
    bool stored;
    TFTP_FileData entry;
};

// Builds an expected entry in the field order kind, size, name, attributes, time.
TFTP_FileData Entry(uint8_t kind, int64_t size, std::string name, std::string attributes, TListingTime time)
{
    return {kind, size, std::move(name), std::move(attributes), time};
}

TEST(ListingParser, LinesAndTheirEntries)
{
    // The default entry that ParseListingLine is expected to leave behind for any line it cannot
    // read.
    const TFTP_FileData none;
    // Two-digit MS-DOS years pivot at 50: 49 becomes 2049 and 50 becomes 1950. 12:05AM becomes
    // 0:05, 11:45PM becomes 23:45 and 12:00PM stays 12:00, while 13:30PM is refused. A
    // 15-character line is refused and a 16-character one stored, and a line whose owner, group
    // and size columns can be split in more than one way gives no entry.
    const Case cases[] = {
        // The usual Unix forms.
        {"-rw-r--r--   1 ann      staff      48213 Mar  7 14:05 notes.txt", true,
         Entry(kEntryFile, 48213, "notes.txt", "-rw-r--r--", {2000, 3, 7, 14, 5})},
        {"drwxr-xr-x   2 ann      staff        512 Dec 24  1999 archive", true,
         Entry(kEntryDirectory, 512, "archive", "drwxr-xr-x", {1999, 12, 24, 0, 0})},
        {"drwxr-xr-x   2 ann      staff        512 Dec 24 10:00 future", true,
         Entry(kEntryDirectory, 512, "future", "drwxr-xr-x", {2000, 12, 24, 10, 0})},
        {"-rw-r--r--   1 ann      staff        100 Mar  7 14:05 my  file.txt", true,
         Entry(kEntryFile, 100, "my  file.txt", "-rw-r--r--", {2000, 3, 7, 14, 5})},
        {"lrwxrwxrwx   1 ann      staff         11 Jan 15 09:30 latest -> archive", true,
         Entry(kEntryLink, 11, "latest -> archive", "lrwxrwxrwx", {2000, 1, 15, 9, 30})},
        {"Drwxr-xr-x   2 ann      staff        512 DEC 24  1999 upper", true,
         Entry(kEntryDirectory, 512, "upper", "Drwxr-xr-x", {1999, 12, 24, 0, 0})},
        {"-rw-r--r--   1 ann      staff   8589934592 Mar  7 14:05 huge.iso", true,
         Entry(kEntryFile, 8589934592LL, "huge.iso", "-rw-r--r--", {2000, 3, 7, 14, 5})},
        // A name that begins with a blank keeps it.
        {"-rw-r--r--   1 ann      staff         10 Mar  7 14:05  lead", true,
         Entry(kEntryFile, 10, " lead", "-rw-r--r--", {2000, 3, 7, 14, 5})},
        {"-rw-r--r--   1 ann      staff        100 Mar  7 14:05 中文名.txt", true,
         Entry(kEntryFile, 100, "中文名.txt", "-rw-r--r--", {2000, 3, 7, 14, 5})},
        // No group column: the owner is passed over like any other column.
        {"-rw-r--r--   1 ann          48213 Mar  7 14:05 nogroup", true,
         Entry(kEntryFile, 48213, "nogroup", "-rw-r--r--", {2000, 3, 7, 14, 5})},
        // MS-DOS and Windows servers.
        {"01-05-99  10:30AM       <DIR>          pictures", true,
         Entry(kEntryDirectory, 0, "pictures", "<DIR>", {1999, 1, 5, 10, 30})},
        {"12-31-99  11:45PM                 1024 read me.doc", true,
         Entry(kEntryFile, 1024, "read me.doc", "<FILE>", {1999, 12, 31, 23, 45})},
        {"01-05-99  10:30 AM          2048 data.bin", true,
         Entry(kEntryFile, 2048, "data.bin", "<FILE>", {1999, 1, 5, 10, 30})},
        {"01-05-2024  12:05AM       <dir>          night", true,
         Entry(kEntryDirectory, 0, "night", "<DIR>", {2024, 1, 5, 0, 5})},
        {"07-04-49  12:00PM                 7 noon", true, Entry(kEntryFile, 7, "noon", "<FILE>", {2049, 7, 4, 12, 0})},
        {"07-04-50  23:59                   7 late", true,
         Entry(kEntryFile, 7, "late", "<FILE>", {1950, 7, 4, 23, 59})},
        // Lines that are not stored or yield no entry.
        {"total 128 blocks in all", false, none},
        {"TOTAL 128 blocks in all", false, none},
        {"drwxr-xr-x 2 a.", false, none},  // 15 characters
        {"-rw-r--r-- 1 a b", true, none},  // 16 characters, no month column
        {"-rw-r--r--  1 ann staff 10 junk", true, none},  // no month column
        {"-rw-r--r--   1 ann      staff         10 Feb 30 10:00 impossible", true, none},
        {"-rw-r--r--   1 ann      staff         10 Mar  7 25:00 bad-hour", true, none},
        {"-rw-r--r--   1 ann      staff         10 Mar  7 14:05", true, none},  // no name
        {"01-05-99  13:30PM                 1024 bad.pm", true, none},
        {"+rw-r--r--   1 ann      staff         10 Mar  7 14:05 plus", false, none},
        {"-rw-r--r--   1 3 12 2005 Mar  7 14:05 ambiguous", true, none},  // owner 3, group 12?
        {"brwxr-xr-x   1 ann      staff          0 Mar  7 14:05 odd", true,
         Entry(kEntryFile, 0, "odd", "brwxr-xr-x", {2000, 3, 7, 14, 5})},
        {"banner text that is no listing line", false, none},
        {"-rw-r--r--   1 ann      staff        100 Mar  7 14:05 cr\rinside", false,
         Entry(kEntryFile, 100, "cr\rinside", "-rw-r--r--", {2000, 3, 7, 14, 5})},
    };
    // The two functions are checked separately: a line can be stored yet give no entry, as with a
    // missing month column, or be refused yet still parse, as with the carriage return inside a
    // name.
    for (const Case &c : cases) {
        EXPECT_EQ(AcceptListingLine(c.line), c.stored) << c.line;
        TFTP_FileData entry;
        // A stale name is set first so the test proves that a failed parse clears the whole entry
        // instead of keeping earlier values.
        entry.Name = "left over";
        ParseListingLine(c.line, entry, kToday);
        EXPECT_EQ(entry, c.entry) << c.line << " -> " << int(entry.Kind) << " " << entry.Size << " '" << entry.Name
                                  << "' " << entry.Attributes << " " << entry.DateTime.Year << "-"
                                  << entry.DateTime.Month << "-" << entry.DateTime.Day << " " << entry.DateTime.Hour
                                  << ":" << entry.DateTime.Minute;
    }
}

TEST(ListingParser, Classification)
{
    // The expected answer of each of the three classifiers for one line.
    struct Row {
        const char *line;
        bool directory, file, link;
    };
    // Letter case of the type character and of <DIR> does not matter, character devices and pipes
    // count as files, and a line too short or not in a listing form counts as none of the three.
    const Row rows[] = {
        {"drwxr-xr-x   2 ann staff 512 Dec 24  1999 d", true, false, false},
        {"-rw-r--r--   1 ann staff 512 Dec 24  1999 f", false, true, false},
        {"lrwxrwxrwx   1 ann staff  11 Jan 15 09:30 l -> d", false, false, true},
        {"Lrwxrwxrwx   1 ann staff  11 Jan 15 09:30 l -> d", false, false, true},
        {"01-05-99  10:30AM   <Dir>   pictures", true, false, false},
        {"01-05-99  10:30AM    2048   data.bin", false, true, false},
        {"crw-r--r--   1 ann staff 4, 1 Dec 24  1999 dev", false, true, false},
        {"prw-r--r--   1 ann staff    0 Dec 24  1999 fifo", false, true, false},
        {"panel of text, not a listing", false, false, false},
        {"total 4096 and some more text", false, false, false},
        {"d-short-line", false, false, false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(IsDirectoryLine(row.line), row.directory) << row.line;
        EXPECT_EQ(IsFileLine(row.line), row.file) << row.line;
        EXPECT_EQ(IsLinkLine(row.line), row.link) << row.line;
    }
    using namespace std::string_literals;
    // The s literals keep the embedded NUL, which the 19-character size check confirms; each full
    // line is refused for its control, newline, NUL or 0xFF byte, while its first 16 characters
    // alone are accepted.
    for (const std::string &bad :
         {"-rw-r--r-- 1 a b\x01 c"s, "-rw-r--r-- 1 a b\n c"s, "-rw-r--r-- 1 a b\0 c"s, "-rw-r--r-- 1 a b\xFF c"s}) {
        ASSERT_EQ(bad.size(), 19u);
        EXPECT_TRUE(AcceptListingLine(bad.substr(0, 16))) << bad;
        EXPECT_FALSE(AcceptListingLine(bad)) << bad;
    }
}

// The forms of real servers beyond the usual ones, each with its name,
// kind, size and date.
TEST(ListingParser, RealServerForms)
{
    const TFTP_FileData none;
    // Sizes: 33.5k is read as 33.5 * 1024 = 34304, digits joined to the group as in
    // longgroupname12345 become the size 12345, and 9,730 or 1,234,567 drop their commas while the
    // badly grouped 1,24 is refused. Dates: 27 cannot be a month, so 27-04-00 is read day first,
    // and 01-jun-99 gets year 1999.
    const Case cases[] = {
        // The date column in other layouts.
        {"-rw-r--r--   1 ann      staff      48213 Mar 7 14:05 one-blank day", true,
         Entry(kEntryFile, 48213, "one-blank day", "-rw-r--r--", {2000, 3, 7, 14, 5})},
        {"-rw-r--r--   1 ann      staff      48213 Jun 12 2015 one-blank year", true,
         Entry(kEntryFile, 48213, "one-blank year", "-rw-r--r--", {2015, 6, 12, 0, 0})},
        {"-rw-r--r--   1 ann      staff      48213 Mar  7 9:05 one-digit hour", true,
         Entry(kEntryFile, 48213, "one-digit hour", "-rw-r--r--", {2000, 3, 7, 9, 5})},
        {"-rw-r--r--   1 root     other        531 3 29 03:26 numeric", true,
         Entry(kEntryFile, 531, "numeric", "-rw-r--r--", {2000, 3, 29, 3, 26})},
        {"-rw-r--r--   1 root     other        531 09-26 2000 month-day", true,
         Entry(kEntryFile, 531, "month-day", "-rw-r--r--", {2000, 9, 26, 0, 0})},
        {"drwxr-xr-x   8 root     root        4096 2005-06-07 21:22 iso dir", true,
         Entry(kEntryDirectory, 4096, "iso dir", "drwxr-xr-x", {2005, 6, 7, 21, 22})},
        {"-rw-r--r--   1 root     root         100 1999/10/12 slashes", true,
         Entry(kEntryFile, 100, "slashes", "-rw-r--r--", {1999, 10, 12, 0, 0})},
        {"-rw-r--r--   1 root     root         100 2004.07.15 dots", true,
         Entry(kEntryFile, 100, "dots", "-rw-r--r--", {2004, 7, 15, 0, 0})},
        {"-rw-r--r--   1 root     root         100 24-04-2003 day first", true,
         Entry(kEntryFile, 100, "day first", "-rw-r--r--", {2003, 4, 24, 0, 0})},
        {"-rw-r--r--   1 root     root         100 01 oct 2004 day and name", true,
         Entry(kEntryFile, 100, "day and name", "-rw-r--r--", {2004, 10, 1, 0, 0})},
        {"-rw-r--r--   1 root     root         100 01-jun-99 joined", true,
         Entry(kEntryFile, 100, "joined", "-rw-r--r--", {1999, 6, 1, 0, 0})},
        {"-rw-r--r--   1 root     root         100 Oct 08, 2002 09:47 comma", true,
         Entry(kEntryFile, 100, "comma", "-rw-r--r--", {2002, 10, 8, 9, 47})},
        // Month names of other languages.
        {"-rw-r--r--   1 root     root         100 12. Mär 14:05 german", true,
         Entry(kEntryFile, 100, "german", "-rw-r--r--", {2000, 3, 12, 14, 5})},
        {"-rw-r--r--   1 root     root         100 Okt 12  2005 german2", true,
         Entry(kEntryFile, 100, "german2", "-rw-r--r--", {2005, 10, 12, 0, 0})},
        {"-rw-r--r--   1 root     root         100 févr. 12  2005 french", true,
         Entry(kEntryFile, 100, "french", "-rw-r--r--", {2005, 2, 12, 0, 0})},
        {"-rw-r--r--   1 root     root         100 2003. okt. 24 01:42 hungarian", true,
         Entry(kEntryFile, 100, "hungarian", "-rw-r--r--", {2003, 10, 24, 1, 42})},
        // Chinese, Japanese and Korean dates.
        {"-rw-r--r--   1 root     root         100 3月 15 09:12 中文", true,
         Entry(kEntryFile, 100, "中文", "-rw-r--r--", {2000, 3, 15, 9, 12})},
        {"-rw-r--r--   1 root     root         100 12月 31  2020 年末", true,
         Entry(kEntryFile, 100, "年末", "-rw-r--r--", {2020, 12, 31, 0, 0})},
        {"-rw-r--r--   1 root     root         100 6月 3日 2003年 japanese", true,
         Entry(kEntryFile, 100, "japanese", "-rw-r--r--", {2003, 6, 3, 0, 0})},
        {"-rw-r--r--   1 root     root         100 2005년 1월 6일 korean", true,
         Entry(kEntryFile, 100, "korean", "-rw-r--r--", {2005, 1, 6, 0, 0})},
        // Size, owner and group columns.
        {"-r--r--r--   1 root     other      33.5k Oct 5 21:22 abbreviated", true,
         Entry(kEntryFile, 34304, "abbreviated", "-r--r--r--", {2000, 10, 5, 21, 22})},
        {"-rw-r--r--   1 root     longgroupname12345 Mar  7 14:05 joined size", true,
         Entry(kEntryFile, 12345, "joined size", "-rw-r--r--", {2000, 3, 7, 14, 5})},
        {"-rw-r--r--   1 100 Mar  7 14:05 no owner", true,
         Entry(kEntryFile, 100, "no owner", "-rw-r--r--", {2000, 3, 7, 14, 5})},
        {"-rw-r--r--   1 owner    Domain Users 100 Mar  7 14:05 blank in group", true,
         Entry(kEntryFile, 100, "blank in group", "-rw-r--r--", {2000, 3, 7, 14, 5})},
        {"-rw-r--r--   1 jan      may        48213 Jun 12  2015 months as names", true,
         Entry(kEntryFile, 48213, "months as names", "-rw-r--r--", {2015, 6, 12, 0, 0})},
        {"-rw-r--r--+  1 ann      staff        100 Mar  7 14:05 acl", true,
         Entry(kEntryFile, 100, "acl", "-rw-r--r--+", {2000, 3, 7, 14, 5})},
        {"d [RWCEAFMS] supervisor 512 Jan 16 18:53 netware", true,
         Entry(kEntryDirectory, 512, "netware", "d", {2000, 1, 16, 18, 53})},
        // Other file types; devices show "major, minor" instead of a size.
        {"crw-rw-rw-   1 root     wheel      3,   1 Jun 26 17:55 null", true,
         Entry(kEntryFile, 0, "null", "crw-rw-rw-", {2000, 6, 26, 17, 55})},
        {"brw-rw----   1 root     disk       3,0 Nov 15  2004 hda", true,
         Entry(kEntryFile, 0, "hda", "brw-rw----", {2004, 11, 15, 0, 0})},
        {"prw-r--r--   1 ann      staff          0 Mar  7 14:05 fifo", true,
         Entry(kEntryFile, 0, "fifo", "prw-r--r--", {2000, 3, 7, 14, 5})},
        {"srwxrwxrwx   1 ann      staff          0 Mar  7 14:05 socket", true,
         Entry(kEntryFile, 0, "socket", "srwxrwxrwx", {2000, 3, 7, 14, 5})},
        // MS-DOS lines with a four-digit year first and grouped sizes.
        {"2002-09-02  18:48       <DIR>          DOS dir 2", true,
         Entry(kEntryDirectory, 0, "DOS dir 2", "<DIR>", {2002, 9, 2, 18, 48})},
        {"2002-09-02  19:06                9,730 DOS file 2", true,
         Entry(kEntryFile, 9730, "DOS file 2", "<FILE>", {2002, 9, 2, 19, 6})},
        {"12-31-99  11:45PM            1,234,567 read me.doc", true,
         Entry(kEntryFile, 1234567, "read me.doc", "<FILE>", {1999, 12, 31, 23, 45})},
        {"12-31-99  11:45PM                1,24 bad groups", true, none},
        {"27.04.2000  21:09       <DIR>          european", true,
         Entry(kEntryDirectory, 0, "european", "<DIR>", {2000, 4, 27, 21, 9})},
        {"27-04-00  09:09PM                  12 day first", true,
         Entry(kEntryFile, 12, "day first", "<FILE>", {2000, 4, 27, 21, 9})},
        {"-rw-r--r--   1 root     root         100 15 paź 14:05 polish", true,
         Entry(kEntryFile, 100, "polish", "-rw-r--r--", {2000, 10, 15, 14, 5})},
        {"-rw-r--r--   1 root     root         100 дек 31  2019 russian", true,
         Entry(kEntryFile, 100, "russian", "-rw-r--r--", {2019, 12, 31, 0, 0})},
        {"04/27/2000  09:09PM       <DIR>          slashed", true,
         Entry(kEntryDirectory, 0, "slashed", "<DIR>", {2000, 4, 27, 21, 9})},
        // A line that could be read in two ways is skipped, never given a
        // wrong size.
        {"-rw-r--r--   1 3 12 2005 Mar  7 14:05 ambiguous", true, none},
        {"-rw-r--r--   1 ann      staff        100 Mar  7 14:05 10 Mar  8 14:05 x", true, none},
    };
    // The same two checks as the first table, without the stale starting name.
    for (const Case &c : cases) {
        EXPECT_EQ(AcceptListingLine(c.line), c.stored) << c.line;
        TFTP_FileData entry;
        ParseListingLine(c.line, entry, kToday);
        EXPECT_EQ(entry, c.entry) << c.line << " -> " << int(entry.Kind) << " " << entry.Size << " '" << entry.Name
                                  << "' " << entry.Attributes << " " << entry.DateTime.Year << "-"
                                  << entry.DateTime.Month << "-" << entry.DateTime.Day << " " << entry.DateTime.Hour
                                  << ":" << entry.DateTime.Minute;
    }
}

// MLSD facts, with "modify" read as UTC (the tests run with TZ=UTC0 set
// below), and the Unix line each entry reaches the listing's consumers as.
TEST(ListingParser, MlsdFacts)
{
    // The zone is fixed before any parse so the expected hours do not depend on the host's
    // setting.
    setenv("TZ", "UTC0", 1);
    tzset();
    // wellFormed is the expected return value of ParseMlsdLine, kept apart from whether an entry
    // comes out.
    struct MlsdCase {
        std::string line;
        bool wellFormed;
        TFTP_FileData entry;
    };
    const TFTP_FileData none;
    // Seconds and fractions are dropped (212233.123 gives 21:22), fact names ignore letter case,
    // UNIX.mode 0755 gives drwxr-xr-x, perm=rw gives -rw-------, and a missing modify leaves the
    // time zero. cdir, pdir and device entries are well formed yet give no entry; a non-numeric
    // size, an impossible date, a missing semicolon or an empty name make the line malformed.
    const MlsdCase cases[] = {
        {"type=file;size=48213;modify=20050607212233;perm=rw;unique=801U1; notes.txt", true,
         Entry(kEntryFile, 48213, "notes.txt", "-rw-------", {2005, 6, 7, 21, 22})},
        {"Type=DIR;Modify=20050607212233.123;UNIX.mode=0755; my  dir", true,
         Entry(kEntryDirectory, 0, "my  dir", "drwxr-xr-x", {2005, 6, 7, 21, 22})},
        {"type=file;size=1;  lead", true, Entry(kEntryFile, 1, " lead", "----------", {})},
        {"type=OS.unix=slink:/pub/target;modify=19991231235959; link", true,
         Entry(kEntryLink, 0, "link -> /pub/target", "l---------", {1999, 12, 31, 23, 59})},
        {"type=file;size=8589934592;modify=20240229120000; 大文件.iso", true,
         Entry(kEntryFile, 8589934592LL, "大文件.iso", "----------", {2024, 2, 29, 12, 0})},
        {"type=cdir;modify=20050607212233; .", true, none},
        {"type=pdir;modify=20050607212233; ..", true, none},
        {"type=OS.unix=chr-13/29; tty", true, none},
        {"type=file;size=12a; bad size", false, none},
        {"type=file;modify=20050230000000; bad date", false, none},
        {"type=file;size=1 no semicolon", false, none},
        {"type=file;size=1;", false, none},  // no name
        {"noequals; x", false, none},
        {"-rw-r--r--   1 ann staff 48213 Mar  7 14:05 notes.txt", false, none},
    };
    for (const MlsdCase &c : cases) {
        TFTP_FileData entry;
        entry.Name = "left over";
        EXPECT_EQ(ParseMlsdLine(c.line, entry), c.wellFormed) << c.line;
        EXPECT_EQ(entry, c.entry) << c.line << " -> '" << entry.Name << "' " << entry.Size;
        // An entry with no kind has no Unix line to build, so the round trip is skipped.
        if (entry.Kind == kEntryNone)
            continue;
        // Round trip: the entry is rendered as a Unix listing line, which must be stored and must
        // parse back to an equal entry, so code that reads only Unix lines sees the same data.
        const std::string unixLine = UnixListingLineOf(entry);
        TFTP_FileData again;
        ParseListingLine(unixLine, again, kToday);
        EXPECT_TRUE(AcceptListingLine(unixLine)) << unixLine;
        EXPECT_EQ(again, entry) << unixLine;
    }
}

TEST(ListingParser, ValidRemoteNames)
{
    // Blanks, a leading dot, non-ASCII text, inner dots and a lone dash are allowed; an empty
    // name, . and .., and any name containing a colon, backslash, slash, question mark or asterisk
    // are refused.
    for (const char *name : {"a b", ".profile", "中文", "a..b", "-"})
        EXPECT_TRUE(IsValidRemoteName(name)) << name;
    for (const char *name : {"", ".", "..", "a:b", "a\\b", "a/b", "a?", "*"})
        EXPECT_FALSE(IsValidRemoteName(name)) << name;
}

TEST(ListingParser, ListparseToolPrintsOneLinePerInput)
{
    std::string out;
    // The tool runs as a separate process under sh and is fed three lines through printf, the
    // first ending in CR LF and the others in LF, with its binary found under AMB_BIN_DIR.
    const std::string command = "printf '%s\\r\\n%s\\n%s\\n' "
                                "'-rw-r--r--   1 ann      staff      48213 Mar  7 14:05 notes.txt' "
                                "'01-05-99  10:30AM       <DIR>          pictures' "
                                "'total 12' | '" +
        std::string(std::getenv("AMB_BIN_DIR")) + "/listparse' --today 2000-06-08";
    // The command must finish with status 0 and leave the tool's output in out.
    ASSERT_EQ(amb::test::runCommand({"sh", "-c", command}, &out), 0);
    // Each input gives exactly one tab-separated line: 1 or 0 for whether an entry came out, the
    // kind as a number (2 for the file and 1 for the directory here), size, name, attributes and
    // date; the total line prints zeros and empty fields.
    EXPECT_EQ(out,
              "1\t2\t48213\tnotes.txt\t-rw-r--r--\t2000-03-07 14:05\n"
              "1\t1\t0\tpictures\t<DIR>\t1999-01-05 10:30\n"
              "0\t0\t0\t\t\t0000-00-00 00:00\n");
    // TZ=UTC0 is set for the tool itself so the modify fact gives 14:05; the cdir entry and the
    // junk line each still print the zero line, so output stays aligned with input.
    const std::string mlsd = "printf '%s\\r\\n%s\\n%s\\n' "
                             "'type=file;size=48213;modify=20000307140500;unix.mode=644; notes.txt' "
                             "'type=cdir; .' 'junk' | TZ=UTC0 '" +
        std::string(std::getenv("AMB_BIN_DIR")) + "/listparse' --mlsd";
    ASSERT_EQ(amb::test::runCommand({"sh", "-c", mlsd}, &out), 0);
    EXPECT_EQ(out,
              "1\t2\t48213\tnotes.txt\t-rw-r--r--\t2000-03-07 14:05\n"
              "0\t0\t0\t\t\t0000-00-00 00:00\n"
              "0\t0\t0\t\t\t0000-00-00 00:00\n");
}

}  // namespace
