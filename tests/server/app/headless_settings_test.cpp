// dockhand --headless without --root: the accounts and settings of the
// settings file in the program folder, logged as the window logs.
#include <gtest/gtest.h>

#include <QTcpServer>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::ChildProcess;
using amb::test::runCommand;
using amb::test::systemPython;
using amb::test::TempDir;

// Starts the dockhand binary headless with DOCKHAND_HOME pointing at a temporary folder, with no
// --root, and checks what it takes from the FTPServer.INI it finds there. Each test writes that
// file, launches the program through ChildProcess and reads its merged standard output and error.
// It also reads the FTPServer.log written beside it. Exit code 1 is expected when the server
// cannot listen or cannot offer required TLS, and 2 for options that do not go together.
const std::string kDockhand = std::string(AMB_BIN_DIR) + "/dockhand";
const std::string kScript = std::string(AMB_SOURCE_DIR) + "/tests/server/app/ftp_script.py";

// dockhand with its program folder in `folder`; standard error joins standard output.
std::vector<std::string> Headless(const std::vector<std::string> &options)
{
    // With sh -c, "$0" becomes kDockhand and "$@" the options that follow. exec replaces the
    // shell, so the child is dockhand itself and receives signals directly.
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", kDockhand, "--headless"};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

class HeadlessSettingsTest : public ::testing::Test {
protected:
    TempDir folder;
    // Members are initialised in declaration order, so folder must stay above home and env, or
    // mkdir would run on an unconstructed TempDir.
    std::string home = folder.mkdir("home");
    std::vector<std::string> env{"DOCKHAND_HOME=" + folder.path()};

    void SetUp() override { folder.write("home/readme.txt", "hello"); }
    void WriteSettings(const std::string &form)
    {
        // The file uses CRLF line ends, and form is pasted into [FtpServerForm] unchanged, so each
        // setting passed in must end with "\r\n". Both accounts share the home folder; guest's
        // last field is "*" and admin's is "Secret".
        folder.write("FTPServer.INI",
                     "[FtpServerForm]\r\n" + form + "[User]\r\nguest=0," + home + ",*\r\nadmin=1," + home +
                         ",Secret\r\n");
    }
};

TEST_F(HeadlessSettingsTest, ServesTheAccountsAndLogsLikeTheWindow)
{
    WriteSettings("LoginHintToolButton=1\r\n");  // nobody is there to ask: logins are not confirmed
    ChildProcess server(Headless({"--addr", "127.0.0.1", "--port", "0"}), env);
    std::string line;
    ASSERT_TRUE(server.waitForLine("dockhand listening on 127.0.0.1:", &line));
    // Takes the text after the last colon, so an address with colons of its own still yields the
    // port; "...127.0.0.1:2121" gives "2121".
    const std::string port = line.substr(line.rfind(':') + 1);

    std::string out;
    // guest logs in with an arbitrary password, can list, and is refused the upload with 501.
    ASSERT_EQ(runCommand({systemPython(), kScript, port, "login:guest:Hidden1", "list", "stor:x.txt:x", "quit"}, &out),
              0);
    EXPECT_NE(out.find("login:guest:Hidden1 -> 230 User guest logged in."), std::string::npos) << out;
    EXPECT_NE(out.find("list -> readme.txt"), std::string::npos) << out;
    EXPECT_NE(out.find("stor:x.txt:x !! 501 Permission Denied"), std::string::npos) << out;
    // SECRET differs from the stored Secret only in case and still logs in; this time the upload
    // is accepted.
    ASSERT_EQ(runCommand({systemPython(), kScript, port, "login:admin:SECRET", "stor:x.txt:x", "quit"}, &out), 0);
    EXPECT_NE(out.find("stor:x.txt:x -> 226 File received ok"), std::string::npos) << out;
    // Waits for the disconnect row before stopping, so the log file holds a whole session when it
    // is read.
    ASSERT_TRUE(server.waitForLine("已经断开与服务器的连接"));

    EXPECT_EQ(server.stop(15), 0);
    std::string log = server.readAll();
    EXPECT_NE(log.find("dockhand stopped"), std::string::npos) << log;
    std::string file = folder.read("FTPServer.log");
    for (const char *text : {"-= 启动 =-\r\n服务器响应： Ambrel Beta Edition 1.0b - 服务器已经启动\r\n",
                             "-= 用户 =-\r\n用户请求： 127.0.0.1 PASS ****\r\n",
                             "用户请求： 127.0.0.1 用户 “admin” 正在请求登陆", "-= 断开 =-", "-= 暂停 =-"})
        EXPECT_NE(file.find(text), std::string::npos) << text;
    // The passwords sent above must never reach the log file; the PASS row is masked with ****.
    EXPECT_EQ(file.find("Hidden1"), std::string::npos);
    EXPECT_EQ(file.find("SECRET"), std::string::npos);
}

TEST_F(HeadlessSettingsTest, ListensOnTheAddressOfTheSettingsFileUnlessTold)
{
    folder.write("FTPServer.INI", "[Network]\r\nListenAddress=127.0.0.1\r\n");
    {
        ChildProcess server(Headless({"--port", "0"}), env);
        std::string line;
        // The first line the program prints is its listening line, so the address is checked
        // there.
        ASSERT_TRUE(server.readLine(line));
        EXPECT_EQ(line.rfind("dockhand listening on 127.0.0.1:", 0), 0u) << line;
    }
    ChildProcess server(Headless({"--port", "0", "--addr", "::1"}), env);
    std::string line;
    ASSERT_TRUE(server.readLine(line));
    EXPECT_TRUE(line.rfind("dockhand listening on ::1:", 0) == 0 ||
                line.find("cannot listen on ::1:") != std::string::npos)
        << line;  // a machine without IPv6 cannot listen there, but it tries
}

TEST_F(HeadlessSettingsTest, ThePortOfTheSettingsFileInUseEndsWithAMessage)
{
    QTcpServer holder;
    // Listening on Any keeps the port busy for dockhand. The expected message shows "::" as the
    // address tried when neither --addr nor ListenAddress is given.
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    const std::string port = std::to_string(holder.serverPort());
    WriteSettings("FtpServerPort=" + port + "\r\n");
    ChildProcess server(Headless({}), env);
    std::string out = server.readAll();
    EXPECT_EQ(server.wait(), 1);
    EXPECT_NE(out.find("dockhand: cannot listen on :::" + port + ": "), std::string::npos) << out;
    // The failure to listen is written to the log file as well as printed.
    EXPECT_NE(folder.read("FTPServer.log").find("-= 错误 =-"), std::string::npos);
}

TEST_F(HeadlessSettingsTest, OptionsForOneFolderNeedRoot)
{
    WriteSettings("");
    // Each option gets "x" as its value; without --root both runs must end with the option-error
    // code 2.
    for (const char *option : {"--user", "--write"}) {
        ChildProcess server(Headless({option, "x"}), env);
        server.readAll();
        EXPECT_EQ(server.wait(), 2) << option;
    }
}

TEST_F(HeadlessSettingsTest, TlsRequiredWithoutAUsableCertificateDoesNotStart)
{
    // A certificate that cannot be loaded: without --require-tls the server
    // runs without TLS (and says so), with it nobody could log in.
    WriteSettings("FtpServerPort=0\r\n[Security]\r\nCertificateFile=" + folder.path() + "missing.pem\r\n");
    {
        ChildProcess server(Headless({"--port", "0", "--addr", "127.0.0.1"}), env);
        std::string line;
        ASSERT_TRUE(server.readLine(line));
        EXPECT_EQ(line.rfind("dockhand listening on ", 0), 0u) << line;
        // waitForLine returns the matching line, which must name the certificate file that could
        // not be loaded.
        EXPECT_TRUE(server.waitForLine("TLS 不可用", &line)) << line;
        EXPECT_NE(line.find("missing.pem"), std::string::npos) << line;
    }
    ChildProcess server(Headless({"--port", "0", "--require-tls"}), env);
    const std::string out = server.readAll();
    // An unusable certificate with --require-tls ends with 1, unlike the option errors below,
    // which end with 2.
    EXPECT_EQ(server.wait(), 1);
    EXPECT_NE(out.find("TLS is required for login but not available"), std::string::npos) << out;
    // No certificate and no --tls: TLS is not offered, so it cannot be required.
    WriteSettings("FtpServerPort=0\r\n");
    ChildProcess unoffered(Headless({"--port", "0", "--require-tls"}), env);
    EXPECT_NE(unoffered.readAll().find("dockhand: --require-tls needs --tls-cert FILE or --tls"), std::string::npos);
    EXPECT_EQ(unoffered.wait(), 2);
    // --tls-key without --tls-cert is rejected as an option error.
    ChildProcess keyAlone(Headless({"--tls-key", "k.pem"}), env);
    EXPECT_NE(keyAlone.readAll().find("--tls-key goes with --tls-cert"), std::string::npos);
    EXPECT_EQ(keyAlone.wait(), 2);
}

}  // namespace
