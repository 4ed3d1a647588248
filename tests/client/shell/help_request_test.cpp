/*
 * Checks the help and version requests in two ways. In process, ShowHelp must print exactly
 * HelpText() to standard output and raise one error-kind question through the scripted dialogs. As
 * a child process, the built program is started through env, with the display variables removed or
 * set, so the same request can be compared with and without a display. Each child run gets its own
 * temporary home through AMBL2000_HOME, which lets a test prove that answering a terminal request
 * writes no file. One test also matches the usage text against the manual page.
 */
#include <QApplication>
#include <filesystem>
#include <gtest/gtest.h>

#include "client/shell/command_line.h"
#include "client/shell/program_entry.h"
#include "common/platform/scripted_dialogs.h"
#include "tests/support/child_process.h"
#include "tests/support/program_options.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::runCommand;
using amb::test::TempDir;

TEST(HelpRequest, PrintsTheUsageAndShowsTheBox)
{
    ScriptedDialogs dialogs;
    ScopedAppDialogs scope{dialogs};
    // The answer is queued before ShowHelp, because the box is asked while ShowHelp runs.
    dialogs.Answer(DialogButton::Yes);
    // Output is captured from here until GetCapturedStdout, so ShowHelp must print HelpText() and
    // nothing else.
    testing::internal::CaptureStdout();
    ShowHelp();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), HelpText());
    // Exactly one question: the usage goes to standard output and is also shown once as an error
    // box.
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions()[0].messageKind, MessageKind::Error);
    EXPECT_TRUE(dialogs.Questions()[0].text.contains(QStringLiteral("\n参数错误！\n")));
}

// From a terminal without a display: the usage on standard output, no
// window, exit code 0, for both spellings of the request.
TEST(HelpRequest, TheProgramPrintsTheUsageAndEnds)
{
    TempDir home;
    const std::string program = std::string(AMB_BIN_DIR) + "/AMBL2000";
    // All three spellings must give the same output; the two slash forms differ only in letter
    // case.
    for (const char *request : {"--help", "/Help", "/HELP"}) {
        std::string out;
        // env -u removes each display variable from the child's environment, so the program starts
        // as it would from a terminal without a display.
        const int status = runCommand({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                       "AMBL2000_HOME=" + home.path(), program, request},
                                      &out, 60000);
        EXPECT_EQ(status, 0) << request;
        EXPECT_EQ(out, HelpText()) << request;
    }
}

// The requests of a terminal are answered on standard output alone, also
// where a display is available: no window, no file written, exit code 0.
TEST(HelpRequest, VersionAndHelpForTheTerminalOnly)
{
    const std::string program = std::string(AMB_BIN_DIR) + "/AMBL2000";
    const std::pair<const char *, std::string> requests[] = {
        {"--version", "AMBL2000 " + amb::test::ProjectVersion() + "\n"},
        {"--help", HelpText()},
        {"-h", HelpText()},
    };
    // An empty version would shrink the expected "--version" line to "AMBL2000 \n", so the version
    // source is checked before it is relied on.
    ASSERT_FALSE(amb::test::ProjectVersion().empty());
    for (const auto &[request, expected] : requests) {
        // Each request runs twice: once on the offscreen platform and once with DISPLAY set empty.
        // WAYLAND_DISPLAY and QT_QPA_PLATFORM are removed first, so only the given setting counts.
        for (const std::string display : {"QT_QPA_PLATFORM=offscreen", "DISPLAY="}) {
            // A fresh home for each run, so the emptiness check at the end covers that run alone.
            TempDir home;
            std::string out;
            const int status = runCommand({"env", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", display,
                                           "AMBL2000_HOME=" + home.path(), program, request},
                                          &out, 60000);
            EXPECT_EQ(status, 0) << request << " " << display;
            EXPECT_EQ(out, expected) << request << " " << display;
            // An empty home shows that the request was answered without a settings file or any
            // other file being written.
            EXPECT_TRUE(std::filesystem::is_empty(home.path())) << request << " " << display;
        }
    }
}

TEST(HelpRequest, EveryOptionOfTheUsageIsInTheManPage)
{
    // The options are parsed from the usage text itself, so any option added to HelpText must also
    // be mentioned in the man page.
    const std::vector<std::string> options = amb::test::OptionsOfUsage(HelpText());
    // These seven must be among the parsed options; this keeps a parser that finds too few from
    // passing the man page loop below trivially.
    for (const char *expected : {"/About", "/Edit", "/WebBrowse", "/Help", "--help", "--version", "--connect"})
        EXPECT_NE(std::find(options.begin(), options.end(), expected), options.end()) << expected;
    const std::string manPage = amb::test::ManPageText("AMBL2000");
    for (const std::string &option : options)
        EXPECT_TRUE(amb::test::MentionsOption(manPage, option)) << option;
}

// A file-size limit fails the write, which is told, instead of killing the
// program.
TEST(HelpRequest, AFileSizeLimitFailsTheWriteAndTheProgramEndsByItself)
{
    TempDir home;
    const std::string program = std::string(AMB_BIN_DIR) + "/AMBL2000";
    const std::string out = home.path() + "usage.txt";
    // The shell sets a zero file-size limit, then execs the program with standard output
    // redirected into usage.txt. "$0" and "$1" are the program and the output path passed after
    // the script, so the first write of the usage goes past the limit.
    const int status = runCommand({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                   "AMBL2000_HOME=" + home.path(), "sh", "-c",
                                   "ulimit -f 0 && exec \"$0\" --help > \"$1\"", program, out});
    // Status 1 means the program noticed the failed write and ended by itself, rather than being
    // ended by the limit.
    EXPECT_EQ(status, 1);
    // With a zero limit, no byte of the usage reaches the file.
    EXPECT_EQ(amb::test::readFile(out), "");
}

}  // namespace
