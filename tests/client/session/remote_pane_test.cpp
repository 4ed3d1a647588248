// The remote pane on real widgets (offscreen) with scripted dialogs, against
// `dockhand --headless` and pyftpdlib: listing counts and the navigator,
// selections, the pop-up menu, rename in place, SITE CHMOD checked on disk.
#include "client/remote/remote_session.h"
#include "client/session/remote_pane.h"
#include "client/widgets/busy_animation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <filesystem>
#include <functional>

#include "client/core/client_context.h"
#include "client/remote/remote_paths.h"
#include "client/session/file_propertiy_form.h"
#include "client/session/remote_navigator.h"
#include "client/session/session_control.h"
#include "client/shell/raw_command_box.h"
#include "client/widgets/list_view.h"
#include "client/widgets/main_widgets.h"
#include "common/ini_file.h"
#include "common/platform/scripted_dialogs.h"
#include "tests/client/remote/local_request.h"
#include "tests/client/session/listed_names.h"
#include "tests/client/windows/qstring_printer.h"
#include "tests/server/app/dockhand_process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using amb::test::TempDir;

class RemotePaneTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, not list order: home exists before ini opens
    // its file with mode 0600, and ctx exists before remote is built on it.
    RemotePaneTest() : ini(home.path() + "AMBL2000.INI", 0600), ctx(ini, statusList), remote(ctx)
    {
        // Each widget is a child of window, so Qt deletes it with the window; the tree view owns
        // its QStandardItemModel, and the navigator's nodes are items whose indexes the tests
        // compare against this view's current index.
        widgets.FTPListView = new TListView(QStringLiteral("FTPListView"), &window);
        widgets.FTPListViewToolBar = new QToolBar(&window);
        widgets.FTPTreeView = new QTreeView(&window);
        widgets.FTPTreeView->setModel(new QStandardItemModel(widgets.FTPTreeView));
        // The progress bar starts hidden, so the Refresh check below can see it shown only while a
        // listing is arriving.
        widgets.Animate = new QProgressBar(&window);
        widgets.Animate->hide();
        // The pane is built first and then given the animation, which needs widgets.Animate to
        // exist and reads its settings from ctx.
        pane = std::make_unique<RemotePane>(ctx, remote, widgets);
        busy = std::make_unique<BusyAnimation>(widgets.Animate, ctx.Settings);
        pane->SetBusyAnimation(*busy);
        // Qt reports a child as visible only when all its ancestors are shown, so isVisible checks
        // on the bar and on actions depend on this call.
        window.show();
    }

    void ConnectTo(int port, const std::string &user)
    {
        ASSERT_EQ(remote.Connector().ConnectOnce(LocalRequest(port, user, "pw")), 0);
        pane->EnableView();
    }

    // Serves root with write access for user ann. The process is kept in the fixture and lives
    // until teardown.
    void ConnectToDockhand()
    {
        server = std::make_unique<DockhandProcess>(
            root.path(), std::vector<std::string>{"--write", "--user", "ann", "--password", "pw"});
        ConnectTo(server->Port(), "ann");
    }

    std::vector<std::string> PaneNames() const { return amb::test::ListedNames(*widgets.FTPListView->model()); }

    // Returns the name's position in PaneNames, or -1 when it is not listed. The tests use this
    // position as the model row, so a missing name gives an invalid index.
    int RowOf(const std::string &name) const
    {
        const std::vector<std::string> names = PaneNames();
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? -1 : static_cast<int>(at - names.begin());
    }

    // Keeps the order that SelectedRows yields, so expected vectors follow that order rather than
    // the order of selection.
    std::vector<std::string> SelectedNames() const
    {
        std::vector<std::string> names;
        for (const RemoteRow *row : pane->SelectedRows())
            names.push_back(row->Name);
        return names;
    }

    // Takes a single name or a mask such as "*.txt".
    void Select(const std::string &name) { pane->SelectRemoteRows(name); }

    // Needs an exact match against a whole status message; LoggedCount below matches any part of a
    // message instead.
    bool Logged(const std::string &text) const
    {
        for (int row = 0; row < statusList.rowCount(); ++row)
            if (statusList.MessageAt(row).toStdString() == text)
                return true;
        return false;
    }

    // Counts messages that contain part. The navigator test uses it to tell whether a new listing
    // was started.
    int LoggedCount(const std::string &part) const
    {
        int count = 0;
        for (int row = 0; row < statusList.rowCount(); ++row)
            count += statusList.MessageAt(row).toStdString().find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    // root is the directory the server serves; it is declared first, so it is destroyed last,
    // after the server process has stopped.
    TempDir root;
    TempDir home;
    // Stays empty in tests that list from the cache or that start their own server.
    std::unique_ptr<DockhandProcess> server;
    IniFile ini;
    StatusLogModel statusList;
    ClientContext ctx;
    RemoteSession remote;
    ScriptedDialogs dialogs;
    // For the whole fixture lifetime, application dialogs take their answers from dialogs, so a
    // question never blocks waiting for a person.
    ScopedAppDialogs dialogsScope{dialogs};
    QWidget window;
    MainWidgets widgets;
    std::unique_ptr<BusyAnimation> busy;
    // pane is declared last, so it is destroyed first, before the animation and the widgets it
    // refers to.
    std::unique_ptr<RemotePane> pane;
};

// There is no server here: the listing is seeded into the cache, and List reads it from there.
TEST_F(RemotePaneTest, ListingCountsEveryEntryAndShowsWhatFits)
{
    // The counts include ".", ".." and "docs": three directories of 100 bytes each, 300 in all,
    // plus files of 10+20+30+40+50 = 150 bytes, giving a total of 450. "." and ".." are counted
    // but never shown.
    const std::vector<std::string> lines = {
        "drwxr-xr-x 2 u g 100 Jan 1 2020 .",    "drwxr-xr-x 2 u g 100 Jan 1 2020 ..",
        "drwxr-xr-x 2 u g 100 Jan 1 2020 docs", "-rw-r--r-- 1 u g 10 Jan 1 2020 a.txt",
        "-rw-r--r-- 1 u g 20 Jan 1 2020 b.txt", "-rw-r--r-- 1 u g 30 Jan 1 2020 c.tgz",
        "-rw-r--r-- 1 u g 40 Jan 1 2020 d.zip", "-rw-r--r-- 1 u g 50 Jan 1 2020 e.exe",
    };
    // The current directory and the navigator's host are set by hand because no connection
    // supplies them.
    ctx.Session.CurrentRemoteDir = "/x";
    pane->Navigator().Host = "h";
    remote.Cache().AddListing("/x", lines);
    ctx.Settings.RemoteListMask = "*.t*";
    // The mask takes effect only once ApplySettings has run. "*.t*" keeps a.txt, b.txt and c.tgz
    // and drops d.zip and e.exe, while the directory docs is shown whatever the mask.
    ctx.ApplySettings();
    ASSERT_TRUE(remote.List());
    EXPECT_EQ(PaneNames(), (std::vector<std::string>{"docs", "a.txt", "b.txt", "c.tgz"}));
    EXPECT_TRUE(Logged("Dir Count:3 File Count:5 Total Size:450 System Size:450Byte"));
    // The navigator follows: the directory's node is current and has its child.
    QStandardItem *node = pane->Navigator().FindNode("/x");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(widgets.FTPTreeView->currentIndex(), node->index());
    // Only "docs" becomes a child node; "." and ".." do not.
    ASSERT_EQ(node->rowCount(), 1);
    EXPECT_EQ(node->child(0)->text(), QStringLiteral("docs"));

    // Only a total line and links: no rows, zero counts.
    ctx.Session.CurrentRemoteDir = "/y";
    // Neither the "total" line nor a symbolic link counts as a row or adds to the counts.
    remote.Cache().AddListing("/y", {"total 0", "lrwxrwxrwx 1 u g 4 Jan 1 2020 l -> x"});
    ASSERT_TRUE(remote.List());
    EXPECT_TRUE(PaneNames().empty());
    EXPECT_TRUE(Logged("Dir Count:0 File Count:0 Total Size:0 System Size:0Byte"));
}

// The order is pub, B.TXT, a.txt, c.zip: directories first, then a case-sensitive sort in which
// 'B' (0x42) comes before 'a' (0x61).
TEST_F(RemotePaneTest, SelectionsMenuAndSizeMessage)
{
    root.write("a.txt", "aa");
    root.write("B.TXT", "bbb");
    root.write("c.zip", "c");
    root.mkdir("pub");
    // The session is needed by the RawCommandBox at the end of this test.
    SessionControl session(ctx, remote, widgets, widgets, widgets, widgets, widgets, *busy);
    ConnectToDockhand();
    ASSERT_EQ(PaneNames(), (std::vector<std::string>{"pub", "B.TXT", "a.txt", "c.zip"}));

    // The busy animation runs while the lines arrive, and only then.
    std::vector<bool> animated;
    // ListItem fires once for each listed entry, so four entries give four samples. Using window
    // as the context object drops the connection when the window goes away.
    QObject::connect(&remote.Events(), &EngineEvents::ListItem, &window,
                     [&] { animated.push_back(widgets.Animate->isVisible()); });
    // Each of the four samples must have seen the bar shown, and processEvents is needed before
    // checking that it is hidden again.
    pane->Action(RemotePane::Refresh)->trigger();
    EXPECT_EQ(animated, std::vector<bool>(4, true));
    QCoreApplication::processEvents();  // the animation is hidden at the event loop's next turn
    EXPECT_FALSE(widgets.Animate->isVisible());

    Select("*.txt");
    // The mask matches regardless of case: "*.txt" selects B.TXT as well as a.txt.
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"B.TXT", "a.txt"}));
    Select("pub");
    pane->Action(RemotePane::SelectFiles)->trigger();  // F7: the files only
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"B.TXT", "a.txt", "c.zip"}));
    Select("a.txt");
    pane->Action(RemotePane::InvertSelection)->trigger();
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"B.TXT", "c.zip"}));

    dialogs.Answer(DialogButton::Ok);
    // The sum covers only the selected files: B.TXT with 3 bytes plus c.zip with 1 byte gives 4.
    // The OK answer closes the message box.
    pane->Action(RemotePane::TotalSize)->trigger();
    EXPECT_EQ(dialogs.Questions().back().text,
              QStringLiteral("选中了:2个，它们的总和是：4Byte\r\n\"c.zip\"; \"B.TXT\"; \r\n..."));

    // The pop-up menu as it opens: one directory, then the same while busy.
    Select("pub");
    // Menu entries are refreshed each time the menu opens, so the checks below see the state at
    // the moment of this call.
    pane->FTPListViewPopupMenuPopup();
    EXPECT_TRUE(pane->Action(RemotePane::GoToSelected)->isVisible());
    EXPECT_EQ(pane->Action(RemotePane::GoToSelected)->text(), QStringLiteral("转到目录 pub"));
    EXPECT_EQ(pane->Action(RemotePane::Download)->text(), QStringLiteral("下载目录 pub"));
    EXPECT_FALSE(pane->Action(RemotePane::Up)->isVisible());  // at the root
    // While a command is running, the entries that would send commands are hidden, adding to the
    // download plan stays available, and rename is disabled. The flag is reset afterwards so later
    // steps are not blocked.
    ctx.Session.CommandBusy = true;
    pane->FTPListViewPopupMenuPopup();
    EXPECT_FALSE(pane->Action(RemotePane::GoToSelected)->isVisible());
    EXPECT_FALSE(pane->Action(RemotePane::Download)->isVisible());
    EXPECT_TRUE(pane->Action(RemotePane::AddToDownloadPlan)->isVisible());
    EXPECT_FALSE(pane->Action(RemotePane::Rename)->isEnabled());
    ctx.Session.CommandBusy = false;

    // Raw lines select rows by mask too.
    RawCommandBox box(ctx, remote, widgets, session, *pane);
    // Raw commands use the same case-blind masks: "*.ZIP" selects c.zip, and "get a*" leaves a.txt
    // as the only selected row.
    box.RunLine("sel *.ZIP");
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"c.zip"}));
    box.RunLine("get a*");
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"a.txt"}));
}

TEST_F(RemotePaneTest, RenameInPlace)
{
    root.write("a.txt", "a");
    root.write("b.txt", "b");
    root.write("c.zip", "c");
    root.mkdir("pub");
    ConnectToDockhand();
    RemoteListModel &model = pane->Model();
    // The rename goes through the model's edit role, as a finished editor would deliver it; the
    // returned bool tells whether the rename was carried out.
    auto rename = [&](const std::string &from, const std::string &to) {
        Select(from);
        return model.setData(model.index(RowOf(from), 0), QString::fromStdString(to), Qt::EditRole);
    };

    // F2 opens the editor on the one selected row.
    Select("a.txt");
    // The editor opens as an index widget on the selected row in the list view's current view.
    pane->Action(RemotePane::Rename)->trigger();
    QAbstractItemView *view = widgets.FTPListView->currentView();
    EXPECT_NE(view->indexWidget(pane->Model().index(RowOf("a.txt"), 0)), nullptr);
    view->setCurrentIndex(QModelIndex());  // ends the edit

    // A successful rename moves the file on disk, shows the new row, clears the selection, drops
    // the cached listing of the current directory so the next listing is fetched afresh, and
    // reaches the server as RNTO.
    EXPECT_TRUE(rename("a.txt", "renamed.txt"));
    EXPECT_TRUE(fs::exists(root.path() + "renamed.txt"));
    EXPECT_FALSE(fs::exists(root.path() + "a.txt"));
    EXPECT_NE(RowOf("renamed.txt"), -1);
    EXPECT_TRUE(SelectedNames().empty());
    EXPECT_EQ(remote.Cache().FindCachedListing(ctx.Session.CurrentRemoteDir), nullptr);
    EXPECT_TRUE(server->Logged("用户请求： 127.0.0.1 RNTO renamed.txt"));

    // Another entry's name is refused before anything is sent.
    dialogs.Answer(DialogButton::Ok);
    // The new name is compared without regard to case against the other entries, so "C.ZIP"
    // collides with c.zip. The rename is refused with a message and nothing on disk changes.
    EXPECT_FALSE(rename("b.txt", "C.ZIP"));
    EXPECT_EQ(dialogs.Questions().back().text, QStringLiteral("“C.ZIP” 已经存在，没有改名"));
    EXPECT_EQ(amb::test::readFile(root.path() + "c.zip"), "c");
    EXPECT_TRUE(fs::exists(root.path() + "b.txt"));

    // A directory keeps its name; nothing happens on the server.
    EXPECT_FALSE(rename("pub", "pub2"));
    EXPECT_TRUE(fs::is_directory(root.path() + "pub"));

    // The server refuses: the old name stays.
    fs::remove(root.path() + "b.txt");
    EXPECT_FALSE(rename("b.txt", "z.txt"));
    EXPECT_NE(RowOf("b.txt"), -1);
    EXPECT_FALSE(ctx.Session.CommandBusy);

    // Busy: the editor does not open and nothing is renamed.
    ctx.Session.CommandBusy = true;
    EXPECT_FALSE(rename("c.zip", "d.zip"));
    EXPECT_FALSE(model.flags(model.index(RowOf("c.zip"), 0)).testFlag(Qt::ItemIsEditable));
    ctx.Session.CommandBusy = false;
    EXPECT_TRUE(fs::exists(root.path() + "c.zip"));
}

TEST_F(RemotePaneTest, NavigatorNodesMoveTheServer)
{
    // Writing the file also creates pub and pub/sub. Listing the root at connect time already adds
    // a node for /pub.
    root.write("pub/sub/x.txt", "x");
    ConnectToDockhand();
    RemoteNavigator &navigator = pane->Navigator();
    QStandardItem *pub = navigator.FindNode("/pub");
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(navigator.NavigatorNode("/")->text(), QStringLiteral("连接到FTP服务器地址 “127.0.0.1”"));

    // Choosing a node moves the server's current directory and lists it. SameRemoteDir is used
    // because the exact form, such as a trailing slash, can differ.
    widgets.FTPTreeView->setCurrentIndex(pub->index());
    EXPECT_TRUE(SameRemoteDir(ctx.Session.CurrentRemoteDir, "/pub"));
    EXPECT_EQ(PaneNames(), (std::vector<std::string>{"sub"}));
    ASSERT_NE(navigator.FindNode("/pub/sub"), nullptr);

    // Entering a directory from the list moves the tree's current node along with it.
    pane->FTPListViewDblClick(RowOf("sub"));
    EXPECT_EQ(widgets.FTPTreeView->currentIndex(), navigator.FindNode("/pub/sub")->index());

    widgets.FTPTreeView->setCurrentIndex(navigator.NavigatorNode("/")->index());
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, "/");
    EXPECT_EQ(PaneNames(), (std::vector<std::string>{"pub"}));

    // The go-to box; the current directory in another letter case is no move.
    dialogs.AnswerText(QStringLiteral("/pub/sub"));
    pane->Action(RemotePane::SetCurrentDir)->trigger();
    EXPECT_EQ(dialogs.Questions().back().caption, QStringLiteral("请输入FTP服务定位的目录！"));
    EXPECT_EQ(dialogs.Questions().back().text, QStringLiteral("Current FTP Dir:/"));
    EXPECT_EQ(PaneNames(), (std::vector<std::string>{"x.txt"}));
    const int listings = LoggedCount("Wait List Command");
    dialogs.AnswerText(QStringLiteral("/PUB/SUB/"));
    pane->Action(RemotePane::SetCurrentDir)->trigger();
    EXPECT_EQ(LoggedCount("Wait List Command"), listings);
    EXPECT_TRUE(SameRemoteDir(ctx.Session.CurrentRemoteDir, "/pub/sub"));

    // Clearing the tree removes every node, including the root.
    pane->ClearAll_FTPTreeViewPopMenuItemClick();
    EXPECT_EQ(widgets.FTPTreeView->model()->rowCount(), 0);
}

// SITE CHMOD from the permission dialog, against pyftpdlib, whose result is
// read back from the disk.
TEST_F(RemotePaneTest, PermissionDialogChangesTheModeOnDisk)
{
    const std::string file = root.write("f.txt", "f");
    root.mkdir("d");
    amb::test::ChildProcess peer({amb::test::systemPython(),
                                  std::string(AMB_SOURCE_DIR) + "/tests/support/pyftpd_server.py", "--root",
                                  root.path(), "--user", "bob", "--password", "pw"});
    std::string first;
    ASSERT_TRUE(peer.readLine(first));
    ASSERT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
    ConnectTo(std::stoi(first.substr(first.rfind(':') + 1)), "bob");
    // Masking with fs::perms::mask keeps only the permission bits, so the values compare directly
    // with octal such as 0640.
    auto mode = [&] { return static_cast<int>(fs::status(file).permissions() & fs::perms::mask); };

    struct Case {
        const char *what;
        std::function<void(TFilePropertiyForm &)> use;
        int expected;
    };
    // The rounds run in order on the same file, so each starts from the mode the previous round
    // left. The dialog opens at "666" every time, and "cancelled" expects the 0404 that "boxes"
    // left behind.
    const Case cases[] = {
        {"unchanged", [](TFilePropertiyForm &form) { form.OKButtonClick(); }, 0666},
        {"typed",
         [](TFilePropertiyForm &form) {
             // Setting the text does not notify the form by itself, so ValueEdited is called by
             // hand to update the boxes from "640".
             form.ValueEdit()->setText(QStringLiteral("640"));
             form.ValueEdited(form.ValueEdit()->text());
             EXPECT_TRUE(form.Box(1, 0)->isChecked());
             form.OKButtonClick();
         },
         0640},
        {"boxes",
         [](TFilePropertiyForm &form) {
             // Clearing both column-wide boxes unchecks everything. Box(2,0) then gives "4", and
             // Box(0,0) adds 400, so the value reads 404.
             for (int column : {0, 1}) {
                 form.AllBox(column)->setChecked(false);
                 form.AllBoxClick(column);
             }
             form.Box(2, 0)->click();
             EXPECT_EQ(form.ValueEdit()->text(), QStringLiteral("4"));
             form.Box(0, 0)->click();
             EXPECT_EQ(form.ValueEdit()->text(), QStringLiteral("404"));
             form.OKButtonClick();
         },
         0404},
        {"cancelled", [](TFilePropertiyForm &form) { form.CancelButtonClick(); }, 0404},
    };
    for (const Case &c : cases) {
        Select("f.txt");
        bool shown = false;
        // The dialog is modal, so trigger blocks inside its event loop; this zero-delay timer runs
        // there and drives the form. shown proves that it ran. A failed ASSERT leaves only the
        // lambda.
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<TFilePropertiyForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            shown = true;
            EXPECT_EQ(form->ValueEdit()->text(), QStringLiteral("666"));
            c.use(*form);
        });
        pane->Action(RemotePane::Properties)->trigger();
        EXPECT_TRUE(shown) << c.what;
        EXPECT_EQ(mode(), c.expected) << c.what;
        EXPECT_FALSE(ctx.Session.CommandBusy);
    }
    // A directory gets no dialog and no command.
    const int before = static_cast<int>(fs::status(root.path() + "d").permissions() & fs::perms::mask);
    Select("d");
    pane->Action(RemotePane::Properties)->trigger();
    EXPECT_EQ(static_cast<int>(fs::status(root.path() + "d").permissions() & fs::perms::mask), before);
}

// Drops are refused before connecting, and always from the pane's own remote list. Once connected
// and idle, drops from the local list and the upload plan are accepted; while busy, they are
// refused again.
TEST_F(RemotePaneTest, DragsAreAcceptedOnlyWhileConnectedAndIdle)
{
    EXPECT_FALSE(pane->AcceptsDrag(DragSource::LocalList));
    root.write("a.txt", "a");
    ConnectToDockhand();
    EXPECT_TRUE(pane->AcceptsDrag(DragSource::LocalList));
    EXPECT_TRUE(pane->AcceptsDrag(DragSource::UploadPlan));
    EXPECT_FALSE(pane->AcceptsDrag(DragSource::RemoteList));
    ctx.Session.CommandBusy = true;
    EXPECT_FALSE(pane->AcceptsDrag(DragSource::LocalList));
    ctx.Session.CommandBusy = false;
}

}  // namespace
