/*
 * Exercises a complete main window through FormFixture: its widget and action names, designed
 * texts and tabs, closing with and without running background tasks or during an engine wait, and
 * the menu commands that act on lists, the window and its settings. Modal dialogs are handled in
 * two ways: by answers queued in ScriptedDialogs, or by a zero-delay timer that finds the active
 * modal widget, records it and dismisses it. Desktop calls and the clipboard go to
 * RecordingServices, where tests read them back. Most tests call LoadConfiguration before show, so
 * the window starts from the settings file.
 */
#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <thread>

#include "client/ftp/pump.h"
#include "client/shell/input_bar.h"
#include "client/shell/interface_switches.h"
#include "client/shell/options_form.h"
#include "client/tools/user_tools.h"
#include "client/widgets/list_view.h"
#include "client/widgets/status_bar.h"
#include "client/windows/text_browse_form.h"
#include "common/paths.h"
#include "form_fixture.h"
#include "tests/client/remote/local_request.h"

namespace {

// Collects the visible tab labels in page order; TabNames collects the pages' object names, so
// both label and identity of each position can be checked.
QStringList TabTexts(const QTabWidget *pages)
{
    QStringList texts;
    for (int i = 0; i < pages->count(); ++i)
        texts << pages->tabText(i);
    return texts;
}

QStringList TabNames(const QTabWidget *pages)
{
    QStringList names;
    for (int i = 0; i < pages->count(); ++i)
        names << pages->widget(i)->objectName();
    return names;
}

}  // namespace

class MainWindowTest : public FormFixture { };

TEST_F(MainWindowTest, EveryControlCarriesItsComponentName)
{
    // No LoadConfiguration here: names and designed defaults are checked as the window is built.
    TAMBLForm &form = NewForm();
    EXPECT_EQ(form.objectName(), "AMBLForm");
    const char *widgets[] = {
        "MasterControlBar",
        "ShortCutFaceToolBar",
        "SwitchToolBar",
        "SystemToolBar",
        "CoolBar",
        "DirectInputConnectHostComboBox",
        "DirectInputConnectPortSpinEdit",
        "UserEdit",
        "PasswordEdit",
        "DirectInputProxyConnectHostEdit",
        "DirectInputProxyConnectPortSpinEdit",
        "FtpAndLocalDirSplitter",
        "LocalMyComputerPanel",
        "LocalDirectoryPageControl",
        "LocalDirectoryTabSheet",
        "LayoutUploadTabSheet",
        "DirTree",
        "LayoutUploadListView",
        "FileListToolBar",
        "FileListView",
        "DirAndFileListSplitter",
        "LocalDirTreePanel",
        "DirectoryNavigateToolBar",
        "FTPListPanel",
        "FTPListViewToolBar",
        "FTPListView",
        "Animate",
        "FTPListAndLocalWizardSplitter",
        "LocalWizardPanel",
        "PageControl",
        "TaskMonitorTabSheet",
        "ProcessStatusListView",
        "LandMessageTabSheet",
        "LandMemo",
        "FTPLocalDirWizardTabSheet",
        "FTPTreeView",
        "FTPStrtusTabSheet",
        "CommandComboBox98",
        "RunFTPCommandButton",
        "FTPStatusMessage",
        "FTPCacheTabSheet",
        "FTPCacheListView",
        "LayoutDownloadTabSheet",
        "LayoutDownloadListView",
        "StatusPanel",
        "ProgressBar",
        "StatusBar",
        "OpenConnectTableToolButton",
        "QuickConnectToolButton",
        "FTPDisconnectToolButton",
        "ReConnectFTPToolButton",
        "AbortToolButton",
        "UploadToolButton",
        "DownloadToolButton",
        "CreateWindowToolButton",
        "AutoSaveCacheToolButton",
        "AllowClickToolButton",
        "FaceModel_1_ToolButton",
        "FaceModel_6_ToolButton",
    };
    // findChildren searches all descendants and must find exactly one, so a name used twice fails
    // as surely as a missing one.
    for (const char *name : widgets)
        EXPECT_EQ(form.findChildren<QWidget *>(QString::fromLatin1(name)).size(), 1) << name;

    const char *actions[] = {
        "AutoSaveCacheAction",
        "DownloadFileMessageAction",
        "UploadFileMessageAction",
        "FlatTrackInterfaceAction",
        "HintInfoWindowAction",
        "AsyncFTPAction",
        "SoundAction",
        "AllowClickAction",
        "ShowFTPDirTreeAction",
        "MasterToolBarTextView_ToolBarMenuItem",
        "FTPToolBarTextView_ToolBarMenuItem",
        "FileListToolBarTextView_ToolBarMenuItem",
        "DirectoryTreeToolBarTextView_ToolBarMenuItem",
        "ShortCut_ToolBarMenuItem",
        "ShortCutSwitch_ToolBarMenuItem",
        "ShortCutFace_ToolBarMenuItem",
        "ShortCutInputBox_ToolBarMenuItem",
        "LocalMyComputer_PanelMenuItem",
        "QuickViewTools_PanelMenuItem",
        "FTPNavigator_ToolBarMenuItem",
        "LocalFileControl_ToolBarMenuItem",
        "LocalDirectoryNavigator_PanelMenuItem",
        "LocalDirTreeToolBar_ToolBarMenuItem",
        "FTPEngineAllocate_FTPContrlMenuItem",
        "AntiIdle_ConnectMenuItem",
        "AutoClearProcessStatusAction",
        "NewWindow_ConnectMenuItem",
        "NewWindow1",
        "UpdateConfigFile_OptionsMenuItem",
        "PopWindow_OptionsMenuItem",
        "ExitSystemAction",
        "HideWindowAction",
        "ShowWindowAction",
        "SelectAll1",
        "N7",
        "RefreshList1",
        "CalcSelectedSize1",
        "N9",
        "N10",
        "N11",
        "N12",
        "ClearAlllocalResource1",
        "WindowMinimized1",
        "WindowMaximized1",
        "ClearStatus_FTPStatusPopMenuitem",
        "CopytoClipboard_FTPStatusPopMenuitem",
        "PersonhomeDocument_HelpMenuItem",
        "AmbrelServer_UserToolMenuItem",
        "HostResolved_UserToolMenuItem",
        "WindowsFileManager_UserToolMenuItem",
        "Calc_UserToolMenuItem",
    };
    // Actions get the same exactly-one check.
    for (const char *name : actions)
        EXPECT_EQ(form.findChildren<QAction *>(QString::fromLatin1(name)).size(), 1) << name;

    MainWidgets &w = Widgets(form);
    EXPECT_EQ(TabTexts(w.PageControl),
              (QStringList{"任务监视器", "服务器登陆信息", "导航器", "状态信息", "同步高速缓冲", "规划下载"}));
    EXPECT_EQ(TabNames(w.PageControl),
              (QStringList{"TaskMonitorTabSheet", "LandMessageTabSheet", "FTPLocalDirWizardTabSheet",
                           "FTPStrtusTabSheet", "FTPCacheTabSheet", "LayoutDownloadTabSheet"}));
    EXPECT_EQ(TabTexts(w.LocalDirectoryPageControl), (QStringList{"本地目录", "规划上载"}));
    // The start page is the third tab, "FTPLocalDirWizardTabSheet", not the first.
    EXPECT_EQ(w.PageControl->currentWidget(), w.FTPLocalDirWizardTabSheet);
    EXPECT_EQ(w.RunFTPCommandButton->text(), "Go");

    // The input bar as designed.
    EXPECT_EQ(w.DirectInputConnectHostComboBox->currentText(), "localhost");
    EXPECT_EQ(w.UserEdit->text(), "anonymous");
    EXPECT_EQ(w.PasswordEdit->text(), "anonymous");
    EXPECT_EQ(w.PasswordEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.DirectInputProxyConnectHostEdit->text(), "(unknow)");
    EXPECT_EQ(w.DirectInputConnectPortSpinEdit->value(), 21);
    EXPECT_EQ(w.DirectInputProxyConnectPortSpinEdit->value(), 8021);
    EXPECT_EQ(w.CommandComboBox98->currentText(), "REFRESH");
    // The command box holds 78 entries, with "REFRESH" current.
    EXPECT_EQ(w.CommandComboBox98->count(), 78);

    // The ten status bar panels.
    const QStringList panelTexts = {"状态：", "", "流逝时间：", "00:00:00", "", "", " 流量：", "", "信息：", ""};
    // Panels are compared by index; an empty string is a panel that shows nothing at start.
    for (int i = 0; i < TStatusBar::PanelCount; ++i)
        EXPECT_EQ(w.StatusBar->panelText(i), panelTexts[i]) << "panel " << i;
    // Both gauge panels start disabled; a transfer start enables TransferGaugePanel, as the last
    // test shows.
    EXPECT_FALSE(w.StatusBar->panelEnabled(TStatusBar::BusyGaugePanel));
    EXPECT_FALSE(w.StatusBar->panelEnabled(TStatusBar::TransferGaugePanel));

    QStringList menus;
    for (QAction *menu : form.menuBar()->actions())
        menus << menu->text();
    EXPECT_TRUE(menus.contains("&L 列表"));
    EXPECT_TRUE(menus.contains("&O 参数"));
    EXPECT_TRUE(menus.contains("&T 工具"));
    EXPECT_EQ(w.PopWindow_OptionsMenuItem->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F9));
}

TEST_F(MainWindowTest, ShownAndClosedWithoutBackgroundTasksAsksNothing)
{
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    form.show();
    ASSERT_TRUE(form.isVisible());
    EXPECT_TRUE(form.acceptDrops());
    EXPECT_FALSE(Widgets(form).HintInfoWindowAction->isChecked());
    ASSERT_NE(HintForm(form), nullptr);
    EXPECT_FALSE(HintForm(form)->isVisible());
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    // With no background task running, the close guard asks no question.
    EXPECT_TRUE(dialogs.Questions().empty());
    // The close saved the configuration.
    ReopenIni();
    EXPECT_TRUE(ini->ValueExists("AMBLForm", "PageControl"));
}

TEST_F(MainWindowTest, CloseGuardAsksWithTheNumberOfRunningTasks)
{
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    form.show();
    // Counts workers that have entered their body. The close must see exactly two running.
    std::atomic<int> started{0};
    // Each worker loops until cancellation is requested, so it runs until the close's Yes answer
    // stops it.
    auto waitForCancel = [&started](const AsyncTaskRegistry::TaskControl &control) {
        ++started;
        while (!control.CancelRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    };
    for (int i = 0; i < 2; ++i)
        Tasks(form).StartTask(Tasks(form).AddTask(), waitForCancel);
    // A third task is added but never started, so it must not count in the number the question
    // shows.
    Tasks(form).AddTask();  // queued, not running
    // Waits until both workers really run; otherwise RunningTaskCount could still be below 2 when
    // the close asks.
    while (started < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Answering No keeps the window: close returns false, and both tasks keep running.
    dialogs.Answer(DialogButton::No);
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Tasks(form).RunningTaskCount(), 2);
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    const DialogQuestion &question = dialogs.Questions().front();
    EXPECT_EQ(question.messageKind, MessageKind::Warning);
    EXPECT_EQ(question.buttons, DialogButton::Yes | DialogButton::No);
    // The count in the text is 2, the running tasks, not the three that were added.
    EXPECT_EQ(question.text,
              "发现正在运做的异步FTP线程！！！！\n异步线程数：2\n"
              "在未接到异步线程的成功信息前，该程序将会处于禁止退出状态！\n"
              "另外，如果要保证FTP传输数据的正确性，请在Ambrel2000未给出成功信息前保证网络的畅通\n"
              "确定要终止它们码？");

    // Yes: the workers are stopped and waited for before the window goes.
    dialogs.Answer(DialogButton::Yes);
    // After Yes the workers are cancelled and waited for inside close, so RunningTaskCount is 0 as
    // soon as close returns.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Tasks(form).RunningTaskCount(), 0);
    // Both queued answers were used, one for each close.
    EXPECT_EQ(dialogs.PendingAnswers(), 0u);
}

TEST_F(MainWindowTest, CloseDuringAnEngineWaitWaitsForTheWaitToReturn)
{
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    form.show();
    bool visibleAfterPumping = false;
    // The outer timer acts like an engine call. It posts a close with a second zero timer, then
    // pumps thread events for about 50 rounds of 2 ms each, as a wait for a reply would.
    QTimer::singleShot(0, &form, [&] {
        // An engine call pumping events, during which the user closes the window.
        QTimer::singleShot(0, &form, [&form] { form.close(); });
        for (int i = 0; i < 50; ++i) {
            PumpThreadEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Recorded inside the pump: the close delivered while the wait is on the stack must not
        // hide the window yet.
        visibleAfterPumping = form.isVisible();
    });
    // Up to 200 turns of the event loop; the window must go once the wait has returned and the
    // deferred close can run.
    for (int i = 0; i < 200 && form.isVisible(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(visibleAfterPumping);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MainWindowTest, StatusListPopUpClearsAndCopiesTheSelectedMessage)
{
    TAMBLForm &form = NewForm();
    // Two messages are logged without LoadConfiguration or show; the status model gets them at
    // once.
    Context(form).LogStatus(0, "Connect \"h\" OK");
    Context(form).LogStatus(1, "227 Entering Passive Mode");
    EXPECT_EQ(StatusMessages(form).rowCount(), 2);

    // With no current index, the copy leaves the clipboard empty.
    form.CopytoClipboard_FTPStatusPopMenuitemClick();  // nothing selected: nothing copied
    EXPECT_EQ(services.ClipboardText(), "");
    QTreeView *view = Widgets(form).FTPStatusMessage;
    // The current index is column 1 of row 1; the copied text is that row's message.
    view->setCurrentIndex(StatusMessages(form).index(1, 1));
    form.CopytoClipboard_FTPStatusPopMenuitemClick();
    EXPECT_EQ(services.ClipboardText(), "227 Entering Passive Mode");

    // With AllowDisplayFTPStatus false, LogStatus adds no row. The clear then empties the model
    // whatever that setting is.
    Settings(form).AllowDisplayFTPStatus = false;
    Context(form).LogStatus(0, "hidden");
    EXPECT_EQ(StatusMessages(form).rowCount(), 2);
    form.ClearStatus_FTPStatusPopMenuitemClick();
    EXPECT_EQ(StatusMessages(form).rowCount(), 0);
}

TEST_F(MainWindowTest, OnlyTheFirstDroppedFileIsTaken)
{
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    form.show();
    const std::string a = home.write("drop/a.txt", "aaa");
    const std::string b = home.write("drop/b.txt", "bbb");
    QMimeData data;
    // Two files in one drop: the enter event is accepted, and only the first URL reaches the
    // upload plan.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    ASSERT_EQ(UploadPlan(form).Count(), 1);
    EXPECT_EQ(UploadPlan(form).Row(0).Name, "a.txt");

    // A file that vanished is dropped silently.
    QMimeData gone;
    // Points at a file that was never written.
    gone.setUrls({QUrl::fromLocalFile(QString::fromStdString(home.path() + "gone.txt"))});
    QDropEvent dropGone(QPointF(5, 5), Qt::CopyAction, &gone, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &dropGone);
    EXPECT_EQ(UploadPlan(form).Count(), 1);
    // A missing file is skipped: the plan keeps its one row, and no message box is raised.
    EXPECT_TRUE(dialogs.Questions().empty());
}

TEST_F(MainWindowTest, ListMenuActsOnTheFocusedListOnly)
{
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    form.show();
    QApplication::setActiveWindow(&form);
    MainWidgets &w = Widgets(form);
    // Both lists start in List style; the changes below must reach only the focused one.
    ASSERT_EQ(w.FTPListView->viewStyle(), TListView::List);
    w.PasswordEdit->setFocus();
    // With the focus on a line edit, N12 changes neither list.
    form.N12Click();  // no list has the focus
    EXPECT_EQ(w.FTPListView->viewStyle(), TListView::List);
    EXPECT_EQ(w.FileListView->viewStyle(), TListView::List);

    w.FTPListView->setFocus();
    ASSERT_TRUE(w.FTPListView->hasListFocus());
    // With FTPListView focused, N12 sets Report and checks that list's matching style action;
    // FileListView stays in List.
    form.N12Click();
    EXPECT_EQ(w.FTPListView->viewStyle(), TListView::Report);
    EXPECT_TRUE(w.FTPListView->viewStyleAction(TListView::Report)->isChecked());
    EXPECT_EQ(w.FileListView->viewStyle(), TListView::List);
    // N9 then sets LargeIcon on the same focused list.
    form.N9Click();
    EXPECT_EQ(w.FTPListView->viewStyle(), TListView::LargeIcon);

    // The cache view offers only "全选"; the view styles pass it by.
    w.FTPCacheListView->setFocus();
    // On the cache list N11 leaves its Report style unchanged.
    form.N11Click();
    EXPECT_EQ(w.FTPCacheListView->viewStyle(), TListView::Report);
}

TEST_F(MainWindowTest, HideShowMinimiseMaximise)
{
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    form.show();
    // Without a tray icon nothing could show a hidden window again: "隐藏"
    // is not offered and does nothing.
    EXPECT_FALSE(Widgets(form).HideWindowAction->isVisible());
    // With no tray to show it again, the trigger leaves the window visible.
    Widgets(form).HideWindowAction->trigger();
    EXPECT_TRUE(form.isVisible());
    // Once a way to show the window again exists, the hide action is offered and works.
    form.SetWindowCanBeShownAgain(true);
    EXPECT_TRUE(Widgets(form).HideWindowAction->isVisible());
    Widgets(form).HideWindowAction->trigger();
    EXPECT_FALSE(form.isVisible());
    form.ShowWindowActionExecute();
    EXPECT_TRUE(form.isVisible());
    // Maximise and minimise act directly on the window state.
    form.WindowMaximized1Click();
    EXPECT_TRUE(form.isMaximized());
    form.WindowMinimized1Click();
    EXPECT_TRUE(form.isMinimized());
    // A minimised window is neither hidden nor shown by the tray commands.
    form.HideWindowActionExecute();
    // Hiding is skipped for a minimised window, so it stays visible.
    EXPECT_TRUE(form.isVisible());
}

TEST_F(MainWindowTest, ClearingLocalResourcesAsksBeforeEmptyingTheAddressHistory)
{
    TAMBLForm &form = NewForm();
    QComboBox *box = Widgets(form).DirectInputConnectHostComboBox;
    // AddCommandLineItem puts the address into the host box's history list.
    ASSERT_TRUE(form.AddCommandLineItem("ftp://a.example/pub"));
    ASSERT_EQ(box->count(), 1);
    dialogs.Answer(DialogButton::No);
    // The first clear is answered No, so the history keeps its one entry.
    form.ClearAlllocalResource1Click();
    EXPECT_EQ(box->count(), 1);
    dialogs.Answer(DialogButton::Yes);
    form.ClearAlllocalResource1Click();
    EXPECT_EQ(box->count(), 0);
    // After Yes the list is empty, but the edit text keeps the last address.
    EXPECT_EQ(box->currentText(), "ftp://a.example/pub");
    ASSERT_EQ(dialogs.Questions().size(), 2u);
    // Only the first question's text is compared; both clears asked one question each.
    EXPECT_EQ(dialogs.Questions()[0].text, "确定要清除连接历史记录吗？");
}

TEST_F(MainWindowTest, NewWindowSavesFirstThenStartsTheSameProgram)
{
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    // The user name typed before the click must be in the settings file read back from disk, which
    // proves the click saved before it started anything.
    Widgets(form).UserEdit->setText("bob");
    form.CreateWindowToolButtonClick();
    ReopenIni();
    EXPECT_EQ(ini->ReadString("AMBLForm", "UserEdit", ""), "bob");
    ASSERT_EQ(services.Calls().size(), 1u);
    const ServiceCall &call = services.Calls().front();
    // Exactly one recorded call: a start of the program's own file, with no arguments, in the
    // program folder.
    EXPECT_EQ(call.kind, ServiceCall::Start);
    EXPECT_EQ(call.target.toStdString(), ProgramFileName());
    EXPECT_TRUE(call.arguments.isEmpty());
    EXPECT_EQ(call.folder.toStdString(), ProgramDir());
}

TEST(UserToolsTest, ProgramsBesideTheClientAreFoundWithoutRegardToCase)
{
    amb::test::TempDir dir;
    const UserTool *server = nullptr;
    for (const UserTool &tool : UserTools())
        if (tool.MenuItem == "AmbrelServer_UserToolMenuItem")
            server = &tool;
    ASSERT_NE(server, nullptr);
    // An empty folder gives an empty path, meaning "not found".
    EXPECT_EQ(LocateUserTool(*server, dir.path()), "");
    const std::string plain = dir.write("DockHand", "#!/bin/sh\n");
    // A plain file is not enough; LocateUserTool returns its path only once the file is
    // executable.
    EXPECT_EQ(LocateUserTool(*server, dir.path()), "");  // not executable
    ASSERT_EQ(chmod(plain.c_str(), 0755), 0);
    EXPECT_EQ(LocateUserTool(*server, dir.path()), plain);
}

// Pictures of the window for a person to look at; the test itself only
// checks that the window renders at a usable size.
namespace {

// True when the field shows its whole text: with the cursor at the end, the
// field has not scrolled its first character out of view.
bool ShowsWholeText(QWidget *field)
{
    // Spin boxes and combo boxes keep their text in a QLineEdit child, which is looked up when the
    // field is not an edit itself.
    auto *edit = qobject_cast<QLineEdit *>(field);
    if (!edit)
        edit = field->findChild<QLineEdit *>();
    // An empty text counts as not whole, so a field that lost its designed text also fails.
    if (!edit || edit->displayText().isEmpty())
        return false;
    // With the cursor at the end, an edit too narrow for its text scrolls its first character out
    // of view.
    edit->setCursorPosition(static_cast<int>(edit->displayText().size()));
    const QRect inside = edit->contentsRect();
    // Asks which cursor position lies just inside the left edge; 0 means the text's start is still
    // visible there.
    return edit->cursorPositionAt(QPoint(inside.left() + 1, inside.center().y())) == 0;
}

std::vector<QWidget *> InputFields(const MainWidgets &w)
{
    return {w.DirectInputConnectHostComboBox,  w.DirectInputConnectPortSpinEdit,     w.UserEdit, w.PasswordEdit,
            w.DirectInputProxyConnectHostEdit, w.DirectInputProxyConnectPortSpinEdit};
}

}  // namespace

TEST_F(MainWindowTest, FirstStartShowsEveryTabAndFieldWhole)
{
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    form.show();
    QCoreApplication::processEvents();
    const MainWidgets &w = Widgets(form);
    for (QTabWidget *pages : {w.PageControl, w.LocalDirectoryPageControl}) {
        const QTabBar *tabs = pages->tabBar();
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_LE(tabs->tabRect(i).right(), tabs->width()) << pages->tabText(i).toStdString();
    }
    for (QWidget *field : InputFields(w))
        EXPECT_TRUE(ShowsWholeText(field)) << field->objectName().toStdString();
    const QRect screen = form.screen()->availableGeometry();
    // The framed window must fit the screen's available area in both directions.
    EXPECT_LE(form.frameGeometry().width(), screen.width());
    EXPECT_LE(form.frameGeometry().height(), screen.height());
}

TEST_F(MainWindowTest, StoredNarrowWidthsNeverCutTheDesignedTexts)
{
    // Each input field's stored width is 1, far below its text. Loading must still leave every
    // field wide enough for its designed text.
    for (const char *key : {"DirectInputProxyConnectHostEdit_Width", "DirectInputProxyConnectPortSpinEdit_Width",
                            "DirectInputConnectPortSpinEdit_Width", "UserEdit_Width", "PasswordEdit_Width",
                            "DirectInputConnectHostComboBox_Width"})
        ini->WriteInteger("AMBLForm", key, 1);
    // A wide window, so the narrow fields are caused by the stored widths, not by a lack of room.
    ini->WriteInteger("AMBLForm", "Width", 1400);
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    form.show();
    QCoreApplication::processEvents();
    for (QWidget *field : InputFields(Widgets(form)))
        EXPECT_TRUE(ShowsWholeText(field)) << field->objectName().toStdString();
}

TEST_F(MainWindowTest, InputBarMirrorsTheConnectionParameters)
{
    TAMBLForm &form = NewForm();
    const MainWidgets &w = Widgets(form);
    ConnectionParameters &p = Context(form).Connection;
    EXPECT_EQ(w.DirectInputConnectHostComboBox->currentText(), "localhost");
    EXPECT_EQ(w.UserEdit->text(), "anonymous");
    EXPECT_EQ(w.DirectInputProxyConnectPortSpinEdit->value(), 8021);

    // Each edit writes through to ConnectionParameters at once, with no separate apply step.
    w.DirectInputConnectHostComboBox->setEditText("ftp.example.org");
    w.DirectInputConnectPortSpinEdit->setValue(2121);
    w.UserEdit->setText("ann");
    w.PasswordEdit->setText("pw");
    w.DirectInputProxyConnectHostEdit->setText("gw");
    w.DirectInputProxyConnectPortSpinEdit->setValue(1080);
    EXPECT_EQ(p.Host, "ftp.example.org");
    EXPECT_EQ(p.Port, 2121);
    EXPECT_EQ(p.User, "ann");
    EXPECT_EQ(p.Password, "pw");
    EXPECT_EQ(p.GatewayHost, "gw");
    EXPECT_EQ(p.GatewayPort, 1080);

    // A site chosen elsewhere writes the parameters; the bar shows them.
    p.Host = "ftp.other.net";
    p.User = "bob";
    p.Port = 990;
    PartOf<InputBarBinding>(form).Show();
    EXPECT_EQ(w.DirectInputConnectHostComboBox->currentText(), "ftp.other.net");
    EXPECT_EQ(w.UserEdit->text(), "bob");
    EXPECT_EQ(w.DirectInputConnectPortSpinEdit->value(), 990);
    // The password was not among the changed parameters and keeps the value typed earlier.
    EXPECT_EQ(p.Password, "pw");
}

TEST_F(MainWindowTest, OptionsMenuOpensBothAssociationDialogs)
{
    TAMBLForm &form = NewForm();
    form.show();
    const MainWidgets &w = Widgets(form);
    for (QAction *entry : {w.AssociateFile_OptionsMenuItem, w.TextAssociateFile_OptionsMenuItem})
        EXPECT_TRUE(w.OptionsMenu->actions().contains(entry)) << entry->objectName().toStdString();

    // Arms a zero-delay timer and then triggers. The action opens a modal dialog whose local event
    // loop runs the timer, which records the dialog's class name and rejects it, so trigger
    // returns. The shared pointer keeps the result alive for both the timer and the caller.
    auto openedBy = [](QAction *entry) {
        auto seen = std::make_shared<QString>();
        QTimer::singleShot(0, [seen] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                *seen = QString::fromLatin1(dialog->metaObject()->className());
                dialog->reject();
            }
        });
        entry->trigger();
        return *seen;
    };
    EXPECT_EQ(openedBy(w.AssociateFile_OptionsMenuItem), "TAssociateForm");
    EXPECT_EQ(openedBy(w.TextAssociateFile_OptionsMenuItem), "TTextAssociateForm");
}

TEST_F(MainWindowTest, ViewingAFileFollowsAllowInternalView)
{
    TAMBLForm &form = NewForm();
    const std::string file = home.write("notes.txt", "text");
    // Same pattern for the text viewer; the mode stays -1 if no editor became the active modal
    // widget.
    auto modeOfNextEditor = [&] {
        auto mode = std::make_shared<int>(-1);
        QTimer::singleShot(0, [mode] {
            if (auto *editor = qobject_cast<TTextBrowseForm *>(QApplication::activeModalWidget())) {
                *mode = static_cast<int>(editor->Mode());
                editor->done(QDialog::Rejected);
            }
        });
        EXPECT_TRUE(PartOf<LocalFiles>(form).ViewFile(file));
        return *mode;
    };
    EXPECT_EQ(modeOfNextEditor(), static_cast<int>(EditorMode::View));
    // With AllowInternalView off, the same file opens in Edit mode instead of View.
    Settings(form).AllowInternalView = false;
    EXPECT_EQ(modeOfNextEditor(), static_cast<int>(EditorMode::Edit));
}

TEST_F(MainWindowTest, Screenshot)
{
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    form.resize(900, 620);
    form.show();
    Context(form).LogStatus(0, "Wait Connect \"ftp.example.org\" ..............");
    Context(form).LogStatus(1, "220 欢迎光临 FTP 服务器");
    Context(form).LogStatus(2, "异步消息：File Operation Success");
    Widgets(form).PageControl->setCurrentWidget(Widgets(form).FTPStrtusTabSheet);
    // Pictures are saved in the parent of the binary folder, and each saved path is printed.
    const QString folder = QString::fromLatin1(AMB_BIN_DIR) + QStringLiteral("/../");
    auto save = [&](QWidget &widget, const char *name) {
        QCoreApplication::processEvents();
        const QPixmap picture = widget.grab();
        // Each picture must be at least 300 by 300 pixels, the usable size the test checks.
        EXPECT_GE(picture.width(), 300);
        EXPECT_GE(picture.height(), 300);
        const QString path = folder + QString::fromLatin1(name);
        ASSERT_TRUE(picture.save(path));
        std::printf("screenshot: %s\n", QFileInfo(path).canonicalFilePath().toUtf8().constData());
    };
    save(form, "main_window.png");
    // Turns the master toolbar's text labels on through InterfaceSwitches before the second
    // picture.
    Switches(form).Invoke(Widgets(form).MasterToolBarTextView_ToolBarMenuItem);
    save(form, "main_window_labels.png");
    // An options form is built on the window's configuration target and shown non-modally for its
    // picture.
    TOptionsForm options(PartOf<WindowConfiguration>(form).Target(), &form);
    options.show();
    save(options, "options_form.png");
}

namespace {

TEST_F(MainWindowTest, DisconnectedWindowOffersQuickConnectAndShowsTransfersInItsTitle)
{
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    form.show();
    MainWidgets &w = Widgets(form);
    // While disconnected, quick connect and abort are enabled and the four remote-only actions are
    // disabled.
    EXPECT_TRUE(w.QuickConnectAction->isEnabled());
    EXPECT_TRUE(w.AbortAction->isEnabled());
    for (QAction *remote :
         {w.FTPDisconnectAction, w.ReConnectFTPAction, w.CopyFTPHostToClipboardAction, w.CopyFTPURLtoClipboardAction})
        EXPECT_FALSE(remote->isEnabled()) << remote->objectName().toStdString();

    RemoteSession &remote = PartOf<RemoteSession>(form);
    // Aims the session at the local host, so the end-of-transfer message names 127.0.0.1.
    AimAtLocalHost(remote);
    // Emitting the signal directly, with no network, sets the busy title, shows the animation and
    // enables the transfer gauge panel.
    emit remote.Events().TransactionStart();
    EXPECT_EQ(form.windowTitle().toStdString(), "正在传送");
    EXPECT_TRUE(w.Animate->isVisible());
    EXPECT_TRUE(w.StatusBar->panelEnabled(TStatusBar::TransferGaugePanel));
    emit remote.Events().TransactionStop();
    // On stop the title returns to TAMBLForm::Title at once; the animation hides only on the next
    // turn of the event loop.
    EXPECT_EQ(form.windowTitle().toStdString(), TAMBLForm::Title);
    QCoreApplication::processEvents();  // the animation is hidden at the event loop's next turn
    EXPECT_FALSE(w.Animate->isVisible());
    // The info panel then reports the end of transfer for the aimed host.
    EXPECT_EQ(w.StatusBar->panelText(TStatusBar::InfoPanel).toStdString(), "节点 “127.0.0.1” 的信息传输结束");
    form.close();
}

}  // namespace
