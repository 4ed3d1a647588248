/*
 * Runs the built dockhand binary with no display and a fresh, empty DOCKHAND_HOME, and checks that
 * version and help requests exit 0, print the expected text and write nothing to that home. A
 * second test takes the options listed by --help and requires the man page to mention each one.
 */
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/program_options.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::runCommand;
using amb::test::TempDir;

struct Answer {
    int status = -1;
    std::string out;
    bool wroteNothing = false;
};

// dockhand run from a terminal without a display, with a program folder of its own.
Answer RunDockhand(const std::string &request)
{
    TempDir home;
    Answer answer;
    // env -u removes the display variables before dockhand starts, so it sees no display.
    answer.status = runCommand({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                "DOCKHAND_HOME=" + home.path(), std::string(AMB_BIN_DIR) + "/dockhand", request},
                               &answer.out, 60000);
    // Checked after the run: an empty home means nothing was written there.
    answer.wroteNothing = std::filesystem::is_empty(home.path());
    return answer;
}

TEST(DockhandProgramInfo, VersionAndHelpNeedNoDisplayAndWriteNothing)
{
    ASSERT_FALSE(amb::test::ProjectVersion().empty());
    // The version request must print exactly this one line.
    const std::string version = "dockhand " + amb::test::ProjectVersion() + "\n";
    const std::pair<const char *, bool> requests[] = {
        {"--version", true}, {"-v", true}, {"--help", false}, {"-h", false}};
    for (const auto &[request, isVersion] : requests) {
        const Answer answer = RunDockhand(request);
        EXPECT_EQ(answer.status, 0) << request;
        EXPECT_TRUE(answer.wroteNothing) << request;
        if (isVersion)
            EXPECT_EQ(answer.out, version) << request;
        else
            EXPECT_NE(answer.out.find("--headless"), std::string::npos) << request;
    }
}

TEST(DockhandProgramInfo, EveryOptionOfTheHelpIsInTheManPage)
{
    const Answer answer = RunDockhand("--help");
    ASSERT_EQ(answer.status, 0);
    const std::vector<std::string> options = amb::test::OptionsOfUsage(answer.out);
    // These options must be found in the help, so a parse that finds nothing cannot pass the
    // man-page check vacuously.
    for (const char *expected : {"--help", "--version", "--headless", "--root", "--port", "--no-tls-reuse"})
        EXPECT_NE(std::find(options.begin(), options.end(), expected), options.end()) << expected;
    const std::string manPage = amb::test::ManPageText("dockhand");
    for (const std::string &option : options)
        EXPECT_TRUE(amb::test::MentionsOption(manPage, option)) << option;
}

}  // namespace
