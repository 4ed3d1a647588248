// Command-line parsing, virtual paths and listing lines, without sockets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "server/engine/ftp_command_line.h"
#include "server/engine/ftp_errors.h"
#include "server/engine/ftp_file_view.h"
#include "server/engine/ftp_listing.h"
#include "tests/support/temp_dir.h"

// Each line passes through RemoveTelnetCommands and then ParseCommandLine. The cases show that the
// keyword is upper-cased and may end at '/', that leading blanks and tabs are skipped, and that
// the parameters keep trailing blanks. A doubled 0xFF becomes one byte, and a lone trailing 0xFF
// is dropped.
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
    // Leading options that start with '-' are removed, leaving only the path. A parameter without
    // a dash keeps its inner blanks.
    EXPECT_EQ(ListingPathParameter("-l"), "");
    EXPECT_EQ(ListingPathParameter("-la"), "");
    EXPECT_EQ(ListingPathParameter("-a -l /pub/x"), "/pub/x");
    EXPECT_EQ(ListingPathParameter("sub dir"), "sub dir");
    EXPECT_EQ(TrimBlanks("  x y \t"), "x y");
}

// An empty parameter gives the current directory without its trailing slash, and an absolute
// parameter replaces the current directory. ".." stops at the root, backslashes act as separators,
// and repeated slashes collapse.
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
    // An embedded NUL byte throws instead of producing a path.
    EXPECT_THROW(NormalizeVirtualPath("/", std::string("a\0b", 3)), EFtpCtrlSocketException);
}

// The results keep a trailing slash. A lone "." or "..", and "b/..", are accepted, and "name." is
// an ordinary name.
TEST(VirtualPath, DirectoryChangesAndDotNotation)
{
    EXPECT_EQ(NewDirectoryFor("/", ".."), "/");
    EXPECT_EQ(NewDirectoryFor("/a/b/", ".."), "/a/");
    EXPECT_EQ(NewDirectoryFor("/a/", "b"), "/a/b/");
    EXPECT_EQ(NewDirectoryFor("/a/", "/c/"), "/c/");
    EXPECT_EQ(NewDirectoryFor("/a/", "."), "/a/");
    EXPECT_EQ(NewDirectoryFor("/a/", "b/.."), "/a/");
    EXPECT_EQ(NewDirectoryFor("/a/", "name."), "/a/name./");
    // Every refused form must throw this exception with exactly this message; a normal return is a
    // test failure.
    for (const char *refused : {"../x", "./", "/a/../b", "b/./c", "..\\x"}) {
        try {
            NewDirectoryFor("/a/", refused);
            ADD_FAILURE() << refused << " was accepted";
        } catch (const EFtpCtrlSocketException &e) {
            EXPECT_STREQ(e.what(), "Cannot accept relative path using dot notation");
        }
    }
}

// The local path an entry reference stands for, read back through /proc.
std::string RefPath(const TFtpEntryRef &ref)
{
    // The /proc/self/fd link gives the real directory the descriptor refers to, with any links
    // already resolved. Name is appended unless it is empty, in which case the reference is the
    // folder itself.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", ref.Folder.Get());
    const std::string folder = std::filesystem::read_symlink(link).string();
    return ref.Name.empty() ? folder : folder + "/" + ref.Name;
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
    // Seen from sub, "../../.." would climb above the home directory.
    ASSERT_EQ(symlink("../../..", (home + "/sub/up").c_str()), 0);
    ASSERT_EQ(symlink((home + "/sub").c_str(), (home + "/abs").c_str()), 0);

    const TFtpFileView view = TFtpFileView::Open(home + "/");
    ASSERT_TRUE(view.Valid());
    const std::string root = view.Root();
    EXPECT_EQ(RefPath(view.Target("/inside")), root + "/sub/a.txt");
    EXPECT_EQ(RefPath(view.Target("/sub/new.txt")), root + "/sub/new.txt");
    EXPECT_EQ(RefPath(view.Target("/")), root);
    EXPECT_EQ(RefPath(view.Target("/abs/a.txt")), root + "/sub/a.txt");  // an absolute link into the home
    EXPECT_EQ(RefPath(view.Target("/sub/up/sub/a.txt")), root + "/sub/a.txt");  // ".." stops at the home
    EXPECT_EQ(RefPath(view.Entry("/secret")), root + "/secret");  // the link itself, for DELE or RNFR
    // A missing parent directory is reported through Error as ENOENT rather than thrown.
    EXPECT_EQ(view.Target("/missing/x").Error, ENOENT);
    // Links that leave the home directory, a dangling link and the ".upload-x.part" name all throw
    // instead of resolving.
    for (const char *escape : {"/out", "/out/secret.txt", "/out/new.txt", "/secret", "/dangling", "/.upload-x.part"})
        EXPECT_THROW(view.Target(escape), EFtpCtrlSocketException) << escape;
    EXPECT_THROW(view.Entry("/out/secret.txt"), EFtpCtrlSocketException);
    // Entry refuses the root itself.
    EXPECT_THROW(view.Entry("/"), EFtpCtrlSocketException);
    const TFtpFileView empty;
    EXPECT_THROW(empty.Target("/"), EFtpCtrlSocketException);  // before login nothing resolves
    EXPECT_THROW(TFtpFileView::Open("").Target("/etc/passwd"), EFtpCtrlSocketException);
}

TEST(Listing, LineFormat)
{
    // Today's year is passed as the current year. A date in that year shows its time, and the 1999
    // date shows its year in the same column.
    const time_t now = time(nullptr);
    struct tm today { };
    localtime_r(&now, &today);
    struct tm march { };
    march.tm_year = today.tm_year;
    march.tm_mon = 2;
    march.tm_mday = 5;
    march.tm_hour = 14;
    march.tm_min = 7;
    // With tm_isdst set to -1, mktime decides daylight saving itself, so the listed local time
    // stays 14:07.
    march.tm_isdst = -1;
    // With the third field true, the mode reads r-xr-xr-x; the entries below have it false and
    // show rw-rw-rw-.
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
    // A size beyond 32 bits still prints in full, and the column shrinks its padding to fit it.
    EXPECT_EQ(ListLine(huge, 2000), "-rw-rw-rw-   1 ftp      ftp   5000000000 Dec 31  1999 big.iso\r\n");
}

TEST(Listing, HiddenEntriesAndNothingFound)
{
    const std::vector<TFtpDirEntry> entries = {{".", true}, {"..", true}, {".profile"}, {"a"}};
    // The names style keeps dot-files such as .profile but drops "." and "..".
    EXPECT_EQ(BuildListing(entries, TFtpListingStyle::Names, "/x/*.*"), ".profile\r\na\r\n");
    // The lines style hides every name starting with a dot, while AllLines shows them, ".."
    // included.
    const std::string detailed = BuildListing(entries, TFtpListingStyle::Lines, "/x/*.*");
    EXPECT_EQ(detailed.find(".profile"), std::string::npos);
    EXPECT_NE(detailed.find(" a\r\n"), std::string::npos);
    const std::string all = BuildListing(entries, TFtpListingStyle::AllLines, "/x/*.*");
    EXPECT_NE(all.find(" .profile\r\n"), std::string::npos);
    EXPECT_NE(all.find(" ..\r\n"), std::string::npos);
    // When nothing is left to show, the listing is the pattern followed by " not found".
    EXPECT_EQ(BuildListing({{".", true}, {"..", true}}, TFtpListingStyle::Lines, "/DIR/*.*"), "/DIR/*.* not found\r\n");
    EXPECT_EQ(BuildListing({}, TFtpListingStyle::Names, "/missing"), "/missing not found\r\n");
    // A name with a line end cannot forge a listing line.
    EXPECT_EQ(BuildListing({{"x\r\n-rw evil"}}, TFtpListingStyle::Names, "/"),
              "x?"
              "?-rw evil\r\n");
    // In the lines style too, the only LF is the last character of the listing.
    EXPECT_EQ(BuildListing({{"x\r\nevil"}}, TFtpListingStyle::Lines, "/").find('\n'),
              BuildListing({{"x\r\nevil"}}, TFtpListingStyle::Lines, "/").size() - 1);
}
