// The session's control and the remote pane on real widgets (offscreen)
// against `dockhand --headless`: connecting from the address box, the
// pane's rows, keep-alive fired by hand, disconnect without QUIT, reconnect.
#include "client/session/certificate_prompt.h"
#include "client/session/session_control.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <filesystem>

#include "client/core/client_context.h"
#include "client/remote/remote_session.h"
#include "client/session/remote_pane.h"
#include "client/session/wait_input_connect_form.h"
#include "client/shell/raw_command_box.h"
#include "client/widgets/busy_animation.h"
#include "client/widgets/list_view.h"
#include "client/widgets/main_widgets.h"
#include "common/ini_file.h"
#include "common/platform/recording_services.h"
#include "common/platform/scripted_dialogs.h"
#include "tests/client/ftp/fake_ftp_server.h"
#include "tests/client/remote/local_request.h"
#include "tests/client/session/listed_names.h"
#include "tests/server/app/dockhand_process.h"
#include "tests/support/temp_dir.h"

namespace {

class SessionControlTest : public ::testing::Test {
protected:
    // root is declared before server, so Root() can fill it while the server member is being
    // initialised; the server then starts with those files already in place.
    SessionControlTest()
        // TLS with a certificate that dockhand makes: one that no CA vouches for.
        : server(Root(), {"--tls", "--write", "--user", "ann", "--password", "pw"}),
          ini(home.path() + "AMBL2000.INI", 0600), ctx(ini, statusList), remote(ctx)
    {
        // Only the widgets and actions that SessionControl and RemotePane use are created, each
        // owned by window. The three switch actions are made checkable so their checked state can
        // carry the switches.
        widgets.FTPListView = new TListView(QStringLiteral("FTPListView"), &window);
        widgets.DirectInputConnectHostComboBox = new QComboBox(&window);
        widgets.DirectInputConnectHostComboBox->setEditable(true);
        widgets.LandMemo = new QPlainTextEdit(&window);
        for (QAction **action :
             {&widgets.FTPDisconnectAction, &widgets.ReConnectFTPAction, &widgets.CopyFTPHostToClipboardAction,
              &widgets.CopyFTPURLtoClipboardAction, &widgets.QuickConnectAction, &widgets.AntiIdle_ConnectMenuItem,
              &widgets.AutoSaveCacheAction, &widgets.AsyncFTPAction})
            *action = new QAction(&window);
        for (QAction *action : {widgets.AntiIdle_ConnectMenuItem, widgets.AutoSaveCacheAction, widgets.AsyncFTPAction})
            action->setCheckable(true);
        // The user and password are preset so that addresses without credentials log in as ann.
        ctx.Connection.User = "ann";
        ctx.Connection.Password = "pw";
        // The busy animation gets no widget here. The two connections tie the pane's view to the
        // session's connected and reset states.
        pane = std::make_unique<RemotePane>(ctx, remote, widgets);
        busy = std::make_unique<BusyAnimation>(nullptr, ctx.Settings);
        session = std::make_unique<SessionControl>(ctx, remote, widgets, widgets, widgets, widgets, widgets, *busy);
        QObject::connect(session.get(), &SessionControl::ConnectedViewEntered, pane.get(), &RemotePane::EnableView);
        QObject::connect(session.get(), &SessionControl::ConnectionViewReset, pane.get(), &RemotePane::ResetView);
        address = "ftp://127.0.0.1:" + std::to_string(server.Port());
    }

    // Creates pub with a plain file, a file whose name is non-ASCII and contains a space, and the
    // directory sub. It returns root's path for the server's constructor.
    const std::string &Root()
    {
        root.write("pub/readme.txt", "r");
        root.write("pub/中文 名.txt", "中文");
        root.mkdir("pub/sub");
        return root.path();
    }

    std::vector<std::string> PaneNames() const { return amb::test::ListedNames(*widgets.FTPListView->model()); }

    bool Logged(const std::string &text) const
    {
        for (int row = 0; row < statusList.rowCount(); ++row)
            if (statusList.MessageAt(row).toStdString() == text)
                return true;
        return false;
    }

    amb::test::TempDir root;
    amb::test::TempDir home;
    DockhandProcess server;
    IniFile ini;
    StatusLogModel statusList;
    ClientContext ctx;
    QWidget window;
    MainWidgets widgets;
    RemoteSession remote;
    std::unique_ptr<RemotePane> pane;
    std::unique_ptr<BusyAnimation> busy;
    std::unique_ptr<SessionControl> session;
    std::string address;
};

// Is true only when every listed action is in the given state; an empty list also gives true.
bool Enabled(std::initializer_list<QAction *> actions, bool enabled)
{
    return std::all_of(actions.begin(), actions.end(), [enabled](QAction *a) { return a->isEnabled() == enabled; });
}

TEST_F(SessionControlTest, ConnectedStateShowsTheLoginPageAndDisconnectClearsIt)
{
    const std::initializer_list<QAction *> remote = {widgets.FTPDisconnectAction, widgets.ReConnectFTPAction,
                                                     widgets.CopyFTPHostToClipboardAction,
                                                     widgets.CopyFTPURLtoClipboardAction};
    // Before connecting, only QuickConnect is enabled among these actions; a successful connect
    // enables the four remote actions.
    EXPECT_TRUE(Enabled(remote, false));
    EXPECT_TRUE(widgets.QuickConnectAction->isEnabled());
    ASSERT_TRUE(session->ConnectFromAddress(address + "/pub"));
    EXPECT_TRUE(Enabled(remote, true));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the waiting cursor is gone again

    const QString page = widgets.LandMemo->toPlainText();
    const std::string port = std::to_string(server.Port());
    for (const std::string &line : std::vector<std::string>{
             "登陆 \"127.0.0.1\" 信息：", "服务器端口：" + port, "连接 Internet IP：127.0.0.1", "远程服务器：127.0.0.1",
             "访问服务器动态分配：127,0,0,1,", "登陆身份：ann", "登陆口令：（隐藏）", "连接保护：无（明文传输）",
             "以下是陆到务器：127.0.0.1 的登陆信息"})
        EXPECT_TRUE(page.contains(QString::fromStdString(line))) << line;
    // The login page holds the server's greeting. The password does not appear as a PASS line.
    EXPECT_TRUE(page.contains(QStringLiteral("220"))) << "the greeting is one of the login messages";
    EXPECT_FALSE(page.contains(QStringLiteral("PASS pw")));

    // Disconnecting disables the remote actions again and empties the login page.
    session->FTPDisconnectToolButtonClick();
    EXPECT_TRUE(Enabled(remote, false));
    EXPECT_TRUE(widgets.LandMemo->toPlainText().isEmpty());
}

TEST_F(SessionControlTest, EngineEventsBecomeTheirLogLines)
{
    // A refused connect aims the session at 127.0.0.1; then only the events below are logged.
    AimAtLocalHost(remote);
    // Clearing the log after the refused connect means the four lines checked below can only come
    // from the emitted events.
    statusList.Clear();
    bool handled = false;
    emit remote.Events().InvalidHost(handled);
    EXPECT_TRUE(handled) << "the name is looked up once more";
    // The error's text and code are joined into one message with "\r\n" between them.
    emit remote.Events().Error(10061, QStringLiteral("Connection refused"));
    emit remote.Events().HostResolved();
    emit remote.Events().ConnectionFailed();
    for (const char *line : {"Invalid \"127.0.0.1\"", "FTP Error Message：Connection refused\r\nFTP Error NO：10061",
                             "Resolved \"127.0.0.1\" ..............", "Connect \"127.0.0.1\" Error !!!"})
        EXPECT_TRUE(Logged(line)) << line;
}

TEST_F(SessionControlTest, CopyCommandsNameTheServerWithItsPort)
{
    // The recording services capture the clipboard, so the copied text can be read back.
    RecordingServices services;
    ScopedAppServices scope(services);
    ASSERT_TRUE(session->ConnectFromAddress(address + "/pub"));
    session->CopyFTPHostToClipboardActionExecute();
    EXPECT_EQ(services.ClipboardText().toStdString(), "127.0.0.1");

    const std::string url = "FTP://127.0.0.1:" + std::to_string(server.Port());
    // With no selection, the URL names the current directory, with an uppercase scheme, the port
    // and a trailing slash.
    session->CopyFTPURLtoClipboardActionExecute();  // nothing selected: the directory
    EXPECT_EQ(services.ClipboardText().toStdString(), url + "/pub/");
    QItemSelectionModel *selection = widgets.FTPListView->selectionModel();
    // Each selected row gives one URL ending in "\r\n". A directory such as sub gets a trailing
    // slash, and readme.txt does not.
    for (int row : {0, 1})  // "sub" (a directory) and "readme.txt"
        selection->select(widgets.FTPListView->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    session->CopyFTPURLtoClipboardActionExecute();
    EXPECT_EQ(services.ClipboardText().toStdString(), url + "/pub/sub/\r\n" + url + "/pub/readme.txt\r\n");
}

TEST_F(SessionControlTest, QuickConnectDialogConnectsAndKeepsItsBoxes)
{
    const std::string port = std::to_string(server.Port());
    // dockhand offers TLS with a self-signed certificate: "仅本次" uses it for this connection only.
    CertificatePrompt prompt(ctx, remote, home.path());
    auto connectDialogs = std::make_unique<ScriptedDialogs>();
    connectDialogs->AnswerChoice(1);
    auto connectScope = std::make_unique<ScopedAppDialogs>(*connectDialogs);
    // The dialog is modal: it is filled in and started once the event loop shows it.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TWaitInputConnectForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->findChild<QLineEdit *>("PortEdit")->setText(QString::fromStdString(port));
        form->findChild<QLineEdit *>("UserEdit")->setText(QStringLiteral("ann"));
        form->findChild<QLineEdit *>("PasswordEdit")->setText(QStringLiteral("pw"));
        form->findChild<QLineEdit *>("InitFTPDirEdit")->setText(QStringLiteral("/pub/sub"));
        form->findChild<QCheckBox *>("AntiIdleCheckBox")->setChecked(true);
        form->findChild<QCheckBox *>("UseCacheCheckBox")->setChecked(false);
        form->findChild<QCheckBox *>("PassiveCheckBox")->setChecked(true);
        form->findChild<QComboBox *>("SecurityComboBox")->setCurrentIndex(1);
        form->findChild<QPushButton *>("StartButton")->click();
    });
    session->QuickConnectToolButtonClick();
    ASSERT_TRUE(ctx.Session.SessionOpen);
    // The directory typed as "/pub/sub" becomes "/pub/sub/" once the server has moved there.
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, "/pub/sub/");
    // The switches follow through their actions (which the window binds to
    // ClientSwitches); the modes through the parameters.
    EXPECT_TRUE(widgets.AntiIdle_ConnectMenuItem->isChecked());
    EXPECT_FALSE(widgets.AutoSaveCacheAction->isChecked());
    EXPECT_TRUE(ctx.Connection.Passive && remote.ModesInForce().Passive);
    // Security choice 1 in the combo box becomes TlsIfOffered in the modes in force.
    EXPECT_EQ(remote.ModesInForce().Security, TSecurity::TlsIfOffered);

    // The first scripted dialogs are released before the next ones are installed.
    connectScope.reset();
    // A dialog opened later shows what the last one held.
    ScriptedDialogs dialogs;
    ScopedAppDialogs scope(dialogs);
    TWaitInputConnectForm again(ctx, widgets);
    EXPECT_EQ(again.findChild<QLineEdit *>("PortEdit")->text().toStdString(), port);
    EXPECT_EQ(again.findChild<QLineEdit *>("InitFTPDirEdit")->text(), QStringLiteral("/pub/sub"));
    EXPECT_TRUE(again.findChild<QCheckBox *>("AntiIdleCheckBox")->isChecked());
    EXPECT_EQ(again.findChild<QComboBox *>("SecurityComboBox")->currentIndex(), 1);

    // An empty host is refused with a message; the dialog stays open.
    again.findChild<QLineEdit *>("IPEdit")->clear();
    dialogs.Answer(DialogButton::Ok);
    again.StartButtonClick();
    EXPECT_EQ(again.result(), 0);
    ASSERT_EQ(dialogs.Questions().size(), 1u);
}

TEST_F(SessionControlTest, RefusedProtectionEndsTheWholeConnect)
{
    // ApplyConnection puts TlsRequired into effect, and AnswerChoice(2) refuses the certificate.
    // The refusal ends the connect after one "Wait Connect" attempt, with no retry.
    ctx.Connection.Security = TSecurity::TlsRequired;
    ctx.ApplyConnection();
    // A dockhand that speaks TLS shows its own certificate, which is refused: the same end.
    ScriptedDialogs dialogs;
    dialogs.AnswerChoice(2);
    ScopedAppDialogs scope(dialogs);
    EXPECT_FALSE(session->ConnectFromAddress(address));
    int attempts = 0;
    for (int row = 0; row < statusList.rowCount(); ++row)
        attempts += statusList.MessageAt(row).startsWith(QStringLiteral("Wait Connect")) ? 1 : 0;
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(Logged("AUTH TLS"));
    EXPECT_FALSE(ctx.Session.SessionOpen);
}

// This needs no server. The settings give the defaults: proxy gw.default port 8021 and firewall
// user fwdefault.
TEST(QuickConnectRequest, BoxesBecomeTheRequest)
{
    amb::test::TempDir home;
    IniFile ini(home.path() + "AMBL2000.INI", 0600);
    StatusLogModel statusList;
    ClientContext ctx(ini, statusList);
    ctx.Settings.AllowProxy = true;
    ctx.Settings.ProxyHost = "gw.default";
    ctx.Settings.ProxyPort = "8021";
    ctx.Settings.FirewallUser = "fwdefault";
    MainWidgets widgets;
    // (firewall radio, own proxy?, proxy port box) -> expected request fields
    struct Case {
        bool defaultFirewall;
        int firewallType;
        bool defaultProxy;
        bool ownProxy;
        const char *proxyPort;
        TFirewallType fwType;
        bool fwAuthenticate;
        const char *fwUser;
        bool useGateway;
        const char *gatewayHost;
        const char *gatewayPort;
    } cases[] = {
        {true, 3, true, false, "", TFirewallType::FTUser, false, "fwdefault", true, "gw.default", "8021"},
        {false, 0, false, true, "", TFirewallType::FtOpen, true, "me", true, "gw.own", "21"},
        {false, 1, false, true, "2121", TFirewallType::FtSite, true, "me", true, "gw.own", "2121"},
        {false, 2, false, false, "", TFirewallType::FTUser, true, "me", false, "", "21"},
        {false, 3, false, false, "", TFirewallType::FTUser, false, "me", false, "", "21"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firewallType);
        // A fresh form for each case keeps boxes from the previous case out of the request.
        TWaitInputConnectForm form(ctx, widgets);
        form.findChild<QLineEdit *>("IPEdit")->setText(QStringLiteral("ftp.example"));
        form.findChild<QCheckBox *>("UseDefaltFirewallCheckBox")->setChecked(c.defaultFirewall);
        form.findChild<QRadioButton *>(QStringLiteral("FirewallTypeRadioGroupItem%1").arg(c.firewallType))
            ->setChecked(true);
        form.findChild<QLineEdit *>("FirewallUserEdit")->setText(QStringLiteral("me"));
        form.findChild<QCheckBox *>("UseDefaultProxyCheckBox")->setChecked(c.defaultProxy);
        form.findChild<QCheckBox *>("UseProxyCheckBox")->setChecked(c.ownProxy);
        form.findChild<QLineEdit *>("ProxyIPEdit")->setText(QStringLiteral("gw.own"));
        form.findChild<QLineEdit *>("ProxyPortEdit")->setText(QString::fromLatin1(c.proxyPort));
        // StartButtonClick builds the request from the boxes, and Request returns it. The gateway
        // fields are checked only when a gateway is used.
        form.StartButtonClick();
        const ConnectRequest &r = form.Request();
        EXPECT_EQ(r.Host, "ftp.example");
        EXPECT_EQ(r.FwType, c.fwType);
        EXPECT_EQ(r.FwAuthenticate, c.fwAuthenticate);
        EXPECT_EQ(r.FwUser, c.fwUser);
        EXPECT_EQ(r.UseGateway, c.useGateway);
        if (c.useGateway) {
            EXPECT_EQ(r.GatewayHost, c.gatewayHost);
            EXPECT_EQ(r.GatewayPort, c.gatewayPort);
        }
    }
}

TEST(QuickConnectRequest, AnonymousBoxFillsAndLocksTheLogin)
{
    amb::test::TempDir home;
    IniFile ini(home.path() + "AMBL2000.INI", 0600);
    StatusLogModel statusList;
    ClientContext ctx(ini, statusList);
    MainWidgets widgets;
    TWaitInputConnectForm form(ctx, widgets);
    // Checking the anonymous box fills "anonymous" and locks the user box. Unchecking it empties
    // the box and unlocks it again.
    auto *anonymous = form.findChild<QCheckBox *>("LandNameCheckBox");
    auto *user = form.findChild<QLineEdit *>("UserEdit");
    anonymous->click();
    EXPECT_EQ(user->text(), QStringLiteral("anonymous"));
    EXPECT_FALSE(user->isEnabled());
    anonymous->click();
    EXPECT_TRUE(user->text().isEmpty());
    EXPECT_TRUE(user->isEnabled());
}

TEST_F(SessionControlTest, AddressBoxConnectsAndThePaneShowsTheDirectory)
{
    // The address with its path is typed into the box and handed over as if a key had been
    // pressed. The connect is recorded as one history entry.
    widgets.DirectInputConnectHostComboBox->setEditText(QString::fromStdString(address + "/pub"));
    session->DirectInputConnectHostComboBoxKeyPress();
    ASSERT_TRUE(ctx.Session.SessionOpen);
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, "/pub/");
    // The directory sub comes first, then the files, including the one with a non-ASCII name.
    EXPECT_EQ(PaneNames(), (std::vector<std::string>{"sub", "readme.txt", "中文 名.txt"}));
    EXPECT_TRUE(widgets.FTPListView->isEnabled());
    EXPECT_TRUE(Logged("Change FTP Current Dir Success"));
    EXPECT_TRUE(Logged("List Success"));
    ASSERT_EQ(session->History().Entries().size(), 1u);

    // Entering a directory by its row, and back up.
    pane->FTPListViewDblClick(0);
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, "/pub/sub/");
    EXPECT_TRUE(PaneNames().empty());
    pane->FTPListviewUpMoveToolButtonClick();
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, "/pub/");
    EXPECT_EQ(PaneNames().size(), 3u);
}

TEST_F(SessionControlTest, KeepAliveSendsNoopOnlyWhenSwitchedOnAndIdle)
{
    // The timer handler is called by hand. It sends nothing while the switch is off or while a
    // command is busy, and the server log shows no NOOP after those two calls.
    ASSERT_TRUE(session->ConnectFromAddress(address));
    session->AntiIdleTimerTimer();  // switch off: nothing
    ctx.Switches.AntiIdle = true;
    ctx.Session.CommandBusy = true;
    session->AntiIdleTimerTimer();  // busy: nothing
    ctx.Session.CommandBusy = false;
    EXPECT_FALSE(server.Log().find("用户请求： 127.0.0.1 NOOP") != std::string::npos);
    // With the switch on and idle, one NOOP is sent and succeeds. The busy flag is clear again and
    // the keep-alive timer stays active.
    session->AntiIdleTimerTimer();
    EXPECT_TRUE(server.Logged("用户请求： 127.0.0.1 NOOP"));
    EXPECT_TRUE(Logged("FTP Run Command Success"));
    EXPECT_FALSE(ctx.Session.CommandBusy);
    EXPECT_TRUE(session->KeepAliveTimer().isActive());
}

TEST_F(SessionControlTest, DisconnectSendsNoQuitAndReconnectReturns)
{
    // Disconnecting drops the connection and empties the pane. The server logs the disconnection
    // but no QUIT command.
    ASSERT_TRUE(session->ConnectFromAddress(address + "/pub/sub"));
    session->FTPDisconnectToolButtonClick();
    EXPECT_FALSE(ctx.Session.SessionOpen);
    EXPECT_FALSE(remote.Connected());
    EXPECT_TRUE(PaneNames().empty());
    EXPECT_TRUE(server.Logged("已经断开与服务器的连接"));
    EXPECT_EQ(server.Log().find("用户请求： 127.0.0.1 QUIT"), std::string::npos);

    // Reconnect returns to the directory of the latest connect, which is /pub/ rather than
    // /pub/sub.
    ASSERT_TRUE(session->ConnectFromAddress(address + "/pub"));
    session->ReConnectFTPToolButtonClick();
    EXPECT_TRUE(ctx.Session.SessionOpen);
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, "/pub/");
    EXPECT_EQ(PaneNames().size(), 3u);
}

TEST_F(SessionControlTest, CreateAndDeleteThroughTheirQuestions)
{
    ScriptedDialogs dialogs;
    ScopedAppDialogs scope(dialogs);
    ASSERT_TRUE(session->ConnectFromAddress(address + "/pub"));
    // The answer "新建/深处" creates both levels. The pane lists only the top level, after sub,
    // because directories come first.
    dialogs.AnswerText(QStringLiteral("新建/深处"));
    pane->FTPListViewCreateDirToolButtonClick();
    EXPECT_TRUE(std::filesystem::is_directory(root.path() + "pub/新建/深处"));
    EXPECT_EQ(PaneNames(), (std::vector<std::string>{"sub", "新建", "readme.txt", "中文 名.txt"}));

    // Row 1 is the new directory. Answering No leaves it; answering Yes deletes it even though it
    // still holds a subdirectory.
    widgets.FTPListView->selectionModel()->select(widgets.FTPListView->model()->index(1, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dialogs.Answer(DialogButton::No);
    pane->FTPListviewDeleteToolButtonClick();
    EXPECT_TRUE(std::filesystem::exists(root.path() + "pub/新建"));
    dialogs.Answer(DialogButton::Yes);
    pane->FTPListviewDeleteToolButtonClick();
    EXPECT_FALSE(std::filesystem::exists(root.path() + "pub/新建"));
    EXPECT_EQ(PaneNames(), (std::vector<std::string>{"sub", "readme.txt", "中文 名.txt"}));
    EXPECT_FALSE(ctx.Session.CommandBusy);
}

TEST_F(SessionControlTest, RawCommandLinesKeepTheirCase)
{
    root.mkdir("Pub2");
    RawCommandBox box(ctx, remote, widgets, *session, *pane);
    // While disconnected, a line holding an address connects. The cd paths keep their case, and
    // "cdup" from /Pub2/ reaches "/".
    box.RunLine(address + "/pub");  // an address connects while disconnected
    ASSERT_TRUE(ctx.Session.SessionOpen);
    box.RunLine("cd /Pub2");
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, "/Pub2/");
    box.RunLine("cdup");
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, "/");
    box.RunLine("cd pub");
    // The DELE goes out with the name exactly as typed, and the pane is then listed again without
    // the file.
    box.RunLine("dele readme.txt");  // sent as typed, then the pane is listed anew
    EXPECT_TRUE(server.Logged("用户请求： 127.0.0.1 DELE readme.txt"));
    EXPECT_FALSE(std::filesystem::exists(root.path() + "pub/readme.txt"));
    EXPECT_EQ(PaneNames(), (std::vector<std::string>{"sub", "中文 名.txt"}));
    // "*.TXT" matches without regard to case: row 1 (the non-ASCII .txt) is selected and row 0
    // (sub) is not.
    box.RunLine("sel *.TXT");
    EXPECT_TRUE(remote.Browser().Rows[1].Selected);
    EXPECT_FALSE(remote.Browser().Rows[0].Selected);
}

TEST_F(SessionControlTest, ASecondHostShowsNothingOfTheFirst)
{
    ASSERT_TRUE(session->ConnectFromAddress(address + "/pub"));
    ASSERT_EQ(PaneNames().size(), 3u);
    amb::test::TempDir otherRoot;
    otherRoot.write("pub/other.txt", "o");
    // The second server starts without --write or --tls. Its own LIST or MLSD proves the pane came
    // from the new host, not from the first host's cache.
    DockhandProcess other(otherRoot.path(), {"--user", "ann", "--password", "pw"});
    ASSERT_TRUE(session->ConnectFromAddress("ftp://127.0.0.1:" + std::to_string(other.Port()) + "/pub"));
    EXPECT_EQ(PaneNames(), (std::vector<std::string>{"other.txt"}));
    EXPECT_TRUE(other.Logged("用户请求： 127.0.0.1 LIST") || other.Logged("用户请求： 127.0.0.1 MLSD"))
        << "listed by the new host, not taken from the first one's cache";
}

TEST_F(SessionControlTest, AConnectAskedForDuringAWaitComesAfterIt)
{
    // The fake server answers PWD and an empty LIST, and never replies to SITE WAIT, so that
    // command waits in the engine.
    amb::test::FakeFtpServer slow;
    slow.on("PWD", {amb::test::FakeStep::Reply("257 \"/\" is the current directory")});
    slow.on("LIST",
            {amb::test::FakeStep::Reply("150 Listing"), amb::test::FakeStep::SendData(""),
             amb::test::FakeStep::Reply("226 Done")});
    slow.on("SITE WAIT", {});  // never answered
    ASSERT_TRUE(session->ConnectFromAddress("ftp://127.0.0.1:" + std::to_string(slow.port()) + "/"));
    // Events are processed during engine waits, so the zero-delay timer below fires while
    // RawCommand is still waiting.
    ctx.PumpEventsDuringWaits();
    bool askedInside = false;
    bool connectedInside = false;
    // Inside the wait, ConnectFromAddress returns false and does not move the session to /pub/.
    QTimer::singleShot(0, [&] {
        askedInside = ctx.InsideEngineWait();
        EXPECT_FALSE(session->ConnectFromAddress(address + "/pub")) << "not inside the wait";
        connectedInside = ctx.Session.CurrentRemoteDir == "/pub/";
    });
    // RawCommand returns Failed although the server never replies, so the wait ends without an
    // answer.
    EXPECT_EQ(remote.RawCommand("SITE WAIT").Status, RemoteResult::Code::Failed) << "the wait was ended";
    EXPECT_TRUE(askedInside);
    EXPECT_FALSE(connectedInside);
    // After the wait, the deferred connect completes during later event-loop turns; up to 100
    // turns are allowed for it to reach /pub/.
    for (int turn = 0; turn < 100 && ctx.Session.CurrentRemoteDir != "/pub/"; ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(ctx.Session.SessionOpen);
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, "/pub/");
    EXPECT_EQ(PaneNames().size(), 3u);
}

}  // namespace
