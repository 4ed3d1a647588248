// dockhand --headless against clients that race, flood, cut transfers short
// and use today's extensions, driven by Python's ftplib on the loopback.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "tests/server/app/dockhand_process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using amb::test::runCommand;
using amb::test::systemPython;
using amb::test::TempDir;

namespace {

// Runs attack_client.py scenarios against a dockhand server started on a fresh Homes tree, with
// the server options each scenario needs. Every call hands the script the scenario name, the
// server's port and the home path. Some scenarios also get a loopback address, and "flood" also
// gets the server's pid. A non-zero exit of the script fails the test and prints the script's
// output.
const std::string kScript = std::string(AMB_SOURCE_DIR) + "/tests/server/app/attack_client.py";

// A home folder with "inside.txt", a hidden ".dot" and a folder "sub";
// "outside" lies beside it.
struct Homes {
    TempDir temp;
    std::string home;
    Homes()
    {
        // The trailing slash lets callers build paths by plain concatenation, and "outside" is
        // made as a sibling of home rather than inside it.
        home = temp.mkdir("home") + "/";
        temp.mkdir("outside");
        temp.mkdir("home/sub");
        temp.write("home/inside.txt", "inside");
        temp.write("home/.dot", "dot");
    }
};

void RunScenario(const std::vector<std::string> &args, const DockhandProcess &server)
{
    std::vector<std::string> argv = {systemPython(), kScript};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const int status = runCommand(argv, &out, 300000);
    // args[0] is always the scenario name, so a failure says which scenario broke next to the
    // script's report.
    EXPECT_EQ(status, 0) << args[0] << ": " << out;
    (void)server;
}

bool HasIpv6Loopback()
{
    // Probes IPv6 by binding a socket to ::1 with port 0, so no fixed port can be busy; the socket
    // is closed whether or not the bind worked.
    const int fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    const bool ok = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

}  // namespace

TEST(HostileClients, RenamedFoldersNeverLeadOutside)
{
    Homes h;
    DockhandProcess server(h.home, {"--write"});
    RunScenario({"race", std::to_string(server.Port()), h.home}, server);
}

TEST(HostileClients, UnreadRepliesHoldTheFloodBack)
{
    Homes h;
    DockhandProcess server(h.home, {});
    RunScenario({"flood", std::to_string(server.Port()), h.home, "127.0.0.1", std::to_string(server.Pid())}, server);
}

TEST(HostileClients, UploadsThatCollideOrAreCut)
{
    Homes h;
    DockhandProcess server(h.home, {"--write"});
    RunScenario({"appends", std::to_string(server.Port()), h.home}, server);
    // Both scenarios use the same server and home, so "cutstor" starts from whatever "appends"
    // left behind.
    RunScenario({"cutstor", std::to_string(server.Port()), h.home}, server);
}

TEST(HostileClients, TimeOutsEndIdleAndStalledSessions)
{
    Homes h;
    DockhandProcess server(h.home, {"--idle-timeout", "1", "--login-timeout", "2", "--data-timeout", "1"});
    RunScenario({"timeouts", std::to_string(server.Port()), h.home}, server);
}

TEST(HostileClients, FailedLoginsAreDelayedAndLimited)
{
    Homes h;
    // The delays are real but short; the test looks only at the answers.
    DockhandProcess server(h.home, {"--user", "u", "--password", "p"});
    RunScenario({"logins", std::to_string(server.Port()), h.home}, server);
}

TEST(Extensions, GbkNamesUntilTheClientAsksForUtf8)
{
    Homes h;
    DockhandProcess server(h.home, {"--write", "--name-encoding", "gbk"});
    RunScenario({"gbk", std::to_string(server.Port()), h.home}, server);
}

TEST(Extensions, EpsvEprtMlsdAndHiddenFilesOverIpv4AndIpv6)
{
    Homes h;
    {
        DockhandProcess server(h.home, {});
        RunScenario({"extended", std::to_string(server.Port()), h.home, "127.0.0.1"}, server);
    }
    // The skip comes after the IPv4 run, so that half has already been checked on machines without
    // IPv6.
    if (!HasIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    // Listening on "::" is what lets the one port below answer both ::1 and 127.0.0.1.
    DockhandProcess server(h.home, {"--addr", "::"});
    RunScenario({"extended", std::to_string(server.Port()), h.home, "::1"}, server);
    RunScenario({"extended", std::to_string(server.Port()), h.home, "127.0.0.1"}, server);  // dual stack
}
