// `AMBL2000 --connect ADDRESS` started offscreen connects after its first
// show and lists the directory of the address.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/server/app/dockhand_process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

// Starts a server over a temporary root holding one file inside 文档, runs the client binary with
// --connect aimed at that directory, and passes once the server log shows a CWD into it and then a
// listing command.
TEST(ConnectOption, ClientListsTheAddressGiven)
{
    amb::test::TempDir root;
    amb::test::TempDir home;
    root.write("文档/说明.txt", "你好\n");
    DockhandProcess server(root.path(), {});
    // The offscreen platform lets the client show its window without a display, and AMBL2000_HOME
    // points it at an empty temporary directory.
    amb::test::ChildProcess client({std::string(AMB_BIN_DIR) + "/AMBL2000", "--connect",
                                    "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/文档"},
                                   {"QT_QPA_PLATFORM=offscreen", "AMBL2000_HOME=" + home.path()});
    EXPECT_TRUE(server.Logged("用户请求： 127.0.0.1 CWD /文档"));
    bool listed = false;
    // Polls up to 3000 times, 10 ms apart (about 30 s), and takes either MLSD or LIST as the
    // listing.
    for (int tries = 0; tries < 3000 && !listed; ++tries) {
        const std::string log = server.Log();
        listed = log.find("用户请求： 127.0.0.1 MLSD") != std::string::npos ||
            log.find("用户请求： 127.0.0.1 LIST") != std::string::npos;
        if (!listed)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(listed);
    // SIGKILL ends the client outright, since nothing here asks it to quit.
    client.stop(SIGKILL);
}

}  // namespace
