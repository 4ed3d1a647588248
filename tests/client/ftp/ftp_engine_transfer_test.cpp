// The data operations of TFtpEngine against scripted servers: exact
// exchanges, odd listings and the failures of transfers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/client/ftp/engine_session.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::EngineSession;
using amb::test::FakeStep;
using amb::test::TempDir;
using Commands = std::vector<std::string>;

bool Exists(const std::string &path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0;
}

// The commands after the login, with the PORT argument left out.
Commands Exchange(const EngineSession &s)
{
    Commands commands = s.CommandsAfterLogin();
    for (std::string &c : commands)
        if (c.rfind("PORT ", 0) == 0)
            c = "PORT";
    return commands;
}

TEST(FtpTransfer, ListingLinesLoseOnlyTheirLineEnds)
{
    EngineSession s;
    s.server->on("LIST",
                 {FakeStep::Reply("150 Here comes the listing."), FakeStep::SendData("a\r\n\r\nb\nabc\nxyz"),
                  FakeStep::Reply("226 Done.")});
    std::vector<std::string> items;
    s.engine.OnListItem = [&](const std::string &line) { items.push_back(line); };
    s.engine.Connect();
    s.events.clear();
    s.engine.List();
    EXPECT_EQ(items, (Commands{"a", "\r\n", "b\n", "abc", "xyz"}));
    EXPECT_EQ(Exchange(s), (Commands{"PORT", "LIST"}));
    EXPECT_EQ(s.events, Commands{"success 4"});
    EXPECT_TRUE(s.Reported("LIST"));
}

TEST(FtpTransfer, RefusingFinalRepliesFailTheOperation)
{
    TempDir dir;
    const std::string upload = dir.write("up.txt", "payload");
    struct Case {
        const char *prefix;
        std::vector<FakeStep> steps;
        std::function<void(TFtpEngine &)> run;
        const char *failure;
    };
    const Case cases[] = {
        {"LIST",
         {FakeStep::Reply("150 Listing."), FakeStep::SendData("x\r\n"), FakeStep::Reply("426 Transfer aborted.")},
         [](TFtpEngine &e) { e.List(); },
         "failure 4"},
        {"RETR",
         {FakeStep::Reply("150 Sending."), FakeStep::SendData("partial"), FakeStep::Reply("451 Local error.")},
         [&](TFtpEngine &e) { e.Download("f", dir.path() + "f"); },
         "failure 9"},
        {"STOR",
         {FakeStep::Reply("150 Go on."), FakeStep::ReceiveData(), FakeStep::Reply("452 Insufficient storage.")},
         [&](TFtpEngine &e) { e.Upload(upload, "up.txt"); },
         "failure 9"},
        {"APPE",
         {FakeStep::Reply("150 Go on."), FakeStep::ReceiveData(), FakeStep::Reply("552 Quota exceeded.")},
         [&](TFtpEngine &e) { e.UploadAppend(upload, "up.txt"); },
         "failure 10"},
    };
    for (const Case &c : cases) {
        EngineSession s;
        s.server->on(c.prefix, c.steps);
        s.server->on("PWD", {FakeStep::Reply("257 \"/\"")});
        s.engine.Connect();
        s.events.clear();
        s.HandleFailures(false);
        EXPECT_THROW(c.run(s.engine), FTPException) << c.prefix;
        EXPECT_EQ(s.events, Commands{c.failure}) << c.prefix;
        EXPECT_EQ(s.engine.CurrentDir(), "/") << c.prefix;  // still in step with the server
    }
}

TEST(FtpTransfer, RefusedRetrCreatesNoFileAndIsNoUnsupportedFunction)
{
    TempDir dir;
    EngineSession s;
    s.server->on("RETR", {FakeStep::Reply("502 Not today.")});
    s.engine.Connect();
    s.events.clear();
    s.HandleFailures(true);
    s.engine.Download("missing.zip", dir.path() + "missing.zip");
    EXPECT_EQ(s.events, Commands{"failure 9"});
    EXPECT_FALSE(Exists(dir.path() + "missing.zip"));
}

TEST(FtpTransfer, RefusedPortFailsWithTheOperationsType)
{
    EngineSession s;
    s.server->on("PORT", {FakeStep::Reply("500 PORT not understood.")});
    s.engine.Connect();
    s.events.clear();
    s.HandleFailures(true);
    s.engine.List();
    EXPECT_EQ(s.events, Commands{"failure 4"});
    EXPECT_EQ(Exchange(s), Commands{"PORT"});
}

TEST(FtpTransfer, DownloadTakesTheAnnouncedSizeThenTheReceivedOne)
{
    TempDir dir;
    EngineSession s;
    s.server->on("RETR",
                 {FakeStep::Reply("150 Opening data connection for a.zip (48213 bytes)."),
                  FakeStep::SendData("0123456789"), FakeStep::Reply("226 Done.")});
    s.engine.Connect();
    int64_t sizeAtStart = -1;
    int stops = 0;
    s.engine.OnTransactionStart = [&] { sizeAtStart = s.engine.TransferSize(); };
    s.engine.OnTransactionStop = [&] { ++stops; };
    s.engine.Download("a.zip", dir.path() + "a.zip");
    EXPECT_EQ(sizeAtStart, 48213);
    EXPECT_EQ(s.engine.TransferSize(), 10);
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(dir.read("a.zip"), "0123456789");
    EXPECT_TRUE(s.Reported("Received 10 Bytes"));
}

TEST(FtpTransfer, DownloadRestoreAppendsFromTheLocalSize)
{
    TempDir dir;
    const std::string local = dir.write("part.bin", std::string(1000, 'a'));
    EngineSession s;
    s.server->on("REST", {FakeStep::Reply("350 Restarting at 1000.")});
    s.server->on("RETR", {FakeStep::Reply("150 Sending."), FakeStep::SendData("tail"), FakeStep::Reply("226 Done.")});
    s.engine.Connect();
    s.events.clear();
    s.engine.DownloadRestore("part.bin", local);
    EXPECT_EQ(Exchange(s), (Commands{"PORT", "REST 1000", "RETR part.bin"}));
    EXPECT_EQ(dir.read("part.bin"), std::string(1000, 'a') + "tail");
    EXPECT_EQ(s.events, Commands{"success 8"});
    EXPECT_TRUE(s.Reported("REST RETR part.bin"));
}

TEST(FtpTransfer, RestartNotAcceptedFailsBeforeTheTransfer)
{
    TempDir dir;
    const std::string local = dir.write("part.bin", std::string(1000, 'a'));
    const std::string source = dir.write("source.bin", std::string(5000, 'b'));
    for (const bool download : {true, false}) {
        EngineSession s;
        s.server->on("REST", {FakeStep::Reply("502 REST not implemented.")});
        s.engine.Connect();
        s.events.clear();
        s.HandleFailures(false);
        if (download) {
            EXPECT_THROW(s.engine.DownloadRestore("part.bin", local), FTPException);
            EXPECT_EQ(s.events, (Commands{"unsupported 8", "failure 8"}));
            EXPECT_EQ(Exchange(s), (Commands{"PORT", "REST 1000"}));
        } else {
            EXPECT_THROW(s.engine.UploadRestore(source, "source.bin", 1000), FTPException);
            EXPECT_EQ(s.events, (Commands{"unsupported 9", "failure 9"}));
            EXPECT_EQ(Exchange(s), (Commands{"PORT", "REST 1000"}));
        }
    }
    EXPECT_EQ(dir.read("part.bin"), std::string(1000, 'a'));
}

TEST(FtpTransfer, DownloadRestoreWithoutLocalFileSendsNothing)
{
    TempDir dir;
    EngineSession s;
    s.engine.Connect();
    EXPECT_THROW(s.engine.DownloadRestore("x.bin", dir.path() + "x.bin"), EFileError);
    EXPECT_TRUE(Exchange(s).empty());
    EXPECT_FALSE(Exists(dir.path() + "x.bin"));
}

TEST(FtpTransfer, UploadWithoutRemoteNameSendsTheFileName)
{
    TempDir dir;
    const std::string local = dir.write("a.zip", "zip bytes");
    EngineSession s;
    s.server->on("STOR", {FakeStep::Reply("150 Go on."), FakeStep::ReceiveData(), FakeStep::Reply("226 Stored.")});
    s.engine.Connect();
    s.engine.Upload(local, "");
    EXPECT_EQ(Exchange(s), (Commands{"PORT", "STOR a.zip"}));
    EXPECT_TRUE(s.Reported("STOR " + local));
    EXPECT_EQ(s.server->uploaded(), "zip bytes");
}

TEST(FtpTransfer, UploadRestoreSendsTheRestOfTheFile)
{
    TempDir dir;
    std::string contents(5000, '\0');
    for (size_t i = 0; i < contents.size(); ++i)
        contents[i] = static_cast<char>(i % 251);
    const std::string local = dir.write("big.bin", contents);
    EngineSession s;
    s.server->on("REST", {FakeStep::Reply("350 Restarting.")});
    s.server->on("STOR", {FakeStep::Reply("150 Go on."), FakeStep::ReceiveData(), FakeStep::Reply("226 Stored.")});
    s.engine.Connect();
    int64_t sent = 0;
    s.engine.OnPacketSent = [&] { sent = s.engine.BytesSent(); };
    s.engine.UploadRestore(local, "big.bin", 1000);
    EXPECT_EQ(Exchange(s), (Commands{"PORT", "REST 1000", "STOR big.bin"}));
    EXPECT_EQ(s.server->uploaded(), contents.substr(1000));
    EXPECT_EQ(sent, 4000);
    EXPECT_EQ(s.engine.TransferSize(), 5000);
    EXPECT_THROW(s.engine.UploadRestore(local, "big.bin", 5001), EFtpError);
}

TEST(FtpTransfer, ListStartedFromAListItemIsRefused)
{
    EngineSession s;
    s.server->on("LIST",
                 {FakeStep::Reply("150 Listing."), FakeStep::SendData("one\r\ntwo\r\n"), FakeStep::Reply("226 Done.")});
    s.engine.Connect();
    std::vector<std::string> refusals;
    s.engine.OnListItem = [&](const std::string &) {
        try {
            s.engine.List();
        } catch (const EFtpError &e) {
            refusals.push_back(e.what());
        }
    };
    s.engine.List();
    EXPECT_EQ(refusals,
              (Commands{"A list command is already being processed!", "A list command is already being processed!"}));
    EXPECT_EQ(Exchange(s), (Commands{"PORT", "LIST"}));
}

TEST(FtpTransfer, DataConnectionFromAnotherHostIsRefused)
{
    EngineSession s;
    s.server->on("LIST",
                 {FakeStep::Reply("150 Listing."), FakeStep::ForeignConnect("evil\r\n"), FakeStep::SendData("good\r\n"),
                  FakeStep::Reply("226 Done.")});
    std::vector<std::string> items;
    s.engine.OnListItem = [&](const std::string &line) { items.push_back(line); };
    s.engine.Connect();
    s.engine.List();
    EXPECT_EQ(items, Commands{"good"});
    EXPECT_TRUE(s.Reported("Refused a data connection from 127.0.0.2"));
}

TEST(FtpTransfer, PassiveModeFallsBackFromEpsvToPasv)
{
    EngineSession s;
    s.server->on("EPSV", {FakeStep::Reply("500 EPSV not understood.")});
    s.server->on("LIST",
                 {FakeStep::Reply("150 Listing."), FakeStep::SendData("line\r\n"), FakeStep::Reply("226 Done.")});
    std::vector<std::string> items;
    s.engine.OnListItem = [&](const std::string &line) { items.push_back(line); };
    s.engine.Passive = true;
    s.engine.Connect();
    s.engine.List();
    s.engine.List();
    EXPECT_EQ(items, (Commands{"line", "line"}));
    EXPECT_EQ(Exchange(s), (Commands{"EPSV", "PASV", "LIST", "PASV", "LIST"}));
}

TEST(FtpTransfer, PassiveModeUsesEpsv)
{
    TempDir dir;
    EngineSession s;
    s.server->on("RETR",
                 {FakeStep::Reply("150 Sending."), FakeStep::SendData("passive"), FakeStep::Reply("226 Done.")});
    s.engine.Passive = true;
    s.engine.Connect();
    s.engine.Download("p.txt", dir.path() + "p.txt");
    EXPECT_EQ(dir.read("p.txt"), "passive");
    EXPECT_EQ(Exchange(s), (Commands{"EPSV", "RETR p.txt"}));
}

TEST(FtpTransfer, CancelledDownloadTellsTheServerAndStaysInStep)
{
    TempDir dir;
    EngineSession s;
    s.server->on("RETR",
                 {FakeStep::Reply("150 Sending."), FakeStep::SendData(std::string(4000000, 'z')),
                  FakeStep::Reply("426 Transfer aborted.")});
    s.server->on("ABOR", {FakeStep::Reply("225 ABOR command successful.")});
    s.server->on("PWD", {FakeStep::Reply("257 \"/\"")});
    s.engine.Connect();
    s.engine.OnPacketRecvd = [&] {
        s.engine.Abort();
        s.engine.Cancel();
    };
    s.events.clear();
    s.HandleFailures(false);
    try {
        s.engine.Download("big", dir.path() + "big");
        FAIL() << "not cancelled";
    } catch (const EAbortError &e) {
        EXPECT_STREQ(e.what(), "Socket send aborted");
    }
    EXPECT_EQ(s.events, Commands{"failure 9"});
    EXPECT_EQ(Exchange(s), (Commands{"PORT", "RETR big", "ABOR"}));
    const std::string partial = dir.read("big");
    EXPECT_GT(partial.size(), 0u);
    EXPECT_LT(partial.size(), 4000000u);
    EXPECT_EQ(s.engine.CurrentDir(), "/");
}

TEST(FtpTransfer, LocalFileErrorAfterTheServerStartedLeavesTheSessionInStep)
{
    TempDir dir;
    EngineSession s;
    s.server->on("RETR", {FakeStep::Reply("150 Sending."), FakeStep::SendData("data"), FakeStep::Reply("226 Done.")});
    s.server->on("PWD", {FakeStep::Reply("257 \"/here\"")});
    s.engine.Connect();
    EXPECT_THROW(s.engine.Download("f", dir.path() + "no/such/folder/f"), EFileError);
    EXPECT_EQ(s.engine.CurrentDir(), "/here");
    EXPECT_EQ(Exchange(s), (Commands{"PORT", "RETR f", "PWD"}));
}

TEST(FtpTransfer, DownloadWithoutLocalNameStaysInTheCurrentFolder)
{
    EngineSession s;
    s.engine.Connect();
    EXPECT_THROW(s.engine.Download("/pub/..", ""), EFileError);
    EXPECT_TRUE(Exchange(s).empty());
}

}  // namespace
