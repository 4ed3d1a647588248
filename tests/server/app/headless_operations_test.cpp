// dockhand --headless as an operator runs it: a default start that clients
// as they come can use, passive ports and the announced address, the
// time-outs during transfers, files that never end, and the clean stop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QTcpServer>
#include <csignal>
#include <filesystem>

#include "tests/server/app/dockhand_process.h"
#include "tests/server/engine/ftp_test_client.h"
#include "tests/support/child_process.h"
#include "tests/support/random_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using amb::test::readFile;
using amb::test::runCommand;
using amb::test::TempDir;

// Big enough that it never fits into the sockets' buffers of a client that
// stops reading; sparse, so it costs no disk.
constexpr off_t kBigSize = off_t{256} << 20;

std::string MakeBigFile(TempDir &root)
{
    const std::string path = root.write("big.bin", "");
    EXPECT_EQ(truncate(path.c_str(), kBigSize), 0);
    return path;
}

// The client's data connection for the next transfer; it reads only when
// the test does, so the server's sending stalls meanwhile.
int StalledDataConnection(FtpTestClient &c)
{
    c.OpenPassive();
    return c.DataDescriptor();
}

TEST(HeadlessOperations, DefaultLftpMirrorsAFolder)
{
    TempDir root;
    TempDir local;
    root.write("a.txt", "a");
    root.write("sub/b.bin", amb::test::RandomBytes(300000));
    root.write("sub/deeper/c.txt", "c");
    DockhandProcess server(root.path(), {});
    std::string out;
    // Debian's lftp as it comes tries TLS whenever the server offers it.
    const int status = runCommand({"lftp", "-e", "set cmd:fail-exit yes; mirror / " + local.path() + "dir; quit",
                                   "ftp://127.0.0.1:" + std::to_string(server.Port())},
                                  &out);
    EXPECT_EQ(status, 0) << out;
    std::string diff;
    EXPECT_EQ(runCommand({"diff", "-r", root.path(), local.path() + "dir"}, &diff), 0) << diff;
}

// Passive data connections use the configured ports; a client on this
// machine is told the address it connected to, not the one announced to
// clients behind NAT.
TEST(HeadlessOperations, PassivePortsAndTheAnnouncedAddress)
{
    TempDir root;
    root.write("a.txt", "passive");
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int passivePort = probe.serverPort();
    probe.close();
    DockhandProcess server(root.path(),
                           {"--passive-ports", std::to_string(passivePort) + "-" + std::to_string(passivePort),
                            "--external-addr", "203.0.113.7"});
    FtpTestClient c(server.Port());
    c.Login("anonymous", "guest@");
    for (int round = 0; round < 2; ++round) {
        const std::string pasv = c.Command("PASV");
        EXPECT_EQ(pasv,
                  "227 Entering Passive Mode (127,0,0,1," + std::to_string(passivePort >> 8) + "," +
                      std::to_string(passivePort & 255) + ").");
        EXPECT_EQ(c.Command("EPSV"), "229 Entering Extended Passive Mode (|||" + std::to_string(passivePort) + "|)");
    }
    EXPECT_EQ(c.Receive("RETR a.txt"), "passive");
    EXPECT_TRUE(server.Logged("227 Entering Passive Mode (127,0,0,1,"));
}

// A client that stops reading in the middle of a download: the transfer
// ends with a 426 after the data time-out, and the session goes on.
TEST(HeadlessOperations, AStalledDownloadEndsAfterTheDataTimeout)
{
    TempDir root;
    MakeBigFile(root);
    DockhandProcess server(root.path(), {"--data-timeout", "1"});
    FtpTestClient c(server.Port());
    c.Login("anonymous", "guest@");
    StalledDataConnection(c);
    EXPECT_EQ(c.Command("RETR big.bin"), "150 Opening data connection for big.bin.");
    EXPECT_EQ(c.ReadAnswer(), "426 Connection closed; Data connection timed out.");
    EXPECT_EQ(c.Command("NOOP still"), "200 Ok. Parameter was 'still'.");
}

// The idle time-out counts commands, and a long transfer is no idleness:
// while one session downloads without a command, another that does nothing
// is disconnected, and the download still ends whole.
TEST(HeadlessOperations, TheIdleTimeoutSparesALongTransfer)
{
    TempDir root;
    MakeBigFile(root);
    DockhandProcess server(root.path(), {"--idle-timeout", "1"});
    FtpTestClient c(server.Port());
    c.Login("anonymous", "guest@");
    const int data = StalledDataConnection(c);
    EXPECT_EQ(c.Command("RETR big.bin"), "150 Opening data connection for big.bin.");
    FtpTestClient idle(server.Port());
    idle.Login("anonymous", "guest@");
    EXPECT_EQ(idle.ReadAnswer(), "421 Timeout.");
    EXPECT_EQ(ReadToEnd(data).size(), static_cast<size_t>(kBigSize));
    EXPECT_EQ(c.ReadAnswer(), "226 File sent ok");
}

// Whatever is not a plain file (a FIFO, a device) is refused before any data
// connection: reading one would never end.
TEST(HeadlessOperations, FifosAndDevicesAreRefusedAtOnce)
{
    TempDir root;
    ASSERT_EQ(mkfifo((root.path() + "fifo").c_str(), 0644), 0);
    std::vector<std::string> names{"fifo"};
    if (mknod((root.path() + "zero").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0)
        names.push_back("zero");
    DockhandProcess server(root.path(), {});
    FtpTestClient c(server.Port());
    c.Login("anonymous", "guest@");
    for (const std::string &name : names) {
        c.OpenPassive();
        EXPECT_EQ(c.Command("RETR " + name), "550 '/" + name + "': not a regular file.") << name;
    }
    EXPECT_EQ(c.Command("NOOP"), "200 Ok. Parameter was ''.");
}

// SIGTERM during a download: no new client is taken, the download may end
// within --stop-timeout (its 226 comes, then the goodbye), and one that
// would not is cut at that bound. Either way the server exits 0 with the log
// written.
TEST(HeadlessOperations, SigtermLetsATransferEndOrCutsItAtTheBound)
{
    for (const bool finishes : {true, false}) {
        SCOPED_TRACE(finishes ? "finishes" : "cut");
        TempDir root;
        MakeBigFile(root);
        DockhandProcess server(root.path(), {"--stop-timeout", finishes ? "60" : "1"});
        FtpTestClient c(server.Port());
        c.Login("anonymous", "guest@");
        const int data = StalledDataConnection(c);
        EXPECT_EQ(c.Command("RETR big.bin"), "150 Opening data connection for big.bin.");
        ASSERT_EQ(kill(server.Pid(), SIGTERM), 0);
        ASSERT_TRUE(server.Logged("服务器暂停"));  // no longer listening
        EXPECT_THROW(FtpTestClient late(server.Port()), std::runtime_error);
        if (finishes) {
            EXPECT_EQ(ReadToEnd(data).size(), static_cast<size_t>(kBigSize));
            EXPECT_EQ(c.ReadAnswer(), "226 File sent ok");
            EXPECT_EQ(c.ReadAnswer(), "421 Server shutting down.");
        }
        EXPECT_EQ(server.WaitForExit(), 0);
        EXPECT_TRUE(c.WaitForClose());
        const std::string log = server.LogFile();
        for (const char *text : {"用户请求： 127.0.0.1 RETR big.bin", "-= 暂停 =-", "已经断开与服务器的连接"})
            EXPECT_NE(log.find(text), std::string::npos) << text;
        EXPECT_EQ(log.find("226 File sent ok") != std::string::npos, finishes);
    }
}

}  // namespace
