// Certificates of FTPS servers put to the user through the window's session:
// pyftpdlib's TLS handler with throw-away self-signed certificates, the
// answers scripted. Asked and refused, trusted, then a changed certificate
// for the same host: a loud question naming both fingerprints.
#include "client/session/certificate_prompt.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>

#include "client/core/client_context.h"
#include "client/remote/remote_session.h"
#include "client/session/remote_pane.h"
#include "client/session/session_control.h"
#include "client/widgets/busy_animation.h"
#include "client/widgets/list_view.h"
#include "client/widgets/main_widgets.h"
#include "common/ini_file.h"
#include "common/platform/scripted_dialogs.h"
#include "common/tls/tls_certificate.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::TempDir;

// Writes a self-signed certificate for "localhost" and its key into dir, with file names taken
// from name. It keeps the fingerprint that the prompt text must show, and throws on failure so the
// test fails at once.
struct Certificate {
    Certificate(const TempDir &dir, const std::string &name)
        : cert(dir.path() + name + "-cert.pem"), key(dir.path() + name + "-key.pem")
    {
        std::string error;
        if (!MakeSelfSignedCertificate(cert, key, "localhost", error))
            throw std::runtime_error(error);
        fingerprint = CertificateFileFingerprint(cert, error);
    }
    std::string cert, key, fingerprint;
};

// pyftpdlib speaking explicit FTPS only.
class TlsServer {
public:
    // Waits for the script's listening line and takes the port from after its last colon. It
    // throws if no such line is read.
    TlsServer(const TempDir &root, const Certificate &certificate)
        : process_({amb::test::systemPython(), std::string(AMB_SOURCE_DIR) + "/tests/support/pyftpd_server.py",
                    "--root", root.path(), "--user", "ann", "--password", "pw", "--tls-cert", certificate.cert,
                    "--tls-key", certificate.key, "--tls-required"})
    {
        std::string line;
        if (!process_.waitForLine("listening on", &line))
            throw std::runtime_error("pyftpdlib did not start");
        port = std::stoi(line.substr(line.rfind(':') + 1));
    }
    int port = 0;

private:
    amb::test::ChildProcess process_;
};

class CertificatePromptTest : public ::testing::Test {
protected:
    // Only the list view and the land memo are created, and the same MainWidgets fills all five
    // widget roles of the session control. The record asks for ann/pw, passive mode and required
    // TLS. dialogs is declared before scope, so it already exists when scope is built from it.
    CertificatePromptTest() : ini(home.path() + "AMBL2000.INI", 0600), ctx(ini, statusList), remote(ctx), scope(dialogs)
    {
        root.write("pub/a.txt", "a");
        widgets.FTPListView = new TListView(QStringLiteral("FTPListView"), &window);
        widgets.LandMemo = new QPlainTextEdit(&window);
        ctx.Connection.User = "ann";
        ctx.Connection.Password = "pw";
        ctx.Connection.Passive = true;
        ctx.Connection.Security = TSecurity::TlsRequired;
        pane = std::make_unique<RemotePane>(ctx, remote, widgets);
        busy = std::make_unique<BusyAnimation>(nullptr, ctx.Settings);
        session = std::make_unique<SessionControl>(ctx, remote, widgets, widgets, widgets, widgets, widgets, *busy);
        // Entering the connected view enables the remote pane, and a reset of the connection view
        // resets it.
        QObject::connect(session.get(), &SessionControl::ConnectedViewEntered, pane.get(), &RemotePane::EnableView);
        QObject::connect(session.get(), &SessionControl::ConnectionViewReset, pane.get(), &RemotePane::ResetView);
        prompt = std::make_unique<CertificatePrompt>(ctx, remote, home.path());
    }

    // Queues the answer for the next question, connects to /pub on localhost and then disconnects
    // in every case. It returns whether the connect succeeded.
    bool Connect(int port, int answer)
    {
        dialogs.AnswerChoice(answer);
        const bool connected = session->ConnectFromAddress("ftp://localhost:" + std::to_string(port) + "/pub");
        session->FTPDisconnectToolButtonClick();
        return connected;
    }

    // Searches every row of the status log for the text.
    bool Logged(const QString &part) const
    {
        for (int row = 0; row < statusList.rowCount(); ++row)
            if (statusList.MessageAt(row).contains(part))
                return true;
        return false;
    }

    TempDir root, home, certificates;
    IniFile ini;
    StatusLogModel statusList;
    ClientContext ctx;
    RemoteSession remote;
    ScriptedDialogs dialogs;
    ScopedAppDialogs scope;
    QWidget window;
    MainWidgets widgets;
    std::unique_ptr<RemotePane> pane;
    std::unique_ptr<BusyAnimation> busy;
    std::unique_ptr<SessionControl> session;
    std::unique_ptr<CertificatePrompt> prompt;
};

TEST_F(CertificatePromptTest, AskedTrustedThenAChangeIsLoud)
{
    const Certificate first(certificates, "first");
    {
        TlsServer server(root, first);
        // Refused: no connection, and the whole connect ends (no second question).
        EXPECT_FALSE(Connect(server.port, 2));
        ASSERT_EQ(dialogs.Questions().size(), 1u);
        const DialogQuestion &asked = dialogs.Questions()[0];
        EXPECT_EQ(asked.kind, DialogKind::Choice);
        EXPECT_EQ(asked.messageKind, MessageKind::Warning);
        // Choice answers index this list: 0 trusts the certificate, 1 accepts it this time only,
        // and 2 refuses it.
        EXPECT_EQ(asked.choices,
                  (QStringList{QStringLiteral("信任此证书"), QStringLiteral("仅本次"), QStringLiteral("拒绝")}));
        // The question names the host, the subject and issuer (both CN=localhost for a self-signed
        // certificate), the validity, and the fingerprint after its SHA-256 label.
        for (const std::string &part :
             std::vector<std::string>{"localhost", "主题：CN=localhost", "颁发者：CN=localhost", "有效期：",
                                      "SHA-256 指纹：" + first.fingerprint})
            EXPECT_TRUE(asked.text.contains(QString::fromStdString(part))) << part;

        // Once: connected and protected, asked again next time; trusted: not asked again.
        dialogs.AnswerChoice(1);
        // Answer 1 connects this time only, and both the land memo and the status log then report
        // TLS protection.
        ASSERT_TRUE(session->ConnectFromAddress("ftp://localhost:" + std::to_string(server.port) + "/pub"));
        EXPECT_TRUE(
            widgets.LandMemo->toPlainText().contains(QStringLiteral("连接保护：TLS（命令与数据连接均已加密）")));
        EXPECT_TRUE(Logged(QStringLiteral("Connection protected: TLS")));
        session->FTPDisconnectToolButtonClick();
        // The one-time answer stored no trust, so this connect asks a third question, answered 0
        // to trust.
        EXPECT_TRUE(Connect(server.port, 0));
        EXPECT_EQ(dialogs.Questions().size(), 3u);
        dialogs.AnswerChoice(2);  // stays queued: a trusted certificate asks nothing
        ASSERT_TRUE(session->ConnectFromAddress("ftp://localhost:" + std::to_string(server.port) + "/pub"));
        EXPECT_EQ(dialogs.Questions().size(), 3u);
        session->FTPDisconnectToolButtonClick();
    }

    // Another certificate for the same host: an error-kind question with both fingerprints.
    const Certificate second(certificates, "second");
    // The new server runs under the same host name with a different certificate. The answer 2
    // queued earlier is the only one left for this fourth question.
    TlsServer changed(root, second);
    EXPECT_FALSE(session->ConnectFromAddress("ftp://localhost:" + std::to_string(changed.port) + "/pub"));
    ASSERT_EQ(dialogs.Questions().size(), 4u);
    const DialogQuestion &warning = dialogs.Questions()[3];
    EXPECT_EQ(warning.messageKind, MessageKind::Error);
    EXPECT_TRUE(warning.text.contains(QStringLiteral("已经改变")));
    EXPECT_TRUE(warning.text.contains(QString::fromStdString(first.fingerprint)));
    EXPECT_TRUE(warning.text.contains(QString::fromStdString(second.fingerprint)));
    EXPECT_TRUE(Logged(QStringLiteral("has changed")));
    // After the changed certificate is refused, no session is left open.
    EXPECT_FALSE(ctx.Session.SessionOpen);
}

}  // namespace
