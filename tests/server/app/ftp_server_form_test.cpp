/*
 * Drives the main server window through its named actions, its dialogs and a scripted FTP client,
 * and checks its listening state, captions, log, login questions, options, saved accounts and
 * settings, closing and drawing. The fixture builds a temporary folder with a shared home folder
 * and a settings file, and swaps the application's dialogs and services for scripted and recording
 * ones. Answers to message boxes are queued with `dialogs.Answer` before the action that shows
 * them. Modal dialogs are driven by a zero-delay timer queued before the action, so the callback
 * runs while the dialog is open. Teardown answers any disconnect question and fails the test if a
 * scripted dialog went wrong.
 */
#include "server/app/ftp_server_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTimer>
#include <sys/stat.h>

#include "common/ini_file.h"
#include "common/platform/chinese_ui.h"
#include "common/platform/recording_services.h"
#include "common/platform/scripted_dialogs.h"
#include "common/program.h"
#include "common/tls/tls_certificate.h"
#include "server/app/dockhand_server.h"
#include "server/app/login_question_boxes.h"
#include "server/app/option_form.h"
#include "server/app/server_log.h"
#include "server/app/user_manager_form.h"
#include "tests/server/app/script_client.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::PumpUntil;
using amb::test::runCommand;
using amb::test::ScriptClient;
using amb::test::TempDir;

// Members are built in declaration order: the folder, then the home folder inside it, then the
// scripted dialogs and services. `form` is declared after `ini`, so it is destroyed first, while
// the settings object it was built from and the scoped dialog and service replacements still
// exist.
class FtpServerFormTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string home = dir.mkdir("home");
    // `dir.path()` is joined straight to file names here and below, with no separator added.
    std::string iniName = dir.path() + "FTPServer.INI";
    ScriptedDialogs dialogs;
    ScopedAppDialogs scopedDialogs{dialogs};
    RecordingServices services;
    ScopedAppServices scopedServices{services};
    std::unique_ptr<IniFile> ini;
    std::unique_ptr<TFtpServerForm> form;

    // Runs once for the whole suite, so every text compared below is the Chinese one.
    static void SetUpTestSuite() { SetUpChineseInterface(*qApp); }

    void SetUp() override
    {
        // Set before `InitProgram` so that program files such as `FTPServer.log` and a made
        // certificate land in the temporary folder, where the tests read them.
        qputenv("DOCKHAND_HOME", QByteArray::fromStdString(dir.path()));
        InitProgram("dockhand", 0, nullptr);
        // These are the bytes a `retr:readme.txt` command returns in the login-question test.
        dir.write("home/readme.txt", "hello");
    }
    void TearDown() override
    {
        // With a client still connected, closing the window asks whether to disconnect all
        // clients, so a Yes is queued for that question.
        if (form && form->isVisible() && form->Server().ClientCount() > 0)
            dialogs.Answer(DialogButton::Yes);
        form.reset();
        // gtest builds the streamed message only when the expectation fails, so `front()` is read
        // only when the list is not empty.
        EXPECT_TRUE(dialogs.Failures().empty()) << dialogs.Failures().front().toStdString();
    }
    // The window as the program opens it, listening on a port the system picks
    // unless the settings file names one.
    void Open(const std::string &settings = "", bool systemPort = true)
    {
        // The `[User]` section has one account, `guest`, at level 0, sharing `home`, with `*` in
        // the password field.
        dir.write("FTPServer.INI", "[User]\r\nguest=0," + home + ",*\r\n" + settings);
        // Mode 0600 is what the accounts test expects the file to keep after the window rewrites
        // it.
        ini = std::make_unique<IniFile>(iniName, 0600);
        form = std::make_unique<TFtpServerForm>(*ini);
        // Port 0 lets the system pick a free port for each test. The port-in-use test passes false
        // so that the port named in the settings is used.
        if (systemPort)
            form->Server().Settings().Port = 0;
        form->Launch();
    }
    // Returns null when no action of that object name exists.
    QAction *Action(const char *name) const { return form->findChild<QAction *>(QString::fromLatin1(name)); }
    int Port() const { return form->Server().ListeningPort(); }
    bool HasRowOfType(const QString &type) const
    {
        for (const TLogRow &row : form->Log().Rows())
            if (row.Type == type)
                return true;
        return false;
    }
    // Answered boxes are hidden, so only a question still waiting is returned, and null means none
    // is open.
    QMessageBox *OpenLoginQuestion() const
    {
        for (QMessageBox *box : form->findChildren<QMessageBox *>())
            if (box->objectName().startsWith(QStringLiteral("LoginQuestion")) && box->isVisible())
                return box;
        return nullptr;
    }
    // The options dialog of the window, handed to `edit` once it is open.
    void EditOptions(const std::function<void(TOptionForm &)> &edit)
    {
        // The callback is queued first; the trigger below opens the modal dialog, and the dialog's
        // own event loop runs the callback while the dialog is shown.
        QTimer::singleShot(0, [&] {
            auto *dialog = form->findChild<TOptionForm *>();
            // An ASSERT inside a lambda only leaves the lambda, not the test.
            ASSERT_NE(dialog, nullptr);
            edit(*dialog);
        });
        Action("OptionAction")->trigger();
    }
    // Reports a missing field by its name and returns null, so one missing field does not stop the
    // other checks.
    template <class T> static T *Field(const TOptionForm &dialog, const char *name)
    {
        T *field = dialog.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(field, nullptr) << name;
        return field;
    }
    // Text of a status-bar label found by object name.
    QString Panel(const char *name) const { return form->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    // The start actions in the window and the tray are enabled exactly when the server is not
    // listening, and the stop actions and the state gauge only when it is.
    void ExpectListening(bool listening) const
    {
        EXPECT_EQ(form->Server().Listening(), listening);
        for (const char *name : {"StartServerAction", "TrayStartAction"})
            EXPECT_EQ(Action(name)->isEnabled(), !listening) << name;
        for (const char *name : {"StopServerAction", "TrayStopAction"})
            EXPECT_EQ(Action(name)->isEnabled(), listening) << name;
        EXPECT_EQ(form->findChild<QProgressBar *>(QStringLiteral("StateGauge"))->isEnabled(), listening);
    }
};

TEST_F(FtpServerFormTest, StartStopAndCaptions)
{
    // Login hints are off, so the client's login goes through without a question box.
    Open("[FtpServerForm]\r\nLoginHintToolButton=0\r\n");
    EXPECT_TRUE(form->isVisible());  // no tray here: the window shows itself
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Ambrel 服务器"));
    EXPECT_FALSE(Action("LoginHintToolButton")->isChecked());
    EXPECT_TRUE(Action("DisplayMessageToolButton")->isChecked());
    ExpectListening(true);

    QStringList captions;
    // Records every caption change from here on.
    QObject::connect(form.get(), &QWidget::windowTitleChanged, [&](const QString &t) { captions << t; });
    // `Rest` returns one line before the per-command lines and one line per command, so two
    // commands give 3.
    ScriptClient client(Port(), {"login:guest:x", "quit"});
    EXPECT_EQ(client.Rest().size(), 3u);
    // Connecting changes the caption once and the quit changes it back, which is two changes.
    ASSERT_TRUE(PumpUntil([&] { return captions.size() == 2; }));
    EXPECT_EQ(captions, (QStringList{QStringLiteral("1 个用户正在与服务器连接"), QStringLiteral("无用户连接")}));

    // Stopping adds pause rows to the log; they are looked up by type.
    Action("StopServerAction")->trigger();
    ExpectListening(false);
    EXPECT_TRUE(HasRowOfType(QStringLiteral("暂停")));
    EXPECT_TRUE(HasRowOfType(QStringLiteral("暂停时间")));
    // The switch button toggles, so two presses start and then stop.
    Action("ServerSwitchToolButton")->trigger();
    ExpectListening(true);
    Action("ServerSwitchToolButton")->trigger();
    ExpectListening(false);
    Action("TrayStartAction")->trigger();
    ExpectListening(true);

    // The log view fills after the log, so the test waits until its row count matches the log's
    // rows.
    const int rows = static_cast<int>(form->Log().Rows().size());
    EXPECT_TRUE(PumpUntil([&] { return form->LogList()->model()->rowCount() == rows; }));
    // Clearing empties the view, while the log file still holds the pause line.
    Action("ClearLogAction")->trigger();
    EXPECT_EQ(form->LogList()->model()->rowCount(), 0);
    EXPECT_NE(dir.read("FTPServer.log").find("-= 暂停 =-\r\n"), std::string::npos);

    // With message display off, stopping adds rows to the log but the view stays empty.
    Action("DisplayMessageToolButton")->setChecked(false);
    Action("StopServerAction")->trigger();
    EXPECT_EQ(form->LogList()->model()->rowCount(), 0);

    // Help goes through the recording services as one call targeted at `FTPServer`.
    Action("HelpAction")->trigger();
    ASSERT_EQ(services.Calls().size(), 1u);
    EXPECT_EQ(services.Calls()[0].target, QStringLiteral("FTPServer"));
    // Ok is queued for the About box before it opens.
    dialogs.Answer(DialogButton::Ok);
    Action("AboutAction")->trigger();
    EXPECT_TRUE(dialogs.Questions().back().text.contains(QStringLiteral("Chease Beta Edition V1.0b")));
}

TEST_F(FtpServerFormTest, APortInUseIsReportedAndTheWindowStaysOpen)
{
    // Holds a system-picked port so that the window's configured port is taken.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    // Ok is queued for the error box that the failed start shows.
    dialogs.Answer(DialogButton::Ok);
    Open("[FtpServerForm]\r\nFtpServerPort=" + std::to_string(holder.serverPort()) + "\r\n", false);
    EXPECT_TRUE(form->isVisible());
    ExpectListening(false);
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions()[0].messageKind, MessageKind::Error);
    EXPECT_TRUE(dialogs.Questions()[0].text.contains(QString::number(holder.serverPort())));
    // The failed start is also logged, with the error icon on the last row.
    ASSERT_FALSE(form->Log().Rows().empty());
    EXPECT_EQ(form->Log().Rows().back().Icon, liError);

    // Once the port is free, a plain start listens on the same configured port.
    quint16 port = holder.serverPort();
    holder.close();
    Action("StartServerAction")->trigger();
    ExpectListening(true);
    EXPECT_EQ(Port(), port);
}

TEST_F(FtpServerFormTest, LoginQuestionsAreNonModalBoxes)
{
    Open();
    // With no setting in the file, login hints start out checked.
    ASSERT_TRUE(Action("LoginHintToolButton")->isChecked());
    ScriptClient refused(Port(), {"login:guest:x"});
    ASSERT_TRUE(PumpUntil([&] { return OpenLoginQuestion() != nullptr; }));
    QMessageBox *box = OpenLoginQuestion();
    // A non-modal question lets a second client's question open while the first is still waiting.
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(box->text(),
              QStringLiteral("是否允许来自 127.0.0.1 的用户登陆到您的FTP服务器？\n如果允许登陆，您的“%1/” 将会被共享")
                  .arg(QString::fromStdString(home)));
    // The button texts come from Qt's own Chinese translations.
    EXPECT_TRUE(box->button(QMessageBox::No)->text().startsWith(QStringLiteral("否")));  // Qt's Chinese texts

    ScriptClient accepted(Port(), {"login:guest:y", "retr:readme.txt", "quit"});
    // Both questions are open at once here.
    ASSERT_TRUE(PumpUntil([&] { return form->LoginQuestions().OpenCount() == 2; }));
    QMessageBox *second = nullptr;
    // The second box is the visible one that is not the first.
    for (QMessageBox *b : form->findChildren<QMessageBox *>())
        if (b != box && b->isVisible())
            second = b;
    ASSERT_NE(second, nullptr);
    // Answering Yes lets that client log in and fetch `readme.txt`.
    second->button(QMessageBox::Yes)->click();
    std::vector<std::string> lines = accepted.Rest();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "login:guest:y -> 230 User guest logged in.");
    EXPECT_EQ(lines[2], "retr:readme.txt -> hello");

    // Answering No refuses the first client's login with 530, and no question is left open.
    box->button(QMessageBox::No)->click();
    lines = refused.Rest();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "login:guest:x !! 530 Login incorrect.");
    EXPECT_EQ(form->LoginQuestions().OpenCount(), 0);
}

TEST_F(FtpServerFormTest, AClientThatLeavesWhileAskedClosesItsQuestion)
{
    Open();
    {
        ScriptClient leaving(Port(), {"login:guest:x"});
        ASSERT_TRUE(PumpUntil([&] { return OpenLoginQuestion() != nullptr; }));
        leaving.Kill();
    }
    ASSERT_TRUE(PumpUntil([&] { return OpenLoginQuestion() == nullptr && form->Server().ClientCount() == 0; }));
    EXPECT_EQ(form->LoginQuestions().OpenCount(), 0);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("无用户连接"));
}

TEST_F(FtpServerFormTest, OptionsRestartTheServerAndKeepTheLoginQuestion)
{
    // No certificate file is named, so the server makes its own.
    Open("[Security]\r\nMakeCertificate=1\r\n");  // TLS with a certificate made in the program folder
    // `Open` set the port to 0, so the real port is stored in the settings for the dialog to show.
    form->Server().Settings().Port = Port();  // the dialog shows the port in use
    // This client waits at a question, to show that the restart disconnects it and leaves login
    // hints on.
    ScriptClient waiting(Port(), {"login:guest:x"});
    ASSERT_TRUE(PumpUntil([&] { return OpenLoginQuestion() != nullptr; }));
    int port = Port();

    std::string error;
    const std::string cert = dir.path() + "own-cert.pem";
    // A second certificate and key, made in the temporary folder, to switch to in the dialog.
    ASSERT_TRUE(MakeSelfSignedCertificate(cert, dir.path() + "own-key.pem", "localhost", error)) << error;
    QTimer::singleShot(0, [&] {
        auto *dialog = form->findChild<TOptionForm *>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->PortEdit()->value(), port);
        EXPECT_EQ(dialog->MaxClientEdit()->value(), 20);
        EXPECT_TRUE(dialog->ConfirmLoginBox()->isChecked());
        // TLS: the self-signed certificate's fingerprint, then one of our own.
        EXPECT_TRUE(dialog->CertificateEdit()->text().isEmpty());
        // The fingerprint shown is that of the running server's made certificate.
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("FingerprintLabel"))->text().toStdString(),
                  form->Server().TlsFingerprint());
        EXPECT_TRUE(dialog->TlsReuseBox()->isChecked());
        // Switches to the test's own certificate, requires TLS at login and drops the
        // session-reuse demand.
        dialog->CertificateEdit()->setText(QString::fromStdString(cert));
        dialog->KeyEdit()->setText(QString::fromStdString(dir.path() + "own-key.pem"));
        dialog->RequireTlsBox()->setChecked(true);
        dialog->TlsReuseBox()->setChecked(false);
        dialog->findChild<QPushButton *>(QStringLiteral("OkButton"))->click();
    });
    Action("OptionAction")->trigger();

    // After OK the server has restarted on the same port with the new certificate and TLS rules.
    ExpectListening(true);
    EXPECT_EQ(Port(), port);
    EXPECT_EQ(form->Server().TlsFingerprint(), CertificateFileFingerprint(cert, error));
    EXPECT_TRUE(form->Server().Engine().RequireTlsLogin);
    EXPECT_FALSE(form->Server().Engine().RequireTlsSessionReuse);
    EXPECT_TRUE(Action("LoginHintToolButton")->isChecked());
    std::vector<std::string> lines = waiting.Rest();  // disconnected by the restart
    ASSERT_EQ(lines.size(), 2u);
    // `rfind(..., 0) == 0` tests for a prefix: the login line must carry the failure marker `!! `.
    EXPECT_EQ(lines[1].rfind("login:guest:x !! ", 0), 0u) << lines[1];
    // The waiting client's question closes with its connection.
    ASSERT_TRUE(PumpUntil([&] { return form->LoginQuestions().OpenCount() == 0; }));
    IniFile saved(iniName);
    EXPECT_EQ(saved.ReadInteger("FtpServerForm", "FtpServerPort", 0), port);
    EXPECT_EQ(saved.ReadInteger("FtpServerForm", "FtpServerMaxClient", 0), 20);
    EXPECT_EQ(saved.ReadString("Security", "CertificateFile", ""), cert);
    EXPECT_EQ(saved.ReadInteger("Security", "RequireTls", 0), 1);
    // The read defaults to 1, so a 0 shows the value was written.
    EXPECT_EQ(saved.ReadInteger("Security", "RequireSessionReuse", 1), 0);
}

TEST_F(FtpServerFormTest, AccountsChangedInTheDialogAreSaved)
{
    // Appended after the `[User]` header, this line is a second account whose password is stored
    // in plain text.
    Open("old=0," + home + ",PlainOld\r\n");  // as older versions stored it
    std::string share = dir.mkdir("share");
    // Queued for the account dialog: it adds a user with a Chinese name, a password, the new share
    // folder and the administrator box checked, then accepts.
    QTimer::singleShot(0, [&] {
        auto *dialog = form->findChild<TUserManagerFrom *>();
        ASSERT_NE(dialog, nullptr);
        dialog->UserNameEdit()->setText(QStringLiteral("张三"));
        dialog->PasswordEdit()->setText(QStringLiteral("Pw"));
        dialog->FolderEdit()->setText(QString::fromStdString(share));
        dialog->AdministratorBox()->setChecked(true);
        dialog->findChild<QPushButton *>(QStringLiteral("AddButton"))->click();
        dialog->accept();
    });
    Action("UserManagerAction")->trigger();
    IniFile saved(iniName);
    // Passwords reach the file only as hashes, the older plain one too.
    EXPECT_EQ(saved.ReadString("User", "张三", "").rfind("1," + share + ",$6$", 0), 0u);
    EXPECT_EQ(saved.ReadString("User", "old", "").rfind("0," + home + ",$6$", 0), 0u);
    EXPECT_EQ(dir.read("FTPServer.INI").find("PlainOld"), std::string::npos);
    // The test logs in with other letter case than was set (`plainold` for `PlainOld`, and `pw`
    // for `Pw` below) and expects success.
    EXPECT_TRUE(form->Server().Accounts().Authenticate("old", "plainold"));
    // The rewritten file keeps the 0600 mode it was opened with.
    struct stat st { };
    ASSERT_EQ(stat(iniName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Logs in as the new user and stores a file, which must land in that user's share folder.
    ScriptClient client(Port(), {"login:张三:pw", "stor:up.txt:abc", "quit"});
    ASSERT_TRUE(PumpUntil([&] { return OpenLoginQuestion() != nullptr; }));
    OpenLoginQuestion()->button(QMessageBox::Yes)->click();
    std::vector<std::string> lines = client.Rest();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "stor:up.txt:abc -> 226 File received ok");
    EXPECT_EQ(dir.read("share/up.txt"), "abc");
}

TEST_F(FtpServerFormTest, ClosingAsksWhileClientsAreConnectedAndSavesTheSettings)
{
    // Login hints are on, so the client stays connected at its question.
    Open("[FtpServerForm]\r\nLoginHintToolButton=1\r\n");
    ScriptClient waiting(Port(), {"login:guest:x"});
    ASSERT_TRUE(PumpUntil([&] { return OpenLoginQuestion() != nullptr; }));
    // Turned off here, so the saved value checked below is 0.
    Action("DisplayMessageToolButton")->setChecked(false);

    // Answering No to the disconnect question refuses the close and leaves the window open.
    dialogs.Answer(DialogButton::No);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(dialogs.Questions().back().text.contains(
        QStringLiteral("现在有 1 个用户正在与您的服务器连接, 要全部断开吗？")));

    // Answering Yes closes the window, stops the server and closes the waiting question.
    dialogs.Answer(DialogButton::Yes);
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->Server().Listening());
    EXPECT_TRUE(PumpUntil([&] { return form->LoginQuestions().OpenCount() == 0; }));
    IniFile saved(iniName);
    // Saved as 1 because the server was listening when the window closed.
    EXPECT_EQ(saved.ReadInteger("FtpServerForm", "FtpServerActive", -1), 1);
    EXPECT_EQ(saved.ReadInteger("FtpServerForm", "DisplayMessageToolButton", -1), 0);
    EXPECT_EQ(saved.ReadInteger("FtpServerForm", "LoginHintToolButton", -1), 1);
    EXPECT_TRUE(saved.ValueExists("FtpServerForm", "Width"));
    EXPECT_NE(dir.read("FTPServer.log").find("-= 启动 =-"), std::string::npos);

    form.reset();  // a stopped server stays stopped at the next start
    ini = std::make_unique<IniFile>(iniName, 0600);
    // Writing 0 before launching makes the new window start without listening.
    ini->WriteInteger("FtpServerForm", "FtpServerActive", 0);
    form = std::make_unique<TFtpServerForm>(*ini);
    form->Launch();
    ExpectListening(false);
}

TEST_F(FtpServerFormTest, NetworkOptionsAreSavedAndReachTheEngine)
{
    Open("[FtpServerForm]\r\nLoginHintToolButton=0\r\n");
    // Lets the options dialog show the real port instead of 0.
    form->Server().Settings().Port = Port();
    QTcpServer probe;  // a port that is free now for the passive range
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int passive = probe.serverPort();
    probe.close();
    // A range of one port, for example `50000-50000`.
    const std::string range = std::to_string(passive) + "-" + std::to_string(passive);

    // The defaults are checked first: any IPv6 address, 300 seconds idle, no made certificate.
    EditOptions([&](TOptionForm &dialog) {
        EXPECT_EQ(Field<QLineEdit>(dialog, "ListenAddressEdit")->text(), QStringLiteral("::"));
        EXPECT_EQ(Field<QSpinBox>(dialog, "IdleTimeoutSpinEdit")->value(), 300);
        EXPECT_FALSE(Field<QCheckBox>(dialog, "MakeCertificateCheckBox")->isChecked());
        Field<QLineEdit>(dialog, "ListenAddressEdit")->setText(QStringLiteral("127.0.0.1"));
        Field<QSpinBox>(dialog, "MaxPerAddressSpinEdit")->setValue(3);
        Field<QLineEdit>(dialog, "PassivePortsEdit")->setText(QString::fromStdString(range));
        // The spaces are trimmed: the engine and the settings file both get the bare address.
        Field<QLineEdit>(dialog, "ExternalAddressEdit")->setText(QStringLiteral(" 203.0.113.7 "));
        Field<QSpinBox>(dialog, "IdleTimeoutSpinEdit")->setValue(120);
        // Zero is saved as 0 and shown as the unlimited text when the dialog opens again.
        Field<QSpinBox>(dialog, "LoginTimeoutSpinEdit")->setValue(0);
        Field<QSpinBox>(dialog, "DataTimeoutSpinEdit")->setValue(45);
        // Index 1 turns on GBK file names and is saved as `gbk`.
        Field<QComboBox>(dialog, "NameEncodingComboBox")->setCurrentIndex(1);
        Field<QCheckBox>(dialog, "MakeCertificateCheckBox")->setChecked(true);
        dialog.findChild<QPushButton *>(QStringLiteral("OkButton"))->click();
    });
    ExpectListening(true);
    const TFtpServer &engine = form->Server().Engine();
    EXPECT_EQ(engine.Addr, "127.0.0.1");
    EXPECT_EQ(engine.MaxClientsPerAddress, 3);
    EXPECT_EQ(engine.PassivePortLow, passive);
    EXPECT_EQ(engine.PassivePortHigh, passive);
    EXPECT_EQ(engine.ExternalAddress, "203.0.113.7");
    EXPECT_EQ(engine.IdleTimeout, 120);
    EXPECT_EQ(engine.LoginTimeout, 0);
    EXPECT_EQ(engine.DataTimeout, 45);
    EXPECT_TRUE(engine.GbkNames);
    // A local client is shown its own address, with the port of the range.
    ScriptClient client(Port(), {"login:guest:x", "cmd:PASV", "quit"});
    std::vector<std::string> lines = client.Rest();
    ASSERT_EQ(lines.size(), 4u);
    // The port is split into a high and a low byte; for 50000 that is `50000 >> 8` = 195 and
    // `50000 & 255` = 80, since 195 × 256 + 80 = 50000.
    EXPECT_EQ(lines[2],
              "cmd:PASV -> 227 Entering Passive Mode (127,0,0,1," + std::to_string(passive >> 8) + "," +
                  std::to_string(passive & 255) + ").");

    IniFile saved(iniName);
    EXPECT_EQ(saved.ReadString("Network", "ListenAddress", ""), "127.0.0.1");
    EXPECT_EQ(saved.ReadInteger("Network", "MaxPerAddress", -1), 3);
    EXPECT_EQ(saved.ReadString("Network", "PassivePorts", ""), range);
    EXPECT_EQ(saved.ReadString("Network", "ExternalAddress", ""), "203.0.113.7");
    EXPECT_EQ(saved.ReadInteger("Network", "IdleTimeout", -1), 120);
    EXPECT_EQ(saved.ReadInteger("Network", "LoginTimeout", -1), 0);
    EXPECT_EQ(saved.ReadInteger("Network", "DataTimeout", -1), 45);
    EXPECT_EQ(saved.ReadString("Network", "NameEncoding", ""), "gbk");
    EXPECT_EQ(saved.ReadInteger("Security", "MakeCertificate", -1), 1);

    // The next start shows what was saved.
    form.reset();
    ini = std::make_unique<IniFile>(iniName, 0600);
    form = std::make_unique<TFtpServerForm>(*ini);
    form->Launch();
    ExpectListening(true);
    EXPECT_EQ(form->Server().Engine().Addr, "127.0.0.1");
    // Rejected, so the reopened dialog changes nothing.
    EditOptions([&](TOptionForm &dialog) {
        EXPECT_EQ(Field<QLineEdit>(dialog, "ListenAddressEdit")->text(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(Field<QSpinBox>(dialog, "MaxPerAddressSpinEdit")->value(), 3);
        EXPECT_EQ(Field<QLineEdit>(dialog, "PassivePortsEdit")->text().toStdString(), range);
        EXPECT_EQ(Field<QLineEdit>(dialog, "ExternalAddressEdit")->text(), QStringLiteral("203.0.113.7"));
        EXPECT_EQ(Field<QSpinBox>(dialog, "IdleTimeoutSpinEdit")->value(), 120);
        EXPECT_EQ(Field<QSpinBox>(dialog, "LoginTimeoutSpinEdit")->text(), QStringLiteral("不限"));
        EXPECT_EQ(Field<QSpinBox>(dialog, "DataTimeoutSpinEdit")->value(), 45);
        EXPECT_EQ(Field<QComboBox>(dialog, "NameEncodingComboBox")->currentIndex(), 1);
        EXPECT_TRUE(Field<QCheckBox>(dialog, "MakeCertificateCheckBox")->isChecked());
        dialog.reject();
    });
}

// What the command line refuses, the dialog refuses in the same words, and
// keeps the person on the field until it is mended or the dialog cancelled.
TEST_F(FtpServerFormTest, BadNetworkValuesAreRefusedAsTheCommandLineRefusesThem)
{
    Open();
    form->Server().Settings().Port = Port();
    // Each case names the dialog field, a value the command line refuses, and the command-line
    // option that takes it.
    const struct {
        const char *field;
        const char *value;
        const char *option;
    } cases[] = {
        {"ListenAddressEdit", "", "--addr"},
        {"ListenAddressEdit", "localhost", "--addr"},
        {"ListenAddressEdit", "127.0.0.256", "--addr"},
        {"PassivePortsEdit", "3000-2000", "--passive-ports"},
        {"PassivePortsEdit", "80-90", "--passive-ports"},
        {"PassivePortsEdit", "50000", "--passive-ports"},
        {"ExternalAddressEdit", "::1", "--external-addr"},
        {"ExternalAddressEdit", "ftp.example.com", "--external-addr"},
    };
    // For each case, the headless program must exit with status 2 and print its refusal. That text
    // is what the dialog must end with.
    for (const auto &c : cases) {
        std::string out;
        // `sh -c` receives the program path as `$0` and the rest as `$@`; `exec` replaces the
        // shell, so the exit status is the program's, and `2>&1` puts its error text into `out`.
        EXPECT_EQ(runCommand({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", std::string(AMB_BIN_DIR) + "/dockhand",
                              "--headless", "--port", "0", c.option, c.value},
                             &out),
                  2)
            << out;
        ASSERT_EQ(out.rfind("dockhand: ", 0), 0u) << out;
        // `substr(10)` drops the 10 characters of `dockhand: `.
        const QString words = QString::fromStdString(out.substr(10)).trimmed();

        // Ok is queued for the refusal box that pressing OK shows.
        dialogs.Answer(DialogButton::Ok);
        EditOptions([&](TOptionForm &dialog) {
            auto *edit = Field<QLineEdit>(dialog, c.field);
            edit->setText(QString::fromLatin1(c.value));
            dialog.findChild<QPushButton *>(QStringLiteral("OkButton"))->click();
            // The refused dialog stays open, shows the program's words after the field's label and
            // its full-width colon, and turns to the tab that holds the field.
            EXPECT_TRUE(dialog.isVisible()) << c.field << " " << c.value;
            ASSERT_FALSE(dialogs.Questions().empty());
            const QString shown = dialogs.Questions().back().text;
            EXPECT_TRUE(shown.endsWith(words)) << shown.toStdString() << " | " << words.toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral("："))) << shown.toStdString();  // the field's label
            EXPECT_TRUE(dialog.findChild<QTabWidget *>()->currentWidget()->isAncestorOf(edit));
            dialog.findChild<QPushButton *>(QStringLiteral("CancelButton"))->click();
        });
        // One refusal box per case so far: the case index plus one.
        EXPECT_EQ(dialogs.Questions().size(), static_cast<size_t>(&c - cases + 1));
    }
    // Every case was cancelled, so the server keeps its defaults.
    ExpectListening(true);
    EXPECT_EQ(form->Server().Engine().Addr, "::");
    EXPECT_TRUE(form->Server().Settings().PassivePorts.empty());
    EXPECT_TRUE(form->Server().Settings().ExternalAddress.empty());
}

TEST_F(FtpServerFormTest, StatusBarShowsWhereTheServerListensAndHowManyClientsAreConnected)
{
    Open("[Network]\r\nListenAddress=127.0.0.1\r\n");
    // The listen panel shows the address and the real port, and the client count starts at 0.
    EXPECT_EQ(Panel("ListenPanel"), QStringLiteral("监听：127.0.0.1:%1").arg(Port()));
    EXPECT_EQ(Panel("ClientsPanel"), QStringLiteral("连接数：0"));
    ScriptClient first(Port(), {"login:guest:x"});
    ASSERT_TRUE(PumpUntil([&] { return form->LoginQuestions().OpenCount() == 1; }));
    EXPECT_EQ(Panel("ClientsPanel"), QStringLiteral("连接数：1"));
    ScriptClient second(Port(), {"login:guest:y"});
    ASSERT_TRUE(PumpUntil([&] { return form->LoginQuestions().OpenCount() == 2; }));
    EXPECT_EQ(Panel("ClientsPanel"), QStringLiteral("连接数：2"));
    second.Kill();
    // The count drops once a killed client is gone.
    ASSERT_TRUE(PumpUntil([&] { return Panel("ClientsPanel") == QStringLiteral("连接数：1"); }));

    Action("StopServerAction")->trigger();
    // Stopping changes the listen panel at once, and the count falls to 0 as the waiting client is
    // cut off.
    EXPECT_EQ(Panel("ListenPanel"), QStringLiteral("未监听"));
    ASSERT_TRUE(PumpUntil([&] { return Panel("ClientsPanel") == QStringLiteral("连接数：0"); }));
    // Two lines: the line before the commands and its unanswered login.
    EXPECT_EQ(first.Rest().size(), 2u);  // cut off while it waited

    // The IPv6 any address is shown in brackets before the port.
    form->Server().Settings().ListenAddress = "::";
    Action("StartServerAction")->trigger();
    EXPECT_EQ(Panel("ListenPanel"), QStringLiteral("监听：[::]:%1").arg(Port()));
}

// Every window draws, and every character of its texts has a glyph in the
// font it is drawn with (no empty boxes in place of Chinese characters).
// DOCKHAND_SCREENSHOTS=<folder> also saves the pictures there.
void ExpectRendered(QWidget &window, const QString &name)
{
    const QImage image = window.grab().toImage();
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    // The grab is in device pixels, so its size is the window size times the pixel ratio.
    EXPECT_EQ(image.size(), window.size() * window.devicePixelRatio()) << name.toStdString();
    bool plain = true;
    // The scan stops at the first pixel that differs from the top-left one.
    for (int y = 0; y < image.height() && plain; ++y)
        for (int x = 0; x < image.width() && plain; ++x)
            plain = image.pixel(x, y) == image.pixel(0, 0);
    EXPECT_FALSE(plain) << name.toStdString() << " is one colour";

    QStringList texts{window.windowTitle()};
    for (const QLabel *label : window.findChildren<QLabel *>())
        texts << label->text();
    for (const QAbstractButton *button : window.findChildren<QAbstractButton *>())
        texts << button->text();
    const QFontMetrics metrics(window.font());
    int chinese = 0;
    for (const QString &text : texts)
        for (const uint c : text.toUcs4()) {
            // ASCII is skipped; every other code point is counted and must have a glyph, and at
            // least one must appear.
            if (c < 0x80)
                continue;
            ++chinese;
            EXPECT_TRUE(metrics.inFontUcs4(c)) << name.toStdString() << ": no glyph for U+" << std::hex << c;
        }
    EXPECT_GT(chinese, 0) << name.toStdString() << " shows no Chinese text";

    // Pictures are saved only when the variable names a folder.
    const QString folder = qEnvironmentVariable("DOCKHAND_SCREENSHOTS");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(image.save(folder + "/dockhand-" + name + ".png"));
    }
}

TEST_F(FtpServerFormTest, WindowsDrawTheirChineseTexts)
{
    Open();
    ScriptClient client(Port(), {"login:guest:x"});
    ASSERT_TRUE(PumpUntil([&] { return OpenLoginQuestion() != nullptr; }));
    // The window and an open login question are drawn while a client waits.
    ExpectRendered(*form, QStringLiteral("window"));
    ExpectRendered(*OpenLoginQuestion(), QStringLiteral("question"));
    // Answering No refuses the client before the other dialogs are built.
    OpenLoginQuestion()->button(QMessageBox::No)->click();

    // Both dialogs are built directly with the window as parent; the options dialog gets default
    // settings.
    TUserManagerFrom accounts(form->Server().Accounts(), form.get());
    accounts.show();
    ExpectRendered(accounts, QStringLiteral("accounts"));
    TOptionForm options(TServerSettings{}, "", form.get());
    options.show();
    auto *pages = options.findChild<QTabWidget *>();
    // Each tab is made current in turn, since a grab shows only the current page.
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        ExpectRendered(options, QStringLiteral("options-%1").arg(page));
    }
}

}  // namespace
