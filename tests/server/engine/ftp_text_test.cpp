// Command-line parsing, virtual paths and listing lines, without sockets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>

#include "server/engine/ftp_command_line.h"
#include "server/engine/ftp_errors.h"
#include "server/engine/ftp_file_view.h"
#include "server/engine/ftp_listing.h"
#include "tests/support/temp_dir.h"

TEST(CommandLine, KeywordParametersAndTelnetCommands)
{
    struct Case {
        std::string line, keyword, params;
    } cases[] = {
        {"retr a b.txt", "RETR", "a b.txt"},
        {" \t cwd \t /x ", "CWD", "/x "},
        {"noop", "NOOP", ""},
        {"   ", "", ""},
        {"RETR/x", "RETR", "/x"},
        {"\xff\xf4\xff\xf2"
         "ABOR",
         "ABOR", ""},  // interrupt + synch before ABOR
        {"STOR a\xff\xff"
         "b",
         "STOR",
         "a\xff"
         "b"},  // an escaped 0xFF byte in a name
        {"x\xff", "X", ""},
    };
    for (const Case &c : cases) {
        const TFtpCommandLine cmd = ParseCommandLine(RemoveTelnetCommands(c.line));
        EXPECT_EQ(cmd.Keyword, c.keyword) << c.line;
        EXPECT_EQ(cmd.Params, c.params) << c.line;
    }
}

TEST(CommandLine, ListingOptionsAreSkipped)
{
    EXPECT_EQ(ListingPathParameter("-l"), "");
    EXPECT_EQ(ListingPathParameter("-la"), "");
    EXPECT_EQ(ListingPathParameter("-a -l /pub/x"), "/pub/x");
    EXPECT_EQ(ListingPathParameter("sub dir"), "sub dir");
    EXPECT_EQ(TrimBlanks("  x y \t"), "x y");
}

TEST(VirtualPath, NeverRisesAboveTheRoot)
{
    struct Case {
        std::string current, param, expected;
    } cases[] = {
        {"/", "", "/"},
        {"/a/b/", "", "/a/b"},
        {"/a/", "x.txt", "/a/x.txt"},
        {"/a/", "/x.txt", "/x.txt"},
        {"/a/", "../../../../etc/passwd", "/etc/passwd"},
        {"/", "..", "/"},
        {"/a/b/", "./../c//d/.", "/a/c/d"},
        {"/a/", "\\b\\c", "/b/c"},
        {"/a/", "//x", "/x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NormalizeVirtualPath(c.current, c.param), c.expected) << c.current << " + " << c.param;
    EXPECT_THROW(NormalizeVirtualPath("/", std::string("a\0b", 3)), EFtpCtrlSocketException);
}

TEST(VirtualPath, DirectoryChangesAndDotNotation)
{
    EXPECT_EQ(NewDirectoryFor("/", ".."), "/");
    EXPECT_EQ(NewDirectoryFor("/a/b/", ".."), "/a/");
    EXPECT_EQ(NewDirectoryFor("/a/", "b"), "/a/b/");
    EXPECT_EQ(NewDirectoryFor("/a/", "/c/"), "/c/");
    EXPECT_EQ(NewDirectoryFor("/a/", "."), "/a/");
    EXPECT_EQ(NewDirectoryFor("/a/", "b/.."), "/a/");
    EXPECT_EQ(NewDirectoryFor("/a/", "name."), "/a/name./");
    for (const char *refused : {"../x", "./", "/a/../b", "b/./c", "..\\x"}) {
        try {
            NewDirectoryFor("/a/", refused);
            ADD_FAILURE() << refused << " was accepted";
        } catch (const EFtpCtrlSocketException &e) {
            EXPECT_STREQ(e.what(), "Cannot accept relative path using dot notation");
        }
    }
}

TEST(FileView, LinksLeadingOutsideAreNotFollowed)
{
    amb::test::TempDir temp;
    const std::string home = temp.mkdir("home");
    temp.write("home/sub/a.txt", "a");
    temp.write("outside/secret.txt", "s");
    ASSERT_EQ(symlink((temp.path() + "outside").c_str(), (home + "/out").c_str()), 0);
    ASSERT_EQ(symlink((temp.path() + "outside/secret.txt").c_str(), (home + "/secret").c_str()), 0);
    ASSERT_EQ(symlink("sub/a.txt", (home + "/inside").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent/x", (home + "/dangling").c_str()), 0);

    const std::string root = TFtpFileView::CanonicalRoot(home + "/");
    ASSERT_FALSE(root.empty());
    const TFtpFileView view(root);
    EXPECT_EQ(view.TargetPath("/inside"), root + "/sub/a.txt");
    EXPECT_EQ(view.TargetPath("/sub/new.txt"), root + "/sub/new.txt");
    EXPECT_EQ(view.TargetPath("/"), root);
    EXPECT_EQ(view.EntryPath("/secret"), root + "/secret");  // the link itself, for DELE or RNFR
    for (const char *escape : {"/out", "/out/secret.txt", "/out/new.txt", "/secret", "/dangling"})
        EXPECT_THROW(view.TargetPath(escape), EFtpCtrlSocketException) << escape;
    EXPECT_THROW(view.EntryPath("/out/secret.txt"), EFtpCtrlSocketException);
    EXPECT_THROW(view.EntryPath("/"), EFtpCtrlSocketException);
    EXPECT_TRUE(view.Contains(root + "/x"));
    EXPECT_FALSE(view.Contains(root + "x"));
}

TEST(Listing, LineFormat)
{
    const time_t now = time(nullptr);
    struct tm today { };
    localtime_r(&now, &today);
    struct tm march { };
    march.tm_year = today.tm_year;
    march.tm_mon = 2;
    march.tm_mday = 5;
    march.tm_hour = 14;
    march.tm_min = 7;
    march.tm_isdst = -1;
    TFtpDirEntry setup{"SETUP.EXE", false, true, 1234, mktime(&march)};
    EXPECT_EQ(ListLine(setup, today.tm_year + 1900),
              "-r-xr-xr-x   1 ftp      ftp         1234 Mar 05 14:07 SETUP.EXE\r\n");
    struct tm old { };
    old.tm_year = 99;
    old.tm_mon = 11;
    old.tm_mday = 31;
    old.tm_hour = 12;
    old.tm_isdst = -1;
    TFtpDirEntry dir{"OLD", true, false, 0, mktime(&old)};
    EXPECT_EQ(ListLine(dir, today.tm_year + 1900), "drw-rw-rw-   1 ftp      ftp            0 Dec 31  1999 OLD\r\n");
    TFtpDirEntry huge{"big.iso", false, false, 5000000000LL, mktime(&old)};
    EXPECT_EQ(ListLine(huge, 2000), "-rw-rw-rw-   1 ftp      ftp   5000000000 Dec 31  1999 big.iso\r\n");
}

TEST(Listing, HiddenEntriesAndNothingFound)
{
    const std::vector<TFtpDirEntry> entries = {{".", true}, {"..", true}, {".profile"}, {"a"}};
    EXPECT_EQ(BuildListing(entries, false, "/x/*.*"), ".\r\n..\r\n.profile\r\na\r\n");
    const std::string detailed = BuildListing(entries, true, "/x/*.*");
    EXPECT_EQ(detailed.find(".profile"), std::string::npos);
    EXPECT_NE(detailed.find(" a\r\n"), std::string::npos);
    EXPECT_EQ(BuildListing({{".", true}, {"..", true}}, true, "/DIR/*.*"), "/DIR/*.* not found\r\n");
    EXPECT_EQ(BuildListing({}, false, "/missing"), "/missing not found\r\n");
}
