// The remote pane inside the main window, connected to `dockhand --headless`:
// its texts reach the message panel, its menu entries use the window's
// file types, its rows the file-type icons, and "清空 FTP 导航器" empties
// the navigator.
#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>

#include "client/session/remote_navigator.h"
#include "client/session/remote_pane.h"
#include "client/session/session_control.h"
#include "client/widgets/list_view.h"
#include "client/widgets/status_bar.h"
#include "tests/client/shell/form_fixture.h"
#include "tests/client/windows/qstring_printer.h"
#include "tests/server/app/dockhand_process.h"

namespace {

class RemotePaneWindowTest : public FormFixture { };

TEST_F(RemotePaneWindowTest, ThePaneWorksWithTheWindowsParts)
{
    amb::test::TempDir root;
    root.write("page.htm", "<p>");
    root.mkdir("pub");
    DockhandProcess server(root.path(), {});
    TAMBLForm &form = NewForm();
    form.show();
    RemotePane &pane = PartOf<RemotePane>(form);
    ASSERT_TRUE(PartOf<SessionControl>(form).ConnectFromAddress("ftp://127.0.0.1:" + std::to_string(server.Port())));
    ASSERT_EQ(pane.Model().rowCount(), 2);

    pane.SelectRemoteRows("*.HTM");
    EXPECT_TRUE(
        Widgets(form).StatusBar->panelText(TStatusBar::InfoPanel).startsWith(QStringLiteral("page.htm   3Byte")));
    pane.FTPListViewPopupMenuPopup();
    EXPECT_TRUE(pane.Action(RemotePane::EditText)->isVisible());  // a text file by the window's masks
    EXPECT_TRUE(pane.Action(RemotePane::WebBrowse)->isVisible());
    EXPECT_EQ(pane.Action(RemotePane::Download)->text(), QStringLiteral("下载 page.htm"));

    // "&F 操作" → "改名" renames in the list that has the focus: here the remote one.
    QAbstractItemView *view = Widgets(form).FTPListView->currentView();
    QApplication::setActiveWindow(&form);
    Widgets(form).FTPListView->setFocus();
    ASSERT_TRUE(Widgets(form).FTPListView->hasListFocus());
    Widgets(form).OperationMenu->findChild<QAction *>(QStringLiteral("Rename1"))->trigger();
    EXPECT_NE(view->indexWidget(pane.Model().index(1, 0)), nullptr);
    view->setCurrentIndex(QModelIndex());  // ends the edit
    // "&L 列表" → "全选" there selects the files only.
    pane.SelectRemoteRows("pub");
    form.SelectAll1Click();
    EXPECT_EQ(pane.SelectedRows().size(), 1u);
    EXPECT_EQ(pane.SelectedRows().front()->Name, "page.htm");

    const int type = PartOf<LocalFiles>(form).Tables().FileTypeIcon("page.htm");
    const auto icon = pane.Model().index(1, 0).data(Qt::DecorationRole).value<QIcon>();
    EXPECT_EQ(icon.cacheKey(), images->ListViewIcon(type).cacheKey());

    auto *tree = static_cast<QStandardItemModel *>(Widgets(form).FTPTreeView->model());
    ASSERT_EQ(tree->rowCount(), 1);
    EXPECT_EQ(tree->item(0)->rowCount(), 1);  // "pub"
    Widgets(form).ClearFTPDirectoryTree->trigger();
    EXPECT_EQ(tree->rowCount(), 0);
    PartOf<SessionControl>(form).FTPDisconnectToolButtonClick();
}

}  // namespace
