/*
 * Builds the main window and wires its subsystems together. The constructor creates the shared
 * client context and then each subsystem in dependency order: the remote session first, then the
 * panes, session control, transfers, local files and tools. It registers the subsystems with the
 * lifecycle, binds the configuration, sets up the status list and connects the menu commands. The
 * first show finishes startup and can start a connect to an address given at launch. Closing goes
 * through closeEvent, which asks the lifecycle whether the window may close, waits for any engine
 * wait to unwind, and then shuts the subsystems down and saves the configuration, the file tables
 * and the ini file.
 */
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
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <cstdio>
#include <utility>

#include "client/core/client_context.h"
#include "client/local/local_files.h"
#include "client/local/local_pane.h"
#include "client/remote/remote_session.h"
#include "client/session/certificate_prompt.h"
#include "client/session/progress_display.h"
#include "client/session/remote_pane.h"
#include "client/session/session_control.h"
#include "client/shell/command_line.h"
#include "client/shell/configuration.h"
#include "client/shell/input_bar.h"
#include "client/shell/interface_switches.h"
#include "client/shell/options_form.h"
#include "client/shell/pane_sizes.h"
#include "client/shell/raw_command_box.h"
#include "client/tools/tools_menu.h"
#include "client/transfers/transfers.h"
#include "client/widgets/busy_animation.h"
#include "client/widgets/data_module.h"
#include "client/widgets/list_view.h"
#include "client/widgets/status_bar.h"
#include "client/windows/about_box.h"
#include "client/windows/hint_form.h"
#include "client/windows/text_browse_form.h"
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

// The members used in the initializer list are set up first: the main widgets from BuildMainWindow
// and the text editors; everything else needs the context created below.
TAMBLForm::TAMBLForm(TAMBLDataModule &images, IniFile &ini, QWidget *parent)
    : QMainWindow(parent), images_(images), ini_(ini), w_(BuildMainWindow(this)),
      editors_(std::make_unique<TextEditors>(ini, this))
{
    // The splash window stays up while the window loads; the first show closes it.
    splash_ = new TStartingTitleForm;
    splash_->setAttribute(Qt::WA_DeleteOnClose);
    splash_->ShowNow();

    // Every subsystem created after this line takes the context, so the context has to exist
    // first.
    ctx_ = std::make_unique<ClientContext>(ini_, statusModel_, this);
    ctx_->Settings.StartFolder = ProgramPath();
    // Engine waits keep this thread's events moving. A close that arrives
    // while one waits is held back until the wait has returned.
    ctx_->PumpEventsDuringWaits();

    // The icons are copied here because the vector is later moved into LocalFiles.
    std::vector<QIcon> listImages;
    for (int i = 0; i < images_.ListViewIconCount(); ++i)
        listImages.push_back(images_.ListViewIcon(i));
    busy_ = std::make_unique<BusyAnimation>(w_.Animate, ctx_->Settings);
    remoteSession_ = std::make_unique<RemoteSession>(*ctx_, this);
    // These two are owned by the window as their Qt parent, and nothing keeps a pointer to them.
    new ProgressDisplay(*ctx_, *remoteSession_, w_, *busy_, this);
    new CertificatePrompt(*ctx_, *remoteSession_, ProgramPath(), this);
    remote_ = std::make_unique<RemotePane>(*ctx_, *remoteSession_, w_, this);
    remote_->SetBusyAnimation(*busy_);
    // The one widget set w_ is passed for each of the widget groups that SessionControl asks for.
    session_ = std::make_unique<SessionControl>(*ctx_, *remoteSession_, w_, w_, w_, w_, w_, *busy_, this);
    connect(session_.get(), &SessionControl::ConnectedViewEntered, remote_.get(), &RemotePane::EnableView);
    connect(session_.get(), &SessionControl::ConnectionViewReset, remote_.get(), &RemotePane::ResetView);
    (new RawCommandBox(*ctx_, *remoteSession_, w_, *session_, *remote_, this))->LocalFileList = w_.FileListView;
    transfers_ = std::make_unique<Transfers>(*ctx_, *remoteSession_, this, this);
    local_ = std::make_unique<LocalFiles>(*ctx_, w_, *editors_, std::move(listImages), this, this);
    QAction *navigator = w_.LocalMyComputer_PanelMenuItem;
    // When the navigator menu item is absent, the navigator counts as shown.
    ctx_->Local.NavigatorShown = [navigator] { return navigator == nullptr || navigator->isChecked(); };
    transfers_->Attach(w_, w_, w_, w_);
    transfers_->ServeDownload(remote_->Action(RemotePane::Download));
    transfers_->ServeDownloadAndRun(remote_->Action(RemotePane::Run));
    transfers_->ServeUpload(local_->Pane().Action(LocalPane::Upload));
    connect(remote_.get(), &RemotePane::Dropped, transfers_.get(), &Transfers::RemoteDropped);
    connect(&local_->Pane(), &LocalPane::Dropped, transfers_.get(), &Transfers::LocalDropped);
    tools_ = std::make_unique<ToolsMenu>(*ctx_, w_, this, this);
    // The session goes last, so that it shuts down first: its end reaches
    // the others while they still run.
    for (ClientSubsystem *part :
         std::initializer_list<ClientSubsystem *>{transfers_.get(), local_.get(), tools_.get(), session_.get()})
        ctx_->Lifecycle.Add(*part);

    // The first callback puts an address both into the combo's list and into its edit text; the
    // other two hand over the upload plan and the file-type icon lookup.
    intake_ = std::make_unique<CommandLineIntake>(
        [this](const std::string &address) {
            QComboBox *box = w_.DirectInputConnectHostComboBox;
            box->addItem(QString::fromStdString(address));
            box->setEditText(QString::fromStdString(address));
        },
        transfers_->UploadPlan(), [this](const std::string &name) { return local_->Tables().FileTypeIcon(name); });

    // The fields show the parameters before anything measures them.
    new InputBarBinding(w_, ctx_->Connection, this);
    // The hint handler does nothing until CreateHintWindow has made the hint window.
    switches_ = new InterfaceSwitches(w_, ctx_->Switches, this);
    switches_->SetHintWindowHandler([this](bool on) {
        if (hintForm_)
            hintForm_->setVisible(on);
    });
    sizes_ = new PaneSizes(w_, this);
    // The pane sizes compute the size for a first start from the window's current size.
    resize(sizes_->FirstStartSize(size()));
    config_ = std::make_unique<WindowConfiguration>(ConfigContext{ini_,
                                                                  w_,
                                                                  ctx_->Settings,
                                                                  *switches_,
                                                                  *sizes_,
                                                                  local_->Folder(),
                                                                  transfers_->UploadPlan(),
                                                                  *intake_,
                                                                  ctx_->Connection,
                                                                  [this] { ctx_->ApplyConnection(); },
                                                                  ProgramPath(),
                                                                  [this] {
                                                                      // Loading the configuration can create the hint
                                                                      // window early and mark it to be shown again on the
                                                                      // first show.
                                                                      CreateHintWindow();
                                                                      hintRestorePending_ = true;
                                                                  },
                                                                  {}},
                                                    this);

    SetUpStatusList();
    for (TransferPlanModel *plan : {&transfers_->UploadPlan(), &transfers_->DownloadPlan()})
        plan->SetIconLookup([this](int index) { return images_.ListViewIcon(index); });
    w_.LayoutUploadListView->setModel(&transfers_->UploadPlan());
    w_.LayoutDownloadListView->setModel(&transfers_->DownloadPlan());
    // The hide command starts out hidden and disabled, which makes HideWindowActionExecute do
    // nothing for now.
    SetWindowCanBeShownAgain(false);
    ConnectCommands();
}

TAMBLForm::~TAMBLForm()
{
    // The splash is closed here as well, in case the window is destroyed before it is ever shown.
    if (splash_)
        splash_->close();
}

void TAMBLForm::SetUpStatusList()
{
    // The status model has to get its icons before the view that shows it is given the model.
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
    // The column is as wide as a sample date and time in the short locale format whose fields all
    // take two digits, plus 24 pixels of margin.
    header->resizeSection(1, w_.FTPStatusMessage->fontMetrics().horizontalAdvance(sampleTime) + 24);
    connect(w_.FTPStatusMessage, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { w_.FTPStatusPopMenu->popup(w_.FTPStatusMessage->viewport()->mapToGlobal(at)); });
    // The newest status line stays in view; a burst of lines scrolls once.
    connect(&statusModel_, &QAbstractItemModel::rowsInserted, this, [this] {
        // Only the first insertion of a burst schedules a scroll; the ones after it find the flag
        // set and return.
        if (std::exchange(scrollPending_, true))
            return;
        // A zero-delay timer runs once the current batch of events is done, so one scroll covers
        // every row inserted before it.
        QTimer::singleShot(0, this, [this] {
            scrollPending_ = false;
            w_.FTPStatusMessage->scrollToBottom();
        });
    });
}

void TAMBLForm::ConnectCommands()
{
    // Wraps a parameterless member function so that each QAction's triggered(bool) can call it.
    auto bind = [this](QAction *action, void (TAMBLForm::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    // The local pane's texts go to the message panel or the hint window, and
    // "&F 操作" carries its commands for the local list.
    LocalPane &pane = local_->Pane();
    connect(&pane, &LocalPane::StatusMessage, this,
            [this](const QString &text) { w_.StatusBar->setPanelText(TStatusBar::InfoPanel, text); });
    connect(&pane, &LocalPane::HintMessage, this, [this](const QString &text) {
        if (hintForm_)
            hintForm_->SetHintText(text);
    });
    pane.AddOperationMenuEntries(*w_.OperationMenu);
    // Each row the local pane plans for upload goes straight into the upload plan model.
    pane.SetUploadPlanSink([this](const std::string &name, const std::string &folder, int icon, const std::string &date,
                                  const std::string &size) {
        transfers_->UploadPlan().AddRow({name, folder, icon, date, size});
    });
    // The Tools menu's file manager opens the local pane's folder.
    connect(w_.Explorer_UserToolMenuItem, &QAction::triggered, pane.Action(LocalPane::Explorer), &QAction::trigger);
    // The remote pane's texts likewise; "&F 操作" acts on whichever list has the focus.
    connect(remote_.get(), &RemotePane::StatusMessage, this,
            [this](const QString &text) { w_.StatusBar->setPanelText(TStatusBar::InfoPanel, text); });
    connect(remote_.get(), &RemotePane::HintMessage, this, [this](const QString &text) {
        if (hintForm_)
            hintForm_->SetHintText(text);
    });
    remote_->AddOperationMenuEntries(*w_.OperationMenu);
    remote_->IsTextFile = [this](const std::string &name) { return local_->Tables().IsTextFile(name); };
    // The remote list uses the same icons for file types as the local list.
    remote_->Model().FileIcon = [this](const std::string &name) {
        return images_.ListViewIcon(local_->Tables().FileTypeIcon(name));
    };
    connect(w_.ClearFTPDirectoryTree, &QAction::triggered, remote_.get(),
            &RemotePane::ClearAll_FTPTreeViewPopMenuItemClick);
    // The remote tree can always be cleared, whatever state its action was built with.
    w_.ClearFTPDirectoryTree->setEnabled(true);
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
    connect(w_.AssociateFile_OptionsMenuItem, &QAction::triggered, local_.get(), &LocalFiles::AssociateFileClick);
    connect(w_.TextAssociateFile_OptionsMenuItem, &QAction::triggered, local_.get(),
            &LocalFiles::TextAssociateFileClick);
}

bool TAMBLForm::AddCommandLineItem(const std::string &text)
{
    // Returns the intake's verdict on the text, which may be a file or an address.
    return intake_->Add(text);
}

void TAMBLForm::LoadConfiguration()
{
    config_->Load();
    // The loaded settings take effect on the subsystems only through ApplySettings.
    ctx_->ApplySettings();
}

void TAMBLForm::SaveConfiguration()
{
    config_->Save();
}

void TAMBLForm::ReportFailure(const QString &what)
{
    AppDialogs().Inform(MessageKind::Warning, windowTitle(), what);
}

bool TAMBLForm::SaveEverything()
{
    // All three steps are tried even when an earlier one fails; each failure is reported on its
    // own, and the result is false if any of them failed.
    bool ok = true;
    try {
        SaveConfiguration();
    } catch (const std::exception &e) {
        ReportFailure(QString::fromUtf8(e.what()));
        ok = false;
    }
    if (!local_->Tables().SaveFileTables()) {
        ReportFailure(QStringLiteral("Unable to write to %1").arg(QString::fromStdString(local_->Tables().Folder())));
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
    // Calling this more than once does nothing; the window starts hidden until its command shows
    // it.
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
    // Only the first show runs the startup steps; later restores from hidden or minimized skip
    // them.
    if (!firstShown_) {
        firstShown_ = true;
        FormFirstShow();
    }
}

void TAMBLForm::FormFirstShow()
{
    tools_->ShowUserTools();
    // The help entry is enabled only when its document exists in the program's data folder.
    w_.PersonhomeDocument_HelpMenuItem->setEnabled(FileSpecExists(ProgramDataFile("HomeManager.rtf")));
    if (splash_)
        splash_->close();
    if (ctx_->Settings.AutoRunBrowseConnect)
        w_.OpenConnectTableAction->trigger();
    // The configuration left the hint switch inverted: its command now brings
    // it back and shows or hides the hint window.
    CreateHintWindow();
    // The hint command is triggered at most once, and only when the configuration asked for it.
    if (std::exchange(hintRestorePending_, false))
        w_.HintInfoWindowAction->trigger();
    setAcceptDrops(true);
    if (!startAddress_.empty()) {
        // The connect waits until the event loop turns, so the window finishes showing first;
        // std::exchange empties the address, so it is used only once.
        QTimer::singleShot(0, this, [this] {
            const std::string address = std::exchange(startAddress_, std::string());
            w_.DirectInputConnectHostComboBox->setEditText(QString::fromStdString(address));
            session_->DirectInputConnectHostComboBoxKeyPress();
        });
    }
}

bool TAMBLForm::FormCloseQuery()
{
    // Each registered subsystem gets the chance to refuse the close.
    return ctx_->Lifecycle.MayClose();
}
void TAMBLForm::closeEvent(QCloseEvent *event)
{
    // Once FormClose has run, any later close is accepted without another round.
    if (closed_) {
        event->accept();
        return;
    }
    if (!closeConfirmed_) {
        if (!FormCloseQuery()) {
            event->ignore();
            return;
        }
        // Remembering the answer keeps the question from being asked again when the close is put
        // off by an engine wait.
        closeConfirmed_ = true;
    }
    if (ctx_->InsideEngineWait()) {
        // An engine call below this handler still uses the window: end its
        // wait and close once it has returned.
        remoteSession_->CancelWait();
        event->ignore();
        // The close is posted again on each turn of the event loop until no engine wait is active.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    FormClose();
    // Set only after FormClose has finished, so a close during shutdown starts the sequence again.
    closed_ = true;
    event->accept();
}

void TAMBLForm::FormClose()
{
    if (hintForm_) {
        // The hint window is allowed to close only now, as part of the main window's shutdown.
        hintForm_->SetMayClose(true);
        hintForm_->close();
    }
    // Saving the listing cache may take a while: the window goes first.
    if (ctx_->Switches.AutoSaveCache)
        hide();
    setWindowTitle(Text("正在断开连接"));
    SetApplicationTitle(Text("正在断开连接"));
    // The subsystems shut down before the save, so the files written reflect the state after the
    // connection has ended.
    ctx_->Lifecycle.ShutDown();
    // The result is not used: failures have already been reported and the close goes ahead anyway.
    SaveEverything();
    setWindowTitle(Text("正在释放内存"));
    SetApplicationTitle(Text("正在释放内存"));
}

void TAMBLForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags whose first URL is a local file are accepted.
    if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty() &&
        event->mimeData()->urls().front().isLocalFile())
        event->acceptProposedAction();
}

void TAMBLForm::dropEvent(QDropEvent *event)
{
    // Of a group of files only the first is taken; a rejection is silent.
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    // The file is handed over as if it were a command-line item.
    if (!urls.isEmpty() && urls.front().isLocalFile())
        AddCommandLineItem(urls.front().toLocalFile().toStdString());
}

void TAMBLForm::CreateWindowToolButtonClick()
{
    // The configuration is saved first so that the new instance reads the current settings; if the
    // save fails, no new instance starts.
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
    // The dialog edits the configuration's target directly; ApplySettings runs only when it is
    // accepted.
    TOptionsForm options(config_->Target(), this);
    if (options.exec() == QDialog::Accepted)
        ctx_->ApplySettings();
}

void TAMBLForm::ExitSystemActionExecute()
{
    close();
}

void TAMBLForm::HideWindowActionExecute()
{
    // Hiding needs the action to be visible, and the window shown and not minimized.
    if (w_.HideWindowAction->isVisible() && isVisible() && !isMinimized())
        hide();
}

void TAMBLForm::SetWindowCanBeShownAgain(bool can)
{
    w_.HideWindowAction->setVisible(can);
    w_.HideWindowAction->setEnabled(can);
}

void TAMBLForm::ShowWindowActionExecute()
{
    // A minimized window counts as present and is not shown again.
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
    // Any answer other than Yes, including closing the question, leaves the history as it is.
    if (AppDialogs().Ask(MessageKind::Information, windowTitle(), Text("确定要清除连接历史记录吗？"),
                         DialogButton::Yes | DialogButton::No) != DialogButton::Yes)
        return;
    QComboBox *box = w_.DirectInputConnectHostComboBox;
    const QString text = box->currentText();
    // Blocking the combo's signals keeps the clear and the refill of the text from acting like a
    // user edit.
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
    // The current row is copied only when it is also selected; otherwise nothing happens.
    if (!current.isValid() || !w_.FTPStatusMessage->selectionModel()->isRowSelected(current.row()))
        return;
    AppServices().SetClipboardText(statusModel_.MessageAt(current.row()));
}

namespace {

// Runs the command of whichever tested list has the keyboard focus.
void RunOnFocusedList(ListCommand command, std::initializer_list<TListView *> lists)
{
    // The lists are tested in the order given and the first with focus runs the command; when none
    // has focus, nothing happens.
    for (TListView *list : lists)
        if (list->hasListFocus()) {
            list->runCommand(command);
            return;
        }
}

}  // namespace

// Of all the menu's list commands, only select-all also covers the cache list.
void TAMBLForm::SelectAll1Click()
{
    RunOnFocusedList(
        ListCommand::SelectAll,
        {w_.FileListView, w_.FTPListView, w_.LayoutUploadListView, w_.LayoutDownloadListView, w_.FTPCacheListView});
}

void TAMBLForm::N7Click()
{
    // Inverting the selection applies only to the local and remote file lists.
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
    // The four view-mode commands cover the two file lists and the two transfer plans.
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
    // The document is opened in the program's own text viewer under the given title.
    editors_->ViewTextFile(ProgramDataFile("HomeManager.rtf"), "如何使用 Ambrel2000 维护个人主页");
}

void TAMBLForm::About_HelpMenuItemClick()
{
    // The about box runs as a modal dialog and is destroyed when this handler returns.
    TAboutBox about(this);
    about.exec();
}
