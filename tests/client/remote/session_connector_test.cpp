// The connect sequence against dockhand, pyftpdlib, a scripted server and a
// server that never greets.
#include "client/remote/session_connector.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "client/core/connect_address.h"
#include "client/core/session_state.h"
#include "client/ftp/pump.h"
#include "client/remote/listing_cache_view.h"
#include "client/remote/remote_browser.h"
#include "client/remote/remote_paths.h"
#include "tests/client/ftp/fake_ftp_server.h"
#include "tests/server/app/dockhand_process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::TempDir;

// A listening socket that accepts in the kernel's backlog but never speaks.
class SilentServer {
public:
    // Binding loopback to port 0 lets the kernel pick a free port, which getsockname then reads
    // back. With a backlog of 8, a client's connect completes in the kernel without any accept, so
    // it then waits for a greeting that never comes.
    SilentServer()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(fd_, 8);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port nothing listens on.
int ClosedPort()
{
    // The probe's destructor closes the socket before the caller uses the port, so a connect to
    // that port finds no listener.
    SilentServer probe;
    return probe.Port();
}

class Connector : public ::testing::Test {
protected:
    // Listing lines from the engine become browser rows. The connector's log text and each entry
    // into the connected state are recorded for the assertions.
    Connector()
    {
        engine.OnListItem = [this](const std::string &line) { browser.AddListingLine(line); };
        connector.Log = [this](int, const std::string &text) { log.push_back(text); };
        connector.EnterConnectedState = [this] { ++connectedStates; };
    }
    // Clears any pump hook a test installed, so no later pump runs a lambda that refers to that
    // test's locals.
    ~Connector() override { SetThreadPumpHook(nullptr); }

    // Counts tries by the log lines that begin with "Wait Connect". StopsAfterMaxAttempts relies
    // on this being three when MaxAttempts is 3.
    int Attempts() const
    {
        return static_cast<int>(std::count_if(
            log.begin(), log.end(), [](const std::string &line) { return line.rfind("Wait Connect", 0) == 0; }));
    }

    // The port is kept as text, which lets a test put a value that is not a number into it.
    ConnectRequest Request(int port, const std::string &dir = "/")
    {
        ConnectRequest request;
        request.Host = "ftp://127.0.0.1";
        request.Port = std::to_string(port);
        request.User = "ann";
        request.Password = "pw";
        request.InitialRemoteDir = dir;
        request.WaitLimit = 20000;
        return request;
    }

    // Closes the socket and resets the session by hand, so the next connect starts from a closed
    // session.
    void Disconnect()
    {
        engine.CloseSocket();
        session.SessionOpen = false;
        session.CurrentRemoteDir.clear();
    }

    TFtpEngine engine;
    SessionState session;
    ListingCacheView cache;
    RemoteBrowser browser{engine, session, cache};
    AddressHistory history;
    SessionConnector connector{engine, session, browser, history};
    std::vector<std::string> log;
    int connectedStates = 0;
};

TEST_F(Connector, PositionsInTheInitialDirectoryAndRemembersIt)
{
    TempDir root;
    root.write("pub/incoming/a.txt", "a");
    DockhandProcess server(root.path(), {"--user", "ann", "--password", "pw"});
    const std::string port = std::to_string(server.Port());

    ASSERT_EQ(connector.ConnectWithRetries(Request(server.Port(), "/pub/incoming")), 0);
    EXPECT_TRUE(session.SessionOpen);
    EXPECT_EQ(connectedStates, 1);
    EXPECT_TRUE(SameRemoteDir(session.CurrentRemoteDir, "/pub/incoming"));
    ASSERT_EQ(browser.Rows.size(), 1u);
    EXPECT_EQ(browser.Rows[0].Name, "a.txt");
    ASSERT_EQ(history.Entries().size(), 1u);
    EXPECT_EQ(history.Entries()[0], "127.0.0.1:" + port + session.CurrentRemoteDir);
    EXPECT_EQ(Attempts(), 1);

    // The history entry connects again to the same place; nothing is added.
    Disconnect();
    // Parsing the entry back gives the host and the starting folder for the second connect.
    ConnectTarget again = ParseConnectAddress(history.Entries()[0], {}, {});
    ConnectRequest request = Request(server.Port(), again.InitialRemoteDir);
    request.Host = again.Host;
    ASSERT_EQ(connector.ConnectWithRetries(request), 0);
    EXPECT_TRUE(SameRemoteDir(session.CurrentRemoteDir, "/pub/incoming"));
    EXPECT_EQ(history.Entries().size(), 1u);

    // A connect while connected fails at once.
    EXPECT_NE(connector.ConnectOnce(request), 0);
}

TEST_F(Connector, StopsAfterMaxAttempts)
{
    // Every try is refused by the closed port, so exactly MaxAttempts tries are made and the
    // connector is left not connecting.
    ConnectRequest request = Request(ClosedPort());
    request.MaxAttempts = 3;
    request.WaitLimit = 5000;
    EXPECT_NE(connector.ConnectWithRetries(request), 0);
    EXPECT_EQ(Attempts(), 3);
    EXPECT_FALSE(session.SessionOpen);
    EXPECT_FALSE(connector.Connecting());
}

TEST_F(Connector, PortThatIsNoNumberEndsTheConnectAtOnce)
{
    ConnectRequest request = Request(21);
    // "21x" is rejected before any try is made, with a log line that quotes the port.
    request.Port = "21x";
    EXPECT_NE(connector.ConnectWithRetries(request), 0);
    EXPECT_EQ(Attempts(), 0);
    EXPECT_NE(std::find(log.begin(), log.end(), "Invalid port \"21x\""), log.end());
}

TEST_F(Connector, WebAndMailAddressesOpenElsewhereOnce)
{
    int opened = 0;
    connector.OpenBrowser = [&](const std::string &) { ++opened; };
    ConnectRequest request = Request(21);
    // The scheme check ignores case. The address goes to OpenBrowser once, and no FTP try starts.
    request.Host = "HTTP://www.example.org";
    EXPECT_NE(connector.ConnectWithRetries(request), 0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Attempts(), 0);
}

TEST_F(Connector, AbortEndsTheWholeConnect)
{
    SilentServer silent;
    int pumps = 0;
    // The hook runs on each pump of the wait. On the fifth pump the connect is cancelled while the
    // silent server still owes its greeting, and no retry follows.
    SetThreadPumpHook([&] {
        if (++pumps == 5)
            connector.CancelConnect();
    });
    EXPECT_NE(connector.ConnectWithRetries(Request(silent.Port())), 0);
    EXPECT_EQ(Attempts(), 1);
    EXPECT_FALSE(connector.Connecting());
}

TEST_F(Connector, NewConnectStartsAfterTheOldOneHasUnwound)
{
    SilentServer silent;
    TempDir root;
    root.write("b.txt", "b");
    DockhandProcess server(root.path(), {"--user", "ann", "--password", "pw"});
    int pumps = 0;
    int inner = -1;
    // On the fifth pump a second connect is asked for from inside the first one's wait. That call
    // returns non-zero at once, and the connect runs after the first has unwound. This gives two
    // tries in all, and the outer call ends connected to dockhand.
    SetThreadPumpHook([&] {
        if (++pumps == 5)
            inner = connector.ConnectWithRetries(Request(server.Port()));
    });
    EXPECT_EQ(connector.ConnectWithRetries(Request(silent.Port())), 0);
    EXPECT_NE(inner, 0);  // handed on, not run inside the old wait
    EXPECT_EQ(Attempts(), 2);
    EXPECT_TRUE(session.SessionOpen);
    ASSERT_EQ(browser.Rows.size(), 1u);
    EXPECT_EQ(browser.Rows[0].Name, "b.txt");
}

TEST_F(Connector, AnonymousRetryChangesOnlyThatAttempt)
{
    TempDir root;
    root.write("c.txt", "c");
    // The server accepts bob/pw as well as anonymous logins, and bob is given a wrong password
    // below.
    amb::test::ChildProcess server({amb::test::systemPython(),
                                    std::string(AMB_SOURCE_DIR) + "/tests/support/pyftpd_server.py", "--root",
                                    root.path(), "--user", "bob", "--password", "pw", "--anonymous"});
    std::string first;
    ASSERT_TRUE(server.readLine(first));
    const int port = std::stoi(first.substr(first.rfind(':') + 1));

    ConnectRequest request = Request(port);
    request.User = "bob";
    request.Password = "wrong";
    request.RetryAsAnonymous = false;
    request.MaxAttempts = 2;
    // Without the anonymous retry, both tries fail on the wrong password.
    EXPECT_NE(connector.ConnectWithRetries(request), 0);
    EXPECT_EQ(Attempts(), 2);
    EXPECT_FALSE(session.SessionOpen);

    request.RetryAsAnonymous = true;
    // With the retry on, the login falls back to anonymous for that try only, while the stored
    // request keeps bob's credentials.
    ASSERT_EQ(connector.ConnectWithRetries(request), 0);
    EXPECT_EQ(engine.UserID, "anonymous");
    EXPECT_EQ(connector.LastRequest().User, "bob");  // a reconnect tries bob again
    EXPECT_EQ(connector.LastRequest().Password, "wrong");
}

TEST_F(Connector, WindowsStylePwdAnswer)
{
    amb::test::FakeFtpServer server;
    // PWD answers with a Windows drive path. The connector must end in the slash form "ftp/pub"
    // and must read the DOS-style LIST line as a folder named pictures.
    server.on("PWD", {amb::test::FakeStep::Reply("257 \"C:\\ftp\\pub\" is current directory.")});
    server.on("CWD", {amb::test::FakeStep::Reply("250 CWD command successful.")});
    server.on("LIST",
              {amb::test::FakeStep::Reply("150 Opening."),
               amb::test::FakeStep::SendData("01-05-99  10:30AM       <DIR>          pictures\r\n"),
               amb::test::FakeStep::Reply("226 Done.")});
    // Turning MLSD off makes the listing go through LIST, the only listing command the scripted
    // server answers.
    engine.UseMlsd = false;
    ASSERT_EQ(connector.ConnectWithRetries(Request(server.port(), "ftp/pub")), 0);
    EXPECT_EQ(session.CurrentRemoteDir, "ftp/pub");
    ASSERT_EQ(browser.Rows.size(), 1u);
    EXPECT_EQ(browser.Rows[0].Name, "pictures");
}

}  // namespace
