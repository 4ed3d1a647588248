/*
 * Drives the local pane of a full main window that FormFixture builds in a temporary program
 * folder. On a first start with empty settings the pane opens at the program home, and the folder
 * open at save time is written back to the settings as the next start folder. The operation menu's
 * "添加到规划" acts on the local selection only while the local list has the keyboard focus. Desktop
 * services are recorded instead of run, so opening the file manager is checked through its
 * recorded call.
 */
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <stdexcept>

#include "client/local/dir_tree.h"
#include "client/local/local_file_model.h"
#include "client/local/local_pane.h"
#include "client/widgets/list_view.h"
#include "client/widgets/status_bar.h"
#include "tests/client/shell/form_fixture.h"

namespace {

class LocalPaneWindowTest : public FormFixture { };

LocalPane &Pane(TAMBLForm &form)
{
    // Reached through the window's LocalFiles child; PartOf throws if the window has none.
    return PartOf<LocalFiles>(form).Pane();
}

TEST_F(LocalPaneWindowTest, TheWindowShowsTheStartFolderAndKeepsTheLastOne)
{
    home.write("readme.txt", "r");
    home.mkdir("sub");
    TAMBLForm &form = NewForm();
    // Loaded from a settings file with no stored folder; the pane is then expected at the program
    // home.
    form.LoadConfiguration();
    LocalPane &pane = Pane(form);
    EXPECT_EQ(pane.CurrentDirectory(), home.path());
    EXPECT_EQ(Widgets(form).DirTree->Directory(), home.path());
    // GE rather than EQ, so other entries in the home besides the two made here do not fail the
    // count.
    EXPECT_GE(pane.Model().rowCount(), 2);
    EXPECT_EQ(pane.Model().Row(0).Name, "sub");
    // The info panel must already show LocalSelectionMessage for row 0 alone, right after loading.
    EXPECT_EQ(Widgets(form).StatusBar->panelText(TStatusBar::InfoPanel), LocalSelectionMessage({pane.Model().Row(0)}));

    QStringList operations;
    for (QAction *action : Widgets(form).OperationMenu->actions())
        operations << action->text();
    for (const char *entry : {"改名", "删除", "建立目录", "查看文本文件", "编辑文本文件", "建立文本文件", "添加到规划"})
        EXPECT_TRUE(operations.contains(QString::fromUtf8(entry))) << entry;

    // The folder open at exit is the next start folder.
    pane.SetCurrentDirectory(home.path() + "sub");
    // The folder is given without a trailing slash and stored by LocalFolder with one; that form
    // is what the save writes.
    EXPECT_EQ(Local(form).Directory(), home.path() + "sub/");
    form.SaveConfiguration();
    // The save writes the folder under section "AMBLForm", key "DirTree", of the fixture's
    // settings object.
    EXPECT_EQ(ini->ReadString("AMBLForm", "DirTree", ""), home.path() + "sub/");
}

QAction *Entry(QMenu *menu, const char *text)
{
    for (QAction *action : menu->actions())
        if (action->text() == QString::fromUtf8(text))
            return action;
    // A missing entry throws, so the test fails at the lookup rather than on a null pointer later.
    throw std::logic_error(std::string("no entry ") + text);
}

// "添加到规划" of "&F 操作" puts the local selection into the upload plan
// while the local list has the focus, and only then; the Tools menu's file
// manager opens the local folder.
TEST_F(LocalPaneWindowTest, MenuEntriesActOnTheLocalPane)
{
    home.write("a.txt", "a");
    home.mkdir("sub");
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    form.show();
    QApplication::setActiveWindow(&form);
    MainWidgets &w = Widgets(form);
    LocalPane &pane = Pane(form);
    // The pane visits "sub" and then comes back, so the model that rows are picked from is the
    // home listing after a change of folder.
    pane.SetCurrentDirectory(home.path() + "sub");
    pane.SetCurrentDirectory(home.path());
    std::vector<int> rows;
    // Row numbers are found by name rather than assumed, since the listing order is up to the
    // model.
    for (int row = 0; row < pane.Model().rowCount(); ++row)
        if (pane.Model().Row(row).Name == "sub" || pane.Model().Row(row).Name == "a.txt")
            rows.push_back(row);
    pane.SelectRows(rows);

    // With the focus on the password field no list has the focus, so the entry must leave the plan
    // empty.
    w.PasswordEdit->setFocus();
    Entry(w.OperationMenu, "添加到规划")->trigger();
    EXPECT_EQ(UploadPlan(form).Count(), 0);
    w.FileListView->setFocus();
    // Checked first, so that the second trigger really tests the focused case.
    ASSERT_TRUE(w.FileListView->hasListFocus());
    Entry(w.OperationMenu, "添加到规划")->trigger();
    ASSERT_EQ(UploadPlan(form).Count(), 2);
    EXPECT_EQ(UploadPlan(form).Row(0).Name, "sub");
    // Plan rows follow the model's order: the folder comes first with icon value 1, and the file
    // row records the folder it came from.
    EXPECT_EQ(UploadPlan(form).Row(0).Icon, 1);
    EXPECT_EQ(UploadPlan(form).Row(1).Name, "a.txt");
    EXPECT_EQ(UploadPlan(form).Row(1).Directory, home.path());

    // The file manager entry must be offered. The recorded call must be an Open of the local
    // folder, not a started program.
    ASSERT_TRUE(w.Explorer_UserToolMenuItem->isVisible());
    w.Explorer_UserToolMenuItem->trigger();
    ASSERT_FALSE(services.Calls().empty());
    EXPECT_EQ(services.Calls().back().kind, ServiceCall::Open);
    EXPECT_EQ(services.Calls().back().target, QString::fromStdString(home.path()));
}

}  // namespace
