// The session's control and the remote pane on real widgets (offscreen)
// against `dockhand --headless`: connecting from the address box, the
// pane's rows, keep-alive fired by hand, disconnect without QUIT, reconnect.
#include "client/session/session_control.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <filesystem>

#include "client/session/client_context.h"
#include "client/session/raw_command_box.h"
#include "client/session/remote_pane.h"
#include "client/shell/list_view.h"
#include "client/shell/main_widgets.h"
#include "common/ini_file.h"
#include "common/platform/scripted_dialogs.h"
#include "tests/server/app/dockhand_process.h"
#include "tests/support/temp_dir.h"

namespace {

class SessionControlTest : public ::testing::Test {
protected:
    SessionControlTest()
        : server(Root(), {"--write", "--user", "ann", "--password", "pw"}), ini(home.path() + "AMBL2000.INI", 0600),
          ctx(ini, statusList)
    {
        widgets.FTPListView = new TListView(QStringLiteral("FTPListView"), &window);
        widgets.DirectInputConnectHostComboBox = new QComboBox(&window);
        widgets.DirectInputConnectHostComboBox->setEditable(true);
        ctx.Connection.User = "ann";
        ctx.Connection.Password = "pw";
        ctx.Engine.TimeOut = 30000;
        pane = std::make_unique<RemotePane>(ctx, widgets);
        session = std::make_unique<SessionControl>(ctx, widgets, widgets, widgets, *pane);
        address = "ftp://127.0.0.1:" + std::to_string(server.Port());
    }

    const std::string &Root()
    {
        root.write("pub/readme.txt", "r");
        root.write("pub/中文 名.txt", "中文");
        root.mkdir("pub/sub");
        return root.path();
    }

    std::vector<std::string> PaneNames() const
    {
        std::vector<std::string> names;
        QAbstractItemModel *model = widgets.FTPListView->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names.push_back(model->index(row, 0).data().toString().toStdString());
        return names;
    }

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
    std::unique_ptr<RemotePane> pane;
    std::unique_ptr<SessionControl> session;
    std::string address;
};

TEST_F(SessionControlTest, AddressBoxConnectsAndThePaneShowsTheDirectory)
{
    widgets.DirectInputConnectHostComboBox->setEditText(QString::fromStdString(address + "/pub"));
    session->DirectInputConnectHostComboBoxKeyPress();
    ASSERT_TRUE(ctx.Session.SessionOpen);
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, "/pub/");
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
    ASSERT_TRUE(session->ConnectFromAddress(address));
    session->AntiIdleTimerTimer();  // switch off: nothing
    ctx.Switches.AntiIdle = true;
    ctx.Session.CommandBusy = true;
    session->AntiIdleTimerTimer();  // busy: nothing
    ctx.Session.CommandBusy = false;
    EXPECT_FALSE(server.Log().find("用户请求： 127.0.0.1 NOOP") != std::string::npos);
    session->AntiIdleTimerTimer();
    EXPECT_TRUE(server.Logged("用户请求： 127.0.0.1 NOOP"));
    EXPECT_TRUE(Logged("FTP Run Command Success"));
    EXPECT_FALSE(ctx.Session.CommandBusy);
    EXPECT_TRUE(session->KeepAliveTimer().isActive());
}

TEST_F(SessionControlTest, DisconnectSendsNoQuitAndReconnectReturns)
{
    ASSERT_TRUE(session->ConnectFromAddress(address + "/pub/sub"));
    session->FTPDisconnectToolButtonClick();
    EXPECT_FALSE(ctx.Session.SessionOpen);
    EXPECT_FALSE(ctx.Engine.Connected());
    EXPECT_TRUE(PaneNames().empty());
    EXPECT_TRUE(server.Logged("已经断开与服务器的连接"));
    EXPECT_EQ(server.Log().find("用户请求： 127.0.0.1 QUIT"), std::string::npos);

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
    dialogs.AnswerText(QStringLiteral("新建/深处"));
    pane->FTPListViewCreateDirToolButtonClick();
    EXPECT_TRUE(std::filesystem::is_directory(root.path() + "pub/新建/深处"));
    EXPECT_EQ(PaneNames(), (std::vector<std::string>{"sub", "新建", "readme.txt", "中文 名.txt"}));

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
    RawCommandBox box(ctx, widgets, *session, *pane);
    box.RunLine(address + "/pub");  // an address connects while disconnected
    ASSERT_TRUE(ctx.Session.SessionOpen);
    box.RunLine("cd /Pub2");
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, "/Pub2/");
    box.RunLine("cdup");
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, "/");
    box.RunLine("cd pub");
    box.RunLine("dele readme.txt");  // sent as typed, then the pane is listed anew
    EXPECT_TRUE(server.Logged("用户请求： 127.0.0.1 DELE readme.txt"));
    EXPECT_FALSE(std::filesystem::exists(root.path() + "pub/readme.txt"));
    EXPECT_EQ(PaneNames(), (std::vector<std::string>{"sub", "中文 名.txt"}));
    box.RunLine("sel *.TXT");
    EXPECT_TRUE(pane->Browser().Rows[1].Selected);
    EXPECT_FALSE(pane->Browser().Rows[0].Selected);
}

}  // namespace
