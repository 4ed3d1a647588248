// The data operations of TFtpEngine against scripted servers: exact
// exchanges, odd listings and the failures of transfers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "client/ftp/listing_parser.h"
#include "client/ftp/pump.h"
#include "tests/client/ftp/engine_session.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::EngineSession;
using amb::test::FakeStep;
using amb::test::TempDir;
using Commands = std::vector<std::string>;

// Bytes of every value, in an order that a shifted or cut copy fails.
std::string Payload(size_t size)
{
    std::string bytes(size, '\0');
    // i*7 alone repeats every 256 bytes, so a copy shifted by 256 would still match; the i / 251
    // term breaks that period. At i = 251 the byte is (1757 + 1) & 0xFF = 222 instead of 221.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// 300000 bytes of that pattern, built once and served by ServeFullFile for every recovery check.
const std::string kFullFile = Payload(300000);

// Scripts "RETR full.bin" for ExpectFullDownload.
void ServeFullFile(EngineSession &s)
{
    // Scripted with on, not once, so every later RETR of this name is answered; the 150 reply
    // announces the same 300000-byte size that is sent.
    s.server->on("RETR full.bin",
                 {FakeStep::Reply("150 Opening BINARY mode data connection for full.bin (300000 bytes)."),
                  FakeStep::SendData(kFullFile), FakeStep::Reply("226 Transfer complete.")});
}

// After a fault the session must still carry a whole file, byte for byte.
void ExpectFullDownload(EngineSession &s, const TempDir &dir)
{
    // Clearing the events first means the check sees only this download's single success.
    s.events.clear();
    s.engine.Download("full.bin", dir.path() + "full.bin");
    EXPECT_EQ(s.events, Commands{"success 9"});
    EXPECT_EQ(dir.read("full.bin"), kFullFile);
}

// Cancels the engine once the server has received a command that begins
// with the prefix, while the engine waits.
class CancelOnCommand {
public:
    // The hook captures this and s by reference, so both must outlive it; the destructor removes
    // the hook so it never runs after the object is gone. done_ makes the cancel happen at most
    // once even though the hook keeps being called.
    CancelOnCommand(EngineSession &s, const std::string &prefix)
    {
        SetThreadPumpHook([&s, prefix, this] {
            if (done_)
                return;
            for (const std::string &c : s.server->commands()) {
                if (c.rfind(prefix, 0) == 0) {
                    done_ = true;
                    s.engine.Cancel();
                    return;
                }
            }
        });
    }
    ~CancelOnCommand() { SetThreadPumpHook(nullptr); }
    bool done() const { return done_; }

private:
    bool done_ = false;
};

bool Exists(const std::string &path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0;
}

// The commands after the login, with the PORT argument left out.
Commands Exchange(const EngineSession &s)
{
    // PORT carries the client's address and a port that differs on each run, so it is cut to the
    // bare word to keep expected exchanges fixed.
    Commands commands = s.CommandsAfterLogin();
    for (std::string &c : commands)
        if (c.rfind("PORT ", 0) == 0)
            c = "PORT";
    return commands;
}

// The expected items pin how the engine splits this exact data, blank and LF-only lines included,
// and show that a last line without a line end ("xyz") is still delivered.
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

// Each case lets the server start a transfer and then end it with a refusing final reply. With
// HandleFailures(false) the operation must throw FTPException and give exactly one failure event;
// a following PWD must still answer "/", so no reply was left unread.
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

// With HandleFailures(true) a refused RETR returns instead of throwing, yields a plain failure
// event rather than an unsupported one, and must leave no local file, so the file may only be
// created once the server accepts.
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

// A refused PORT ends the listing before LIST is sent, and the failure event carries the same
// number a failing LIST does.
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

// At OnTransactionStart TransferSize holds the size parsed from "(48213 bytes)" in the 150 reply;
// after the transfer it holds the 10 bytes actually received. The test also pins two
// OnTransactionStop calls for one download.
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

// The local file already holds 1000 bytes, so REST 1000 precedes RETR and the 4 received bytes are
// appended after them.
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

// When REST is refused, both directions must give an unsupported event then a failure, send REST 0
// to clear the marker and never send RETR or STOR; the partial local file keeps its 1000 bytes.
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
            EXPECT_EQ(Exchange(s), (Commands{"PORT", "REST 1000", "REST 0"}));
        } else {
            EXPECT_THROW(s.engine.UploadRestore(source, "source.bin", 1000), FTPException);
            EXPECT_EQ(s.events, (Commands{"unsupported 9", "failure 9"}));
            EXPECT_EQ(Exchange(s), (Commands{"PORT", "REST 1000", "REST 0"}));
        }
    }
    EXPECT_EQ(dir.read("part.bin"), std::string(1000, 'a'));
}

// Without a local file there is no size to restart from: EFileError comes before any command and
// no file is created.
TEST(FtpTransfer, DownloadRestoreWithoutLocalFileSendsNothing)
{
    TempDir dir;
    EngineSession s;
    s.engine.Connect();
    EXPECT_THROW(s.engine.DownloadRestore("x.bin", dir.path() + "x.bin"), EFileError);
    EXPECT_TRUE(Exchange(s).empty());
    EXPECT_FALSE(Exists(dir.path() + "x.bin"));
}

// An empty remote name sends only the base name of the local path, while the status log shows the
// full local path.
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

// Restoring at 1000 of 5000 bytes sends the last 4000: BytesSent ends at 4000 while TransferSize
// reports the whole 5000. An offset of 5001, past the file's end, must throw.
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

// Each of the two delivered lines tries to start another List from inside OnListItem and gets the
// same refusal, and only one LIST reaches the server.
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

// After EPSV fails once the engine keeps to PASV for the session, so the second List sends PASV
// straight away.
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

// With EPSV accepted, neither PORT nor PASV is sent.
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

// Stops at the first received packet of a 4000000-byte download. The engine must throw EAbortError
// with "Socket send aborted", send ABOR and then NOOP, keep a partial file of neither 0 nor all
// bytes, and report one failure; CurrentDir answering "/" shows the 426 and 225 replies did not
// shift later answers.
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
    EXPECT_EQ(Exchange(s), (Commands{"PORT", "RETR big", "ABOR", "NOOP"}));
    const std::string partial = dir.read("big");
    EXPECT_GT(partial.size(), 0u);
    EXPECT_LT(partial.size(), 4000000u);
    EXPECT_EQ(s.engine.CurrentDir(), "/");
}

// The server starts sending, but the local folder does not exist: EFileError must be thrown, and
// CurrentDir must still read the "/here" reply of its PWD, the last command sent.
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

// With no local name the file would be named after the last part of the remote path, here "..",
// which must be refused with EFileError before any command is sent.
TEST(FtpTransfer, DownloadWithoutLocalNameStaysInTheCurrentFolder)
{
    EngineSession s;
    s.engine.Connect();
    EXPECT_THROW(s.engine.Download("/pub/..", ""), EFileError);
    EXPECT_TRUE(Exchange(s).empty());
}

// The server waits 300 ms before its 150 reply and the hook cancels once RETR slow.bin has
// arrived. Traced exchange: PORT and RETR slow.bin, then ABOR and a NOOP of the engine's own, the
// test's NOOP, PWD from CurrentDir, PORT and RETR for the full download, and QUIT from Disconnect.
TEST(FtpTransfer, CancelBeforeTheTransferReplyKeepsTheSessionInStep)
{
    TempDir dir;
    EngineSession s;
    s.server->once("RETR slow.bin",
                   {FakeStep::Pause(300), FakeStep::Reply("150 Opening data connection."), FakeStep::SendData("late"),
                    FakeStep::Reply("226 Transfer complete.")});
    s.server->on("ABOR", {FakeStep::Reply("225 No transfer to ABOR.")});
    s.server->on("PWD", {FakeStep::Reply("257 \"/\" is current.")});
    ServeFullFile(s);
    s.engine.Connect();
    s.events.clear();
    s.HandleFailures(false);
    {
        CancelOnCommand cancel(s, "RETR slow.bin");
        // The inner block removes the hook before the session is used again.
        EXPECT_THROW(s.engine.Download("slow.bin", dir.path() + "slow.bin"), EAbortError);
        EXPECT_TRUE(cancel.done());
    }
    EXPECT_EQ(s.events, Commands{"failure 9"});
    EXPECT_FALSE(Exists(dir.path() + "slow.bin"));
    s.engine.DoCommand("NOOP");
    EXPECT_EQ(s.engine.ReplyCode(), 200);
    EXPECT_EQ(s.engine.CurrentDir(), "/");
    ExpectFullDownload(s, dir);
    s.engine.Disconnect();
    EXPECT_EQ(Exchange(s),
              (Commands{"PORT", "RETR slow.bin", "ABOR", "NOOP", "NOOP", "PWD", "PORT", "RETR full.bin", "QUIT"}));
}

// Each case leaves a REST 1000 unused: cancelled while REST waits, RETR refused after it, or an
// odd 200 reply. Every case must end with REST 0, report no success, leave the local 1000 bytes
// untouched and then carry a full download.
TEST(FtpTransfer, RestartMarkerIsClearedWhenNoTransferUsedIt)
{
    TempDir dir;
    const std::string local = dir.write("part.bin", std::string(1000, 'a'));
    struct Case {
        const char *name;
        std::vector<FakeStep> rest;
        std::vector<FakeStep> retr;
        bool cancel;
        Commands exchange;
    };
    const Case cases[] = {
        {"cancel while REST waits",
         {FakeStep::Pause(300), FakeStep::Reply("350 Restarting at 1000.")},
         {},
         true,
         {"PORT", "REST 1000", "REST 0"}},
        {"RETR refused after REST",
         {FakeStep::Reply("350 Restarting at 1000.")},
         {FakeStep::Reply("550 No such file.")},
         false,
         {"PORT", "REST 1000", "RETR part.bin", "REST 0"}},
        {"REST answered oddly", {FakeStep::Reply("200 Whatever you say.")}, {}, false, {"PORT", "REST 1000", "REST 0"}},
    };
    for (const Case &c : cases) {
        EngineSession s;
        s.server->once("REST 1000", c.rest);
        s.server->on("REST 0", {FakeStep::Reply("350 Restarting at 0.")});
        if (!c.retr.empty())
            s.server->once("RETR part.bin", c.retr);
        ServeFullFile(s);
        s.engine.Connect();
        s.HandleFailures(true);
        {
            // Held by pointer so only the cancel case installs a hook, and the end of the block
            // removes it before the follow-up download.
            std::unique_ptr<CancelOnCommand> cancel;
            if (c.cancel)
                cancel = std::make_unique<CancelOnCommand>(s, "REST 1000");
            if (c.cancel)
                EXPECT_THROW(s.engine.DownloadRestore("part.bin", local), EAbortError) << c.name;
            else
                s.engine.DownloadRestore("part.bin", local);
        }
        EXPECT_FALSE(s.Saw("success 8")) << c.name;
        EXPECT_EQ(Exchange(s), c.exchange) << c.name;
        EXPECT_EQ(dir.read("part.bin"), std::string(1000, 'a')) << c.name;
        ExpectFullDownload(s, dir);
    }
}

// The server reads 100000 bytes of an 8 MiB upload and then refuses. The exception text must be
// exactly the server's reply, and the server must hold exactly the first 100000 payload bytes.
TEST(FtpTransfer, UploadRefusedMidwayReportsTheServersReply)
{
    TempDir dir;
    const std::string upload = dir.write("big.bin", Payload(8 * 1024 * 1024));
    EngineSession s;
    s.server->once("STOR big.bin",
                   {FakeStep::Reply("150 Ok to send data."), FakeStep::ReceivePart(100000),
                    FakeStep::Reply("552 Quota exceeded.")});
    ServeFullFile(s);
    s.engine.Connect();
    s.events.clear();
    s.HandleFailures(false);
    try {
        s.engine.Upload(upload, "big.bin");
        FAIL() << "upload succeeded";
    } catch (const FTPException &e) {
        EXPECT_STREQ(e.what(), "552 Quota exceeded.");
    }
    EXPECT_EQ(s.events, Commands{"failure 9"});
    EXPECT_EQ(s.server->uploaded(), Payload(100000));
    ExpectFullDownload(s, dir);
}

TEST(FtpTransfer, SlowFinalReplyAfterAnUploadIsWaitedFor)
{
    TempDir dir;
    const std::string upload = dir.write("up.bin", Payload(200000));
    EngineSession s;
    // A 200 ms timeout against a 1000 ms pause after the data: the final reply must still be
    // waited for and the upload must succeed, with the wait shown in the status log.
    s.engine.TimeOut = 200;
    s.engine.ReportLevel = 4;
    s.server->on("STOR up.bin",
                 {FakeStep::Reply("150 Ok to send data."), FakeStep::ReceiveData(), FakeStep::Pause(1000),
                  FakeStep::Reply("226 Stored after a long check.")});
    ServeFullFile(s);
    s.engine.Connect();
    s.events.clear();
    s.engine.Upload(upload, "up.bin");
    EXPECT_EQ(s.events, Commands{"success 9"});
    EXPECT_EQ(s.server->uploaded(), Payload(200000));
    EXPECT_TRUE(s.Reported("Waiting for the server's final reply"));
    // Restores a long timeout for the recovery download.
    s.engine.TimeOut = 20000;
    ExpectFullDownload(s, dir);
}

TEST(FtpTransfer, ConnectionLossesFailTheTransfer)
{
    TempDir dir;
    const std::string upload = dir.write("up.bin", Payload(4 * 1024 * 1024));
    // success must never appear; sessionSurvives is the expected Connected state afterwards;
    // checkLocal inspects the local file.
    struct Case {
        const char *name;
        const char *prefix;
        std::vector<FakeStep> steps;
        std::function<void(TFtpEngine &)> run;
        const char *success;
        const char *failure;  // when the operation offers its errors to OnFailure
        bool sessionSurvives;
        std::function<void()> checkLocal;
    };
    const std::string local = dir.path() + "got.bin";
    // A control connection closed mid-transfer must throw and drop the session for all four
    // commands; LIST and APPE then give no failure event, a download keeps what arrived, and
    // uploads leave their local source intact. A reset data connection with a 426 reply keeps the
    // session.
    const Case cases[] = {
        {"control closed during LIST",
         "LIST",
         {FakeStep::Reply("150 Listing."), FakeStep::HangUpDuringData("line one\r\n")},
         [](TFtpEngine &e) { e.List(); },
         "success 4",
         nullptr,
         false,
         [] {}},
        {"control closed during RETR",
         "RETR",
         {FakeStep::Reply("150 Sending."), FakeStep::HangUpDuringData("partial")},
         [&](TFtpEngine &e) { e.Download("got.bin", local); },
         "success 9",
         "failure 9",
         false,
         [&] { EXPECT_EQ(dir.read("got.bin"), "partial"); }},
        {"control closed during STOR",
         "STOR",
         {FakeStep::Reply("150 Go on."), FakeStep::HangUpDuringData("")},
         [&](TFtpEngine &e) { e.Upload(upload, "up.bin"); },
         "success 9",
         "failure 9",
         false,
         [&] { EXPECT_EQ(dir.read("up.bin"), Payload(4 * 1024 * 1024)); }},
        {"control closed during APPE",
         "APPE",
         {FakeStep::Reply("150 Go on."), FakeStep::HangUpDuringData("")},
         [&](TFtpEngine &e) { e.UploadAppend(upload, "up.bin"); },
         "success 10",
         nullptr,
         false,
         [&] { EXPECT_EQ(dir.read("up.bin"), Payload(4 * 1024 * 1024)); }},
        {"data reset during RETR",
         "RETR",
         {FakeStep::Reply("150 Sending."), FakeStep::ResetData("partial"),
          FakeStep::Reply("426 Connection reset by peer.")},
         [&](TFtpEngine &e) { e.Download("got.bin", local); },
         "success 9",
         "failure 9",
         true,
         [&] {
             // A reset may leave no file or any prefix of "partial"; rfind at position 0 checks
             // that "partial" begins with what was kept.
             if (Exists(local)) {
                 EXPECT_EQ(std::string("partial").rfind(dir.read("got.bin"), 0), 0u);
             }
         }},
    };
    for (const Case &c : cases) {
        // Removes a previous case's file so Exists and the prefix check see only this case's
        // result.
        unlink(local.c_str());
        EngineSession s;
        s.server->once(c.prefix, c.steps);
        ServeFullFile(s);
        s.engine.Connect();
        s.events.clear();
        s.HandleFailures(false);
        EXPECT_THROW(c.run(s.engine), EFtpError) << c.name;
        EXPECT_FALSE(s.Saw(c.success)) << c.name;
        if (c.failure != nullptr) {
            EXPECT_TRUE(s.Saw(c.failure)) << c.name;
        }
        c.checkLocal();
        EXPECT_EQ(s.engine.Connected(), c.sessionSurvives) << c.name;
        // A lost session is rebuilt before the full download that every case must still carry.
        if (!s.engine.Connected())
            s.engine.Connect();
        ExpectFullDownload(s, dir);
    }
}

// /dev/zero never ends and /dev/null is no regular file; both must be refused with EFileError
// before any command.
TEST(FtpTransfer, UploadFromAnythingButARegularFileIsRefused)
{
    EngineSession s;
    s.engine.Connect();
    for (const char *device : {"/dev/zero", "/dev/null"})
        EXPECT_THROW(s.engine.Upload(device, "x.bin"), EFileError) << device;
    EXPECT_TRUE(Exchange(s).empty());
}

// Only two of the five MLSD lines become entries: the handler keeps every line it gets, so the "."
// and ".." entries and the line without facts never reach OnListItem, and the factless line is
// reported. The name keeps its two inner spaces, and unix.mode 0755 on a folder becomes
// "drwxr-xr-x": 7 gives rwx and each 5 gives r-x.
TEST(FtpTransfer, ListingsUseMlsdWhenTheServerOffersIt)
{
    EngineSession s;
    s.engine.UseMlsd = true;
    s.server->on("FEAT", {FakeStep::Reply("211-Features:\n SIZE\n MLST type*;size*;modify*;\n MLSD\n211 End")});
    s.server->on("MLSD",
                 {FakeStep::Reply("150 Listing."),
                  FakeStep::SendData("type=cdir;modify=20050607212233; .\r\n"
                                     "type=pdir;modify=20050607212233; ..\r\n"
                                     "type=file;size=48213;modify=20050607212233;perm=rw; notes  .txt\r\n"
                                     "type=dir;modify=20050607212233;unix.mode=0755; sub\r\n"
                                     "no facts here\r\n"),
                  FakeStep::Reply("226 Done.")});
    std::vector<TFTP_FileData> entries;
    s.engine.OnListItem = [&](const std::string &line) {
        EXPECT_TRUE(AcceptListingLine(line)) << line;
        TFTP_FileData entry;
        ParseListingLine(line, entry);
        entries.push_back(entry);
    };
    s.engine.Connect();
    EXPECT_TRUE(s.engine.MlsdOffered());
    s.engine.List();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, "notes  .txt");
    EXPECT_EQ(entries[0].Kind, kEntryFile);
    EXPECT_EQ(entries[0].Size, 48213);
    EXPECT_EQ(entries[1].Name, "sub");
    EXPECT_EQ(entries[1].Kind, kEntryDirectory);
    EXPECT_EQ(entries[1].Attributes, "drwxr-xr-x");
    EXPECT_TRUE(s.Reported("Unreadable MLSD line: no facts here"));
    EXPECT_EQ(Exchange(s), (Commands{"FEAT", "PORT", "MLSD"}));
}

// Four ways back to LIST: MLSD switched off sends no FEAT; a FEAT without MLSD or a refused FEAT
// goes straight to LIST; an offered MLSD that is refused is retried as LIST after a fresh PORT.
// Each must deliver the line with one success event.
TEST(FtpTransfer, ListingsFallBackToList)
{
    struct Case {
        const char *name;
        bool useMlsd;
        const char *feat;
        const char *mlsd;
        Commands exchange;
    };
    const Case cases[] = {
        {"switched off", false, "211-Features:\n MLSD\n211 End", nullptr, {"PORT", "LIST"}},
        {"not offered", true, "211-Features:\n SIZE\n211 End", nullptr, {"FEAT", "PORT", "LIST"}},
        {"no FEAT", true, "500 FEAT not understood.", nullptr, {"FEAT", "PORT", "LIST"}},
        {"offered but refused",
         true,
         "211-Features:\n MLSD\n211 End",
         "500 Unknown command.",
         {"FEAT", "PORT", "MLSD", "PORT", "LIST"}},
    };
    for (const Case &c : cases) {
        EngineSession s;
        s.engine.UseMlsd = c.useMlsd;
        s.server->on("FEAT", {FakeStep::Reply(c.feat)});
        if (c.mlsd != nullptr)
            s.server->on("MLSD", {FakeStep::Reply(c.mlsd)});
        s.server->on("LIST",
                     {FakeStep::Reply("150 Listing."), FakeStep::SendData("line\r\n"), FakeStep::Reply("226 Done.")});
        std::vector<std::string> items;
        s.engine.OnListItem = [&](const std::string &line) { items.push_back(line); };
        s.engine.Connect();
        s.events.clear();
        s.engine.List();
        EXPECT_EQ(items, Commands{"line"}) << c.name;
        EXPECT_EQ(s.events, Commands{"success 4"}) << c.name;
        Commands exchange = s.server->commands();
        exchange.erase(exchange.begin(), exchange.begin() + 2);  // USER, PASS
        for (std::string &command : exchange)
            if (command.rfind("PORT ", 0) == 0)
                command = "PORT";
        EXPECT_EQ(exchange, c.exchange) << c.name;
    }
}

}  // namespace
