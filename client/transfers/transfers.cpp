/*
 * Connects the main window's transfer commands, drop targets and task-monitor list to
 * FileTransfers, the task rows, the background task registry and the scratch files. Attach creates
 * files_, with hooks that open the upload-mode dialog and write the status panel, then connects
 * the menu actions and sets up both list views and their popup menu. An event filter on the list
 * viewports shows hover text and hands drags and drops on the monitor to FileTransfers. MayClose
 * asks before quitting while tasks are unfinished, and ShutDown cancels and waits for them before
 * removing the scratch files.
 */
#include "client/transfers/transfers.h"

#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QTreeView>
#include <QWidget>
#include <cstdio>

#include "client/core/client_context.h"
#include "client/transfers/file_transfers.h"
#include "client/transfers/upload_mode_dialog.h"
#include "client/widgets/list_view.h"
#include "client/widgets/main_widgets.h"
#include "client/widgets/pane_rules.h"
#include "client/widgets/status_bar.h"
#include "common/platform/dialogs.h"
#include "common/platform/themed_icon.h"

Transfers::Transfers(ClientContext &context, RemoteSession &remote, QWidget *dialogParent, QObject *parent)
    : QObject(parent), ctx_(context), remote_(remote), dialogParent_(dialogParent)
{
    setObjectName(QStringLiteral("Transfers"));
    // The switch is read on each call, so toggling it affects the next state change without
    // rewiring.
    taskRows_.AutoClear = [this] { return ctx_.Switches.AutoClearTasks; };
}

Transfers::~Transfers() = default;

void Transfers::Attach(TaskPageWidgets &tasks, MenuCommands &menus, SwitchActions &switches, FrameWidgets &frame)
{
    taskPage_ = &tasks;
    frame_ = &frame;
    TransferHooks hooks;
    hooks.AskUploadMode = [this] {
        TUploadModeDialogForm dialog(dialogParent_);
        dialog.exec();
        return dialog.UploadModeResult();
    };
    hooks.PanelText = [this](const QString &text) { ShowPanelText(text); };
    // The drop and command handlers below dereference files_, so they work only after this line
    // has run.
    files_ = std::make_unique<FileTransfers>(ctx_, remote_, taskRows_, std::move(hooks));
    files_->Caption = dialogParent_->windowTitle();

    ServeDownload(menus.DownloadAction);
    ServeUpload(menus.UploadAction);
    taskRows_.IconLookup = [this](int index) {
        return ctx_.FileTypes.IconImage ? ctx_.FileTypes.IconImage(index) : QIcon();
    };
    menus.ClearProcessStatusListViewAction->setEnabled(true);
    connect(menus.ClearProcessStatusListViewAction, &QAction::triggered, this,
            &Transfers::ClearProcessStatusListViewActionExecute);
    SetUpTaskMonitor(switches);
}

void Transfers::Serve(QAction *action, const std::function<void()> &command)
{
    // A missing action is skipped, which leaves that command unwired.
    if (action == nullptr)
        return;
    action->setEnabled(true);
    connect(action, &QAction::triggered, this, command);
}

void Transfers::ServeDownload(QAction *action)
{
    // files_ is read when the action fires, not when it is connected.
    Serve(action, [this] { files_->DownloadSelected(); });
}

void Transfers::ServeUpload(QAction *action)
{
    Serve(action, [this] { files_->UploadSelected(); });
}

void Transfers::ServeDownloadAndRun(QAction *action)
{
    Serve(action, [this] { files_->DownloadAndRun(); });
}

void Transfers::RemoteDropped(DragSource source, const QString &directory)
{
    files_->Drop(DropTarget::RemoteTree, source, directory.toStdString());
}

void Transfers::LocalDropped(DragSource source, const QString &folder)
{
    files_->Drop(DropTarget::LocalTree, source, folder.toStdString());
}

void Transfers::SetUpTaskMonitor(SwitchActions &switches)
{
    TListView *list = taskPage_->ProcessStatusListView;
    // The report and icon views both show this one model.
    list->setModel(&taskRows_);
    taskRows_.StateIcon = [](int state) {
        switch (state) {
        case TaskMonitorModel::Running: return ThemedIcon("media-playback-start");
        case TaskMonitorModel::Finished: return ThemedIcon("dialog-ok");
        default: return ThemedIcon("media-playback-pause");
        }
    };
    list->reportView()->header()->hide();
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(list->reportView()), static_cast<QAbstractItemView *>(list->iconView())}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setAcceptDrops(true);
        view->setDragDropMode(QAbstractItemView::DropOnly);
        view->setMouseTracking(true);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The filter sits on the viewport, so eventFilter finds the view through the watched
        // object's parent.
        view->viewport()->installEventFilter(this);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &at) { taskPopup_->popup(view->viewport()->mapToGlobal(at)); });
    }
    auto *clearSelected = new QAction(QStringLiteral("清除已经选中的任务"), list);
    clearSelected->setObjectName(QStringLiteral("ClearSelectedProcessStatusListViewAction"));
    clearSelected->setShortcut(QKeySequence::Delete);
    // Delete only fires while the focus is inside the list, so it does not take the key from other
    // widgets.
    clearSelected->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    list->addAction(clearSelected);
    connect(clearSelected, &QAction::triggered, this, &Transfers::ClearSelectedProcessStatusListViewActionExecute);

    // clearSelected is added to the popup as well, so it keeps one shortcut and one handler.
    taskPopup_ = new QMenu(list);
    taskPopup_->setObjectName(QStringLiteral("ProcessStatusPopupMenu"));
    auto *clearAll = taskPopup_->addAction(QStringLiteral("清空文件操作状态列表"));
    connect(clearAll, &QAction::triggered, this, &Transfers::ClearProcessStatusListViewActionExecute);
    taskPopup_->addAction(clearSelected);
    if (switches.AutoClearProcessStatusAction)
        taskPopup_->addAction(switches.AutoClearProcessStatusAction);
    taskPopup_->addSeparator();
    for (int style : {TListView::LargeIcon, TListView::List, TListView::SmallIcon, TListView::Report})
        taskPopup_->addAction(list->viewStyleAction(style));
}

void Transfers::ShowPanelText(const QString &text)
{
    if (frame_ && frame_->StatusBar)
        frame_->StatusBar->setPanelText(TStatusBar::InfoPanel, text);
}

void Transfers::ClearProcessStatusListViewActionExecute()
{
    // The list is cleared only while a session is open.
    if (ctx_.Session.SessionOpen)
        taskRows_.Clear();
}

void Transfers::ClearSelectedProcessStatusListViewActionExecute()
{
    if (!taskPage_)
        return;
    std::vector<int> rows;
    // selectedRows gives one index per selected row; RemoveRowsAt drops positions that are out of
    // range or repeated.
    for (const QModelIndex &index : taskPage_->ProcessStatusListView->selectionModel()->selectedRows())
        rows.push_back(index.row());
    taskRows_.RemoveRowsAt(std::move(rows));
}

bool Transfers::eventFilter(QObject *watched, QEvent *event)
{
    // Anything that is not the viewport of an item view, or an event that comes before Attach,
    // goes to the default handling.
    auto *view = qobject_cast<QAbstractItemView *>(watched->parent());
    if (view == nullptr || files_ == nullptr)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QModelIndex at = view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        // Over no row, -1 makes HoverText show the task count instead.
        ShowPanelText(taskRows_.HoverText(at.isValid() ? at.row() : -1));
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        const DropAction action = ActionForDrop(DropTarget::TaskMonitor, DragSourceOf(drag->mimeData()));
        // A drag is accepted only when the drop on the monitor maps to a command and no command is
        // busy.
        if (action.Run != DropAction::Command::None && !ctx_.Session.CommandBusy)
            drag->acceptProposedAction();
        else
            drag->ignore();
        // Returning true keeps the view's own drop handling from running, since the views are
        // drop-only.
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        drop->acceptProposedAction();
        // The task monitor has no directory of its own, so an empty one is passed.
        files_->Drop(DropTarget::TaskMonitor, DragSourceOf(drop->mimeData()), std::string());
        return true;
    }
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

bool Transfers::MayClose()
{
    // With no tasks, or every task done and not running, the window closes without a question.
    if (tasks_.AllTasksFinished())
        return true;
    const QString text = QString::fromUtf8("发现正在运做的异步FTP线程！！！！\n异步线程数：") +
        QString::number(tasks_.RunningTaskCount()) +
        QString::fromUtf8("\n在未接到异步线程的成功信息前，该程序将会处于禁止退出状态！\n"
                          "另外，如果要保证FTP传输数据的正确性，请在Ambrel2000未给出成功信息前保证网络的畅通\n"
                          "确定要终止它们码？");
    // No is the default button, so the window stays open unless the user picks Yes.
    return AppDialogs().Ask(MessageKind::Warning, dialogParent_->windowTitle(), text,
                            DialogButton::Yes | DialogButton::No, DialogButton::No) == DialogButton::Yes;
}

void Transfers::ShutDown()
{
    // The window is closing: what goes wrong now goes to the process's error
    // output, where it outlives the status list.
    // Background workers use the session's settings and report to the
    // window: they end before anything of it goes away.
    tasks_.CancelAllAndWait([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    // Once every worker has been joined, clearing cannot fail unless a task is somehow still
    // running, which is then reported.
    if (!tasks_.ClearAsyncTasks())
        std::fprintf(stderr, "AMBL2000: background tasks still running at exit\n");
    if (!scratch_.RemoveAll())
        std::fprintf(stderr, "AMBL2000: the scratch files could not be removed\n");
}
