#include "client/shell/amb_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <cstdio>
#include <utility>

#include "client/ftp/pump.h"
#include "client/shell/configuration.h"
#include "client/shell/data_module.h"
#include "client/shell/interface_switches.h"
#include "client/shell/list_view.h"
#include "client/shell/options_form.h"
#include "client/shell/pane_sizes.h"
#include "client/shell/user_tools.h"
#include "client/tools/about_box.h"
#include "client/tools/hint_form.h"
#include "client/tools/text_browse_form.h"
#include "common/find.h"
#include "common/ini_file.h"
#include "common/paths.h"
#include "common/platform/dialogs.h"
#include "common/platform/services.h"
#include "common/program.h"

namespace {

QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

}  // namespace

TAMBLForm::TAMBLForm(TAMBLDataModule &images, IniFile &ini, QWidget *parent)
    : QMainWindow(parent), images_(images), ini_(ini), w_(BuildMainWindow(this)),
      logger_(statusModel_, settings_.AllowDisplayFTPStatus),
      intake_(
          [this](const std::string &address) {
              QComboBox *box = w_.DirectInputConnectHostComboBox;
              box->addItem(QString::fromStdString(address));
              box->setEditText(QString::fromStdString(address));
          },
          uploadPlan_, [this](const std::string &name) { return fileTables_.FileTypeIcon(name); }),
      fileTables_(ProgramPath()), editors_(std::make_unique<TextEditors>(ini, this))
{
    // The splash window stays up while the window loads; the first show closes it.
    splash_ = new TStartingTitleForm;
    splash_->setAttribute(Qt::WA_DeleteOnClose);
    splash_->ShowNow();

    settings_.StartFolder = ProgramPath();
    switches_ = new InterfaceSwitches(w_, this);
    switches_->SetHintWindowHandler([this](bool on) {
        if (hintForm_)
            hintForm_->setVisible(on);
    });
    sizes_ = new PaneSizes(w_, this);

    statusModel_.SetKindIcons(images_.StatusMessageIcons());
    w_.FTPStatusMessage->setModel(&statusModel_);
    // The time column fits the time format once; measuring every line as it
    // arrives would cost time on each of them.
    QHeaderView *header = w_.FTPStatusMessage->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    const QString sampleTime =
        QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat);
    header->resizeSection(1, w_.FTPStatusMessage->fontMetrics().horizontalAdvance(sampleTime) + 24);
    for (TransferPlanModel *plan : {&uploadPlan_, &downloadPlan_})
        plan->SetIconLookup([this](int index) { return images_.ListViewIcon(index); });
    w_.LayoutUploadListView->setModel(&uploadPlan_);
    w_.LayoutDownloadListView->setModel(&downloadPlan_);

    // Engine waits keep this thread's events moving. A close that arrives
    // while one waits is held back until the wait has returned.
    SetThreadPumpHook([this] {
        ++pumpDepth_;
        QCoreApplication::processEvents();
        --pumpDepth_;
    });

    ConnectCommands();
    if (!fileTables_.LoadFileTables())
        LogStatus(0, Text("无法读取文件类型表：") + QString::fromStdString(fileTables_.Folder()));
}

TAMBLForm::~TAMBLForm()
{
    SetThreadPumpHook({});
    if (splash_)
        splash_->close();
}

void TAMBLForm::ConnectCommands()
{
    auto bind = [this](QAction *action, void (TAMBLForm::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    bind(w_.CreateWindowAction, &TAMBLForm::CreateWindowToolButtonClick);
    bind(w_.NewWindow_ConnectMenuItem, &TAMBLForm::CreateWindowToolButtonClick);
    bind(w_.NewWindow1, &TAMBLForm::CreateWindowToolButtonClick);
    bind(w_.UpdateConfigFile_OptionsMenuItem, &TAMBLForm::UpdateConfigFile_OptionsMenuItemClick);
    bind(w_.PopWindow_OptionsMenuItem, &TAMBLForm::PopWindow_OptionsMenuItemClick);
    bind(w_.ExitSystemAction, &TAMBLForm::ExitSystemActionExecute);
    bind(w_.HideWindowAction, &TAMBLForm::HideWindowActionExecute);
    bind(w_.ShowWindowAction, &TAMBLForm::ShowWindowActionExecute);
    bind(w_.WindowMinimized1, &TAMBLForm::WindowMinimized1Click);
    bind(w_.WindowMaximized1, &TAMBLForm::WindowMaximized1Click);
    bind(w_.ClearAlllocalResource1, &TAMBLForm::ClearAlllocalResource1Click);
    bind(w_.ClearConnecHistory_OptionsMenuItem, &TAMBLForm::ClearConnecHistory_OptionsMenuItemClick);
    bind(w_.ClearStatus_FTPStatusPopMenuitem, &TAMBLForm::ClearStatus_FTPStatusPopMenuitemClick);
    bind(w_.CopytoClipboard_FTPStatusPopMenuitem, &TAMBLForm::CopytoClipboard_FTPStatusPopMenuitemClick);
    bind(w_.SelectAll1, &TAMBLForm::SelectAll1Click);
    bind(w_.N7, &TAMBLForm::N7Click);
    bind(w_.RefreshList1, &TAMBLForm::RefreshList1Click);
    bind(w_.CalcSelectedSize1, &TAMBLForm::CalcSelectedSize1Click);
    bind(w_.N9, &TAMBLForm::N9Click);
    bind(w_.N10, &TAMBLForm::N10Click);
    bind(w_.N11, &TAMBLForm::N11Click);
    bind(w_.N12, &TAMBLForm::N12Click);
    bind(w_.PersonhomeDocument_HelpMenuItem, &TAMBLForm::PersonhomeDocument_HelpMenuItemClick);
    bind(w_.About_HelpMenuItem, &TAMBLForm::About_HelpMenuItemClick);
    for (const UserTool &tool : UserTools()) {
        auto *action = findChild<QAction *>(QString::fromStdString(tool.MenuItem));
        const std::string name = tool.MenuItem;
        connect(action, &QAction::triggered, this, [this, name] { StartUserTool(name); });
    }
    connect(w_.FTPStatusMessage, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { w_.FTPStatusPopMenu->popup(w_.FTPStatusMessage->viewport()->mapToGlobal(at)); });
    // The newest status line stays in view; a burst of lines scrolls once.
    connect(&statusModel_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (std::exchange(scrollPending_, true))
            return;
        QTimer::singleShot(0, this, [this] {
            scrollPending_ = false;
            w_.FTPStatusMessage->scrollToBottom();
        });
    });
}

ConfigContext TAMBLForm::Context()
{
    auto hintWindow = [this] {
        CreateHintWindow();
        hintRestorePending_ = true;
    };
    return ConfigContext{ini_,        w_,      settings_, *switches_,    *sizes_,    local_,
                         uploadPlan_, intake_, engine_,   ProgramPath(), hintWindow, {}};
}

void TAMBLForm::LogStatus(int kind, const QString &text)
{
    logger_.LogStatus(kind, text);
}

bool TAMBLForm::AddCommandLineItem(const std::string &text)
{
    return intake_.Add(text);
}

void TAMBLForm::LoadConfiguration()
{
    ConfigContext ctx = Context();
    MainConfiguration::Load(ctx);
}

void TAMBLForm::SaveConfiguration()
{
    ConfigContext ctx = Context();
    MainConfiguration::Save(ctx);
}

void TAMBLForm::ReportFailure(const QString &what)
{
    AppDialogs().Inform(MessageKind::Warning, windowTitle(), what);
}

bool TAMBLForm::SaveEverything()
{
    bool ok = true;
    try {
        SaveConfiguration();
    } catch (const std::exception &e) {
        ReportFailure(QString::fromUtf8(e.what()));
        ok = false;
    }
    if (!fileTables_.SaveFileTables()) {
        ReportFailure(QStringLiteral("Unable to write to %1").arg(QString::fromStdString(fileTables_.Folder())));
        ok = false;
    }
    try {
        ini_.UpdateFile();
    } catch (const std::exception &e) {
        ReportFailure(QString::fromUtf8(e.what()));
        ok = false;
    }
    return ok;
}

void TAMBLForm::CreateHintWindow()
{
    if (hintForm_)
        return;
    hintForm_ = new THintForm(ini_, this);
    hintForm_->hide();
}

void TAMBLForm::SetApplicationTitle(const QString &title)
{
    QGuiApplication::setApplicationDisplayName(title);
}

void TAMBLForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!firstShown_) {
        firstShown_ = true;
        FormFirstShow();
    }
}

void TAMBLForm::FormFirstShow()
{
    ShowUserTools();
    w_.PersonhomeDocument_HelpMenuItem->setEnabled(FileSpecExists(ProgramPath() + "HomeManager.rtf"));
    if (splash_)
        splash_->close();
    if (settings_.AutoRunBrowseConnect)
        w_.OpenConnectTableAction->trigger();
    // The configuration left the hint switch inverted: its command now brings
    // it back and shows or hides the hint window.
    CreateHintWindow();
    if (std::exchange(hintRestorePending_, false))
        w_.HintInfoWindowAction->trigger();
    setAcceptDrops(true);
}

void TAMBLForm::ShowUserTools()
{
    const std::string clientFolder = ExtractFilePath(ProgramFileName());
    for (const UserTool &tool : UserTools()) {
        auto *action = findChild<QAction *>(QString::fromStdString(tool.MenuItem));
        action->setVisible(!LocateUserTool(tool, clientFolder).empty());
    }
}

void TAMBLForm::StartUserTool(const std::string &menuItem)
{
    const std::string clientFolder = ExtractFilePath(ProgramFileName());
    for (const UserTool &tool : UserTools()) {
        if (tool.MenuItem != menuItem)
            continue;
        const std::string program = LocateUserTool(tool, clientFolder);
        if (program.empty()) {
            AppDialogs().Inform(MessageKind::Information, windowTitle(),
                                Text("没有找到文件 ：") + QString::fromStdString(tool.Programs.front()));
            return;
        }
        const QString folder = tool.BesideClient ? QString::fromStdString(ProgramDir()) : QDir::homePath();
        if (!AppServices().StartProgram(QString::fromStdString(program), tool.Arguments, folder))
            LogStatus(0, Text("无法启动 ") + QString::fromStdString(program));
        return;
    }
}

bool TAMBLForm::FormCloseQuery()
{
    if (tasks_.AllTasksFinished())
        return true;
    const QString text = Text("发现正在运做的异步FTP线程！！！！\n异步线程数：") +
        QString::number(tasks_.RunningTaskCount()) +
        Text("\n在未接到异步线程的成功信息前，该程序将会处于禁止退出状态！\n"
             "另外，如果要保证FTP传输数据的正确性，请在Ambrel2000未给出成功信息前保证网络的畅通\n"
             "确定要终止它们码？");
    return AppDialogs().Ask(MessageKind::Warning, windowTitle(), text, DialogButton::Yes | DialogButton::No,
                            DialogButton::No) == DialogButton::Yes;
}

void TAMBLForm::closeEvent(QCloseEvent *event)
{
    if (closed_) {
        event->accept();
        return;
    }
    if (!closeConfirmed_) {
        if (!FormCloseQuery()) {
            event->ignore();
            return;
        }
        closeConfirmed_ = true;
    }
    if (pumpDepth_ > 0) {
        // An engine call below this handler still uses the window: end its
        // wait and close once it has returned.
        engine_.Cancel();
        event->ignore();
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    FormClose();
    closed_ = true;
    event->accept();
}

void TAMBLForm::FormClose()
{
    // Background workers use the session's settings and report to this
    // window: they end before anything of it goes away.
    tasks_.CancelAllAndWait([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    if (hintForm_) {
        hintForm_->SetMayClose(true);
        hintForm_->close();
    }
    SaveEverything();
    if (!scratch_.RemoveAll())
        std::fprintf(stderr, "AMBL2000: the scratch files could not be removed\n");
    if (w_.AutoSaveCacheAction->isChecked())
        hide();
    setWindowTitle(Text("正在断开连接"));
    SetApplicationTitle(Text("正在断开连接"));
    try {
        engine_.Abort();
        engine_.CloseSocket();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "AMBL2000: disconnect at exit: %s\n", e.what());
    }
    setWindowTitle(Text("正在释放内存"));
    SetApplicationTitle(Text("正在释放内存"));
    if (!tasks_.ClearAsyncTasks())
        std::fprintf(stderr, "AMBL2000: background tasks still running at exit\n");
}

void TAMBLForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty() &&
        event->mimeData()->urls().front().isLocalFile())
        event->acceptProposedAction();
}

void TAMBLForm::dropEvent(QDropEvent *event)
{
    // Of a group of files only the first is taken; a rejection is silent.
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    if (!urls.isEmpty() && urls.front().isLocalFile())
        AddCommandLineItem(urls.front().toLocalFile().toStdString());
}

void TAMBLForm::CreateWindowToolButtonClick()
{
    if (!SaveEverything())
        return;
    if (!AppServices().StartProgram(QString::fromStdString(ProgramFileName()), {},
                                    QString::fromStdString(ProgramDir())))
        ReportFailure(Text("无法启动 ") + QString::fromStdString(ProgramFileName()));
}

void TAMBLForm::UpdateConfigFile_OptionsMenuItemClick()
{
    SaveEverything();
}

void TAMBLForm::PopWindow_OptionsMenuItemClick()
{
    TOptionsForm options({settings_, w_, *switches_, local_, engine_}, this);
    options.exec();
}

void TAMBLForm::ExitSystemActionExecute()
{
    close();
}

void TAMBLForm::HideWindowActionExecute()
{
    if (isVisible() && !isMinimized())
        hide();
}

void TAMBLForm::ShowWindowActionExecute()
{
    if (!isVisible() && !isMinimized())
        show();
}

void TAMBLForm::WindowMinimized1Click()
{
    showMinimized();
}

void TAMBLForm::WindowMaximized1Click()
{
    showMaximized();
}

void TAMBLForm::ClearAlllocalResource1Click()
{
    // Each command asks its own question where it has one; a command whose
    // pane is not there is disabled and does nothing.
    for (QAction *command : {w_.ClearConnecHistory_OptionsMenuItem, w_.ClearFTPCache_OptionsMenuItem,
                             w_.ClearFTPDirectoryTree, w_.ClearProcessStatusListViewAction})
        command->trigger();
}

void TAMBLForm::ClearConnecHistory_OptionsMenuItemClick()
{
    if (AppDialogs().Ask(MessageKind::Information, windowTitle(), Text("确定要清除连接历史记录吗？"),
                         DialogButton::Yes | DialogButton::No) != DialogButton::Yes)
        return;
    QComboBox *box = w_.DirectInputConnectHostComboBox;
    const QString text = box->currentText();
    const QSignalBlocker quiet(box);
    box->clear();
    box->setEditText(text);
}

void TAMBLForm::ClearStatus_FTPStatusPopMenuitemClick()
{
    statusModel_.Clear();
}

void TAMBLForm::CopytoClipboard_FTPStatusPopMenuitemClick()
{
    const QModelIndex current = w_.FTPStatusMessage->selectionModel()->currentIndex();
    if (!current.isValid() || !w_.FTPStatusMessage->selectionModel()->isRowSelected(current.row()))
        return;
    AppServices().SetClipboardText(statusModel_.MessageAt(current.row()));
}

namespace {

// Runs the command of whichever tested list has the keyboard focus.
void RunOnFocusedList(ListCommand command, std::initializer_list<TListView *> lists)
{
    for (TListView *list : lists)
        if (list->hasListFocus()) {
            list->runCommand(command);
            return;
        }
}

}  // namespace

void TAMBLForm::SelectAll1Click()
{
    RunOnFocusedList(
        ListCommand::SelectAll,
        {w_.FileListView, w_.FTPListView, w_.LayoutUploadListView, w_.LayoutDownloadListView, w_.FTPCacheListView});
}

void TAMBLForm::N7Click()
{
    RunOnFocusedList(ListCommand::InvertSelection, {w_.FileListView, w_.FTPListView});
}

void TAMBLForm::RefreshList1Click()
{
    RunOnFocusedList(ListCommand::Refresh, {w_.FileListView, w_.FTPListView});
}

void TAMBLForm::CalcSelectedSize1Click()
{
    RunOnFocusedList(ListCommand::CalcSelectedSize, {w_.FileListView, w_.FTPListView});
}

void TAMBLForm::N9Click()
{
    RunOnFocusedList(ListCommand::LargeIcons,
                     {w_.FileListView, w_.FTPListView, w_.LayoutUploadListView, w_.LayoutDownloadListView});
}

void TAMBLForm::N10Click()
{
    RunOnFocusedList(ListCommand::List,
                     {w_.FileListView, w_.FTPListView, w_.LayoutUploadListView, w_.LayoutDownloadListView});
}

void TAMBLForm::N11Click()
{
    RunOnFocusedList(ListCommand::SmallIcons,
                     {w_.FileListView, w_.FTPListView, w_.LayoutUploadListView, w_.LayoutDownloadListView});
}

void TAMBLForm::N12Click()
{
    RunOnFocusedList(ListCommand::Report,
                     {w_.FileListView, w_.FTPListView, w_.LayoutUploadListView, w_.LayoutDownloadListView});
}

void TAMBLForm::PersonhomeDocument_HelpMenuItemClick()
{
    editors_->ViewTextFile(ProgramPath() + "HomeManager.rtf", "如何使用 Ambrel2000 维护个人主页");
}

void TAMBLForm::About_HelpMenuItemClick()
{
    TAboutBox about(this);
    about.exec();
}
