// Exact exchanges with the engine on 127.0.0.1: login, replies, folders,
// listings, uploads, limits and confinement to the home folder.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPointer>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tests/server/engine/engine_fixture.h"

namespace fs = std::filesystem;
using amb::test::readFile;

namespace {

// Sets both the access time and the modification time of path to `when`, in whole seconds.
// AT_SYMLINK_NOFOLLOW changes a symbolic link's own times rather than its target's. ASSERT_EQ in a
// void helper only returns from the helper, so the calling test keeps running after a failure
// here.
void SetModified(const std::string &path, time_t when)
{
    // The first timespec is the access time and the second is the modification time. Setting the
    // nanoseconds to zero keeps the listed times free of any sub-second part.
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Turns calendar fields in the local time zone into a time_t, taking a 1-based month and a full
// year. For example, LocalTime(1999, 12, 31, 12, 0) passes tm_year 99 and tm_mon 11 to mktime.
time_t LocalTime(int year, int month, int day, int hour, int minute)
{
    struct tm t { };
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // -1 lets mktime decide from the zone rules whether daylight saving applies on that date, so
    // the wall-clock hour given is the one that is kept.
    t.tm_isdst = -1;
    return mktime(&t);
}

// Checks only the top level of folder. It returns true as soon as one entry name starts with
// ".upload-", which the tests treat as a temporary file left behind by an upload.
bool HasLeftovers(const std::string &folder)
{
    for (const auto &entry : fs::directory_iterator(folder)) {
        // rfind with start position 0 can only match at index 0, so this is a starts-with test.
        if (entry.path().filename().string().rfind(".upload-", 0) == 0)
            return true;
    }
    return false;
}

}  // namespace

// One session runs through the commands in order. The commands before USER/PASS show which ones
// need a login and which answer without one. Later lines then check the parsing of keywords,
// parameters and numbers once the session is logged in.
TEST_F(EngineTest, LoginOrderAndSimpleCommands)
{
    RunClient([&] {
        FtpTestClient c(port);
        // Only the start of the banner is compared, because the text after "Connect Time: " is not
        // fixed by this test.
        EXPECT_EQ(c.Banner().rfind("220 Ambrel Server V1.0b Beta ready., Connect Time: ", 0), 0u) << c.Banner();
        // The order matters: "PASS wrong" must fail after a valid USER, and PWD is refused until
        // the later "PASS secret" succeeds. Extra spaces around the user name are dropped.
        // Keywords are matched without regard to case ("noop", "TYPE i"). "REST 0" is refused,
        // while an offset beyond 32 bits is accepted. The bytes that come before "noop" are
        // skipped.
        const std::pair<std::string, std::string> exchanges[] = {
            {"PASS x", "503 Login with USER first."},
            {"LIST", "530 Please login with USER and PASS."},
            {"MDTM a.txt", "530 Please login with USER and PASS."},
            {"NOOP hi", "200 Ok. Parameter was 'hi'."},
            {"STRU F", "200 Ok. STRU parameter 'F' ignored."},
            {"ABOR", "225 ABOR command successful."},
            {"foo", "500 'FOO': command not understood."},
            {"   ", "500 '': command not understood."},
            {"USER user", "331 Password required for user."},
            {"PASS wrong", "530 Login incorrect."},
            {"PWD", "530 Please login with USER and PASS."},
            {"USER  user ", "331 Password required for user."},
            {"PASS secret", "230 User user logged in."},
            {"PWD", "257 \"/\" is current directory."},
            {"XPWD", "257 \"/\" is current directory."},
            {"TYPE i", "200 Type set to i."},
            {"TYPE A", "200 Type set to A."},
            {"TYPE E", "500 'TYPE E': command not understood."},
            {"SYST", "215 UNIX Type: L8"},
            {"REST 0", "501 Required byte offset parameter bad or missing."},
            {"REST abc", "501 Syntax error in parameter: 'abc' is not a valid integer value."},
            {"REST 5000000000", "350 REST supported. Ready to resume at byte offset 5000000000."},
            {"\xff\xf4\xff\xf2noop x", "200 Ok. Parameter was 'x'."},
            {"DELE", "501 Syntax error in parameter."},
            {"RNFR", "501 Syntax error is parameter."},
            {"MDTM", "501 Syntax error in MDTM parameter."},
            {"SIZE", "501 Syntax error in parameter."},
        };
        // The `<<` text names the failing command, so one broken reply does not hide which
        // exchange it was.
        for (const auto &[command, answer] : exchanges)
            EXPECT_EQ(c.Command(command), answer) << command;
        EXPECT_EQ(c.Command("QUIT"), "221 Goodbye.");
        // After the 221 reply the server closes the control connection itself, and WaitForClose
        // reports that.
        EXPECT_TRUE(c.WaitForClose());
    });
}

// The virtual root is the home folder. ".." at the root stays at "/", any other dot notation is
// refused, and a link counts only when its target lies inside home. A link that is followed is
// shown by its own name ("/in/"), and CDUP from it goes back to the link's parent.
TEST_F(EngineTest, ChangingDirectoryStaysInsideHome)
{
    temp.mkdir("home/sub/deep");
    // "out" is an absolute link to the folder beside home, so following it would leave the home
    // folder.
    ASSERT_EQ(symlink(outside.c_str(), (home + "out").c_str()), 0);
    // "in" is a relative link that resolves to home/sub, which stays inside home and is accepted.
    ASSERT_EQ(symlink("sub", (home + "in").c_str()), 0);
    RunClient([&] {
        FtpTestClient c(port);
        c.Login();
        const std::pair<std::string, std::string> exchanges[] = {
            {"CWD ..", "250 CWD command successful. \"/\" is current directory."},
            {"CWD ../x", "501 CWD failed. Cannot accept relative path using dot notation"},
            {"CWD /sub/../sub", "501 CWD failed. Cannot accept relative path using dot notation"},
            {"CWD missing", "501 CWD failed. No permission"},
            {"CWD out", "501 CWD failed. No permission"},
            {"CWD sub", "250 CWD command successful. \"/sub/\" is current directory."},
            {"CWD deep", "250 CWD command successful. \"/sub/deep/\" is current directory."},
            {"PWD", "257 \"/sub/deep/\" is current directory."},
            {"CDUP", "250 CWD command successful. \"/sub/\" is current directory."},
            {"CWD \\sub\\deep", "250 CWD command successful. \"/sub/deep/\" is current directory."},
            {"CWD /", "250 CWD command successful. \"/\" is current directory."},
            {"CWD in", "250 CWD command successful. \"/in/\" is current directory."},
            {"CDUP", "250 CWD command successful. \"/\" is current directory."},
            {"CDUP", "250 CWD command successful. \"/\" is current directory."},
        };
        for (const auto &[command, answer] : exchanges)
            EXPECT_EQ(c.Command(command), answer) << command;
    });
}

// Every file command is tried against a link that leads outside, and against a relative path that
// climbs out of the root. The checks after RunClient then confirm on disk that nothing outside
// changed.
TEST_F(EngineTest, FileCommandsCannotReachOutsideHome)
{
    temp.write("outside/secret.txt", "secret");
    temp.write("home/a.txt", "a");
    ASSERT_EQ(symlink(outside.c_str(), (home + "out").c_str()), 0);
    // "secret" is a file link whose target lies outside. It is used to show that reading its size,
    // time or content is refused, while deleting removes only the link.
    ASSERT_EQ(symlink((outside + "secret.txt").c_str(), (home + "secret").c_str()), 0);
    RunClient([&] {
        FtpTestClient c(port);
        c.Login();
        const std::pair<std::string, std::string> exchanges[] = {
            {"SIZE out/secret.txt", "550 Command failed: No permission."},
            {"SIZE ../outside/secret.txt", "550 Command failed: File not found."},
            {"MDTM secret", "550 Command failed: No permission."},
            {"RETR out/secret.txt", "501 Cannot RETR. No permission"},
            {"RETR secret", "501 Cannot RETR. No permission"},
            {"STOR out/new.txt", "501 Cannot STOR. No permission"},
            {"APPE out/secret.txt", "550 APPE failed."},
            {"DELE out/secret.txt", "501 No permission"},
            {"RNFR out/secret.txt", "501 No permission"},
            {"RNFR a.txt", "350 File exists, ready for destination name."},
            {"RNTO out/a.txt", "501 No permission"},
            {"MKD out/newdir", "550 'No permission': can't create directory."},
            {"RMD out/x", "501 No permission"},
            {"RMD /", "501 No permission"},
            {"RNFR /", "501 No permission"},
        };
        for (const auto &[command, answer] : exchanges)
            EXPECT_EQ(c.Command(command), answer) << command;
        std::string first, last;
        // A refused LIST sends no data, and its first answer already carries the 451.
        EXPECT_EQ(c.Receive("LIST out", &first, &last), "");
        EXPECT_EQ(first, "451 Failed: No permission.");
        // "../.." from the root stays at the root. Both links point outside, so neither is listed
        // and only a.txt remains.
        EXPECT_EQ(c.Receive("NLST ../..", &first, &last), "a.txt\r\n");  // links leading outside are not listed
        EXPECT_EQ(c.Receive("RETR ../outside/secret.txt", &first, &last), "");
        // The climbing path is resolved against the virtual root, so it names
        // "/outside/secret.txt" inside home, which does not exist.
        EXPECT_EQ(last, "501 Cannot RETR. Cannot open file \"/outside/secret.txt\". No such file or directory");
        EXPECT_EQ(c.Command("DELE secret"), "250 File '/secret' deleted.");  // the link, not its target
    });
    EXPECT_EQ(readFile(outside + "secret.txt"), "secret");
    // Exactly one entry, secret.txt, remains outside. So no STOR, MKD or RNTO created anything
    // there, and DELE did not remove the link's target.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(home + "a.txt"));
}

TEST_F(EngineTest, ListingsInTheLineFormat)
{
    temp.write("home/SETUP.EXE", std::string(1234, 'x'));
    temp.write("home/.hidden", "h");
    temp.mkdir("home/OLD");
    const time_t now = time(nullptr);
    struct tm today { };
    localtime_r(&now, &today);
    const int year = today.tm_year + 1900;
    // The current year is used so that the expected line shows "14:07" in place of a year.
    SetModified(home + "SETUP.EXE", LocalTime(year, 3, 5, 14, 7));
    // 1999 is outside the current year, so its lines show " 1999" in the time column.
    SetModified(home + "OLD", LocalTime(1999, 12, 31, 12, 0));
    SetModified(home + ".hidden", LocalTime(1999, 12, 31, 12, 0));
    // The expected lines show the .EXE file with execute bits and the plain file without them, and
    // the directory as "drw-rw-rw-" with size 0.
    const std::string hidden = "-rw-rw-rw-   1 ftp      ftp            1 Dec 31  1999 .hidden\r\n";
    const std::string setup = "-rwxrwxrwx   1 ftp      ftp         1234 Mar 05 14:07 SETUP.EXE\r\n";
    const std::string old = "drw-rw-rw-   1 ftp      ftp            0 Dec 31  1999 OLD\r\n";
    RunClient([&] {
        FtpTestClient c(port);
        c.Login();
        std::string first, last;
        EXPECT_EQ(c.Receive("LIST", &first, &last), old + setup);
        EXPECT_EQ(first, "150 Opening data connection for directory list.");
        EXPECT_EQ(last, "226 File sent ok");
        EXPECT_EQ(c.Receive("LIST -la"), hidden + old + setup);  // hidden entries on request
        EXPECT_EQ(c.Receive("LIST -a /"), hidden + old + setup);
        // "*.exe" does not match "SETUP.EXE", while "*.EXE" on the next line does, so pattern
        // matching keeps case.
        EXPECT_EQ(c.Receive("LIST -l *.exe"), "/*.exe not found\r\n");
        EXPECT_EQ(c.Receive("LIST *.EXE"), setup);
        EXPECT_EQ(c.Receive("LIST SETUP.EXE"), setup);
        // Naming a folder lists its contents. OLD is empty, so the reply in the data is the
        // not-found line with "*.*" appended.
        EXPECT_EQ(c.Receive("LIST OLD"), "/OLD/*.* not found\r\n");
        EXPECT_EQ(c.Receive("LIST missing"), "/missing not found\r\n");
        EXPECT_EQ(c.Receive("NLST"), ".hidden\r\nOLD\r\nSETUP.EXE\r\n");
        // NLST leaves out "." and ".." even with -a, so an empty folder still gives the not-found
        // line. LIST -a, checked next, does include them.
        EXPECT_EQ(c.Receive("NLST -a OLD"), "/OLD/*.* not found\r\n");  // never "." or ".."
        const std::string dots = c.Receive("LIST -a OLD");
        EXPECT_NE(dots.find(" .\r\n"), std::string::npos);
        EXPECT_NE(dots.find(" ..\r\n"), std::string::npos);
        EXPECT_EQ(c.Command("CWD OLD").substr(0, 4), "250 ");
        // After CWD, a LIST without a path works on the current folder, while "LIST /" still lists
        // the root.
        EXPECT_EQ(c.Receive("LIST"), "/OLD/*.* not found\r\n");
        EXPECT_EQ(c.Receive("LIST /"), old + setup);
    });
}

// SIZE accepts a pattern and refuses a folder as not found. MDTM reports the time in UTC with
// milliseconds, whatever the local zone says, and it accepts ".." inside a path, which CWD
// refuses.
TEST_F(EngineTest, SizeAndModificationTime)
{
    temp.write("home/a.txt", std::string(300, 'a'));
    temp.mkdir("home/dir");
    setenv("TZ", "Europe/Berlin", 1);  // a zone with daylight saving: the answer must not move
    tzset();
    SetModified(home + "a.txt", 1593604800);  // 2020-07-01 12:00:00 UTC
    RunClient([&] {
        FtpTestClient c(port);
        c.Login();
        EXPECT_EQ(c.Command("SIZE a.txt"), "213 300");
        EXPECT_EQ(c.Command("SIZE *.txt"), "213 300");
        EXPECT_EQ(c.Command("SIZE dir"), "550 Command failed: File not found.");
        // The modification time was set as a UTC instant, and the answer keeps 12:00:00 even
        // though the zone set above is two hours ahead in July.
        EXPECT_EQ(c.Command("MDTM a.txt"), "213 20200701120000.000");
        EXPECT_EQ(c.Command("MDTM /dir/../a.txt"), "213 20200701120000.000");
        EXPECT_EQ(c.Command("MDTM dir"), "550 '/dir': no such file or directory.");
        EXPECT_EQ(c.Command("MDTM nothing"), "550 '/nothing': no such file or directory.");
    });
    // Restores the default zone for the tests that follow. tzset must run again for the C library
    // to drop the zone it loaded before.
    unsetenv("TZ");
    tzset();
}

// Covers STOR, APPE and REST on uploads and downloads, followed by RNFR/RNTO, MKD, RMD and DELE,
// in order on one session. Each step depends on the files left by the steps before it.
TEST_F(EngineTest, UploadsAppendsAndResumes)
{
    const std::string original(300, 'o');
    temp.write("home/three.bin", original);
    RunClient([&] {
        FtpTestClient c(port);
        c.Login();
        std::string first;
        EXPECT_EQ(c.Send("STOR new.txt", "hello", &first), "226 File received ok");
        EXPECT_EQ(first, "150 Opening data connection for new.txt.");
        EXPECT_EQ(c.Send("APPE grow.txt", "abc", &first), "226 File received ok");
        // APPE reports the current size as its offset: 0 for the new file, then 3 after "abc",
        // giving "abcdef".
        EXPECT_EQ(first, "150 APPE supported.  Ready to append file \"grow.txt\" at offset 0.");
        EXPECT_EQ(c.Send("APPE grow.txt", "def", &first), "226 File received ok");
        EXPECT_EQ(first, "150 APPE supported.  Ready to append file \"grow.txt\" at offset 3.");
        // REST 100 applies to the next STOR. The file keeps its first 100 bytes, the 50 new ones
        // follow, and the old tail is dropped, as the check after RunClient shows.
        EXPECT_EQ(c.Command("REST 100"), "350 REST supported. Ready to resume at byte offset 100.");
        EXPECT_EQ(c.Send("STOR three.bin", std::string(50, 'n')), "226 File received ok");
        EXPECT_EQ(c.Send("STOR empty.txt", ""), "226 File received ok");
        EXPECT_EQ(c.Send("STOR new.txt", "replaced"), "226 File received ok");
        EXPECT_EQ(c.Command("REST 2"), "350 REST supported. Ready to resume at byte offset 2.");
        std::string last;
        // REST 2 skips the first two bytes of "replaced", so "placed" is sent.
        EXPECT_EQ(c.Receive("RETR new.txt", &first, &last), "placed");
        EXPECT_EQ(first, "150 Opening data connection for new.txt.");
        EXPECT_EQ(last, "226 File sent ok");
        EXPECT_EQ(c.Receive("RETR new.txt"), "replaced");  // the offset served one transfer only
        EXPECT_EQ(c.Command("RNFR new.txt"), "350 File exists, ready for destination name.");
        // RNTO refuses an existing destination. The earlier RNFR still holds for the next RNTO,
        // which succeeds.
        EXPECT_EQ(c.Command("RNTO grow.txt"), "553 '/grow.txt': file already exists.");
        EXPECT_EQ(c.Command("RNTO renamed.txt"), "250 File '/new.txt' renamed to '/renamed.txt'.");
        EXPECT_EQ(c.Command("MKD d"), "257 '/d': directory created.");
        EXPECT_EQ(c.Command("MKD d"), "550 '/d': file or directory already exists.");
        EXPECT_EQ(c.Command("RNFR d"), "350 File exists, ready for destination name.");
        EXPECT_EQ(c.Command("RNTO e"), "250 File '/d' renamed to '/e'.");
        // DELE removes only files, so it refuses the folder "e", which RMD then removes.
        EXPECT_EQ(c.Command("DELE e"), "550 '/e': no such file or directory.");
        EXPECT_EQ(c.Command("RMD e"), "250 '/e': directory removed.");
        EXPECT_EQ(c.Command("RMD e"), "550 '/e': no such directory.");
        EXPECT_EQ(c.Command("DELE renamed.txt"), "250 File '/renamed.txt' deleted.");
        EXPECT_EQ(c.Command("DELE renamed.txt"), "550 '/renamed.txt': no such file or directory.");
    });
    EXPECT_EQ(readFile(home + "grow.txt"), "abcdef");
    // Worked: 300 'o' bytes, kept up to offset 100, then 50 'n' bytes, give a file of 150 bytes.
    EXPECT_EQ(readFile(home + "three.bin"), original.substr(0, 100) + std::string(50, 'n'));
    EXPECT_EQ(readFile(home + "empty.txt"), "");
    // No temporary ".upload-" file is left after the uploads and the overwrite.
    EXPECT_FALSE(HasLeftovers(home));
}

// Every permission event is set to refuse. Each command then answers with its own refusal text,
// and the checks after RunClient confirm the files on disk are unchanged.
TEST_F(EngineTest, RefusedPermissionsAnswerPerCommand)
{
    temp.write("home/a.txt", "a");
    temp.mkdir("home/dir");
    auto refuse = [](TFtpServer &, TFtpCtrlSocket &, std::string &, bool &allowed) { allowed = false; };
    server.OnValidatePut = refuse;
    server.OnValidateGet = refuse;
    server.OnValidateDele = refuse;
    server.OnValidateRnFr = refuse;
    server.OnValidateRnTo = refuse;
    server.OnMakeDirectory = [](TFtpServer &, TFtpCtrlSocket &, const std::string &, bool &allowed) {
        allowed = false;
    };
    server.OnChangeDirectory = [](TFtpServer &, TFtpCtrlSocket &, const std::string &, bool &allowed) {
        allowed = false;
    };
    RunClient([&] {
        FtpTestClient c(port);
        c.Login();
        const std::pair<std::string, std::string> exchanges[] = {
            {"STOR b.txt", "501 Permission Denied"},
            {"APPE a.txt", "500 Cannot APPE."},
            {"RETR a.txt", "500 Cannot RETR."},
            {"DELE a.txt", "500 Cannot DELE."},
            {"RNFR a.txt", "500 Cannot RNFR."},
            {"RNTO b.txt", "500 Cannot RNTO."},
            {"MKD new", "550 '/new': can't create directory."},
            {"RMD dir", "550 '/dir': can't remove directory."},
            {"CWD dir", "501 CWD failed. No permission"},
        };
        for (const auto &[command, answer] : exchanges)
            EXPECT_EQ(c.Command(command), answer) << command;
    });
    EXPECT_TRUE(fs::exists(home + "a.txt"));
    EXPECT_TRUE(fs::exists(home + "dir"));
    EXPECT_FALSE(fs::exists(home + "b.txt"));
}

// Sessions of one home folder share its descriptor, but a session that logs
// in after the folder was replaced gets the new one; the earlier session
// keeps the folder it started in.
TEST_F(EngineTest, ASessionGetsTheHomeFolderThatIsThereAtItsLogin)
{
    temp.write("home/old.txt", "old");
    RunClient([&] {
        FtpTestClient first(port);
        first.Login();
        FtpTestClient second(port);
        second.Login();
        EXPECT_EQ(second.Command("SIZE old.txt"), "213 3");
        // The folder that the first two sessions are using is moved aside, and a new folder with
        // other contents appears at the same path.
        fs::rename(home, temp.path() + "home-before");
        temp.write("home/new.txt", "newer");
        FtpTestClient third(port);
        third.Login();
        // The third session logs in after the move, so it sees only the new folder.
        EXPECT_EQ(third.Command("SIZE new.txt"), "213 5");
        EXPECT_EQ(third.Command("SIZE old.txt"), "550 Command failed: File not found.");
        // The first session logged in before the move and still resolves names inside the moved
        // folder.
        EXPECT_EQ(first.Command("SIZE old.txt"), "213 3");
    });
}

// An application that sets no permission handler serves reads and refuses
// every change.
TEST_F(EngineTest, WithoutHandlersReadingIsAllowedAndChangingRefused)
{
    temp.write("home/a.txt", "a");
    temp.mkdir("home/dir");
    // Clears the handlers that the fixture set, and OnValidateGet as well, so every permission
    // decision falls to the engine's preset.
    for (TFtpSrvValidateXferEvent *event : {&server.OnValidatePut, &server.OnValidateDele, &server.OnValidateRnFr,
                                            &server.OnValidateRnTo, &server.OnValidateGet})
        *event = nullptr;
    server.OnMakeDirectory = nullptr;
    server.OnChangeDirectory = nullptr;
    RunClient([&] {
        FtpTestClient c(port);
        c.Login();
        const std::pair<std::string, std::string> exchanges[] = {
            {"STOR b.txt", "501 Permission Denied"},
            {"APPE a.txt", "500 Cannot APPE."},
            {"DELE a.txt", "500 Cannot DELE."},
            {"RNFR a.txt", "500 Cannot RNFR."},
            {"RNTO b.txt", "500 Cannot RNTO."},
            {"MKD new", "550 '/new': can't create directory."},
            {"RMD dir", "550 '/dir': can't remove directory."},
            {"CWD dir", "250 CWD command successful. \"/dir/\" is current directory."},
            {"CDUP", "250 CWD command successful. \"/\" is current directory."},
            {"SIZE a.txt", "213 1"},
        };
        for (const auto &[command, answer] : exchanges)
            EXPECT_EQ(c.Command(command), answer) << command;
        EXPECT_EQ(c.Receive("RETR a.txt"), "a");
    });
    // a.txt still holds its content and no new file or folder exists, so every refused change left
    // the disk as it was.
    EXPECT_EQ(readFile(home + "a.txt"), "a");
    EXPECT_TRUE(fs::exists(home + "dir"));
    EXPECT_FALSE(fs::exists(home + "b.txt"));
    EXPECT_FALSE(fs::exists(home + "new"));
}

TEST_F(EngineTest, OverlongLinesAreAnsweredAndTheSessionGoesOn)
{
    RunClient([&] {
        FtpTestClient c(port);
        c.Login();
        // A line of 100000 characters is refused as a whole. The next command is read normally, so
        // the rest of the long line was not taken as a command.
        EXPECT_EQ(c.Command("NOOP " + std::string(100000, 'x')), "500 Command line too long.");
        EXPECT_EQ(c.Command("NOOP after"), "200 Ok. Parameter was 'after'.");
        // A whole Linux path fits and is used as sent, never cut.
        const std::string longPath = "/" + std::string(200, 'd') + "/" + std::string(3800, 'f');
        // The path has 4002 characters. MDTM repeats it in full in its answer, which shows that it
        // was not shortened.
        EXPECT_EQ(c.Command("SIZE " + longPath), "550 Command failed: File not found.");
        EXPECT_EQ(c.Command("MDTM " + longPath), "550 '" + longPath + "': no such file or directory.");

        // During a transfer the answer waits for the transfer's own closing answer.
        const std::string pasv = c.Command("PASV");
        int h[6] = {};
        ASSERT_EQ(std::sscanf(pasv.c_str(), "227 Entering Passive Mode (%d,%d,%d,%d,%d,%d).", &h[0], &h[1], &h[2],
                              &h[3], &h[4], &h[5]),
                  6);
        // The 150 answer comes before the data connection exists. The pipelined lines below are
        // therefore read while the listing is still waiting.
        EXPECT_EQ(c.Command("NLST"), "150 Opening data connection for directory list.");
        c.SendRaw("NOOP " + std::string(20000, 'y') + "\r\nNOOP next\r\n");
        const int data = ConnectTcp(h[4] * 256 + h[5]);
        // The home folder is empty in this test, so the listing holds only the not-found line.
        EXPECT_EQ(ReadToEnd(data), "/*.* not found\r\n");
        close(data);
        // The answers come in the order the lines were sent: first the transfer's 226, then the
        // overlong line's 500, then the NOOP.
        EXPECT_EQ(c.ReadAnswer(), "226 File sent ok");
        EXPECT_EQ(c.ReadAnswer(), "500 Command line too long.");
        EXPECT_EQ(c.ReadAnswer(), "200 Ok. Parameter was 'next'.");
    });
}

// PORT is accepted only for the client's own address and a port of 1024 or more, with each number
// written as plain decimal digits. The refused list includes another host, ports 21 and 1023, a
// field of 256, letters, a seventh field, an address part of 1270, and the "1e2", "-1" and "+4"
// forms.
TEST_F(EngineTest, PortNamesOnlyTheClientItself)
{
    temp.write("home/a.txt", "active data");
    RunClient([&] {
        FtpTestClient c(port);
        c.Login();
        for (const char *refused :
             {"PORT 127,0,0,2,4,1", "PORT 10,0,0,5,4,1", "PORT 127,0,0,1,0,21", "PORT 127,0,0,1,3,255",
              "PORT 127,0,0,1,256,1", "PORT 127,0,0,1,4,x", "PORT 127,0,0,1,4,1,7", "PORT 1270,0,0,1,4,1",
              "PORT 127,0,0,1,1e2,1", "PORT 127,0,0,1,-1,4", "PORT 127,0,0,1,+4,1"})
            EXPECT_EQ(c.Command(refused), "501 Invalid PORT command.") << refused;

        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        socklen_t len = sizeof addr;
        getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);
        const int dataPort = ntohs(addr.sin_port);
        // Worked: port 40000 is sent as 156,64, since 156 * 256 + 64 = 40000. The spaces around
        // commas are tolerated.
        EXPECT_EQ(
            c.Command("PORT 127, 0,0,1," + std::to_string(dataPort / 256) + " , " + std::to_string(dataPort % 256)),
            "200 Port command successful.");
        EXPECT_EQ(c.Command("RETR a.txt"), "150 Opening data connection for a.txt.");
        // In active mode the server connects to this listener, and accept takes that connection.
        const int data = accept(listener, nullptr, nullptr);
        EXPECT_EQ(ReadToEnd(data), "active data");
        EXPECT_EQ(c.ReadAnswer(), "226 File sent ok");
        close(data);
        close(listener);
        // Each transfer needs its own PORT: the client's port 20 is never tried.
        for (const char *command : {"RETR a.txt", "LIST", "STOR b.txt", "APPE a.txt"})
            EXPECT_EQ(c.Command(command), "425 Use PORT or PASV first.") << command;
    });
}

TEST_F(EngineTest, PassiveConnectionOnlyFromTheClient)
{
    temp.write("home/a.txt", "passive data");
    RunClient([&] {
        FtpTestClient c(port);
        c.Login();
        const std::string answer = c.Command("PASV");
        int h[6] = {};
        ASSERT_EQ(std::sscanf(answer.c_str(), "227 Entering Passive Mode (%d,%d,%d,%d,%d,%d).", &h[0], &h[1], &h[2],
                              &h[3], &h[4], &h[5]),
                  6)
            << answer;
        EXPECT_EQ(h[0], 127);
        const int dataPort = h[4] * 256 + h[5];
        const int stranger = ConnectTcp(dataPort, "127.0.0.2");
        // Reading to the end gives no data, which shows that the server closed this connection
        // instead of using it for the transfer.
        EXPECT_EQ(ReadToEnd(stranger), "");  // closed at once
        close(stranger);
        const int data = ConnectTcp(dataPort);
        EXPECT_EQ(c.Command("RETR a.txt"), "150 Opening data connection for a.txt.");
        EXPECT_EQ(ReadToEnd(data), "passive data");
        EXPECT_EQ(c.ReadAnswer(), "226 File sent ok");
        close(data);
    });
}

// With a limit of two, the third connection gets 421 and is closed. OnClientConnect still counts
// it, so there are three connects and three disconnects.
TEST_F(EngineTest, ClientLimitAnswers421)
{
    server.MaxClients = 2;
    std::atomic<int> connects = 0;
    std::atomic<int> disconnects = 0;
    server.OnClientConnect = [&](TFtpServer &, TFtpCtrlSocket &, int) { ++connects; };
    server.OnClientDisconnect = [&](TFtpServer &, TFtpCtrlSocket &, int) { ++disconnects; };
    RunClient([&] {
        FtpTestClient a(port);
        FtpTestClient b(port);
        a.Login();
        FtpTestClient third(port);
        EXPECT_EQ(third.Banner(), "421 Too many users connected.");
        EXPECT_TRUE(third.WaitForClose());
        b.Login();
    });
    // RunClient returns once the client thread ends. The disconnects of the first two clients may
    // still be waiting as events, so the loop serves until all three are counted.
    ServeUntil([&] { return disconnects == 3; });
    EXPECT_EQ(connects, 3);
    EXPECT_EQ(server.ClientCount(), 0);
}

// A login answered with ftpaLater leaves the PASS pending, and lines sent after it wait, while
// other sessions are served. The socket is kept in a QPointer, which becomes null if that socket
// is deleted. The second round shows that a client may vanish while its login waits, and that a
// later refusal answers 530.
TEST_F(EngineTest, LoginAnsweredLaterWhileOthersAreServed)
{
    QPointer<TFtpCtrlSocket> waiting;
    std::atomic<int> disconnects = 0;
    server.OnClientDisconnect = [&](TFtpServer &, TFtpCtrlSocket &, int) { ++disconnects; };
    server.OnAuthenticate = [&](TFtpServer &, TFtpCtrlSocket &client, const std::string &user, const std::string &,
                                TFtpAuthAnswer &answer) {
        client.HomeDirectory = home;
        answer = user == "asks" ? ftpaLater : ftpaAccepted;
        if (user == "asks")
            waiting = &client;
    };
    RunClient([&] {
        FtpTestClient asking(port);
        EXPECT_EQ(asking.Command("USER asks"), "331 Password required for asks.");
        // The PWD is sent together with the PASS. Its 257 answer must come only after the delayed
        // 230.
        asking.SendRaw("PASS pw\r\nPWD\r\n");
        FtpTestClient other(port);
        other.Login("someone", "pw");
        EXPECT_EQ(other.Command("NOOP meanwhile"), "200 Ok. Parameter was 'meanwhile'.");
        // AnswerAuthentication runs on the serving thread, because the socket belongs to that
        // thread.
        OnServerThread([&] { waiting->AnswerAuthentication(true); });
        EXPECT_EQ(asking.ReadAnswer(), "230 User asks logged in.");
        EXPECT_EQ(asking.ReadAnswer(), "257 \"/\" is current directory.");
    });
    RunClient([&] {
        {
            FtpTestClient gone(port);
            gone.Command("USER asks");
            gone.SendRaw("PASS pw\r\n");
            // When the client object is destroyed at the end of this block, its connection closes
            // while the login is still waiting.
            OnServerThread([] {});  // the PASS has been read once this round trip is done
        }
        FtpTestClient refused(port);
        refused.Command("USER asks");
        refused.SendRaw("PASS pw\r\n");
        // This empty round trip makes sure the new PASS has been read, so `waiting` now points to
        // this session and not to the vanished one.
        OnServerThread([] {});
        OnServerThread([&] { waiting->AnswerAuthentication(false); });
        EXPECT_EQ(refused.ReadAnswer(), "530 Login incorrect.");
    });
    // The four disconnects are asking, other, gone and refused.
    ServeUntil([&] { return disconnects == 4; });
}

// Each failed password is answered after a delay that doubles, on the
// engine's clock; the commands sent meanwhile wait for the answer. The fifth
// failure ends the connection.
TEST_F(EngineTest, FailedPasswordsAreAnsweredAfterAGrowingDelay)
{
    // Replacing ScheduleAfter keeps the delayed actions from running on a timer. The test records
    // each delay and runs the action itself, so no real waiting occurs.
    std::vector<int> delays;  // on the serving thread
    std::vector<std::function<void()>> due;
    server.ScheduleAfter = [&](int ms, std::function<void()> action) {
        delays.push_back(ms);
        due.push_back(std::move(action));
    };
    // Reads the count on the serving thread, which owns `due`, through a blocking call.
    auto scheduled = [&] {
        size_t count = 0;
        OnServerThread([&] { count = due.size(); });
        return count;
    };
    RunClient([&] {
        FtpTestClient c(port);
        for (size_t failure = 1; failure <= 5; ++failure) {
            EXPECT_EQ(c.Command("USER user"), "331 Password required for user.");
            c.SendRaw("PASS wrong\r\nNOOP after\r\n");
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // Waits until the server has scheduled the answer for this failure. The failure counts
            // from 1, so the count must reach it.
            while (scheduled() < failure)
                ASSERT_LT(std::chrono::steady_clock::now(), limit) << "no delay began";
            // Running the stored action releases the 530 answer and then the NOOP that waited
            // behind it.
            OnServerThread([&] { due[failure - 1](); });
            if (failure == 5)
                break;
            EXPECT_EQ(c.ReadAnswer(), "530 Login incorrect.");
            EXPECT_EQ(c.ReadAnswer(), "200 Ok. Parameter was 'after'.");
        }
        EXPECT_EQ(c.ReadAnswer(), "421 Too many failed logins.");
        EXPECT_TRUE(c.WaitForClose());
    });
    // Each delay is twice the one before: 500, 1000, 2000, 4000, then 8000 for the fifth failure.
    EXPECT_EQ(delays, (std::vector<int>{500, 1000, 2000, 4000, 8000}));
}

TEST_F(EngineTest, AbortEndsATransferWithBothAnswers)
{
    // The file is 64 MiB, so the transfer is still running when ABOR arrives.
    temp.write("home/big.bin", std::string(64 << 20, 'b'));
    RunClient([&] {
        FtpTestClient c(port);
        c.Login();
        c.OpenPassive();
        EXPECT_EQ(c.Command("RETR big.bin"), "150 Opening data connection for big.bin.");
        char chunk[1000];
        // One chunk is read to be sure the data is flowing before the abort is sent.
        ASSERT_GT(recv(c.DataDescriptor(), chunk, sizeof chunk, 0), 0);
        // As Python's ftplib sends it: the whole line as urgent data. The
        // client reads no more data, so the transfer cannot end by itself.
        c.SendUrgent("ABOR\r\n");
        // The transfer's 426 comes first, then the 225 for ABOR. After that the session takes
        // commands again.
        EXPECT_EQ(c.ReadAnswer(), "426 Connection closed; ABORT requested by client.");
        EXPECT_EQ(c.ReadAnswer(), "225 ABOR command successful.");
        EXPECT_EQ(c.Command("NOOP x"), "200 Ok. Parameter was 'x'.");
    });
}

// One client leaves during a download and another resets during an upload. A third session is then
// served. The checks afterwards show that the served file is untouched, the file being overwritten
// keeps its old content, no temporary file is left, and no client remains counted.
TEST_F(EngineTest, ClientsThatVanishInTheMiddleOfATransfer)
{
    const std::string big(64 << 20, 'b');
    const std::string upload(1 << 20, 'u');
    temp.write("home/big.bin", big);
    temp.write("home/small.txt", "small");
    temp.write("home/part.bin", "old part");
    std::atomic<int> disconnects = 0;
    server.OnClientDisconnect = [&](TFtpServer &, TFtpCtrlSocket &, int) { ++disconnects; };
    RunClient([&] {
        {
            FtpTestClient reader(port);
            reader.Login();
            reader.OpenPassive();
            EXPECT_EQ(reader.Command("RETR big.bin"), "150 Opening data connection for big.bin.");
            char chunk[1000];
            // Leaving the block destroys the reader, which closes its connections in the middle of
            // the 64 MiB download.
            ASSERT_GT(recv(reader.DataDescriptor(), chunk, sizeof chunk, 0), 0);
        }
        {
            FtpTestClient writer(port);
            writer.Login();
            writer.OpenPassive();
            EXPECT_EQ(writer.Command("STOR part.bin"), "150 Opening data connection for part.bin.");
            WriteAll(writer.DataDescriptor(), upload);
            // The writer vanishes only once the server has written some of the upload.
            bool started = false;
            // At most 3000 rounds of 10 ms each, about 30 seconds, for the server to start writing
            // the temporary file.
            for (int round = 0; round < 3000 && !started; ++round) {
                // The check runs on the serving thread, between its own events.
                OnServerThread([&] { started = HasLeftovers(home); });
                if (!started)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_TRUE(started);
            // Reset rather than end the data connection: an orderly close
            // would mark the upload complete.
            const linger reset{1, 0};
            // SO_LINGER with a zero timeout makes the coming close send a reset instead of an
            // orderly end.
            ASSERT_EQ(setsockopt(writer.DataDescriptor(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
        }
        FtpTestClient after(port);
        after.Login();
        EXPECT_EQ(after.Receive("RETR small.txt"), "small");
    });
    ServeUntil([&] { return disconnects == 3; });
    // The download only reads big.bin, so its size is unchanged.
    EXPECT_EQ(fs::file_size(home + "big.bin"), big.size());
    // A fresh STOR cut short leaves the old file as it was, and no temporary.
    EXPECT_EQ(readFile(home + "part.bin"), "old part");
    EXPECT_FALSE(HasLeftovers(home));
    EXPECT_EQ(server.ClientCount(), 0);
}

// An added command runs under its keyword in any case. The third argument false lets it run
// without a login, as SITE does here, while X0 without it answers 530. Commands are added until
// the table refuses with an exception.
TEST_F(EngineTest, AddedCommandsRunUntilTheTableIsFull)
{
    server.AddCommand(
        "SITE",
        [](TFtpCtrlSocket &, std::string &, std::string &params, std::string &answer) {
            answer = "200 SITE " + params;
        },
        false);
    // An added command can send its text over the client's data connection, as LIST does.
    server.AddCommand("XDATA", [this](TFtpCtrlSocket &c, std::string &, std::string &p, std::string &a) {
        // Without PORT or PASV first, this answers 425, as the first XDATA below shows.
        server.SendOverDataConnection(c, "data for " + p + "\r\n", p, a);
    });
    size_t added = 0;
    try {
        // The failing AddCommand throws before ++added runs, so `added` equals the number of
        // commands that were added.
        for (;; ++added)
            server.AddCommand("X" + std::to_string(added),
                              [](TFtpCtrlSocket &, std::string &, std::string &, std::string &) {});
    } catch (const FtpServerException &e) {
        EXPECT_STREQ(e.what(), "Too many command");
    }
    EXPECT_GT(added, 0u);
    RunClient([&] {
        FtpTestClient c(port);
        // The lower-case "site" reaches the SITE command, and its parameter text arrives
        // unchanged.
        EXPECT_EQ(c.Command("site chmod 644 x"), "200 SITE chmod 644 x");
        EXPECT_EQ(c.Command("X0"), "530 Please login with USER and PASS.");
        c.Login();
        EXPECT_EQ(c.Command("XDATA x"), "425 Use PORT or PASV first.");
        std::string first, last;
        EXPECT_EQ(c.Receive("XDATA x", &first, &last), "data for x\r\n");
        EXPECT_EQ(last, "226 File sent ok");
    });
}

// An exception from an added command or from OnClientCommand becomes a 451 answer, and the session
// goes on. MaxClientsPerAddress counts the connections from one address: c and second fit, third
// is refused.
TEST_F(EngineTest, EveryLineGetsOneAnswerAndAddressesHaveALimit)
{
    server.MaxClientsPerAddress = 2;
    server.AddCommand(
        "XFAIL",
        [](TFtpCtrlSocket &, std::string &, std::string &, std::string &) { throw std::runtime_error("broken"); },
        false);
    server.OnClientCommand = [](TFtpServer &, TFtpCtrlSocket &, std::string &keyword, std::string &, std::string &) {
        if (keyword == "XHOOK")
            throw std::logic_error("hook broken");
    };
    RunClient([&] {
        FtpTestClient c(port);
        EXPECT_EQ(c.Command("XFAIL"), "451 Requested action aborted: local error in processing.");
        EXPECT_EQ(c.Command("XHOOK"), "451 Requested action aborted: local error in processing.");
        // The literal is split so that the hex escape ends after 01. Otherwise the 'b' would be
        // read as part of the escape.
        EXPECT_EQ(c.Command("NOOP a\x01"
                            "b"),
                  "200 Ok. Parameter was 'a?b'.");  // never a raw control character
        FtpTestClient second(port);
        FtpTestClient third(port);
        EXPECT_EQ(third.Banner(), "421 Too many connections from your address.");
        EXPECT_TRUE(third.WaitForClose());
        // The refused third connection does not affect second, which still answers.
        EXPECT_EQ(second.Command("NOOP"), "200 Ok. Parameter was ''.");
    });
}
