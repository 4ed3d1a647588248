/*
 * Runs a TDockhandServer in process over real loopback connections and checks the replies a
 * scripted client sees, the rows written to the server log and the login questions it raises. Each
 * test writes accounts into the settings file, starts the server on a port the system picks and
 * runs a ScriptClient. Its lines read "step -> reply" on success or "step !! error" on a failure
 * reply, and the first line is the connection greeting. TestQuestions takes the operator's part:
 * questions collect in a map until the test answers them or the server withdraws them. Waits for
 * server-side events go through PumpUntil, which runs the event loop until a condition holds.
 */
#include "server/app/dockhand_server.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTcpServer>
#include <map>

#include "common/ini_file.h"
#include "common/program.h"
#include "server/app/login_questions.h"
#include "server/app/server_log.h"
#include "tests/server/app/script_client.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::PumpUntil;
using amb::test::ScriptClient;
using amb::test::TempDir;

// Login questions answered by the test.
class TestQuestions : public TLoginQuestions {
public:
    // An open question: its text and the callback that hands the verdict to the waiting login.
    struct Question {
        QString text;
        std::function<void(bool)> answer;
    };
    // Keyed by question id, so begin() is the lowest id and the last element the highest.
    std::map<uint64_t, Question> open;
    std::vector<uint64_t> withdrawn;

    void Ask(uint64_t id, const QString &text, std::function<void(bool)> answer) override
    {
        open[id] = {text, std::move(answer)};
    }
    // The server withdraws a question when its client leaves. The id is recorded so a test can
    // count withdrawals.
    void Withdraw(uint64_t id) override
    {
        open.erase(id);
        withdrawn.push_back(id);
    }
    // Answers the question asked last.
    void AnswerLast(bool yes)
    {
        // Needs at least one open question. The callback is moved out and its entry erased before
        // it runs, so a callback that asks or withdraws again never touches an erased element.
        auto it = std::prev(open.end());
        auto answer = std::move(it->second.answer);
        open.erase(it);
        answer(yes);
    }
    void AnswerFirst(bool yes)
    {
        // Answers the lowest id, with the same precondition and order of steps as AnswerLast.
        auto it = open.begin();
        auto answer = std::move(it->second.answer);
        open.erase(it);
        answer(yes);
    }
};

class DockhandServerTest : public ::testing::Test {
protected:
    // Built in declaration order: dir first, then the home folder, the settings file and the log
    // inside it.
    TempDir dir;
    std::string home = dir.mkdir("home");
    IniFile ini{dir.path() + "FTPServer.INI", 0600};
    TServerLog log{QString::fromStdString(dir.path() + "FTPServer.log")};
    TestQuestions questions;
    std::unique_ptr<TDockhandServer> server;
    int port = 0;

    void SetUp() override
    {
        // The program folder, where the self-signed certificate is made.
        qputenv("DOCKHAND_HOME", QByteArray::fromStdString(dir.path()));
        // DOCKHAND_HOME is set before InitProgram, so the program folder, and any certificate made
        // there, is the test folder.
        InitProgram("dockhand", 0, nullptr);
        // The session tests expect the home to list exactly readme.txt and sub.
        dir.write("home/readme.txt", "hello");
        dir.mkdir("home/sub");
    }
    // Listens on a port the system picks.
    void StartServer(bool confirmLogins = false)
    {
        server = std::make_unique<TDockhandServer>(ini, log, &questions);
        // Port 0 lets the system pick the port; the real one is read back after Start.
        server->Settings().Port = 0;
        // With LoginHint on, each login waits for an answer through TestQuestions before it gets
        // its reply.
        server->Settings().LoginHint = confirmLogins;
        ASSERT_TRUE(server->Start());
        port = server->ListeningPort();
        ASSERT_GT(port, 0);
    }
    void AddAccount(const std::string &name, const std::string &value) { ini.WriteString("User", name, value); }
    std::vector<std::string> Run(const std::vector<std::string> &steps)
    {
        // Rest gives the lines not yet read, starting with the greeting.
        ScriptClient client(port, steps);
        return client.Rest();
    }
    // Searches the log's rows in memory. It is used with PumpUntil because rows arrive while the
    // event loop runs.
    bool HasRow(const QString &type, const QString &message) const
    {
        for (const TLogRow &row : log.Rows())
            if (row.Type == type && row.Message == message)
                return true;
        return false;
    }
};

TEST_F(DockhandServerTest, AGuestMayListAndDownloadOnly)
{
    // A read-only account with "*" as its password, so any non-empty password logs in.
    AddAccount("guest", "0," + home + ",*");
    StartServer();
    // At the root, "cwd .." stays at "/", and "../FTPServer.INI" resolves to "/FTPServer.INI"
    // inside the home, so the settings file beside the home is never served.
    std::vector<std::string> lines =
        Run({"login:guest:me@example.com", "pwd", "list", "retr:readme.txt", "stor:new.txt:x", "appe:readme.txt:x",
             "dele:readme.txt", "ren:readme.txt:other.txt", "mkd:made", "cmd:XMKD made", "rmd:sub", "cmd:XRMD sub",
             "cwd:..", "retr:../FTPServer.INI", "quit"});
    std::vector<std::string> expected{
        "connect -> 220 Ambrel Server. Edition v1.0b for Windows95.98.2000.NT",
        "login:guest:me@example.com -> 230 User guest logged in.",
        "pwd -> 257 \"/\" is current directory.",
        "list -> readme.txt|sub",
        "retr:readme.txt -> hello",
        "stor:new.txt:x !! 501 Permission Denied",
        "appe:readme.txt:x !! 500 Cannot APPE.",
        "dele:readme.txt !! 500 Cannot DELE.",
        "ren:readme.txt:other.txt !! 500 Cannot RNFR.",
        "mkd:made !! 550 '/made': can't create directory.",
        "cmd:XMKD made !! 550 '/made': can't create directory.",
        "rmd:sub !! 550 '/sub': can't remove directory.",
        "cmd:XRMD sub !! 550 '/sub': can't remove directory.",
        "cwd:.. -> 250 CWD command successful. \"/\" is current directory.",
        "retr:../FTPServer.INI !! 501 Cannot RETR. Cannot open file \"/FTPServer.INI\". No such file or directory",
        "quit -> 221 Goodbye.",
    };
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines[0].rfind(expected[0], 0), 0u) << lines[0];  // the banner goes on with the connect time
    for (size_t i = 1; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]);
    // The refused commands left the files as they were: readme.txt keeps its text, nothing new was
    // made and sub still exists.
    EXPECT_EQ(dir.read("home/readme.txt"), "hello");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(home + "/new.txt")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(home + "/made")));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(home + "/sub")).isDir());
}

TEST_F(DockhandServerTest, PasswordRules)
{
    std::string other = dir.mkdir("olduser");
    // HOME points at olduser, so the drive-letter account "old" gets that folder, which its
    // listing of old.txt shows.
    qputenv("HOME", QByteArray::fromStdString(other));
    dir.write("olduser/old.txt", "x");
    AddAccount("bob", "1," + home + ",MixedCase");
    AddAccount("open", "0," + home + ",");
    AddAccount("guest", "0," + home + ",*");
    AddAccount("old", "0,c,*");  // a drive letter of an older version: the user's home folder
    StartServer();
    std::vector<std::string> lines =
        Run({"login:bob:mIXEDcase", "login:bob:MixedCas", "login:bob:", "login:open:", "login:open:anything",
             "login:guest:", "login:guest:a@b", "login:nobody:x", "login:old:pw", "list"});
    std::vector<std::string> expected{
        "login:bob:mIXEDcase -> 230 User bob logged in.",
        "login:bob:MixedCas !! 530 Login incorrect.",
        "login:bob: !! 530 Login incorrect.",
        "login:open: -> 230 User open logged in.",
        "login:open:anything -> 230 User open logged in.",
        "login:guest: !! 530 Login incorrect.",
        "login:guest:a@b -> 230 User guest logged in.",
        "login:nobody:x !! 530 Login incorrect.",
        "login:old:pw -> 230 User old logged in.",
        "list -> old.txt",
    };
    // One extra line: the greeting comes first and is not compared.
    ASSERT_EQ(lines.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i + 1], expected[i]);
}

TEST_F(DockhandServerTest, AnAdministratorMayChangeFiles)
{
    // The password is typed in lower case at login, since ASCII case does not matter.
    AddAccount("admin", "1," + home + ",Secret");
    StartServer();
    std::vector<std::string> lines =
        Run({"login:admin:secret", "stor:new.txt:abc", "appe:new.txt:def", "ren:new.txt:renamed.txt", "mkd:made",
             "rmd:sub", "dele:readme.txt", "list", "quit"});
    // The greeting plus one line per step, so lines[8] is the list step.
    ASSERT_EQ(lines.size(), 10u);
    for (const std::string &line : lines)
        EXPECT_EQ(line.find(" !! "), std::string::npos) << line;
    EXPECT_EQ(lines[8], "list -> made|renamed.txt");
    // The append ran before the rename, so the renamed file holds "abc" followed by "def".
    EXPECT_EQ(dir.read("home/renamed.txt"), "abcdef");
}

TEST_F(DockhandServerTest, LogRowsHideThePasswordAndReachTheLogFile)
{
    AddAccount("guest", "0," + home + ",*");
    std::vector<int> counts;
    StartServer();
    // The counts go to 1 on connecting and back to 0 after quit.
    QObject::connect(server.get(), &TDockhandServer::ClientCountChanged, [&](int n) { counts.push_back(n); });
    // "raw:" sends the line as it is; the CR and the TAB show as "?" in the rows below.
    Run({"login:guest:TopSecret", "raw:NOOP a\r-= x =-\tb", "quit"});
    const QString gone = QStringLiteral("用户请求： 127.0.0.1 已经断开与服务器的连接");
    // The disconnect row comes only while the event loop runs, so the test waits for it before
    // reading the rows.
    ASSERT_TRUE(PumpUntil([&] { return HasRow(QStringLiteral("断开"), gone); }));
    EXPECT_EQ(counts, (std::vector<int>{1, 0}));

    // Where it listens follows the start rows (TLS is not offered, so no
    // certificate rows); the sessions' rows come after them.
    std::vector<std::pair<QString, QString>> rows;
    for (const TLogRow &row : log.Rows())
        rows.emplace_back(row.Type, row.Message);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[2],
              std::make_pair(QStringLiteral("地址"), QStringLiteral("服务器响应： 正在监听 [::]:%1").arg(port)));
    EXPECT_TRUE(server->TlsFingerprint().empty());
    // Row 2, where the server listens, is checked and removed so that the rest line up with the
    // session rows.
    rows.erase(rows.begin() + 2);
    std::string all;
    for (const auto &row : rows)
        all += row.first.toStdString() + " | " + row.second.toStdString() + "\n";
    // The greeting is no answer to a command and is not logged.
    std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("登陆"), QStringLiteral("用户请求： 127.0.0.1 开始与服务器连接")},
        {QStringLiteral("用户"), QStringLiteral("用户请求： 127.0.0.1 USER guest")},
        {QStringLiteral("服务器"), QStringLiteral("服务器响应： 127.0.0.1 331 Password required for guest.")},
        {QStringLiteral("用户"), QStringLiteral("用户请求： 127.0.0.1 PASS ****")},
        {QStringLiteral("用户"), QStringLiteral("用户请求： 127.0.0.1 用户 “guest” 正在请求登陆")},
        {QStringLiteral("服务器"), QStringLiteral("服务器响应： 127.0.0.1 230 User guest logged in.")},
        {QStringLiteral("用户"), QStringLiteral("用户请求： 127.0.0.1 NOOP a?-= x =-?b")},
        {QStringLiteral("服务器"), QStringLiteral("服务器响应： 127.0.0.1 200 Ok. Parameter was 'a?-= x =-?b'.")},
        {QStringLiteral("用户"), QStringLiteral("用户请求： 127.0.0.1 QUIT ")},
        {QStringLiteral("服务器"), QStringLiteral("服务器响应： 127.0.0.1 221 Goodbye.")},
        {QStringLiteral("断开"), gone},
    };
    // Two start rows come before the session rows: the start message and the start time, whose
    // value changes on each run and is checked by its prefix only.
    ASSERT_EQ(rows.size(), expected.size() + 2) << all;
    EXPECT_EQ(rows[0],
              std::make_pair(QStringLiteral("启动"),
                             QStringLiteral("服务器响应： Ambrel Beta Edition 1.0b - 服务器已经启动")));
    EXPECT_EQ(rows[1].first, QStringLiteral("启动时间"));
    EXPECT_TRUE(rows[1].second.startsWith(QStringLiteral("服务器响应： 时间是“")));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rows[i + 2], expected[i]) << i;
    // Icons are checked on the rows before the removal: 0 is the start, 2 the address, 3 the
    // client's connection and 5 the 331 reply.
    EXPECT_EQ(log.Rows()[0].Icon, liServer);
    EXPECT_EQ(log.Rows()[2].Icon, liServer);  // the address
    EXPECT_EQ(log.Rows()[3].Icon, liClient);
    EXPECT_EQ(log.Rows()[5].Icon, liServer);

    // Flush writes the rows to FTPServer.log, which is read next.
    log.Flush();
    std::string file = dir.read("FTPServer.log");
    // In the file, each row is headed by its type between "-= " and " =-", lines end in CRLF, and
    // the password stays masked.
    EXPECT_EQ(file.find("TopSecret"), std::string::npos);
    EXPECT_NE(file.find("-= 用户 =-\r\n用户请求： 127.0.0.1 PASS ****\r\n"), std::string::npos);
}

// Asked for, the self-signed certificate is made once in the program folder;
// every start logs its fingerprint after the address.
TEST_F(DockhandServerTest, AMadeCertificateIsMadeOnceAndItsFingerprintLoggedAtEveryStart)
{
    server = std::make_unique<TDockhandServer>(ini, log, &questions);
    server->Settings().Port = 0;
    server->Settings().MakeTlsCertificate = true;
    // Two starts of one server: the first makes the certificate; the second finds it in the
    // program folder and only logs the fingerprint.
    for (const bool first : {true, false}) {
        // The comparison below counts on the rows holding only the output of this start.
        log.Flush();
        ASSERT_TRUE(server->Start());
        ASSERT_FALSE(server->TlsFingerprint().empty());
        // A loaded certificate gives the engine a server TLS context.
        EXPECT_TRUE(server->Engine().ServerTls.has_value());
        QStringList messages;
        for (const TLogRow &row : log.Rows())
            messages.append(row.Message);
        const QString fingerprint = QStringLiteral("服务器响应： TLS 证书 %1，SHA-256 指纹 %2")
                                        .arg(QString::fromStdString(dir.path() + "dockhand-cert.pem"),
                                             QString::fromStdString(server->TlsFingerprint()));
        QStringList expected{QStringLiteral("服务器响应： 正在监听 [::]:%1").arg(server->ListeningPort())};
        if (first)
            expected.append(QStringLiteral("服务器响应： 已生成自签名证书 %1")
                                .arg(QString::fromStdString(dir.path() + "dockhand-cert.pem")));
        expected.append(fingerprint);
        // After the two start rows come the listening row, then the made-certificate row on the
        // first pass only, then the fingerprint.
        EXPECT_EQ(messages.mid(2), expected);
        // Stopping lets the same object start again on the next pass.
        server->Stop();
    }
}

TEST_F(DockhandServerTest, ALoginWaitsForItsAnswerWhileOthersAreServed)
{
    AddAccount("guest", "0," + home + ",*");
    StartServer(true);
    ScriptClient first(port, {"login:guest:first", "quit"});
    // Only the greeting is read, so the login is still waiting on its question.
    EXPECT_EQ(first.Next().rfind("connect -> 220", 0), 0u);
    ASSERT_TRUE(PumpUntil([&] { return questions.open.size() == 1; }));
    // The question names the client's address and the home folder that would be shared.
    EXPECT_EQ(questions.open.begin()->second.text,
              QStringLiteral("是否允许来自 127.0.0.1 的用户登陆到您的FTP服务器？\n如果允许登陆，您的“%1/” 将会被共享")
                  .arg(QString::fromStdString(home)));

    ScriptClient second(port, {"login:guest:second", "list", "retr:readme.txt", "quit"});
    ASSERT_TRUE(PumpUntil([&] { return questions.open.size() == 2; }));
    // The second login has the higher id, so AnswerLast admits it while the first still waits, and
    // it is served in full meanwhile.
    questions.AnswerLast(true);
    std::vector<std::string> lines = second.Rest();
    EXPECT_EQ(lines,
              (std::vector<std::string>{lines.at(0), "login:guest:second -> 230 User guest logged in.",
                                        "list -> readme.txt|sub", "retr:readme.txt -> hello", "quit -> 221 Goodbye."}));
    EXPECT_EQ(questions.open.size(), 1u);  // the first login still waits

    questions.AnswerFirst(false);
    // A refused login gets 530, and the session still goes on to quit normally.
    EXPECT_EQ(first.Rest(),
              (std::vector<std::string>{"login:guest:first !! 530 Login incorrect.", "quit -> 221 Goodbye."}));
}

TEST_F(DockhandServerTest, AClientThatLeavesWhileAskedIsForgotten)
{
    AddAccount("guest", "0," + home + ",*");
    StartServer(true);
    std::function<void(bool)> lateAnswer;
    {
        ScriptClient leaving(port, {"login:guest:x"});
        ASSERT_TRUE(PumpUntil([&] { return questions.open.size() == 1; }));
        // The callback is copied while the question is open, so it can be called after the server
        // has withdrawn the question.
        lateAnswer = questions.open.begin()->second.answer;
        leaving.Kill();
    }
    // After the client is killed, the server withdraws its question and drops the client.
    ASSERT_TRUE(PumpUntil([&] { return questions.open.empty() && server->ClientCount() == 0; }));
    EXPECT_EQ(questions.withdrawn.size(), 1u);
    lateAnswer(true);  // an answer that crossed the client's leaving changes nothing
    // A condition that never holds just runs the event loop until the timeout, giving any effect
    // of the late answer time to appear.
    PumpUntil([] { return false; }, 50);

    ScriptClient next(port, {"login:guest:y", "quit"});
    ASSERT_TRUE(PumpUntil([&] { return questions.open.size() == 1; }));
    questions.AnswerFirst(true);
    std::vector<std::string> lines = next.Rest();
    // Greeting, login and quit: the next login is asked and answered as usual.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "login:guest:y -> 230 User guest logged in.");
}

TEST_F(DockhandServerTest, PortAndClientLimitTakeEffectAtTheFirstStart)
{
    // The constructor reads the limit from the settings file, as the next check shows.
    ini.WriteInteger("FtpServerForm", "FtpServerMaxClient", 1);
    AddAccount("guest", "0," + home + ",*");
    server = std::make_unique<TDockhandServer>(ini, log, &questions);
    EXPECT_EQ(server->Settings().MaxClients, 1);
    server->Settings().Port = 0;
    ASSERT_TRUE(server->Start());
    port = server->ListeningPort();
    // The first client keeps its place while its login waits.
    ScriptClient first(port, {"login:guest:x", "quit"});  // waits on its question
    ASSERT_TRUE(PumpUntil([&] { return questions.open.size() == 1; }));
    // A second connection is turned away on connecting with 421, and no further lines follow.
    EXPECT_EQ(Run({}), (std::vector<std::string>{"connect !! 421 Too many users connected."}));
    questions.AnswerFirst(true);
    // Greeting, login and quit, once the question is answered.
    EXPECT_EQ(first.Rest().size(), 3u);
}

TEST_F(DockhandServerTest, APortInUseIsReportedAndLeavesTheServerStopped)
{
    // Holding a port here makes the server's bind to that port fail.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    // The port comes from the settings file, which is read when the server is built.
    ini.WriteInteger("FtpServerForm", "FtpServerPort", holder.serverPort());
    server = std::make_unique<TDockhandServer>(ini, log, &questions);
    std::vector<std::pair<int, QString>> failures;
    QObject::connect(server.get(), &TDockhandServer::StartFailed,
                     [&](int failedPort, const QString &e) { failures.emplace_back(failedPort, e); });
    EXPECT_FALSE(server->Start());
    EXPECT_FALSE(server->Listening());
    // StartFailed fires once, with the port and a non-empty reason.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, holder.serverPort());
    EXPECT_FALSE(failures[0].second.isEmpty());
    // The only row logged is the error, carrying the same reason; no start rows come before it.
    ASSERT_EQ(log.Rows().size(), 1u);
    EXPECT_EQ(log.Rows()[0].Icon, liError);
    EXPECT_EQ(
        log.Rows()[0].Message,
        QStringLiteral("错误！！！ 服务器无法在端口 %1 上启动：%2").arg(holder.serverPort()).arg(failures[0].second));
}

}  // namespace
