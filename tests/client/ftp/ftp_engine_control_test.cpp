// The control connection of TFtpEngine against scripted servers: greeting,
// login through the gateway styles, replies and their failures.
#include <algorithm>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/ftp/pump.h"
#include "tests/client/ftp/engine_session.h"

namespace {

using amb::test::EngineSession;
using amb::test::FakeStep;
using Commands = std::vector<std::string>;

TEST(FtpControl, MultiLineRepliesAreReadToTheirClosingLine)
{
    EngineSession s("220-Hello\n220-Second\nplain text inside\n 220 indented\n220 Ready");
    // The STAT body holds a "211-" line that does not close it. Reading must go on to "211 End",
    // or the leftover lines would be taken as the answer to PWD below.
    s.server->on("STAT", {FakeStep::Reply("211-Status:\nConnected\n211-more\n211 End")});
    s.server->on("PWD", {FakeStep::Reply("257 \"/pub\" is current.")});
    s.engine.Connect();
    ASSERT_EQ(s.status.size() >= 6u, true);
    EXPECT_EQ(Commands(s.status.begin(), s.status.begin() + 6),
              (Commands{"220-Hello", "220-Second", "plain text inside", " 220 indented", "220 Ready", "USER ann"}));
    s.engine.DoCommand("STAT");
    EXPECT_EQ(s.engine.ReplyCode(), 211);
    // ReplyText keeps only the opening line of the reply, CR LF included.
    EXPECT_EQ(s.engine.ReplyText(), "211-Status:\r\n");
    // PWD getting its own 257 shows that nothing of the STAT reply was left unread.
    EXPECT_EQ(s.engine.CurrentDir(), "/pub");
    EXPECT_EQ(s.server->commands(), (Commands{"USER ann", "PASS secret", "STAT", "PWD"}));
}

TEST(FtpControl, GreetingMayBePrecededByADelayNotice)
{
    // A 120 preliminary reply comes first; the engine keeps waiting for the 220 and then logs in
    // as usual.
    EngineSession s("120 Service ready in 1 minute.\n220 Ready now.");
    s.engine.Connect();
    EXPECT_TRUE(s.engine.Connected());
    EXPECT_EQ(s.server->commands(), (Commands{"USER ann", "PASS secret"}));
}

// Connect must raise OnHostResolved and succeed even when the first address returned by the lookup
// refuses.
TEST(FtpControl, HostNamesAreLookedUpAndEveryAddressTried)
{
    EngineSession s;
    s.engine.Host = "localhost";  // may name ::1 first, where nobody listens
    bool resolved = false;
    s.engine.OnHostResolved = [&resolved] { resolved = true; };
    s.engine.Connect();
    EXPECT_TRUE(resolved);
    EXPECT_TRUE(s.engine.Connected());
}

TEST(FtpControl, RefusingGreetingFailsTheConnect)
{
    // A 421 greeting makes Connect throw an FTPException that carries both the reply text and its
    // code.
    EngineSession s("421 Too many users");
    try {
        s.engine.Connect();
        FAIL() << "connected";
    } catch (const FTPException &e) {
        EXPECT_STREQ(e.what(), "421 Too many users");
        EXPECT_EQ(e.ReplyCode(), 421);
    }
    // The failure is reported as "connection failed" and never as a plain "connect". The engine
    // ends up disconnected, with a Disconnected report.
    EXPECT_TRUE(s.Saw("connection failed"));
    EXPECT_FALSE(s.Saw("connect"));
    EXPECT_FALSE(s.engine.Connected());
    EXPECT_TRUE(s.Reported("Disconnected"));
}

TEST(FtpControl, UserReplyDecidesWhetherPassFollows)
{
    struct Case {
        const char *userReply;
        bool connects;
        Commands commands;
    };
    // 230 logs in without PASS, and 331 asks for it. 530 refuses, and the engine then sends QUIT.
    // 400 is not taken as a refusal, so the login counts as done without PASS.
    const Case cases[] = {
        {"230 Welcome, no password needed.", true, {"USER ann"}},
        {"331 Password please.", true, {"USER ann", "PASS secret"}},
        {"530 Not you.", false, {"USER ann", "QUIT"}},
        {"400 Odd but not refused.", true, {"USER ann"}},
    };
    for (const Case &c : cases) {
        EngineSession s;
        s.server->on("USER", {FakeStep::Reply(c.userReply)});
        if (c.connects) {
            s.engine.Connect();
            EXPECT_TRUE(s.Saw("connect")) << c.userReply;
        } else {
            EXPECT_THROW(s.engine.Connect(), FTPException) << c.userReply;
            EXPECT_TRUE(s.Saw("connection failed"));
            // Waiting for the session to end makes sure the QUIT has reached the server before its
            // command list is compared.
            ASSERT_TRUE(s.server->waitForSessionEnd());
        }
        EXPECT_EQ(s.engine.Connected(), c.connects) << c.userReply;
        EXPECT_EQ(s.server->commands(), c.commands) << c.userReply;
    }
}

TEST(FtpControl, GatewayStylesNameTheTarget)
{
    struct Case {
        TFirewallType type;
        bool authenticate;
        Commands commands;
    };
    // FTUser puts the target host into the USER name, while FtOpen and FtSite name it in a command
    // before the user's login. FtSite with FWAuthenticate first logs into the gateway with
    // FWUserID and FWPassword.
    const Case cases[] = {
        {TFirewallType::FTUser, false, {"USER ann@target.example", "PASS secret"}},
        {TFirewallType::FtOpen, false, {"OPEN target.example", "USER ann", "PASS secret"}},
        {TFirewallType::FtSite, false, {"SITE target.example", "USER ann", "PASS secret"}},
        {TFirewallType::FtSite, true, {"USER gate", "PASS gatepw", "SITE target.example", "USER ann", "PASS secret"}},
    };
    for (const Case &c : cases) {
        EngineSession s;
        s.server->on("OPEN", {FakeStep::Reply("200 Connected to target.")});
        s.server->on("SITE", {FakeStep::Reply("200 Connected to target.")});
        s.engine.Host = "target.example";
        // The target port shows up in none of the expected commands; the engine reaches the fake
        // server through Proxy and ProxyPort only.
        s.engine.Port = 2121;
        s.engine.Proxy = "127.0.0.1";
        s.engine.ProxyPort = s.server->port();
        s.engine.FirewallType = c.type;
        s.engine.FWAuthenticate = c.authenticate;
        s.engine.FWUserID = "gate";
        s.engine.FWPassword = "gatepw";
        s.engine.Connect();
        EXPECT_TRUE(s.engine.Connected());
        EXPECT_EQ(s.server->commands(), c.commands) << static_cast<int>(c.type);
        // The password goes out on the wire but must never appear among the engine's reports.
        EXPECT_FALSE(s.Reported("PASS secret"));
    }
}

TEST(FtpControl, GatewayLoginRefusalFailsTheConnect)
{
    EngineSession s;
    // With a proxy set but no firewall type chosen here, a 530 to USER still makes Connect throw
    // and leaves the engine disconnected.
    s.server->on("USER", {FakeStep::Reply("530 Login incorrect.")});
    s.engine.Host = "target.example";
    s.engine.Proxy = "127.0.0.1";
    s.engine.ProxyPort = s.server->port();
    EXPECT_THROW(s.engine.Connect(), FTPException);
    EXPECT_FALSE(s.engine.Connected());
}

TEST(FtpControl, AuthenticationNeededMayFillInTheLogin)
{
    EngineSession s;
    s.engine.UserID.clear();
    // With UserID empty, OnAuthenticationNeeded is raised before login, and whatever it puts into
    // UserID and Password is what gets sent.
    s.engine.OnAuthenticationNeeded = [&s](bool &) {
        s.engine.UserID = "late";
        s.engine.Password = "pw";
    };
    s.engine.Connect();
    EXPECT_EQ(s.server->commands(), (Commands{"USER late", "PASS pw"}));
}

TEST(FtpControl, RefusalsGoThroughTheFailureHandler)
{
    struct Case {
        const char *reply;
        bool handled;
        bool throws;
        Commands events;
    };
    // A handled 550 is swallowed, while an unhandled one throws with the reply as its message. A
    // 502 raises the unsupported event before the failure, and 250 only reports success. The
    // number in each event is the command type of this CWD.
    const Case cases[] = {
        {"550 No such directory", true, false, {"failure 0"}},
        {"550 No such directory", false, true, {"failure 0"}},
        {"502 Not implemented", true, false, {"unsupported 0", "failure 0"}},
        {"250 Okay", true, false, {"success 0"}},
    };
    for (const Case &c : cases) {
        EngineSession s;
        s.server->on("CWD /pub", {FakeStep::Reply(c.reply)});
        s.engine.Connect();
        // Clearing after Connect keeps only the events of the CWD itself.
        s.events.clear();
        s.HandleFailures(c.handled);
        if (c.throws) {
            try {
                s.engine.DoCommand("CWD /pub");
                FAIL() << c.reply;
            } catch (const FTPException &e) {
                EXPECT_STREQ(e.what(), c.reply);
            }
        } else {
            s.engine.DoCommand("CWD /pub");
        }
        EXPECT_EQ(s.events, c.events) << c.reply;
    }
}

TEST(FtpControl, WithoutFailureHandlerRefusalsThrow)
{
    EngineSession s;
    // No failure handler is installed in this session, so the 550 to DELE throws.
    s.server->on("DELE", {FakeStep::Reply("550 Permission denied.")});
    s.engine.Connect();
    EXPECT_THROW(s.engine.Delete("x"), FTPException);
}

TEST(FtpControl, TransactionTypeFollowsTheFirstWord)
{
    // The type is chosen by the first word, case-sensitively. Lowercase "cwd" and "PWD" with an
    // argument fall back to DoCommand, while a bare "CWD" is still ChangeDir.
    const std::pair<const char *, TCmdType> cases[] = {
        {"CWD /pub", TCmdType::ChangeDir}, {"cwd /pub", TCmdType::DoCommand}, {"MKD new", TCmdType::MakeDir},
        {"DELE old", TCmdType::Delete},    {"RMD old", TCmdType::RemoveDir},  {"PWD", TCmdType::CurrentDir},
        {"PWD x", TCmdType::DoCommand},    {"NOOP", TCmdType::DoCommand},     {"CWD", TCmdType::ChangeDir},
    };
    EngineSession s;
    // The empty prefix matches every command and answers 250. The one-shot USER rule is tried
    // first and logs in with 230, so no PASS follows.
    s.server->on("", {FakeStep::Reply("250 Fine.")});
    s.server->once("USER", {FakeStep::Reply("230 In.")});
    s.engine.Connect();
    for (const auto &[line, type] : cases) {
        s.events.clear();
        s.engine.DoCommand(line);
        EXPECT_EQ(s.events, Commands{"success " + EngineSession::Name(type)}) << line;
    }
}

TEST(FtpControl, RenameContinuesAfterRnfrUpTo351)
{
    struct Case {
        const char *rnfrReply;
        Commands commands;
        Commands events;
    };
    // Any RNFR reply up to 351 lets RNTO follow and counts as one Rename success. 352 ends the
    // rename as a failure, and RNTO is never sent.
    const Case cases[] = {
        {"350 Ready for RNTO.", {"RNFR a", "RNTO b"}, {"success 5"}},
        {"351 Also fine.", {"RNFR a", "RNTO b"}, {"success 5"}},
        {"352 Refused.", {"RNFR a"}, {"failure 5"}},
    };
    for (const Case &c : cases) {
        EngineSession s;
        s.server->on("RNFR", {FakeStep::Reply(c.rnfrReply)});
        s.server->on("RNTO", {FakeStep::Reply("250 Renamed.")});
        s.engine.Connect();
        s.events.clear();
        s.HandleFailures(false);
        // Only the refused case throws, as refusals are left unhandled here.
        if (c.events[0] == "failure 5")
            EXPECT_THROW(s.engine.Rename("a", "b"), FTPException);
        else
            s.engine.Rename("a", "b");
        EXPECT_EQ(s.CommandsAfterLogin(), c.commands) << c.rnfrReply;
        EXPECT_EQ(s.events, c.events) << c.rnfrReply;
    }
}

TEST(FtpControl, CurrentDirReadsTheQuotedPath)
{
    // The path is read between the opening quote and the closing one, with a doubled quote inside
    // standing for one. A reply without quotes gives an empty path.
    const std::pair<const char *, const char *> cases[] = {
        {"257 \"/\" is current", "/"},
        {"257 \"/pub/incoming\" is the current directory", "/pub/incoming"},
        {"257 /pub", ""},
        {"257 \"/say \"\"hi\"\"\" is current", "/say \"hi\""},
    };
    for (const auto &[reply, path] : cases) {
        EngineSession s;
        s.server->on("PWD", {FakeStep::Reply(reply)});
        s.engine.Connect();
        EXPECT_EQ(s.engine.CurrentDir(), path) << reply;
    }
}

TEST(FtpControl, OperationsWithoutConnectionFail)
{
    TFtpEngine engine;
    int asked = 0;
    // OnConnectionRequired is raised once for each operation, but claiming it handled does not
    // stop the Not Connected error, so asked ends at 7.
    engine.OnConnectionRequired = [&asked](bool &handled) {
        ++asked;
        handled = true;  // claims to have connected, but did not
    };
    // The connection check comes before any local file is touched, so even the nonexistent local
    // folder leads to Not Connected.
    const std::function<void()> operations[] = {
        [&] { engine.DoCommand("NOOP"); },
        [&] { engine.ChangeDir("/"); },
        [&] { engine.CurrentDir(); },
        [&] { engine.Rename("a", "b"); },
        [&] { engine.List(); },
        [&] { engine.Download("a", "/nonexistent/a"); },
        [&] { engine.Upload("/etc/hostname", "a"); },
    };
    for (const auto &operation : operations) {
        try {
            operation();
            FAIL() << "no exception";
        } catch (const EFtpError &e) {
            EXPECT_STREQ(e.what(), "Not Connected");
        }
    }
    EXPECT_EQ(asked, 7);
    engine.Disconnect();  // nothing to do
}

// A refused QUIT still throws with its reply text, yet the engine closes the connection and
// reports the disconnect.
TEST(FtpControl, QuitRefusedStillCloses)
{
    EngineSession s;
    s.server->on("QUIT", {FakeStep::Reply("500 ?")});
    s.engine.Connect();
    try {
        s.engine.Disconnect();
        FAIL() << "no exception";
    } catch (const FTPException &e) {
        EXPECT_STREQ(e.what(), "500 ?");
    }
    EXPECT_FALSE(s.engine.Connected());
    EXPECT_TRUE(s.Saw("disconnect"));
}

// CloseControl drops the control connection in place of a reply. The engine throws a socket error,
// reports only a disconnect and counts itself disconnected.
TEST(FtpControl, ServerClosingInsteadOfReplyingIsAFailure)
{
    EngineSession s;
    s.server->on("NOOP", {FakeStep::CloseControl()});
    s.engine.Connect();
    s.events.clear();
    EXPECT_THROW(s.engine.DoCommand("NOOP"), ESockError);
    EXPECT_EQ(s.events, Commands{"disconnect"});
    EXPECT_FALSE(s.engine.Connected());
}

// The rule with no steps leaves NOOP unanswered, and the TimeOut set after Connect governs this
// wait. The command fails with a timeout, the connection is closed and no success is reported.
TEST(FtpControl, SilentServerTimesOut)
{
    EngineSession s;
    s.server->on("NOOP", {});
    s.engine.Connect();
    s.engine.TimeOut = 300;
    try {
        s.engine.DoCommand("NOOP");
        FAIL() << "no exception";
    } catch (const ESockError &e) {
        EXPECT_STREQ(e.what(), "Connection Timed out");
    }
    EXPECT_FALSE(s.engine.Connected());
    EXPECT_FALSE(s.Saw("success 14"));
}

TEST(FtpControl, ArgumentsWithLineBreaksAreRefusedBeforeSending)
{
    EngineSession s;
    s.server->on("NOOP", {FakeStep::Reply("200 OK.")});
    s.engine.Connect();
    // Each argument holds CR, LF or both. Every operation throws EFtpError before writing
    // anything, so no smuggled DELE reaches the server and no local file is created.
    const std::function<void()> operations[] = {
        [&] { s.engine.DoCommand("CWD a\r\nDELE b"); },
        [&] { s.engine.ChangeDir("a\nDELE b"); },
        [&] { s.engine.Rename("a", "b\r\nDELE c"); },
        [&] { s.engine.Download("a\nDELE b", "/tmp/never-created"); },
        [&] { s.engine.Upload("/etc/hostname", "x\rDELE b"); },
    };
    for (const auto &operation : operations)
        EXPECT_THROW(operation(), EFtpError);
    EXPECT_TRUE(s.CommandsAfterLogin().empty());
    s.engine.DoCommand("NOOP");  // the session is still usable
    EXPECT_EQ(s.CommandsAfterLogin(), Commands{"NOOP"});
}

TEST(FtpControl, StrayReplyIsNotTakenForTheNextCommand)
{
    EngineSession s;
    // Raw sends the NOOP reply and a stray 226 in one write; the 226 must be dropped rather than
    // taken as the answer to PWD.
    s.server->once("NOOP", {FakeStep::Raw("200 NOOP ok.\r\n226 A stray reply.\r\n")});
    s.server->on("PWD", {FakeStep::Reply("257 \"/x\"")});
    s.engine.Connect();
    s.engine.DoCommand("NOOP");
    EXPECT_EQ(s.engine.CurrentDir(), "/x");
}

TEST(FtpControl, SecondCommandDuringAWaitIsRefused)
{
    EngineSession s;
    // NOOP is never answered, so the engine stays in its wait and keeps running the pump hook.
    s.server->on("NOOP", {});
    s.engine.Connect();
    std::string nested;
    SetThreadPumpHook([&] {
        // The hook runs many times during the wait; once nested is set, later runs return at once.
        if (!nested.empty())
            return;
        try {
            // The nested command is refused without being sent. Cancel then ends the outer wait
            // with EAbortError while the connection stays up.
            s.engine.DoCommand("PWD");
            nested = "ran";
        } catch (const EFtpError &e) {
            nested = e.what();
        }
        s.engine.Cancel();
    });
    EXPECT_THROW(s.engine.DoCommand("NOOP"), EAbortError);
    SetThreadPumpHook(nullptr);
    EXPECT_EQ(nested, "A command is already being processed!");
    EXPECT_EQ(s.CommandsAfterLogin(), Commands{"NOOP"});
    EXPECT_TRUE(s.engine.Connected());
}

TEST(FtpControl, CloseSocketDuringAWaitEndsIt)
{
    EngineSession s;
    s.server->on("NOOP", {});
    s.engine.Connect();
    // Closing the socket from inside the wait ends DoCommand with EAbortError and leaves the
    // engine disconnected, with a disconnect event.
    SetThreadPumpHook([&] { s.engine.CloseSocket(); });
    EXPECT_THROW(s.engine.DoCommand("NOOP"), EAbortError);
    SetThreadPumpHook(nullptr);
    EXPECT_FALSE(s.engine.Connected());
    EXPECT_TRUE(s.Saw("disconnect"));
}

TEST(FtpControl, ServerHangingUpBetweenCommandsLeavesUsDisconnected)
{
    EngineSession s;
    s.server->on("NOOP", {FakeStep::Reply("200 Bye soon."), FakeStep::CloseControl()});
    s.engine.Connect();
    s.engine.DoCommand("NOOP");
    // The server answers and then closes. Waiting here ensures the close has happened before the
    // next NOOP, which then fails and makes the engine notice the lost connection.
    ASSERT_TRUE(s.server->waitForSessionEnd());
    EXPECT_THROW(s.engine.DoCommand("NOOP"), EFtpError);
    EXPECT_FALSE(s.engine.Connected());
    EXPECT_TRUE(s.Saw("disconnect"));
}

TEST(FtpControl, RefusedTcpConnectReportsTheSocketError)
{
    // Binding to port 0 lets the system pick a free loopback port, which is read back and released
    // so that nothing listens there.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    close(probe);  // nobody listens on that port now

    TFtpEngine engine;
    engine.Host = "127.0.0.1";
    engine.Port = ntohs(address.sin_port);
    std::vector<std::string> seen;
    // OnError gets the code and text of the socket error before OnConnectionFailed runs, as the
    // order in seen shows.
    engine.OnError = [&seen](int code, const std::string &text) { seen.push_back(std::to_string(code) + " " + text); };
    engine.OnConnectionFailed = [&seen] { seen.push_back("failed"); };
    try {
        engine.Connect();
        FAIL() << "connected";
    } catch (const ESockError &e) {
        EXPECT_STREQ(e.what(), "10061:Connection refused");
    }
    EXPECT_EQ(seen, (Commands{"10061 10061:Connection refused", "failed"}));
    EXPECT_FALSE(engine.Connected());
}

TEST(FtpControl, UnknownHostAsksOnceMoreThenFails)
{
    TFtpEngine engine;
    engine.Host = "no-such-host.invalid";
    int asked = 0;
    // An unresolvable host raises OnInvalidHost. Even though the handler claims it handled the
    // host, it is asked only once before Connect throws.
    engine.OnInvalidHost = [&asked](bool &handled) {
        ++asked;
        handled = true;
    };
    try {
        engine.Connect();
        FAIL() << "connected";
    } catch (const ESockError &e) {
        EXPECT_STREQ(e.what(), "Null Remote Address");
    }
    EXPECT_EQ(asked, 1);
}

TEST(FtpControl, RemoteCharsetConvertsAtTheWire)
{
    const std::string gbkName = "\xD6\xD0\xCE\xC4";  // 中文 in GBK
    struct Case {
        TRemoteCharset charset;
        std::string pwdReply;
        std::string path;
        std::string sentCwd;
    };
    // Under Auto, a GBK path comes back as UTF-8, and the CWD goes out in the same encoding the
    // PWD reply used. Gbk converts both ways. Utf8 passes the GBK bytes through unchanged and
    // sends the UTF-8 name as is.
    const Case cases[] = {
        {TRemoteCharset::Auto, "257 \"/" + gbkName + "\"", "/中文", "CWD " + gbkName},
        {TRemoteCharset::Auto, "257 \"/中文\"", "/中文", "CWD 中文"},
        {TRemoteCharset::Gbk, "257 \"/" + gbkName + "\"", "/中文", "CWD " + gbkName},
        {TRemoteCharset::Utf8, "257 \"/" + gbkName + "\"", "/" + gbkName, "CWD 中文"},
    };
    for (const Case &c : cases) {
        EngineSession s;
        s.server->on("PWD", {FakeStep::Reply(c.pwdReply)});
        s.server->on("CWD", {FakeStep::Reply("250 OK.")});
        s.engine.RemoteCharset = c.charset;
        s.engine.Connect();
        EXPECT_EQ(s.engine.CurrentDir(), c.path);
        s.engine.ChangeDir("中文");
        EXPECT_EQ(s.CommandsAfterLogin().back(), c.sentCwd);
    }
}

TEST(FtpControl, MultiLineReplyClosedWithAnotherCodeEndsThere)
{
    EngineSession s;
    // The 211- reply is closed by a line with another code, 214. The reply keeps code 211, the
    // closing line is still reported, and PWD right after gets its own 257.
    s.server->on("HELP", {FakeStep::Reply("211-Commands:\n USER PASS\n211-RETR STOR\n214 End of help.")});
    s.server->on("PWD", {FakeStep::Reply("257 \"/pub\" is current.")});
    s.engine.Connect();
    s.engine.DoCommand("HELP");
    EXPECT_EQ(s.engine.ReplyCode(), 211);
    EXPECT_TRUE(s.Reported("214 End of help."));
    EXPECT_EQ(s.engine.CurrentDir(), "/pub");
    EXPECT_EQ(s.engine.ReplyCode(), 257);
}

TEST(FtpControl, RnfrRefusalReachesTheHandlerWithTheEngineFree)
{
    for (const bool handled : {false, true}) {
        EngineSession s;
        s.server->on("RNFR", {FakeStep::Reply("550 No such file.")});
        s.server->on("RNTO", {FakeStep::Reply("503 Bad sequence of commands.")});
        s.server->on("PWD", {FakeStep::Reply("257 \"/pub\"")});
        s.engine.Connect();
        std::vector<std::string> inHandler;
        // CurrentDir called from inside the handler works only if the engine is no longer busy
        // with the rename when the handler runs; it sends a PWD and gets /pub each time.
        s.engine.OnFailure = [&](bool &h, TCmdType type) {
            inHandler.push_back(std::to_string(static_cast<int>(type)) + " " + s.engine.CurrentDir());
            h = handled;
        };
        if (handled)
            s.engine.Rename("a", "b");
        else
            EXPECT_THROW(s.engine.Rename("a", "b"), FTPException);
        // Accepted, the refusal still lets RNTO go out, whose refusal comes next.
        EXPECT_EQ(inHandler, (handled ? Commands{"5 /pub", "5 /pub"} : Commands{"5 /pub"}));
        const Commands sent = s.server->commands();
        // RNTO reaches the server, exactly once, only when the refusal is handled.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "RNTO b"), handled ? 1 : 0);
    }
}

TEST(FtpControl, CancelledCommandsReplyIsNotTakenForTheNextOnes)
{
    EngineSession s;
    // The reply to this NOOP comes 300 ms late and only once; later NOOPs get the default 200.
    s.server->once("NOOP", {FakeStep::Pause(300), FakeStep::Reply("550 Late and refusing.")});
    s.server->on("PWD", {FakeStep::Reply("257 \"/pub\"")});
    s.engine.Connect();
    bool cancelled = false;
    SetThreadPumpHook([&] {
        const Commands sent = s.server->commands();
        // Cancel is called once the server has logged the NOOP. The late 550 then arrives after
        // the wait is gone and must be dropped rather than taken for PWD's answer.
        if (!cancelled && std::count(sent.begin(), sent.end(), "NOOP") == 1) {
            cancelled = true;
            s.engine.Cancel();
        }
    });
    EXPECT_THROW(s.engine.DoCommand("NOOP"), EAbortError);
    SetThreadPumpHook(nullptr);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(s.engine.CurrentDir(), "/pub");
    s.engine.DoCommand("NOOP");
    // The second NOOP has no once rule left and gets the default success, which shows the late 550
    // was not kept for it.
    EXPECT_EQ(s.engine.ReplyCode(), 200);
    // No stale reply is left for QUIT, so Disconnect completes without throwing.
    EXPECT_NO_THROW(s.engine.Disconnect());
}

}  // namespace
