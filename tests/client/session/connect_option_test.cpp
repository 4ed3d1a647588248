// `AMBL2000 --connect ADDRESS` started offscreen connects after its first
// show and lists the directory of the address.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/server/app/dockhand_process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ConnectOption, ClientListsTheAddressGiven)
{
    amb::test::TempDir root;
    amb::test::TempDir home;
    root.write("文档/说明.txt", "你好\n");
    DockhandProcess server(root.path(), {});
    amb::test::ChildProcess client({std::string(AMB_BIN_DIR) + "/AMBL2000", "--connect",
                                    "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/文档"},
                                   {"QT_QPA_PLATFORM=offscreen", "AMBL2000_HOME=" + home.path()});
    EXPECT_TRUE(server.Logged("> CWD /文档"));
    EXPECT_TRUE(server.Logged("> LIST"));  // dockhand offers no MLSD
    client.stop(SIGKILL);
}

}  // namespace
