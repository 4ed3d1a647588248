/*
 * Checks how the program's own arguments are read. ParseStartMode picks a start mode and
 * StartModeTitle names it, while UsageText and HelpText build the message for bad or help
 * arguments. IntakeTest wires a CommandLineIntake to a vector that collects addresses, to a
 * TransferPlanModel, and to an icon lookup. Each Add call either sends an FTP address to the
 * collector, appends a file or folder row to the plan, or refuses the item. LoadUploadPlan feeds a
 * saved list through the same intake, and SaveUploadPlan writes the plan back as one full path per
 * line.
 */
#include "client/shell/command_line.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <unistd.h>

#include "client/transfers/plan_model.h"
#include "common/dostime.h"
#include "tests/support/temp_dir.h"

using amb::test::TempDir;

// A mode is chosen only when the switch is the sole argument. Slash switches match whole words in
// any case, while "--help" and "-h" match only as written.
TEST(StartModeTest, OnlyASingleSwitchSelectsAMode)
{
    struct Case {
        std::vector<std::string> args;
        StartMode mode;
    } cases[] = {
        {{}, StartMode::Client},
        {{"/About"}, StartMode::About},
        {{"/about"}, StartMode::About},
        {{"/ABOUT"}, StartMode::About},
        {{"/edit"}, StartMode::Edit},
        {{"/WebBrowse"}, StartMode::WebBrowse},
        {{"/HELP"}, StartMode::Help},
        {{"/About", "x"}, StartMode::Client},
        {{"x", "/About"}, StartMode::Client},
        {{"/Abou"}, StartMode::Client},
        {{"/About*"}, StartMode::Client},
        {{"ftp://host/pub"}, StartMode::Client},
        {{"--help"}, StartMode::Help},
        {{"-h"}, StartMode::Help},
        {{"--help", "x"}, StartMode::Client},
        {{"--HELP"}, StartMode::Client},
        {{"-help"}, StartMode::Client},
    };
    for (const Case &c : cases) {
        // The loop prints the first argument and the argument count, so a failing case can be told
        // apart.
        const std::string shown = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(ParseStartMode(c.args), c.mode) << shown << " with " << c.args.size() << " arguments";
    }
}

TEST(StartModeTest, Titles)
{
    EXPECT_EQ(StartModeTitle(StartMode::About), "关于");
    EXPECT_EQ(StartModeTitle(StartMode::Edit), "文本编辑器");
    EXPECT_EQ(StartModeTitle(StartMode::WebBrowse), "内嵌 Web 浏览器");
    EXPECT_EQ(StartModeTitle(StartMode::Client), "Ambrel2000 中文版");
    // Help has no title, because it is answered on the terminal.
    EXPECT_EQ(StartModeTitle(StartMode::Help), "");
}

TEST(UsageTextTest, CommandLineThenTheExplanationLines)
{
    const std::string explanation =
        "无参数将直接进入FTP目录浏览器\n"
        "允许的参数有:\"/About\" 关于这个软件\n"
        "\"/Path/File or /Path/Path\" 文件或者目录\n"
        "比如 \"AMBL2000 ~/public_html\" 加入public_html目录中，包括子目录内的所有文件\n"
        "比如 \"AMBL2000 ~/public_html/index.html\"  加入public_html目录中的index.html文件\n"
        "比如 \"AMBL2000 /Edit\"\n"
        "比如 \"AMBL2000 /WebBrowse\"\n"
        "比如 \"AMBL2000 /About\"\n";
    // UsageText repeats the command line it is given, then an error line, then the shared
    // explanation lines.
    EXPECT_EQ(UsageText("/opt/AMBL2000 /Help"), "/opt/AMBL2000 /Help\n参数错误！\n" + explanation);
    // The terminal gets a synopsis instead of the command line and the error line.
    const std::string help = HelpText();
    EXPECT_TRUE(help.starts_with("用法: AMBL2000 ")) << help;
    EXPECT_TRUE(help.ends_with("\n" + explanation)) << help;
    EXPECT_EQ(help.find("参数错误"), std::string::npos);
}

class IntakeTest : public ::testing::Test {
protected:
    TempDir dir;
    TransferPlanModel plan;
    std::vector<std::string> addresses;
    // The icon lookup returns 2 only for names longer than four characters that end in ".txt", so
    // a bare ".txt" gets 0. Addresses land in the fixture's vector so the tests can see them.
    CommandLineIntake intake{[this](const std::string &a) { addresses.push_back(a); }, plan,
                             [](const std::string &name) { return name.size() > 4 && name.ends_with(".txt") ? 2 : 0; }};
};

TEST_F(IntakeTest, AddressesGoToTheAddressBoxOnly)
{
    // The scheme matches in any case, and the address reaches the collector exactly as given.
    EXPECT_TRUE(intake.Add("ftp://host/pub"));
    EXPECT_TRUE(intake.Add("FTP://Other:2121/"));
    EXPECT_FALSE(intake.Add("ftp://"));  // "*" needs at least one character
    EXPECT_EQ(addresses, (std::vector<std::string>{"ftp://host/pub", "FTP://Other:2121/"}));
    // Addresses never add plan rows.
    EXPECT_EQ(plan.Count(), 0);
}

TEST_F(IntakeTest, RootEmptyAndMissingPathsAreRejected)
{
    // The root folder, empty text and paths that do not exist are each refused without touching
    // the plan or the address list.
    EXPECT_FALSE(intake.Add("/"));
    EXPECT_FALSE(intake.Add(""));
    EXPECT_FALSE(intake.Add(dir.path() + "missing.txt"));
    EXPECT_FALSE(intake.Add(dir.path() + "missing/"));
    EXPECT_EQ(plan.Count(), 0);
    EXPECT_TRUE(addresses.empty());
}

TEST_F(IntakeTest, AFolderBecomesAFolderRow)
{
    dir.mkdir("Windows/System");
    dir.write("Windows/System/a.txt", "x");
    // The folder is given with and without a trailing slash; both must yield the same single row.
    for (const std::string &text : {dir.path() + "Windows", dir.path() + "Windows/"}) {
        // The plan is cleared on each pass; otherwise the second form would meet the duplicate
        // rule.
        plan.Clear();
        ASSERT_TRUE(intake.Add(text)) << text;
        ASSERT_EQ(plan.Count(), 1);
        const PlanRow &row = plan.Row(0);
        // A folder row is named after its last component, and its directory is the parent with a
        // trailing slash. It has icon 1, size "0", and the current date rather than the folder's
        // own time.
        EXPECT_EQ(row.Name, "Windows");
        EXPECT_EQ(row.Directory, dir.path());
        EXPECT_EQ(row.Icon, 1);
        EXPECT_EQ(row.SizeText, "0");
        EXPECT_EQ(row.DateText, FileDateText(NowFileDate()));
    }
}

TEST_F(IntakeTest, AFileBecomesAFileRowWithItsIconDateAndSize)
{
    const std::string path = dir.write("notes.txt", std::string(1234, 'n'));
    const std::string other = dir.write("data.bin", "");
    ASSERT_TRUE(intake.Add(path));
    ASSERT_TRUE(intake.Add(other));
    ASSERT_EQ(plan.Count(), 2);
    EXPECT_EQ(plan.Row(0).Name, "notes.txt");
    EXPECT_EQ(plan.Row(0).Directory, dir.path());
    EXPECT_EQ(plan.Row(0).Icon, 2);
    EXPECT_EQ(plan.Row(0).SizeText, "1234");
    // Only the length of the date text is checked, the length of a ten-character year-month-day
    // form, since the file was just written.
    EXPECT_EQ(plan.Row(0).DateText.size(), std::string("2026-12-12").size());
    // The .bin file gets icon 0 from the lookup, and an empty file shows size "0".
    EXPECT_EQ(plan.Row(1).Icon, 0);
    EXPECT_EQ(plan.Row(1).SizeText, "0");
    // The same file again is accepted but not added twice.
    EXPECT_TRUE(intake.Add(path));
    EXPECT_EQ(plan.Count(), 2);
}

// What a desktop hands over for "%U": file URLs, percent-encoded.
TEST_F(IntakeTest, FileUrlsCountAsThePathsTheyName)
{
    // The name holds a non-ASCII character and a space, so the URL needs percent-encoding, which
    // the next assert confirms.
    dir.write("两 words.txt", "abc");
    dir.mkdir("folder");
    const std::string encoded = QUrl::fromLocalFile(QString::fromStdString(dir.path() + "两 words.txt"))
                                    .toString(QUrl::FullyEncoded)
                                    .toStdString();
    ASSERT_NE(encoded.find("%20"), std::string::npos) << encoded;
    EXPECT_TRUE(intake.Add(encoded));
    // A "localhost" host is accepted, and the scheme matches in any case.
    EXPECT_TRUE(intake.Add("FILE://localhost" + dir.path() + "folder"));
    // A file URL naming another host is refused, as are the root and a missing file.
    EXPECT_FALSE(intake.Add("file://otherhost" + dir.path() + "folder"));
    EXPECT_FALSE(intake.Add("file:///"));
    EXPECT_FALSE(intake.Add("file://" + dir.path() + "missing.txt"));
    ASSERT_EQ(plan.Count(), 2);
    // The row name is decoded back to the plain name with its space.
    EXPECT_EQ(plan.Row(0).Name, "两 words.txt");
    EXPECT_EQ(plan.Row(0).Directory, dir.path());
    EXPECT_EQ(plan.Row(1).Name, "folder");
    EXPECT_TRUE(addresses.empty());
}

TEST_F(IntakeTest, RelativePathsAreTakenFromTheCurrentFolder)
{
    dir.mkdir("sub");
    dir.write("sub/f.txt", "abc");
    // The old working folder is saved first and restored before any assert. A failed assert
    // returns early and would otherwise leave the process in the temporary folder.
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Relative items are resolved against the working folder when Add is called, so both calls
    // happen before the chdir back.
    const bool folder = intake.Add("sub");
    const bool file = intake.Add("sub/f.txt");
    ASSERT_EQ(chdir(old), 0);
    ASSERT_TRUE(folder);
    ASSERT_TRUE(file);
    ASSERT_EQ(plan.Count(), 2);
    EXPECT_EQ(plan.Row(0).Directory, dir.path());
    // The file's row takes "sub/" as its directory, while the folder's row takes the parent of
    // "sub".
    EXPECT_EQ(plan.Row(1).Directory, dir.path() + "sub/");
}

TEST_F(IntakeTest, UploadPlanFileRoundTrip)
{
    dir.mkdir("site/img");
    const std::string a = dir.write("site/index.html", "<html>");
    const std::string list = dir.path() + "Layout upload list.cfg";
    // The list mixes CR LF and LF line ends. It holds a file, a folder, a missing file, a blank
    // line and an FTP address.
    amb::test::writeFile(list, a + "\r\n" + dir.path() + "site/img\r\n" + dir.path() + "gone.txt\r\n\r\nftp://h/x\n");
    LoadUploadPlan(list, intake);
    // The missing file and the blank line are skipped, and the address goes to the collector
    // rather than the plan.
    ASSERT_EQ(plan.Count(), 2);
    EXPECT_EQ(addresses, std::vector<std::string>{"ftp://h/x"});

    ASSERT_TRUE(SaveUploadPlan(list, plan));
    // Saving writes each row's full path followed by CR LF, with no trailing slash on the folder.
    EXPECT_EQ(amb::test::readFile(list), a + "\r\n" + dir.path() + "site/img\r\n");

    plan.Clear();
    ASSERT_TRUE(SaveUploadPlan(list, plan));
    // An empty plan still rewrites the file, leaving it empty.
    EXPECT_EQ(amb::test::readFile(list), "");
}

TEST_F(IntakeTest, AMissingPlanFileLoadsNothing)
{
    // A plan file that does not exist adds nothing and is not an error.
    LoadUploadPlan(dir.path() + "none.cfg", intake);
    EXPECT_EQ(plan.Count(), 0);
}
