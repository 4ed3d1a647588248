#include <QAction>
#include <QMenu>

#include "client/local/dir_tree.h"
#include "client/local/local_file_model.h"
#include "client/local/local_pane.h"
#include "client/shell/status_bar.h"
#include "tests/client/shell/form_fixture.h"

namespace {

class LocalPaneWindowTest : public FormFixture { };

LocalPane &Pane(TAMBLForm &form)
{
    return PartOf<LocalFiles>(form).Pane();
}

TEST_F(LocalPaneWindowTest, TheWindowShowsTheStartFolderAndKeepsTheLastOne)
{
    home.write("readme.txt", "r");
    home.mkdir("sub");
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    LocalPane &pane = Pane(form);
    EXPECT_EQ(pane.CurrentDirectory(), home.path());
    EXPECT_EQ(Widgets(form).DirTree->Directory(), home.path());
    EXPECT_GE(pane.Model().rowCount(), 2);
    EXPECT_EQ(pane.Model().Row(0).Name, "sub");
    EXPECT_EQ(Widgets(form).StatusBar->panelText(TStatusBar::InfoPanel), LocalSelectionMessage({pane.Model().Row(0)}));

    QStringList operations;
    for (QAction *action : Widgets(form).OperationMenu->actions())
        operations << action->text();
    for (const char *entry : {"改名", "删除", "建立目录"})
        EXPECT_TRUE(operations.contains(QString::fromUtf8(entry))) << entry;

    // The folder open at exit is the next start folder.
    pane.SetCurrentDirectory(home.path() + "sub");
    EXPECT_EQ(Local(form).Directory(), home.path() + "sub/");
    form.SaveConfiguration();
    EXPECT_EQ(ini->ReadString("AMBLForm", "DirTree", ""), home.path() + "sub/");
}

}  // namespace
