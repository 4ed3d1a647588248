/*
 * Runs the remote file pane. RemoteListModel shows the browser's rows in the list view, and a
 * RemoteNavigator keeps the directory tree. The browser's callbacks reset the model, grow the
 * tree, drive the busy animation and prune removed directories. Actions, clicks, keys, hovers and
 * drops arrive through slots and eventFilter. Each is checked against ctx_.Session, mostly
 * SessionOpen and CommandBusy, before it calls RemoteSession. The selection lives in the view and
 * is copied into each row's Selected flag by TakeSelection before commands read it. Texts and
 * drops leave through the StatusMessage, HintMessage and Dropped signals.
 */
#include "client/session/remote_pane.h"

#include "client/widgets/busy_animation.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>

#include "client/core/client_context.h"
#include "client/core/session_state.h"
#include "client/remote/permission_mode.h"
#include "client/remote/remote_paths.h"
#include "client/remote/remote_session.h"
#include "client/session/file_propertiy_form.h"
#include "client/session/remote_navigator.h"
#include "client/widgets/list_view.h"
#include "client/widgets/main_widgets.h"
#include "common/mask.h"
#include "common/platform/dialogs.h"
#include "common/platform/services.h"

namespace {

QString Text(const std::string &s)
{
    return QString::fromStdString(s);
}

// Only these rows (in ascending order) are selected. Runs of neighbouring
// rows become one range each: the files of a large listing are one run.
void SelectRowList(TListView &list, const std::vector<int> &rows)
{
    QAbstractItemModel *model = list.model();
    QItemSelectionModel *selectionModel = list.selectionModel();
    if (!model || !selectionModel)
        return;
    QItemSelection selection;
    const int lastColumn = model->columnCount() - 1;
    for (size_t i = 0; i < rows.size();) {
        size_t end = i + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        selection.select(model->index(rows[i], 0), model->index(rows[end - 1], lastColumn));
        i = end;
    }
    selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
}

}  // namespace

RemoteListModel::RemoteListModel(RemoteBrowser &browser, QObject *parent)
    : QAbstractTableModel(parent), browser_(browser),
      folderIcon_(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
      fileIcon_(QApplication::style()->standardIcon(QStyle::SP_FileIcon))
{ }

int RemoteListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: child indexes have no rows, and the row count follows browser_.Rows directly.
    return parent.isValid() ? 0 : static_cast<int>(browser_.Rows.size());
}

int RemoteListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant RemoteListModel::data(const QModelIndex &index, int role) const
{
    // Guards against a view asking for a row before the model has been reset after the rows
    // shrank.
    if (!index.isValid() || index.row() >= static_cast<int>(browser_.Rows.size()))
        return {};
    const RemoteRow &row = browser_.Rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case 0: return QString::fromStdString(row.Name);
        // The size column shows the raw byte count, right-aligned through TextAlignmentRole.
        case 1: return QString::number(row.Size);
        case 2: return QString::fromStdString(row.Attributes);
        default: return QString::fromStdString(row.DateText());
        }
    case Qt::DecorationRole:
        if (index.column() != 0)
            return {};
        if (row.IsDirectory)
            return folderIcon_;
        // Asked only for the rows being drawn, so a large listing costs nothing here.
        return FileIcon ? FileIcon(row.Name) : fileIcon_;
    case Qt::TextAlignmentRole:
        if (index.column() == 1)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        // Cached rows are drawn with the disabled text brush.
        if (row.Cached)
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    default: return {};
    }
}

QVariant RemoteListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const titles[] = {"名字", "大小", "属性", "时间"};
    return section >= 0 && section < 4 ? QString::fromUtf8(titles[section]) : QVariant();
}

Qt::ItemFlags RemoteListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    // Only the name column can be edited, and only while MayEdit allows it. Because edit triggers
    // are off in the views, the only way in is the rename command's explicit edit call.
    if (index.column() == 0 && MayEdit && MayEdit())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool RemoteListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // A refused or failed rename returns false and changes nothing, so the view keeps showing the
    // name in browser_.Rows.
    if (role != Qt::EditRole || !index.isValid() || index.column() != 0 ||
        index.row() >= static_cast<int>(browser_.Rows.size()) || !Rename)
        return false;
    if (!Rename(index.row(), value.toString().toStdString()))
        return false;
    emit dataChanged(index, index);
    return true;
}

void RemoteListModel::Reset()
{
    // The rows live in the browser, so an empty reset pair is enough to make every view re-read
    // them.
    beginResetModel();
    endResetModel();
}

// Matches against each row's display text in column 0, so the mask is applied to the names as
// shown.
void SelectRowsByMask(TListView &list, const std::string &mask)
{
    QAbstractItemModel *model = list.model();
    if (!model)
        return;
    std::vector<int> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (MatchMask(true, mask, model->index(row, 0).data().toString().toStdString()))
            rows.push_back(row);
    }
    SelectRowList(list, rows);
}

RemotePane::RemotePane(ClientContext &context, RemoteSession &remote, RemotePaneWidgets &widgets, QObject *parent)
    : QObject(parent), ctx_(context), remote_(remote), w_(widgets), browser_(remote.Browser()),
      model_(new RemoteListModel(browser_, this)), actions_(CommandCount, nullptr)
{
    setObjectName(QStringLiteral("RemotePane"));
    browser_.Log = [this](int kind, const std::string &text) { ctx_.LogStatus(kind, QString::fromStdString(text)); };
    // A model reset drops the view's selection, so ListSelectionChanged then clears every row's
    // Selected flag and refreshes the texts.
    browser_.RowsChanged = [this] {
        model_->Reset();
        ListSelectionChanged();
    };
    browser_.Listed = [this](const std::string &dir, const std::vector<std::string> &names) {
        FollowNavigator(dir, names);
    };
    // The busy animation runs while the server sends a listing.
    browser_.ListRunning = [this](bool running) {
        // Without a busy_ animation the callback does nothing.
        if (busy_ == nullptr)
            return;
        if (running)
            busy_->ShowBusyAnimation(BusyKind::SearchFolder);
        else
            busy_->HideBusyAnimation();
    };
    // The tree is pruned only while the navigator switch is on.
    browser_.DirectoryRemoved = [this](const std::string &dir) {
        if (ctx_.Switches.ShowFTPDirTree)
            navigator_->Removed(dir);
    };
    model_->MayEdit = [this] { return ctx_.Session.SessionOpen && !ctx_.Session.CommandBusy; };
    model_->Rename = [this](int row, const std::string &name) { return FTPListViewEdited(row, name); };

    // An existing QStandardItemModel on the tree view is reused. Otherwise the pane makes its own,
    // since the navigator needs a model even without a tree view.
    treeModel_ = w_.FTPTreeView ? qobject_cast<QStandardItemModel *>(w_.FTPTreeView->model()) : nullptr;
    if (!treeModel_) {
        treeModel_ = new QStandardItemModel(this);
        if (w_.FTPTreeView)
            w_.FTPTreeView->setModel(treeModel_);
    }
    navigator_ = new RemoteNavigator(*treeModel_, this);
    navigator_->IgnoreCase = ctx_.Settings.RemoteIgnoreCase;
    // Case folding follows the settings each time they change.
    connect(&ctx_, &ClientContext::SettingsChanged, this,
            [this] { navigator_->IgnoreCase = ctx_.Settings.RemoteIgnoreCase; });

    if (w_.FTPListView)
        w_.FTPListView->setModel(model_);
    // The order matters: menus, toolbar and captions index actions_, so the actions come first.
    // ConnectViews needs popup_, the model set on the list, and the tree model.
    BuildActions();
    BuildMenus();
    BuildToolBar();
    ConnectViews();
    UpdateViewStyleCaption();
    ResetView();
}

RemotePane::~RemotePane() = default;

// Each action is stored at its Command index in actions_, which was sized to CommandCount. A
// shortcut is registered only when both a key and the list view exist.
QAction *RemotePane::NewAction(Command command, const char *name, const QString &text, const QKeySequence &key)
{
    auto *action = new QAction(text, w_.FTPListView ? static_cast<QObject *>(w_.FTPListView) : this);
    action->setObjectName(QLatin1String(name));
    if (!key.isEmpty() && w_.FTPListView)
        w_.FTPListView->addViewShortcut(action, key);
    actions_[command] = action;
    return action;
}

void RemotePane::BuildActions()
{
    auto bind = [this](QAction *action, void (RemotePane::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    // With exactly one selected row, its index is the pointer's offset into browser_.Rows. With
    // none, -1 makes FTPListViewDblClick ask for a directory. With several, nothing happens.
    connect(NewAction(GoToSelected, "SetSelectedDir_FTPListviewPopMenuItem", QStringLiteral("到选中目录")),
            &QAction::triggered, this, [this] {
                const std::vector<const RemoteRow *> rows = SelectedRows();
                int row = -1;
                if (rows.size() == 1)
                    row = static_cast<int>(rows.front() - browser_.Rows.data());
                if (rows.size() <= 1)
                    FTPListViewDblClick(row);
            });
    bind(NewAction(Up, "MoveUp_FTPListviewPopMenuItem", QStringLiteral("到上级目录"), Qt::Key_Backspace),
         &RemotePane::FTPListviewUpMoveToolButtonClick);
    bind(NewAction(Refresh, "Refresh_FTPListviewPopMenuItem", QStringLiteral("刷新目录"), Qt::Key_F5),
         &RemotePane::FTPListViewRefreshToolButtonClick);
    bind(NewAction(SetCurrentDir, "SetCurrentdir_FTPListviewPopMenuItem", QStringLiteral("设置当前目录")),
         &RemotePane::FTPListViewSetDirectoryToolButtonClick);
    bind(NewAction(SelectFiles, "SelectAll_FTPListviewPopMenuItem", QStringLiteral("全部选中  ( F7 ) .."), Qt::Key_F7),
         &RemotePane::SelectAll_FTPListviewPopMenuItemClick);
    bind(NewAction(InvertSelection, "ReverseSelectAll_FTPListviewPopMenuItem", QStringLiteral("反向选择")),
         &RemotePane::ReverseSelectAll_FTPListviewPopMenuItemClick);
    bind(NewAction(ViewStyle, "FTPListviewStyleToolButton", QString(), Qt::Key_F12),
         &RemotePane::FTPListviewStyleToolButtonClick);
    bind(NewAction(TotalSize, "CalcSelFileSize_FTPListviewPopMenuItem", QStringLiteral("计算选中文件的总和")),
         &RemotePane::CalcSelFileSize_FTPListviewPopMenuItemClick);
    bind(NewAction(Delete, "Delete_FTPListviewPopMenuItem", QStringLiteral("删除"), Qt::Key_Delete),
         &RemotePane::FTPListviewDeleteToolButtonClick);
    bind(NewAction(CreateDir, "CreateDir_FTPListviewPopMenuItem", QStringLiteral("建立目录")),
         &RemotePane::FTPListViewCreateDirToolButtonClick);
    bind(NewAction(Rename, "ReName_FTPListviewPopMenuItem", QStringLiteral("改名"), Qt::Key_F2),
         &RemotePane::FTPListviewRenameToolButtonClick);
    bind(NewAction(Properties, "FTPFilePropertiyAction", QStringLiteral("属性...")),
         &RemotePane::FTPFilePropertiyActionExecute);
    // Carried out by the transfers, which connect them.
    NewAction(Download, "Download_FTPListviewPopMenuItem", QStringLiteral("下载"));
    NewAction(RecursiveDownload, "SyncDownload_FTPListviewPopMenuItem", QStringLiteral("同步下载..."));
    NewAction(AddToDownloadPlan, "AddToLayout_FTPListviewPopMenuItem", QStringLiteral("添加到规划下载"));
    NewAction(EditText, "EditText_FTPListviewPopMenuItem", QStringLiteral("编辑文本文件"));
    NewAction(CreateText, "CreateText_FTPListviewPopMenuItem", QStringLiteral("新文本文件"));
    NewAction(View, "View_FTPListviewPopMenuItem", QStringLiteral("查看 .."));
    NewAction(Run, "Run_FTPListviewPopMenuItem", QStringLiteral("运行 .."));
    NewAction(WebBrowse, "WebBrowse_FTPListviewPopMenuItem", QStringLiteral("浏览器打开 .."));
    actions_[Up]->setIconText(QStringLiteral("上移"));
    actions_[Up]->setToolTip(QStringLiteral("到上级目录"));
    actions_[Refresh]->setIconText(QStringLiteral("刷新"));
    actions_[SetCurrentDir]->setIconText(QStringLiteral("转到"));
    actions_[Delete]->setToolTip(QStringLiteral("FTP 删除已经选中的文件"));
    actions_[CreateDir]->setIconText(QStringLiteral("建立"));
    actions_[CreateDir]->setToolTip(QStringLiteral("新建 FTP 目录"));
    actions_[Rename]->setToolTip(QStringLiteral("FTP 文件改名"));
    // Ties the list view's built-in commands to the same actions, so both routes run one handler.
    if (TListView *list = w_.FTPListView) {
        list->registerCommand(ListCommand::SelectAll, actions_[SelectFiles]);
        list->registerCommand(ListCommand::InvertSelection, actions_[InvertSelection]);
        list->registerCommand(ListCommand::Refresh, actions_[Refresh]);
        list->registerCommand(ListCommand::CalcSelectedSize, actions_[TotalSize]);
    }
}

void RemotePane::BuildMenus()
{
    QWidget *owner = w_.FTPListView;
    popup_ = new QMenu(owner);
    popup_->setObjectName(QStringLiteral("FTPListviewPopMenu"));
    for (Command command : {AddToDownloadPlan, Download, RecursiveDownload})
        popup_->addAction(actions_[command]);
    popup_->addSeparator();
    for (Command command : {View, EditText, CreateText, Run, WebBrowse})
        popup_->addAction(actions_[command]);
    popup_->addSeparator();
    for (Command command : {GoToSelected, Up, Refresh, SetCurrentDir})
        popup_->addAction(actions_[command]);
    popup_->addSeparator();
    for (Command command : {Delete, CreateDir, Rename, Properties})
        popup_->addAction(actions_[command]);
    popup_->addSeparator();
    for (Command command : {TotalSize, SelectFiles, InvertSelection})
        popup_->addAction(actions_[command]);
    if (TListView *list = w_.FTPListView) {
        popup_->addSeparator();
        for (int code : {TListView::LargeIcon, TListView::SmallIcon, TListView::List, TListView::Report})
            popup_->addAction(list->viewStyleAction(code));
    }
    connect(popup_, &QMenu::aboutToShow, this, &RemotePane::FTPListViewPopupMenuPopup);

    if (w_.FTPTreeView == nullptr)
        return;  // no navigator tree, so no menu of its own
    treePopup_ = new QMenu(w_.FTPTreeView);
    treePopup_->setObjectName(QStringLiteral("FTPTreeViewPopMenu"));
    auto add = [this](const char *name, const char *text, void (RemotePane::*handler)()) {
        QAction *action = treePopup_->addAction(QString::fromUtf8(text));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    add("ExtractAll_FTPTreeViewPopMenuItem", "展开所有...", &RemotePane::ExtractAll_FTPTreeViewPopMenuItemClick);
    add("ShrinkAll_FTPTreeViewPopMenuItem", "收缩...", &RemotePane::ShrinkAll_FTPTreeViewPopMenuItemClick);
    add("ClearAll_FTPTreeViewPopMenuItem", "清除所有...", &RemotePane::ClearAll_FTPTreeViewPopMenuItemClick);
}

void RemotePane::BuildToolBar()
{
    QToolBar *bar = w_.FTPListViewToolBar;
    if (!bar)
        return;
    for (Command command : {Up, Refresh, SetCurrentDir, Delete, CreateDir, Rename, ViewStyle})
        bar->addAction(actions_[command]);
    // The up button is filtered for mouse moves, so hovering it can show the hint or the tooltip
    // text.
    upButton_ = bar->widgetForAction(actions_[Up]);
    if (upButton_) {
        upButton_->setMouseTracking(true);
        upButton_->installEventFilter(this);
    }
}

void RemotePane::ConnectViews()
{
    if (TListView *list = w_.FTPListView) {
        for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(list->reportView()),
                                        static_cast<QAbstractItemView *>(list->iconView())}) {
            // Editing starts only from the rename command; drags both leave and enter the views.
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            view->setEditTriggers(QAbstractItemView::NoEditTriggers);
            view->setDragEnabled(true);
            view->setAcceptDrops(true);
            view->setDragDropMode(QAbstractItemView::DragDrop);
            view->setMouseTracking(true);
            view->setContextMenuPolicy(Qt::CustomContextMenu);
            view->installEventFilter(this);
            // Both the view and its viewport are filtered: mouse events land on the viewport,
            // whose parent eventFilter takes as the view.
            view->viewport()->installEventFilter(this);
            connect(view, &QAbstractItemView::doubleClicked, this,
                    [this](const QModelIndex &index) { FTPListViewDblClick(index.row()); });
            connect(view, &QAbstractItemView::clicked, this,
                    [this](const QModelIndex &index) { FTPListViewClick(index.row()); });
            connect(view, &QWidget::customContextMenuRequested, this,
                    [this, view](const QPoint &pos) { popup_->popup(view->viewport()->mapToGlobal(pos)); });
        }
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &RemotePane::ListSelectionChanged);
        connect(list, &TListView::viewStyleChanged, this, &RemotePane::UpdateViewStyleCaption);
    }
    if (QTreeView *tree = w_.FTPTreeView) {
        tree->setAcceptDrops(true);
        tree->setMouseTracking(true);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        tree->viewport()->installEventFilter(this);
        // Fires also when the pane moves the tree itself; FTPTreeViewChange tells the two apart
        // with followingNavigator_.
        connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex &current) { FTPTreeViewChange(current); });
        connect(tree, &QWidget::customContextMenuRequested, this,
                [this, tree](const QPoint &pos) { treePopup_->popup(tree->viewport()->mapToGlobal(pos)); });
    }
}

QWidget *RemotePane::DialogParent() const
{
    return w_.FTPListView ? w_.FTPListView->window() : nullptr;
}

TRemoteSessionMarks RemotePane::Marks() const
{
    // The third mark says whether the current remote directory is the root.
    return {ctx_.Session.SessionOpen, ctx_.Session.CommandBusy, IsRemoteRootPath(ctx_.Session.CurrentRemoteDir)};
}

// The list stays enabled while empty, so that its view-style commands and
// focus work before a connection; every remote command checks the session.
void RemotePane::ResetView()
{
    browser_.Clear();
    navigator_->Clear();
}

void RemotePane::EnableView()
{
    if (w_.FTPListView)
        w_.FTPListView->setEnabled(true);
}

// Every flag is cleared first, so rows the view no longer selects end up unselected. Without a
// list view, every row ends unselected. Indexes beyond the rows are skipped.
void RemotePane::TakeSelection()
{
    for (RemoteRow &row : browser_.Rows)
        row.Selected = false;
    if (!w_.FTPListView || !w_.FTPListView->selectionModel())
        return;
    for (const QModelIndex &index : w_.FTPListView->selectionModel()->selectedRows())
        if (index.row() < static_cast<int>(browser_.Rows.size()))
            browser_.Rows[static_cast<size_t>(index.row())].Selected = true;
}

// The pointers point into browser_.Rows and hold only until the rows change.
std::vector<const RemoteRow *> RemotePane::SelectedRows()
{
    TakeSelection();
    std::vector<const RemoteRow *> rows;
    for (const RemoteRow &row : browser_.Rows)
        if (row.Selected)
            rows.push_back(&row);
    return rows;
}

void RemotePane::SelectRows(const std::vector<int> &rows)
{
    if (w_.FTPListView)
        SelectRowList(*w_.FTPListView, rows);
}

void RemotePane::SelectRemoteRows(const std::string &mask)
{
    // Without a list view the mask is applied to the row flags directly.
    if (w_.FTPListView)
        SelectRowsByMask(*w_.FTPListView, mask);
    else
        for (RemoteRow &row : browser_.Rows)
            row.Selected = MatchMask(true, mask, row.Name);
}

void RemotePane::FTPListViewDblClick(int row)
{
    // Row -1, meaning empty space, asks for a directory to go to. A directory row changes into it,
    // and a file row triggers the Run action, which this pane does not handle.
    if (ctx_.Session.CommandBusy || !ctx_.Session.SessionOpen || row >= static_cast<int>(browser_.Rows.size()))
        return;
    if (row < 0) {
        FTPListViewSetDirectoryToolButtonClick();
        return;
    }
    const RemoteRow &entry = browser_.Rows[static_cast<size_t>(row)];
    if (entry.IsDirectory)
        remote_.ChangeFolder(entry.Name, true, false);
    else
        actions_[Run]->trigger();
}

void RemotePane::FTPListViewClick(int row)
{
    // A single click opens a directory only with the AllowClick switch on, and only when the whole
    // selection is that one directory.
    if (!ctx_.Switches.AllowClick || row < 0 || row >= static_cast<int>(browser_.Rows.size()))
        return;
    const std::vector<const RemoteRow *> rows = SelectedRows();
    if (rows.size() == 1 && rows.front()->IsDirectory && !ctx_.Session.CommandBusy && ctx_.Session.SessionOpen)
        remote_.ChangeFolder(rows.front()->Name, true, false);
}

void RemotePane::FTPListviewUpMoveToolButtonClick()
{
    // Nothing is done at the remote root, where ".." would lead nowhere.
    if (ctx_.Session.SessionOpen && !IsRemoteRootPath(ctx_.Session.CurrentRemoteDir))
        remote_.ChangeFolder("..", true, false);
}

void RemotePane::FTPListViewRefreshToolButtonClick()
{
    if (!ctx_.Session.SessionOpen || ctx_.Session.CommandBusy)
        return;
    // The current directory's cached listing is dropped before the listing is asked for again.
    remote_.Cache().DropCachedListing(ctx_.Session.CurrentRemoteDir);
    remote_.List();
}

void RemotePane::FTPListViewSetDirectoryToolButtonClick()
{
    if (!ctx_.Session.SessionOpen || ctx_.Session.CommandBusy)
        return;
    // The prompt starts with the current directory. Cancel, or text that is blank after trimming,
    // changes nothing.
    const QString current = Text(ctx_.Session.CurrentRemoteDir);
    QString typed = current;
    if (!AppDialogs().InputText(QStringLiteral("请输入FTP服务定位的目录！"),
                                QStringLiteral("Current FTP Dir:") + current, typed))
        return;
    typed = typed.trimmed();
    if (!typed.isEmpty())
        remote_.ChangeFolder(typed.toStdString(), true, false);
}

void RemotePane::SelectAll_FTPListviewPopMenuItemClick()
{
    // Only files are selected; directories are left out on purpose.
    std::vector<int> files;
    for (size_t i = 0; i < browser_.Rows.size(); ++i)
        if (!browser_.Rows[i].IsDirectory)
            files.push_back(static_cast<int>(i));
    SelectRows(files);
}

void RemotePane::ReverseSelectAll_FTPListviewPopMenuItemClick()
{
    // Unselected files become the selection, so directories always end up unselected.
    TakeSelection();
    std::vector<int> files;
    for (size_t i = 0; i < browser_.Rows.size(); ++i)
        if (!browser_.Rows[i].IsDirectory && !browser_.Rows[i].Selected)
            files.push_back(static_cast<int>(i));
    SelectRows(files);
}

void RemotePane::FTPListviewStyleToolButtonClick()
{
    if (!w_.FTPListView)
        return;
    // NextViewStyle picks the style after the current one; the caption follows through the
    // viewStyleChanged connection.
    const auto current = static_cast<ListViewStyle>(w_.FTPListView->viewStyle());
    w_.FTPListView->setViewStyle(static_cast<int>(NextViewStyle(current)));
}

void RemotePane::UpdateViewStyleCaption()
{
    if (w_.FTPListView)
        actions_[ViewStyle]->setText(ViewStyleButtonCaption(static_cast<ListViewStyle>(w_.FTPListView->viewStyle())));
}

void RemotePane::CalcSelFileSize_FTPListviewPopMenuItemClick()
{
    const std::vector<const RemoteRow *> rows = SelectedRows();
    // With nothing selected no dialog is shown.
    if (rows.empty())
        return;
    AppDialogs().Inform(MessageKind::Information, QStringLiteral("Ambrel2000"), SelectionSizeMessage(rows));
}

void RemotePane::FTPListviewDeleteToolButtonClick()
{
    if (!ctx_.Session.SessionOpen || ctx_.Session.CommandBusy || browser_.Rows.empty())
        return;
    TakeSelection();
    // TakeSelection refreshed the flags that SelectedCount counts, so the number asked about
    // matches the view.
    const int count = browser_.SelectedCount();
    if (count == 0)
        return;
    const QString question = QStringLiteral("确定要删除所选中的这 %1 个对象码？").arg(count);
    if (AppDialogs().Ask(MessageKind::Information, QStringLiteral("Ambrel2000"), question,
                         DialogButton::Yes | DialogButton::No) != DialogButton::Yes)
        return;
    // Runs only after the user answers Yes.
    remote_.DeleteSelection();
}

void RemotePane::FTPListViewCreateDirToolButtonClick()
{
    if (!ctx_.Session.SessionOpen || ctx_.Session.CommandBusy)
        return;
    QString name;
    if (!AppDialogs().InputText(QStringLiteral("请输入新的FTP目录名字"), QStringLiteral("Please Input New Direcotry"),
                                name))
        return;
    // A failed MakePath leaves the listing alone; on success the cache is dropped and the
    // directory is listed again, so the new directory shows.
    if (!remote_.MakePath(name.toStdString()))
        return;
    remote_.Cache().DropCachedListing(ctx_.Session.CurrentRemoteDir);
    remote_.List();
}

void RemotePane::FTPListviewRenameToolButtonClick()
{
    if (!w_.FTPListView || !ctx_.Session.SessionOpen || ctx_.Session.CommandBusy)
        return;
    // Renaming needs exactly one selected row.
    const QModelIndexList selected = w_.FTPListView->selectionModel()->selectedRows();
    if (selected.size() != 1)
        return;
    // The editor opens in whichever view is current. The typed name comes back through setData,
    // the Rename hook and FTPListViewEdited.
    QAbstractItemView *view = w_.FTPListView->currentView();
    view->setCurrentIndex(selected.front());
    view->edit(selected.front());
}

std::vector<std::string> RemotePane::ListedNames() const
{
    // Every entry of the listing, also those the list mask hides.
    std::vector<std::string> names;
    // Today's date is passed to the parser for listing lines that carry no year.
    const TListingDate today = TodayListingDate();
    TFTP_FileData entry;
    for (const std::string &line : browser_.RawLines()) {
        if (!IsDirectoryLine(line) && !IsFileLine(line) && !IsLinkLine(line))
            continue;
        ParseListingLine(line, entry, today);
        if (!entry.Name.empty())
            names.push_back(entry.Name);
    }
    // The row names are added as well, so a name may appear twice; the list serves only as the set
    // that CheckRemoteRename checks against.
    for (const RemoteRow &row : browser_.Rows)
        names.push_back(row.Name);
    return names;
}

bool RemotePane::FTPListViewEdited(int row, const std::string &newName)
{
    if (row < 0 || row >= static_cast<int>(browser_.Rows.size()))
        return false;
    TakeSelection();
    // Only a file that is the one selected row may be renamed; directories are refused.
    const bool renamable = !ctx_.Session.CommandBusy && ctx_.Session.SessionOpen &&
        !browser_.Rows[static_cast<size_t>(row)].IsDirectory && browser_.SelectedCount() == 1 &&
        browser_.Rows[static_cast<size_t>(row)].Selected;
    // The row is deselected whether or not the rename goes ahead.
    if (w_.FTPListView)
        w_.FTPListView->selectionModel()->select(model_->index(row, 0),
                                                 QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    if (!renamable)
        return false;
    return Renamed(static_cast<size_t>(row), newName);
}

bool RemotePane::Renamed(size_t row, const std::string &newName)
{
    // The old name is copied before anything else runs, so later changes to the rows do not affect
    // it.
    const std::string old = browser_.Rows[row].Name;
    // Unchanged and refused names return false, so the editor's text is dropped and the old name
    // stays in view.
    switch (CheckRemoteRename(old, ListedNames(), newName, ctx_.Settings.RemoteIgnoreCase)) {
    case RenameCheck::Unchanged: return false;
    case RenameCheck::Invalid:
        AppDialogs().Inform(MessageKind::Warning, QStringLiteral("Ambrel2000"),
                            QStringLiteral("“%1” 不是有效的文件名").arg(Text(newName)));
        return false;
    case RenameCheck::Exists:
        AppDialogs().Inform(MessageKind::Warning, QStringLiteral("Ambrel2000"),
                            QStringLiteral("“%1” 已经存在，没有改名").arg(Text(newName)));
        return false;
    case RenameCheck::Accept: break;
    }
    // A refusal is logged by the failure handler; the old name comes back.
    return remote_.Rename(old, newName).Ok();
}

void RemotePane::FTPFilePropertiyActionExecute()
{
    // The lambda gives an empty name unless the session is open and idle and exactly one file is
    // selected.
    auto oneFile = [this] {
        const std::vector<const RemoteRow *> rows = SelectedRows();
        return ctx_.Session.SessionOpen && !ctx_.Session.CommandBusy && rows.size() == 1 && !rows.front()->IsDirectory
            ? rows.front()->Name
            : std::string();
    };
    if (oneFile().empty())
        return;
    // -1 is the dialog's answer for Cancel or close, and it skips the chmod.
    const int mode = AskPermissionMode(DialogParent());
    // The dialog's own event loop may have changed the pane.
    const std::string name = oneFile();
    if (mode == -1 || name.empty())
        return;
    remote_.Chmod(name, mode);  // a refusal is logged by the failure handler as "DoCommand failed"
}

void RemotePane::FTPListViewPopupMenuPopup()
{
    // The captions and visibility come from RemoteMenuState, computed from the live selection and
    // the session marks each time the menu opens.
    const TRemoteMenuState state = RemoteMenuState(SelectedRows(), Marks(), IsTextFile);
    auto show = [this](Command command, bool visible) { actions_[command]->setVisible(visible); };
    show(Download, state.Download);
    actions_[Download]->setText(state.DownloadCaption);
    show(RecursiveDownload, state.RecursiveDownload);
    show(AddToDownloadPlan, state.AddToPlan);
    show(EditText, state.EditText);
    actions_[EditText]->setText(state.EditCaption);
    show(CreateText, state.CreateText);
    show(Up, state.Up);
    show(GoToSelected, state.GoToSelected);
    actions_[GoToSelected]->setText(state.GoToCaption);
    show(View, state.View);
    actions_[View]->setText(state.ViewCaption);
    show(Run, state.Run);
    actions_[Run]->setText(state.RunCaption);
    show(WebBrowse, state.Browser);
    actions_[WebBrowse]->setText(state.BrowserCaption);
    show(TotalSize, state.TotalSize);
    // These server commands are enabled or disabled together.
    for (Command command : {Refresh, SetCurrentDir, Delete, CreateDir, Rename, Properties})
        actions_[command]->setEnabled(state.ServerCommands);
}

void RemotePane::FollowNavigator(const std::string &dir, const std::vector<std::string> &directoryNames)
{
    if (!ctx_.Switches.ShowFTPDirTree)
        return;
    // Host is set before Listed, so a root created now gets this server's name.
    navigator_->Host = remote_.Host();
    ShowNavigatorNode(navigator_->Listed(dir, directoryNames));
}

void RemotePane::ShowNavigatorNode(QStandardItem *node)
{
    QTreeView *tree = w_.FTPTreeView;
    if (!tree)
        return;
    // While set, FTPTreeViewChange ignores the tree's currentChanged. Otherwise moving the tree to
    // the listed node would start another folder change.
    followingNavigator_ = true;
    tree->setCurrentIndex(node->index());
    tree->scrollTo(node->index());
    followingNavigator_ = false;
}

void RemotePane::FTPTreeViewChange(const QModelIndex &index)
{
    if (followingNavigator_ || !index.isValid() || !ctx_.Session.SessionOpen || ctx_.Session.CommandBusy ||
        !ctx_.Switches.ShowFTPDirTree)
        return;
    const std::string path = RemoteNavigator::NavigatorPath(treeModel_->itemFromIndex(index));
    // Going to the current directory, or a folder change that is accepted, needs nothing more.
    if (SameRemoteDir(path, ctx_.Session.CurrentRemoteDir) || remote_.ChangeFolder(path, true, false))
        return;
    // Refused: the tree shows where the pane still is.
    ShowNavigatorNode(navigator_->NavigatorNode(ctx_.Session.CurrentRemoteDir));
}

void RemotePane::ExtractAll_FTPTreeViewPopMenuItemClick()
{
    if (w_.FTPTreeView)
        w_.FTPTreeView->expandAll();
}

void RemotePane::ShrinkAll_FTPTreeViewPopMenuItemClick()
{
    if (w_.FTPTreeView)
        w_.FTPTreeView->collapseAll();
}

void RemotePane::ClearAll_FTPTreeViewPopMenuItemClick()
{
    // The tree is cleared only with an open session.
    if (ctx_.Session.SessionOpen)
        navigator_->Clear();
}

void RemotePane::ShowTexts(const TPaneText &text)
{
    // The status text always goes out; the hint goes out only with the hint window switch on.
    emit StatusMessage(text.Status);
    if (ctx_.Switches.HintInfoWindow)
        emit HintMessage(text.Hint);
}

void RemotePane::ListSelectionChanged()
{
    // The rows carry the view's selection, so every command of the session
    // sees what the user selected.
    TakeSelection();
    if (!ctx_.Session.SessionOpen)
        return;
    ShowTexts(RemoteRowsText(SelectedRows(), ctx_.Session.CommandBusy, ctx_.Session.CurrentRemoteDir,
                             ctx_.Switches.AllowClick));
}

void RemotePane::ListHover(int row)
{
    // Repeats for the same row are skipped. Leave sets hoverRow_ to -2, so the next move always
    // redraws, even over empty space (-1).
    if (row == hoverRow_ || !ctx_.Session.SessionOpen)
        return;
    hoverRow_ = row;
    std::vector<const RemoteRow *> rows;
    if (row >= 0 && row < static_cast<int>(browser_.Rows.size()))
        rows.push_back(&browser_.Rows[static_cast<size_t>(row)]);
    ShowTexts(RemoteRowsText(rows, ctx_.Session.CommandBusy, ctx_.Session.CurrentRemoteDir, ctx_.Switches.AllowClick));
}

bool RemotePane::FTPListHasFocus() const
{
    return w_.FTPListView && w_.FTPListView->hasListFocus();
}

void RemotePane::AddOperationMenuEntries(QMenu &menu)
{
    // The entries act on the pane only while the list has focus.
    ConnectOperationMenu(menu, this, [this] { return FTPListHasFocus(); },
                         {{"Rename1", "改名", actions_[Rename]},
                          {"Delete1", "删除", actions_[Delete]},
                          {"CreateDirectory1", "建立目录", actions_[CreateDir]}});
}

bool RemotePane::AcceptsDrag(DragSource source) const
{
    // A drag is accepted only with an open session and when RemoteListAcceptsDrag allows the
    // source in the current busy state.
    return RemoteListAcceptsDrag(source, ctx_.Session.CommandBusy) && ctx_.Session.SessionOpen;
}

bool RemotePane::eventFilter(QObject *watched, QEvent *event)
{
    QTreeView *tree = w_.FTPTreeView;
    const bool onTree = tree && watched == tree->viewport();
    // A viewport's parent is its item view, so events from either list viewport find their view
    // here. Events on other objects leave view null.
    auto *view = qobject_cast<QAbstractItemView *>(watched->parent());
    auto rowAt = [](QAbstractItemView *v, const QPoint &pos) {
        const QModelIndex index = v->indexAt(pos);
        return index.isValid() ? index.row() : -1;
    };
    switch (event->type()) {
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only Return and Enter are handled; other keys go on to the default filter.
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            break;
        // Enter opens the one selected directory.
        const std::vector<const RemoteRow *> rows = SelectedRows();
        if (rows.size() == 1 && rows.front()->IsDirectory)
            FTPListViewDblClick(static_cast<int>(rows.front() - browser_.Rows.data()));
        // The key is consumed even when the selection is not a single directory.
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // Only double-clicks on empty space are taken here, as -1. Double-clicks on a row reach
        // the view's doubleClicked connection.
        if (!onTree && view && rowAt(view, static_cast<QMouseEvent *>(event)->position().toPoint()) < 0) {
            FTPListViewDblClick(-1);
            return true;
        }
        break;
    case QEvent::MouseMove: {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (onTree) {
            // No tree hover texts while a command runs or while the tree is empty.
            if (ctx_.Session.CommandBusy || treeModel_->rowCount() == 0)
                break;
            const QModelIndex index = tree->indexAt(pos);
            const QString text = index.isValid()
                ? NavigatorNodeText(RemoteNavigator::NavigatorPath(treeModel_->itemFromIndex(index)))
                : NavigatorSpaceText(ctx_.Session.CurrentRemoteDir);
            // The same text serves as both status and hint.
            ShowTexts({text, text});
        } else if (view) {
            ListHover(rowAt(view, pos));
        } else if (watched == upButton_) {
            if (ctx_.Switches.HintInfoWindow)
                emit HintMessage(RemoteUpButtonHint(ctx_.Session.CurrentRemoteDir));
            else
                emit StatusMessage(FunctionButtonText(actions_[Up]->toolTip()));
        }
        break;
    }
    // Leaving resets the hover memory, so the next hover shows its text again.
    case QEvent::Leave: hoverRow_ = -2; break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        if (!onTree && !view)
            break;
        auto *drag = static_cast<QDropEvent *>(event);
        // Both DragEnter and DragMove are answered, so the cursor follows the busy state as it
        // changes during a drag.
        if (AcceptsDrag(DragSourceOf(drag->mimeData())))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        if (!onTree && !view)
            break;
        auto *drop = static_cast<QDropEvent *>(event);
        const DragSource source = DragSourceOf(drop->mimeData());
        // A refused drop is still consumed, so no default handling runs.
        if (!AcceptsDrag(source))
            return true;
        drop->acceptProposedAction();
        // The directory under the mouse takes the drop: a node of the
        // navigator or a directory row of the list; elsewhere the current one.
        std::string target = ctx_.Session.CurrentRemoteDir;
        const QPoint at = drop->position().toPoint();
        if (onTree) {
            const QModelIndex index = tree->indexAt(at);
            if (index.isValid())
                target = RemoteNavigator::NavigatorPath(treeModel_->itemFromIndex(index));
        } else if (const int row = rowAt(view, at); row >= 0 && row < static_cast<int>(browser_.Rows.size())) {
            const RemoteRow &entry = browser_.Rows[static_cast<size_t>(row)];
            // A directory row turns the target into that entry's path with a trailing "/". File
            // rows and empty space keep the current directory.
            if (entry.IsDirectory)
                target = RemoteEntryPath(target, entry.Name) + "/";
        }
        // The pane only reports the drop; whatever connects to Dropped performs the transfer.
        emit Dropped(source, Text(target));
        return true;
    }
    default: break;
    }
    // Events not handled above get the default QObject filtering.
    return QObject::eventFilter(watched, event);
}
