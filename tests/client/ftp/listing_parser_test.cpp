#include "client/ftp/listing_parser.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/child_process.h"

namespace {

const TListingDate kToday{2000, 6, 8};

struct Case {
    std::string line;
    bool stored;
    TFTP_FileData entry;
};

TFTP_FileData Entry(uint8_t kind, int64_t size, std::string name, std::string attributes, TListingTime time)
{
    return {kind, size, std::move(name), std::move(attributes), time};
}

TEST(ListingParser, LinesAndTheirEntries)
{
    const TFTP_FileData none;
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
        {"12-31-99  11:45PM                1,024 read me.doc", true, none},
        {"01-05-99  13:30PM                 1024 bad.pm", true, none},
        {"+rw-r--r--   1 ann      staff         10 Mar  7 14:05 plus", false, none},
        {"prw-r--r--   1 ann      staff          0 Mar  7 14:05 fifo", false, none},
        {"-rw-r--r--   1 ann      staff        100 Mar  7 14:05 cr\rinside", false,
         Entry(kEntryFile, 100, "cr\rinside", "-rw-r--r--", {2000, 3, 7, 14, 5})},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AcceptListingLine(c.line), c.stored) << c.line;
        TFTP_FileData entry;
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
    struct Row {
        const char *line;
        bool directory, file, link;
    };
    const Row rows[] = {
        {"drwxr-xr-x   2 ann staff 512 Dec 24  1999 d", true, false, false},
        {"-rw-r--r--   1 ann staff 512 Dec 24  1999 f", false, true, false},
        {"lrwxrwxrwx   1 ann staff  11 Jan 15 09:30 l -> d", false, false, true},
        {"Lrwxrwxrwx   1 ann staff  11 Jan 15 09:30 l -> d", false, false, true},
        {"01-05-99  10:30AM   <Dir>   pictures", true, false, false},
        {"01-05-99  10:30AM    2048   data.bin", false, true, false},
        {"crw-r--r--   1 ann staff 512 Dec 24  1999 dev", false, false, false},
        {"total 4096 and some more text", false, false, false},
        {"d-short-line", false, false, false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(IsDirectoryLine(row.line), row.directory) << row.line;
        EXPECT_EQ(IsFileLine(row.line), row.file) << row.line;
        EXPECT_EQ(IsLinkLine(row.line), row.link) << row.line;
    }
    for (const char *bad : {"-rw-r--r-- 1 a b\x01 c", "-rw-r--r-- 1 a b\n c",
                            std::string("-rw-r--r-- 1 a b\0c", 18).c_str(), "-rw-r--r-- 1 a b\xFF c"})
        EXPECT_FALSE(AcceptListingLine(bad)) << bad;
}

TEST(ListingParser, ValidRemoteNames)
{
    for (const char *name : {"a b", ".profile", "中文", "a..b", "-"})
        EXPECT_TRUE(IsValidRemoteName(name)) << name;
    for (const char *name : {"", ".", "..", "a:b", "a\\b", "a/b", "a?", "*"})
        EXPECT_FALSE(IsValidRemoteName(name)) << name;
}

TEST(ListingParser, ListparseToolPrintsOneLinePerInput)
{
    std::string out;
    const std::string command = "printf '%s\\r\\n%s\\n%s\\n' "
                                "'-rw-r--r--   1 ann      staff      48213 Mar  7 14:05 notes.txt' "
                                "'01-05-99  10:30AM       <DIR>          pictures' "
                                "'total 12' | '" +
        std::string(std::getenv("AMB_BIN_DIR")) + "/listparse' --today 2000-06-08";
    ASSERT_EQ(amb::test::runCommand({"sh", "-c", command}, &out), 0);
    EXPECT_EQ(out,
              "1\t2\t48213\tnotes.txt\t-rw-r--r--\t2000-03-07 14:05\n"
              "1\t1\t0\tpictures\t<DIR>\t1999-01-05 10:30\n"
              "0\t0\t0\t\t\t0000-00-00 00:00\n");
}

}  // namespace
