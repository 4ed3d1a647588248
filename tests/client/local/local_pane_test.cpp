/*
 * Exercises the local-file pane through a LocalFiles object built on widgets parented to a plain
 * window: listing and masking, navigation, rename rules, deleting, copying through the directory
 * chooser, totals and selections, popup menu states, view styles, drag acceptance, hover texts and
 * the upload plan. The fixture points the program home at a temporary folder and installs scripted
 * dialogs and recording services for each test. It also collects the pane's StatusMessage and
 * HintMessage signals into two vectors. Modal forms are driven by QTimer::singleShot(0) callbacks,
 * which run once the form's modal loop is spinning. Results are read back from the model's rows,
 * the disk and the queued dialog questions.
 */
#include "client/local/local_pane.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include "client/core/client_context.h"
#include "client/core/status_log.h"
#include "client/local/dir_tree.h"
#include "client/local/local_file_model.h"
#include "client/local/local_files.h"
#include "client/local/set_directory_form.h"
#include "client/widgets/list_view.h"
#include "client/widgets/main_widgets.h"
#include "client/windows/text_browse_form.h"
#include "common/find.h"
#include "common/ini_file.h"
#include "common/paths.h"
#include "common/platform/recording_services.h"
#include "common/platform/scripted_dialogs.h"
#include "common/program.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::readFile;
using amb::test::TempDir;

// Flattens the model into "D name" or "F name" strings, so one comparison checks both the row
// order and the folder or file kind; for example, a folder "plain" gives "D plain".
std::vector<std::string> RowNames(const LocalFileModel &model)
{
    std::vector<std::string> names;
    for (const TLocalRow &row : model.Rows())
        names.push_back((row.Folder ? "D " : "F ") + row.Name);
    return names;
}

// Members are built in declaration order, so each one that takes another comes after it: ini after
// home, ctx after ini and statusList, and each scope guard after the object it holds. They are
// destroyed in reverse order, so the guards go before the objects they hold.
class LocalPaneTest : public ::testing::Test {
protected:
    TempDir home;  // the program folder
    TempDir dir;  // the files the pane works on
    // The settings file sits in the temporary home, so no test touches a real settings file.
    IniFile ini{home.path() + "AMBL2000.INI"};
    StatusLogModel statusList;
    ClientContext ctx{ini, statusList};
    ScriptedDialogs dialogs;
    ScopedAppDialogs dialogsScope{dialogs};
    RecordingServices services;
    ScopedAppServices servicesScope{services};
    QWidget window;
    LocalPaneWidgets w;
    TextEditors editors{ini};
    // Built in SetUp rather than here, because LocalFiles needs the widgets that SetUp creates
    // first.
    std::unique_ptr<LocalFiles> files;
    // Points into files and is not owned; it is valid only while files lives.
    LocalPane *pane = nullptr;
    // Receives every StatusMessage; HoverTexts also reads it as the message panel.
    std::vector<QString> status;
    std::vector<QString> hints;

    void SetUp() override
    {
        // Sets the home variable before LocalFiles is built; TearDown removes it again so it does
        // not reach the next test.
        qputenv("AMBL2000_HOME", QByteArray::fromStdString(home.path()));
        // Each widget is parented to window, so Qt deletes it together with window.
        w.FileListView = new TListView(QStringLiteral("FileListView"), &window);
        w.FileListToolBar = new QToolBar(&window);
        w.DirectoryNavigateToolBar = new QToolBar(&window);
        auto *tree = new TDirTree(&window);
        // Offers two volumes, the root and the temporary folder, so dir is itself a top-level
        // entry of the tree; ParentStopsAtTheRoot relies on this when it collapses.
        tree->SetVolumeSource([this] {
            return std::vector<TVolume>{{"/", QStringLiteral("/"), TVolume::Root},
                                        {dir.path(), QStringLiteral("temp"), TVolume::Fixed}};
        });
        w.DirTree = tree;
        // An empty icon list is passed; file icons in the tests come from files->Tables() instead.
        files = std::make_unique<LocalFiles>(ctx, w, editors, std::vector<QIcon>{}, &window);
        pane = &files->Pane();
        // The lambdas capture this without a context object; the fixture outlives the pane, which
        // is owned by files.
        QObject::connect(pane, &LocalPane::StatusMessage, [this](const QString &text) { status.push_back(text); });
        QObject::connect(pane, &LocalPane::HintMessage, [this](const QString &text) { hints.push_back(text); });
    }

    void TearDown() override { qunsetenv("AMBL2000_HOME"); }

    // Does a linear search by exact name and gives -1 when no row matches; Select passes that -1
    // to SelectRows unchecked.
    int RowOf(const std::string &name) const
    {
        const auto &rows = pane->Model().Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].Name == name)
                return static_cast<int>(i);
        }
        return -1;
    }

    // Maps each name to its row index and replaces the whole selection with those rows.
    void Select(std::initializer_list<const char *> names)
    {
        std::vector<int> rows;
        for (const char *name : names)
            rows.push_back(RowOf(name));
        pane->SelectRows(rows);
    }
};

TEST_F(LocalPaneTest, TheListFollowsTheTree)
{
    dir.write("b.txt", "b");
    dir.write("a.TXT", "a");
    dir.write("c.doc", "c");
    dir.mkdir("sub.txt");
    dir.mkdir("plain");
    pane->SetCurrentDirectory(dir.path());
    // Folders come first, then files. Both groups are ordered without regard to case, so "a.TXT"
    // sorts before "b.txt".
    EXPECT_EQ(RowNames(pane->Model()),
              (std::vector<std::string>{"D plain", "D sub.txt", "F a.TXT", "F b.txt", "F c.doc"}));
    EXPECT_NE(std::find(status.begin(), status.end(), LocalFolderStatusText(dir.path())), status.end());
    // After a load the pane selects exactly one row, the first one.
    EXPECT_EQ(pane->SelectedRows().size(), 1u);  // the first row

    // The mask "*.TXT" keeps a.TXT and b.txt and also the folder sub.txt, while it drops plain and
    // c.doc. Matching therefore ignores case and applies to folders too.
    ctx.Settings.LocalListMask = "*.TXT";
    pane->ReloadLocalTree();
    EXPECT_EQ(RowNames(pane->Model()), (std::vector<std::string>{"D sub.txt", "F a.TXT", "F b.txt"}));

    Select({"sub.txt"});
    pane->OpenSelectedFolder();
    // The current directory is always reported with a trailing slash.
    EXPECT_EQ(pane->CurrentDirectory(), dir.path() + "sub.txt/");
    pane->ParentClick();
    EXPECT_EQ(pane->CurrentDirectory(), dir.path());
}

TEST_F(LocalPaneTest, ParentStopsAtTheRoot)
{
    // At "/" Parent is disabled, and a ParentClick there leaves the directory unchanged.
    pane->SetCurrentDirectory("/");
    EXPECT_EQ(pane->CurrentDirectory(), "/");
    EXPECT_FALSE(pane->Action(LocalPane::Parent)->isEnabled());
    pane->ParentClick();
    EXPECT_EQ(pane->CurrentDirectory(), "/");
    pane->SetCurrentDirectory(dir.path());
    EXPECT_TRUE(pane->Action(LocalPane::Parent)->isEnabled());
    // CollapseClick goes to the top-level tree entry that holds the current folder; since dir is
    // its own volume, it stays put.
    pane->CollapseClick();
    EXPECT_EQ(pane->CurrentDirectory(), dir.path());  // the top-level entry that holds it
}

TEST_F(LocalPaneTest, RenameCases)
{
    dir.write("old.txt", "old");
    dir.write("taken.txt", "taken");
    dir.mkdir("folder");
    pane->SetCurrentDirectory(dir.path());
    LocalFileModel &model = pane->Model();
    Select({"folder"});
    // Renaming a folder is refused, and the folder stays on disk under its old name.
    EXPECT_FALSE(model.setData(model.index(RowOf("folder"), 0), QStringLiteral("moved"), Qt::EditRole));
    EXPECT_TRUE(DirectoryExistsAt(dir.path() + "folder"));
    Select({"old.txt"});
    // Renaming onto a name that is already taken is refused, and neither file's content changes.
    EXPECT_FALSE(model.setData(model.index(RowOf("old.txt"), 0), QStringLiteral("taken.txt"), Qt::EditRole));
    EXPECT_EQ(readFile(dir.path() + "taken.txt"), "taken");
    EXPECT_EQ(readFile(dir.path() + "old.txt"), "old");
    Select({"old.txt", "taken.txt"});
    // A rename is refused while more than one row is selected, even to a free name.
    EXPECT_FALSE(model.setData(model.index(RowOf("old.txt"), 0), QStringLiteral("new.txt"), Qt::EditRole));
    Select({"old.txt"});
    // With a single selected file and a free name, the rename succeeds and the content moves with
    // it.
    EXPECT_TRUE(model.setData(model.index(RowOf("old.txt"), 0), QStringLiteral("new.txt"), Qt::EditRole));
    EXPECT_EQ(readFile(dir.path() + "new.txt"), "old");
}

TEST_F(LocalPaneTest, DeleteLeavesANonEmptyFolder)
{
    dir.write("a.txt", "a");
    dir.write("full/x", "x");
    pane->SetCurrentDirectory(dir.path());
    Select({"full", "a.txt"});
    // The answer is queued before DeleteClick, because the confirmation question is asked inside
    // that call.
    dialogs.Answer(DialogButton::No);
    pane->DeleteClick();
    EXPECT_TRUE(FileSpecExists(dir.path() + "a.txt"));
    dialogs.Answer(DialogButton::Yes);
    pane->DeleteClick();
    EXPECT_EQ(dialogs.Questions().back().text, QStringLiteral("确定要删除吗？"));
    EXPECT_FALSE(FileSpecExists(dir.path() + "a.txt"));
    // Yes deletes the file, but the non-empty folder "full" and its content survive. The list is
    // then read again and shows only that folder.
    EXPECT_TRUE(FileSpecExists(dir.path() + "full/x"));
    EXPECT_EQ(RowNames(pane->Model()), (std::vector<std::string>{"D full"}));
}

TEST_F(LocalPaneTest, CopyThroughTheChooser)
{
    dir.write("cur/A/in", "in");
    dir.mkdir("cur/A/empty");
    dir.write("cur/f.txt", "f");
    dir.mkdir("target");
    pane->SetCurrentDirectory(dir.path() + "cur");
    Select({"A", "f.txt"});
    const std::string target = dir.path() + "target";
    // This runs once the chooser's modal loop starts. It types the target and presses Return and
    // then Done, so CopyClick continues with the chosen folder.
    QTimer::singleShot(0, [target] {
        auto *form = qobject_cast<TSetDirectoryForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->PathEdit().setText(QString::fromStdString(target));
        form->PathEditReturn();
        form->DoneButtonClick();
    });
    // This answers the confirmation that CopyClick asks after the chooser closes. The expected
    // question shows the target with the chooser's trailing slash.
    dialogs.Answer(DialogButton::Yes);
    pane->CopyClick();
    EXPECT_EQ(dialogs.Questions().back().text,
              QStringLiteral("确定要拷贝到 \"%1/\"").arg(QString::fromStdString(target)));
    EXPECT_EQ(readFile(target + "/A/in"), "in");
    // The copy is recursive and recreates even the empty subfolder.
    EXPECT_TRUE(DirectoryExistsAt(target + "/A/empty"));
    EXPECT_EQ(readFile(target + "/f.txt"), "f");
    EXPECT_NE(std::find(status.begin(), status.end(), QStringLiteral("拷贝完成！")), status.end());
    // The copy does not move the pane; it stays in the source folder.
    EXPECT_EQ(pane->CurrentDirectory(), dir.path() + "cur/");
}

TEST_F(LocalPaneTest, TotalsAndSelections)
{
    dir.write("a", std::string(1024, 'a'));
    dir.write("b", std::string(1024, 'b'));
    dir.write("c", std::string(1024, 'c'));
    dir.mkdir("folder");
    pane->SetCurrentDirectory(dir.path());
    // Only files are selected: 3 of the 4 rows, because the folder is left out.
    pane->SelectFilesClick();
    EXPECT_EQ(pane->SelectedRows().size(), 3u);
    dialogs.Answer(DialogButton::Ok);
    pane->TotalSizeClick();
    // Three files of 1024 bytes give 3KB. The names are listed in reverse row order, c then b then
    // a.
    EXPECT_EQ(dialogs.Questions().back().text,
              QStringLiteral("选中了:3个，它们的总和是：3KB\r\n\"c\"; \"b\"; \"a\"; \r\n...\r\n..."));
    Select({"folder", "a"});
    // The rows are folder, a, b and c; inverting {folder, a} leaves b and c.
    pane->InvertSelectionClick();
    std::vector<std::string> names;
    for (const TLocalRow &row : pane->SelectedRows())
        names.push_back(row.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "c"}));
}

TEST_F(LocalPaneTest, PopupMenuAndCommandStates)
{
    dir.write("read.txt", "r");
    dir.mkdir("folder");
    pane->SetCurrentDirectory(dir.path());
    // With nothing selected, the upload-plan entry is hidden, and Copy and Delete are disabled.
    pane->SelectRows({});
    pane->UpdatePopupMenu();
    EXPECT_FALSE(pane->Action(LocalPane::AddToUploadPlan)->isVisible());
    EXPECT_FALSE(pane->Action(LocalPane::Copy)->isEnabled());
    EXPECT_FALSE(pane->Action(LocalPane::Delete)->isEnabled());
    Select({"read.txt"});
    pane->UpdatePopupMenu();
    EXPECT_TRUE(pane->Action(LocalPane::AddToUploadPlan)->isVisible());
    // Upload stays hidden while no session is open, even though a file is selected.
    EXPECT_FALSE(pane->Action(LocalPane::Upload)->isVisible());
    EXPECT_TRUE(pane->Action(LocalPane::Copy)->isEnabled());
    // Run and ViewText carry the selected file's name in their captions.
    EXPECT_EQ(pane->Action(LocalPane::Run)->text(), QStringLiteral("运行 read.txt"));
    EXPECT_EQ(pane->Action(LocalPane::ViewText)->text(), QStringLiteral("查看 read.txt"));
    EXPECT_TRUE(pane->Action(LocalPane::Browser)->isVisible());
    // Once a session is open and a folder is part of the selection, Upload shows and is enabled,
    // Run hides and TotalSize shows.
    ctx.Session.SessionOpen = true;
    Select({"read.txt", "folder"});
    pane->UpdatePopupMenu();
    EXPECT_TRUE(pane->Action(LocalPane::Upload)->isVisible());
    EXPECT_TRUE(pane->Action(LocalPane::Upload)->isEnabled());
    EXPECT_FALSE(pane->Action(LocalPane::Run)->isVisible());
    EXPECT_TRUE(pane->Action(LocalPane::TotalSize)->isVisible());
}

TEST_F(LocalPaneTest, ViewStyleCycleAndDrags)
{
    // The test starts from LargeIcon, so four presses pass through all four styles and come back
    // to it. The caption is recorded after each press.
    w.FileListView->setViewStyle(TListView::LargeIcon);
    std::vector<QString> captions;
    for (int i = 0; i < 4; ++i) {
        pane->ViewStyleClick();
        captions.push_back(pane->Action(LocalPane::ViewStyle)->text());
    }
    EXPECT_EQ(captions, (std::vector<QString>{"小", "详细", "大", "列表"}));
    EXPECT_EQ(w.FileListView->viewStyle(), TListView::LargeIcon);

    QMimeData remote;
    // StampDragSource marks the data with the remote list's object name, and DragSourceOf maps
    // that mark to RemoteList; null data counts as Other.
    StampDragSource(remote, QStringLiteral("FTPListView"));
    EXPECT_EQ(DragSourceOf(&remote), DragSource::RemoteList);
    EXPECT_EQ(DragSourceOf(nullptr), DragSource::Other);
    EXPECT_TRUE(pane->AcceptsDragOnList(DragSource::RemoteList));
    // A busy command blocks remote drops on the list but not on the tree. A busy download blocks
    // them on the tree too, while local-list drags onto the tree are still accepted.
    ctx.Session.CommandBusy = true;
    EXPECT_FALSE(pane->AcceptsDragOnList(DragSource::RemoteList));
    EXPECT_TRUE(pane->AcceptsDragOnTree(DragSource::RemoteList));
    ctx.Session.DownloadBusy = true;
    EXPECT_FALSE(pane->AcceptsDragOnTree(DragSource::RemoteList));
    EXPECT_TRUE(pane->AcceptsDragOnTree(DragSource::LocalList));
}

TEST_F(LocalPaneTest, GoToFoldersAndNewFolders)
{
    pane->SetCurrentDirectory(dir.path());
    // With no download folders set, GoToClick falls back to ProgramPath().
    pane->GoToClick(GoToFolder::Music);  // no download folders: the program folder
    EXPECT_EQ(pane->CurrentDirectory(), ProgramPath());
    pane->SetCurrentDirectory(dir.path());
    // The text answer is queued before NewFolderClick asks for it. The prompt starts from the
    // current folder, and a nested name is created in one step.
    dialogs.AnswerText(QStringLiteral("made/deeper"));
    pane->NewFolderClick();
    EXPECT_EQ(dialogs.Questions().back().caption, QStringLiteral("请输入新的本机目录名字"));
    EXPECT_EQ(dialogs.Questions().back().initial, QString::fromStdString(dir.path()));
    EXPECT_TRUE(DirectoryExistsAt(dir.path() + "made/deeper"));
    // Only the top component "made" appears in the reloaded list.
    EXPECT_EQ(RowNames(pane->Model()), (std::vector<std::string>{"D made"}));
}

// The mouse over a row, over empty space and over a folder of the tree: the
// texts go to the hint window with "提示" on, else to the message panel.
TEST_F(LocalPaneTest, HoverTexts)
{
    dir.write("a.txt", std::string(1024, 'a'));
    dir.mkdir("MixedCase");
    w.FileListView->setGeometry(0, 0, 400, 300);
    w.DirTree->setGeometry(400, 0, 300, 300);
    window.resize(700, 300);
    window.show();
    // Entering MixedCase and coming back leaves the tree on dir; the search below expects
    // MixedCase as a child of that node.
    pane->SetCurrentDirectory(dir.path() + "MixedCase");
    pane->SetCurrentDirectory(dir.path());
    const TLocalRow file = pane->Model().Row(RowOf("a.txt"));
    // Sends a synthetic move with no buttons held straight to the viewport; global coordinates are
    // mapped from the local point.
    auto moveTo = [](QWidget *viewport, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    };
    QAbstractItemView *list = w.FileListView->currentView();
    QTreeWidgetItem *folderNode = w.DirTree->currentItem();
    ASSERT_NE(folderNode, nullptr);
    folderNode->setExpanded(true);
    QTreeWidgetItem *mixedNode = nullptr;
    for (int i = 0; i < folderNode->childCount(); ++i)
        if (folderNode->child(i)->text(0) == QStringLiteral("MixedCase"))
            mixedNode = folderNode->child(i);
    ASSERT_NE(mixedNode, nullptr);

    // The same three moves run with the switch off and then on; the texts must go to status in the
    // first pass and to hints in the second.
    for (const bool hintWindow : {false, true}) {
        SCOPED_TRACE(hintWindow ? "hint window" : "message panel");
        ctx.Switches.HintInfoWindow = hintWindow;
        std::vector<QString> &shown = hintWindow ? hints : status;
        shown.clear();
        moveTo(list->viewport(), list->visualRect(pane->Model().index(RowOf("a.txt"), 0)).center());
        // A point 5 pixels inside the bottom-left corner lies below the few rows, so it counts as
        // empty space.
        moveTo(list->viewport(), QPoint(5, list->viewport()->height() - 5));
        moveTo(w.DirTree->viewport(), w.DirTree->visualItemRect(mixedNode).center());
        // The hint window gets LocalSelectionHint built from the row and the folder, while the
        // panel gets the shorter LocalSelectionMessage.
        const QString fileText =
            hintWindow ? LocalSelectionHint({file}, dir.path(), false) : LocalSelectionMessage({file});
        EXPECT_EQ(shown,
                  (std::vector<QString>{fileText, LocalEmptySpaceText(dir.path()),
                                        LocalTreeHoverText(dir.path() + "MixedCase/")}));
        // Moves off the tree node and sends Leave to the list viewport before the next pass
        // begins.
        moveTo(w.DirTree->viewport(), QPoint(1, w.DirTree->viewport()->height() - 1));  // leaves the node
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(list->viewport(), &leave);
    }
}

// "添加到规划上载" hands each selected row to the upload plan; the
// "建立文本文件" entries edit a new file of their name in the current folder.
TEST_F(LocalPaneTest, AddToThePlanAndNewTextFiles)
{
    dir.write("a.txt", "12345");
    dir.mkdir("folder");
    pane->SetCurrentDirectory(dir.path());
    // The defaulted operator== lets two whole vectors of Added be compared in one check.
    struct Added {
        std::string name, folder;
        int icon;
        std::string date, size;
        bool operator==(const Added &) const = default;
    };
    std::vector<Added> added;
    // The sink replaces the real plan and records the five values it receives for each row.
    pane->SetUploadPlanSink([&](const std::string &name, const std::string &folder, int icon, const std::string &date,
                                const std::string &size) {
        added.push_back({name, folder, icon, date, size});
    });
    Select({"folder", "a.txt"});
    pane->Action(LocalPane::AddToUploadPlan)->trigger();
    const TLocalRow folderRow = pane->Model().Row(RowOf("folder")), fileRow = pane->Model().Row(RowOf("a.txt"));
    EXPECT_EQ(added,
              (std::vector<Added>{
                  {"folder", dir.path(), 1, FileDateText(folderRow.Time), "0"},
                  {"a.txt", dir.path(), files->Tables().FileTypeIcon("a.txt"), FileDateText(fileRow.Time), "5"},
              }));

    struct Case {
        QAction *entry;
        std::string name;
    };
    QAction *htmlEntry = nullptr;
    // The entry is found by its caption among the actions of the menu; the test stops if no entry
    // matches.
    for (QAction *action : pane->CreateTextFileMenu()->actions())
        if (action->text() == QStringLiteral("超文本描述 (Index.HTM)"))
            htmlEntry = action;
    ASSERT_NE(htmlEntry, nullptr);
    for (const Case &c : {Case{htmlEntry, "Index.htm"}, Case{pane->Action(LocalPane::NewTextFile), "readme.txt"}}) {
        QString caption;
        // caption is captured by reference. This is sound because the callback runs inside the
        // editor's modal loop, which ends before trigger returns. An ASSERT in this callback only
        // leaves the callback.
        QTimer::singleShot(0, [&caption] {
            auto *editor = qobject_cast<TTextBrowseForm *>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr);
            caption = editor->windowTitle();
            editor->Editor()->insertPlainText(QStringLiteral("<p>你好</p>"));
            editor->Action(EditorCommand::Save)->trigger();
        });
        c.entry->trigger();
        EXPECT_TRUE(caption.contains(
            QStringLiteral("本地创建，请输入建立在 “%1” 的文本文件内容").arg(QString::fromStdString(dir.path()))))
            << caption.toStdString();
        // The menu entry shows Index.HTM, but the file is created as Index.htm.
        EXPECT_EQ(readFile(dir.path() + c.name), "<p>你好</p>") << c.name;
        EXPECT_GE(RowOf(c.name), 0) << c.name;  // the list was read again
    }
}

}  // namespace
