/*
 * Connects the local file list and the folder tree to a LocalFileModel and to the operations of
 * the local pane, and reports what happens as status or hint text. The tree is the only holder of
 * the current folder: every change of folder goes through the tree, whose change report
 * (DirTreeChange) refills the model through ListLocalFiles. Each command is one QAction kept in
 * actions_ by its Command index, and the same action object is shared by the popup menus, the
 * toolbars and the operation menu, so enabling or hiding it affects every place it appears. An
 * event filter on the views' viewports handles hovering, double clicks on empty space and drag and
 * drop, and emits Dropped for the transfer. The actions must be built before the menus and
 * toolbars, which read actions_.
 */
#include "client/local/local_pane.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <stdexcept>

#include "client/core/client_context.h"
#include "client/local/dir_tree.h"
#include "client/local/local_file_model.h"
#include "client/local/local_files.h"
#include "client/local/set_directory_form.h"
#include "client/widgets/list_view.h"
#include "client/widgets/main_widgets.h"
#include "client/windows/text_browse_form.h"
#include "client/windows/text_file.h"
#include "common/dostime.h"
#include "common/paths.h"
#include "common/platform/dialogs.h"
#include "common/platform/services.h"
#include "common/program.h"

namespace {

// Paths and names are kept as std::string and read as UTF-8 when they are handed to Qt widgets and
// dialogs.
QString Text(const std::string &s)
{
    return QString::fromStdString(s);
}

}  // namespace

// actions_ starts with CommandCount null slots that BuildActions fills. The order of the steps
// matters: menus and toolbars read actions_, and ConnectViews reads the list's selection model, so
// the model is set before it.
LocalPane::LocalPane(ClientContext &context, LocalPaneWidgets &widgets, LocalFiles &files, const TextEditors &editors,
                     QWidget *dialogParent, QObject *parent)
    : QObject(parent), ctx_(context), w_(widgets), files_(files), editors_(editors), dialogParent_(dialogParent),
      model_(new LocalFileModel(files.Tables(), files.IconSource(), this)), actions_(CommandCount, nullptr)
{
    setObjectName(QStringLiteral("LocalPane"));
    // In-place edits made in the model are routed through RenameRow, which refuses folder rows and
    // multiple selections.
    model_->SetRenameHandler([this](const TLocalRow &row, const std::string &name) { return RenameRow(row, name); });
    w_.FileListView->setModel(model_);
    BuildActions();
    BuildMenus();
    BuildToolBars();
    ConnectViews();
    UpdateViewStyleCaption();
    // Run once so that Copy, Delete and Upload start in the state that matches the initial
    // selection.
    FileListSelectionChanged();
}

LocalPane::~LocalPane() = default;

TDirTree &LocalPane::Tree()
{
    return *w_.DirTree;
}

// The action is owned by the list view. A shortcut is registered through addViewShortcut only when
// key is not empty. The action is stored at its Command slot and returned so the caller can
// connect it directly.
QAction *LocalPane::NewAction(Command command, const char *name, const QString &text, const QKeySequence &key)
{
    auto *action = new QAction(text, w_.FileListView);
    action->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        w_.FileListView->addViewShortcut(action, key);
    actions_[command] = action;
    return action;
}

void LocalPane::BuildActions()
{
    connect(NewAction(OpenFolder, "OpenFolder_FileListViewPopMenuItem", QStringLiteral("打开"), Qt::Key_Return),
            &QAction::triggered, this, &LocalPane::OpenSelectedFolder);
    connect(NewAction(Parent, "UpDirectory_FileListViewPopMenuItem", QStringLiteral("到上级"), Qt::Key_Backspace),
            &QAction::triggered, this, &LocalPane::ParentClick);
    connect(NewAction(Collapse, "CollapseDirTreeToolButton", QStringLiteral("收缩")), &QAction::triggered, this,
            &LocalPane::CollapseClick);
    connect(NewAction(Refresh, "Refresh_FileListViewPopMenuItem", QStringLiteral("刷新"), Qt::Key_F5),
            &QAction::triggered, this, &LocalPane::ReloadLocalTree);
    connect(NewAction(Delete, "Delete_FileListViewPopMenuItem", QStringLiteral("删除"), Qt::Key_Delete),
            &QAction::triggered, this, &LocalPane::DeleteClick);
    connect(NewAction(Rename, "Rename_FileListViewPopMenuItem", QStringLiteral("重命名"), Qt::Key_F2),
            &QAction::triggered, this, &LocalPane::RenameClick);
    connect(NewAction(NewFolder, "CreateDir_FileListViewPopMenuItem", QStringLiteral("建立目录")), &QAction::triggered,
            this, &LocalPane::NewFolderClick);
    connect(NewAction(Copy, "CopyFile_FileListViewPopMenuItem", QStringLiteral("复制文件")), &QAction::triggered, this,
            &LocalPane::CopyClick);
    connect(NewAction(TotalSize, "CalcSize_FileListViewPopMenuItem", QStringLiteral("计算选中文件的总和  ( F6 )"),
                      Qt::Key_F6),
            &QAction::triggered, this, &LocalPane::TotalSizeClick);
    connect(NewAction(SelectFiles, "SelectAll_FileListViewPopMenuItem", QStringLiteral("全部选中 ( F7 )"), Qt::Key_F7),
            &QAction::triggered, this, &LocalPane::SelectFilesClick);
    connect(NewAction(InvertSelection, "Invert_FileListViewPopMenuItem", QStringLiteral("反向选择")),
            &QAction::triggered, this, &LocalPane::InvertSelectionClick);
    // The caption is left empty here; UpdateViewStyleCaption fills it in from the current view
    // style.
    connect(NewAction(ViewStyle, "FileListViewStyleToolButton", QString(), Qt::Key_F12), &QAction::triggered, this,
            &LocalPane::ViewStyleClick);
    connect(NewAction(ViewText, "ViewText_FileListViewPopMenuItem", QStringLiteral("查看文本文件 ..")),
            &QAction::triggered, this, &LocalPane::ViewTextClick);
    connect(NewAction(EditText, "EditText_FileListViewPopMenuItem", QStringLiteral("编辑文本文件 ..")),
            &QAction::triggered, this, &LocalPane::EditTextClick);
    connect(NewAction(Run, "Run_FileListViewPopMenuItem", QStringLiteral("运行 ..")), &QAction::triggered, this,
            &LocalPane::RunClick);
    connect(NewAction(Browser, "WebBrowse_FileListViewPopMenuItem", QStringLiteral("浏览器打开 ..")),
            &QAction::triggered, this, &LocalPane::BrowserClick);
    connect(NewAction(ExplorerPopup, "Explorer_FileListViewPopMenuItem", QStringLiteral("资源管理器")),
            &QAction::triggered, this, &LocalPane::ExplorerPopupClick);
    connect(NewAction(Explorer, "ExplorerToolButton", QStringLiteral("资源管理器")), &QAction::triggered, this,
            &LocalPane::ExplorerClick);
    connect(NewAction(ChooseFolder, "GotoDirectoryToolButton", QStringLiteral("转到")), &QAction::triggered, this,
            &LocalPane::ChooseFolderClick);
    connect(NewAction(AddToUploadPlan, "AddToLayout_FileListViewPopMenuItem", QStringLiteral("添加到规划上载")),
            &QAction::triggered, this, &LocalPane::AddToUploadPlanClick);
    NewAction(Upload, "Upload_FileListViewPopMenuItem", QStringLiteral("上载..."));
    connect(NewAction(NewTextFile, "FileListviewCreateTextFileToolButton", QStringLiteral("新文本文件")),
            &QAction::triggered, this, [this] { CreateLocalTextFile(DefaultTextFileName); });
    // Backspace and F5 work in the tree too.
    for (Command command : {Parent, Refresh}) {
        // For Parent and Refresh, a second action with the same text and key is added to the tree
        // as a WidgetShortcut, so the key fires only while the tree has focus. It forwards to the
        // list's action, so a single handler serves both widgets.
        auto *treeAction = new QAction(actions_[command]->text(), w_.DirTree);
        treeAction->setShortcut(actions_[command]->shortcut());
        treeAction->setShortcutContext(Qt::WidgetShortcut);
        connect(treeAction, &QAction::triggered, actions_[command], &QAction::trigger);
        w_.DirTree->addAction(treeAction);
        // The tree's copy of Parent joins parentActions_, so DirTreeChange enables or disables
        // both copies together.
        if (command == Parent)
            parentActions_.push_back(treeAction);
    }
    parentActions_.push_back(actions_[Parent]);
}

void LocalPane::BuildMenus()
{
    goTo_ = new QMenu(QStringLiteral("跳转目录"), w_.FileListView);
    goTo_->setObjectName(QStringLiteral("GotoDirectoryPopMenu"));
    for (const GoToEntry &entry : GoToEntries()) {
        // Copied out so that the lambda keeps its own value after the loop ends.
        const GoToFolder folder = entry.Folder;
        connect(goTo_->addAction(entry.Caption), &QAction::triggered, this, [this, folder] { GoToClick(folder); });
    }
    goTo_->addSeparator();
    connect(goTo_->addAction(QStringLiteral("系统目录选择对话")), &QAction::triggered, this,
            &LocalPane::SystemFolderDialogClick);

    createText_ = new QMenu(QStringLiteral("建立文本文件"), w_.FileListView);
    createText_->setObjectName(QStringLiteral("CreateTextFile_FileListViewPopMenuItem"));
    for (const TextFileTemplate &entry : TextFileTemplates()) {
        // Copied by value so that the lambda owns the file name after the loop ends.
        const std::string fileName = entry.FileName;
        connect(createText_->addAction(entry.Caption), &QAction::triggered, this,
                [this, fileName] { CreateLocalTextFile(fileName); });
    }

    popup_ = new QMenu(w_.FileListView);
    popup_->setObjectName(QStringLiteral("FileListViewPopMenu"));
    for (Command command : {AddToUploadPlan, Upload})
        popup_->addAction(actions_[command]);
    popup_->addSeparator();
    for (Command command : {ViewText, EditText})
        popup_->addAction(actions_[command]);
    popup_->addMenu(createText_);
    for (Command command : {Run, Browser})
        popup_->addAction(actions_[command]);
    popup_->addSeparator();
    for (Command command : {Parent, Refresh, Delete, Rename, NewFolder, Copy})
        popup_->addAction(actions_[command]);
    popup_->addSeparator();
    for (Command command : {TotalSize, SelectFiles, InvertSelection, ExplorerPopup})
        popup_->addAction(actions_[command]);
    popup_->addMenu(goTo_);
    popup_->addSeparator();
    // These view-style actions belong to TListView; the popup only shows them.
    for (int code : {TListView::LargeIcon, TListView::List, TListView::SmallIcon, TListView::Report})
        popup_->addAction(w_.FileListView->viewStyleAction(code));
    // Visibility and captions are recomputed from the current selection each time the popup opens.
    connect(popup_, &QMenu::aboutToShow, this, &LocalPane::UpdatePopupMenu);

    treePopup_ = new QMenu(w_.DirTree);
    treePopup_->setObjectName(QStringLiteral("DirTreePopMenu"));
    // The tree popup reuses the go-to action objects themselves, so their handlers run unchanged
    // from either menu.
    for (QAction *action : goTo_->actions())
        treePopup_->addAction(action);
    treePopup_->addSeparator();
    treePopup_->addAction(actions_[Parent]);
    treePopup_->addAction(actions_[Refresh]);
    w_.DirTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w_.DirTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { treePopup_->popup(w_.DirTree->viewport()->mapToGlobal(pos)); });
}

void LocalPane::BuildToolBars()
{
    QToolBar *files = w_.FileListToolBar;
    files->addAction(actions_[Parent]);
    files->addAction(actions_[ChooseFolder]);
    // With MenuButtonPopup, clicking the button runs ChooseFolder and clicking its arrow opens the
    // go-to menu.
    if (auto *button = qobject_cast<QToolButton *>(files->widgetForAction(actions_[ChooseFolder]))) {
        button->setMenu(goTo_);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    for (Command command : {Refresh, Delete, NewFolder, NewTextFile, Copy, Explorer, ViewStyle})
        files->addAction(actions_[command]);
    // The icon texts give shorter labels on the toolbar buttons, while the menus keep the full
    // text.
    actions_[NewFolder]->setIconText(QStringLiteral("建立"));
    actions_[Copy]->setIconText(QStringLiteral("拷贝"));
    actions_[Parent]->setIconText(QStringLiteral("上级"));

    QToolBar *tree = w_.DirectoryNavigateToolBar;
    for (Command command : {Parent, Collapse, Refresh, ChooseFolder})
        tree->addAction(actions_[command]);
}

void LocalPane::ConnectViews()
{
    TListView *list = w_.FileListView;
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(list->reportView()), static_cast<QAbstractItemView *>(list->iconView())}) {
        // Automatic editing is turned off; a rename is started only by the explicit edit() call in
        // RenameClick.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setDragEnabled(true);
        view->setAcceptDrops(true);
        view->setDragDropMode(QAbstractItemView::DragDrop);
        view->setMouseTracking(true);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The viewport receives the mouse and drag events, so eventFilter watches the viewport and
        // finds the view as its parent.
        view->viewport()->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this, &LocalPane::FileListDoubleClick);
        connect(view, &QAbstractItemView::clicked, this, &LocalPane::FileListItemClick);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &pos) { popup_->popup(view->viewport()->mapToGlobal(pos)); });
    }
    // One selection model serves both views, so a single connection is enough.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &LocalPane::FileListSelectionChanged);
    connect(list, &TListView::viewStyleChanged, this, &LocalPane::UpdateViewStyleCaption);
    TDirTree *tree = w_.DirTree;
    tree->setAcceptDrops(true);
    tree->viewport()->installEventFilter(this);
    connect(tree, &TDirTree::DirTreeChange, this, &LocalPane::DirTreeChange);
    // Hovering over a tree node shows that folder's text, through ShowText, in the hint window or
    // the status bar.
    connect(tree, &TDirTree::DirectoryHovered, this,
            [this](const QString &folder) { ShowText(LocalTreeHoverText(folder.toStdString())); });
}

// The value "?" stands for no usable folder; DirTreeChange and CreateLocalTextFile both stop on
// it.
std::string LocalPane::CurrentDirectory() const
{
    return w_.DirTree->Directory();
}

void LocalPane::SetCurrentDirectory(const std::string &folder)
{
    w_.DirTree->SetDirectory(folder);
    // Without this, the tree's change report could come later; here DirTreeChange and the refill
    // run before the call returns.
    w_.DirTree->FirePendingChange();
}

void LocalPane::FollowFolder(const QString &folder)
{
    // The strings are compared exactly, so "/a" and "/a/" count as different folders and trigger a
    // reload.
    if (folder.toStdString() != CurrentDirectory())
        SetCurrentDirectory(folder.toStdString());
}

std::string LocalPane::RowPath(const TLocalRow &row) const
{
    // The name is joined with no separator added, which relies on CurrentDirectory ending in one:
    // "/home/u/" + "a.txt" gives "/home/u/a.txt". Folder paths built here for SetCurrentDirectory
    // carry a trailing "/" for the same reason.
    return CurrentDirectory() + row.Name;
}

QString LocalPane::DialogCaption() const
{
    // Without a dialog parent, the fixed program caption is used.
    return dialogParent_ ? dialogParent_->windowTitle() : QStringLiteral("AMBL2000");
}

bool LocalPane::Sound() const
{
    return ctx_.Switches.Sound;
}

void LocalPane::Beep() const
{
    if (Sound())
        AppServices().Beep();
}

// The HintInfoWindow switch decides whether text goes to the hint window or to the status bar.
void LocalPane::ShowText(const QString &text)
{
    if (ctx_.Switches.HintInfoWindow)
        emit HintMessage(text);
    else
        emit StatusMessage(text);
}

std::vector<TLocalRow> LocalPane::SelectedRows() const
{
    std::vector<TLocalRow> rows;
    // selectedRows counts a row only when every column of it is selected, which is why SelectRows
    // always spans all columns.
    const QModelIndexList selected = w_.FileListView->selectionModel()->selectedRows();
    std::vector<int> indices;
    indices.reserve(static_cast<size_t>(selected.size()));
    for (const QModelIndex &index : selected)
        indices.push_back(index.row());
    // Selection order follows the user's clicks; sorting makes copies, deletes and totals follow
    // list order instead.
    std::sort(indices.begin(), indices.end());  // list order
    for (int row : indices)
        rows.push_back(model_->Row(row));
    return rows;
}

void LocalPane::SelectRows(const std::vector<int> &rows)
{
    QItemSelection selection;
    for (int row : rows)
        selection.select(model_->index(row, 0), model_->index(row, LocalFileModel::ColumnCount - 1));
    w_.FileListView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void LocalPane::ListLocalFiles(const std::string &folder)
{
    QAbstractItemView *view = w_.FileListView->currentView();
    // Painting is paused while the whole row set is replaced, so the reset shows as a single
    // update.
    view->setUpdatesEnabled(false);
    model_->SetRows(ReadLocalRows(folder, ctx_.Settings.LocalListMask));  // a reset ends an in-place edit
    view->setUpdatesEnabled(true);
    if (model_->rowCount() > 0) {
        SelectRows({0});
        // NoUpdate moves the current index to the first row without touching the selection that
        // was just made.
        w_.FileListView->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
    }
    // Called directly so that command states and the message follow the new list, even when no
    // selection signal arrives for it.
    FileListSelectionChanged();
}

void LocalPane::DirTreeChange()
{
    const std::string folder = CurrentDirectory();
    if (folder == "?")
        return;
    emit StatusMessage(LocalFolderStatusText(folder));
    // At a folder that CanGoUp rejects, both Parent actions are disabled.
    const bool up = CanGoUp(folder);
    for (QAction *action : parentActions_)
        action->setEnabled(up);
    // A failure here is only logged; the list is still filled for the folder.
    try {
        files_.Folder().SetDirectory(folder);
    } catch (const std::exception &e) {
        ctx_.LogStatus(0, QString::fromUtf8(e.what()));
    }
    ListLocalFiles(folder);
}

void LocalPane::ReloadLocalTree()
{
    w_.DirTree->Reload();
    // The tree reports the folder it selected again; the list is filled then,
    // or here when nothing was reported.
    if (!w_.DirTree->FirePendingChange())
        DirTreeChange();
}

bool LocalPane::ChooseDirectory(std::string &path)
{
    // path goes in as the starting folder and comes back as the chosen one when the call returns
    // true.
    return ::ChooseDirectory(path, ctx_.Ini, dialogParent_);
}

void LocalPane::FileListSelectionChanged()
{
    const std::vector<TLocalRow> rows = SelectedRows();
    // Copy and Delete depend on the row count; Upload depends on the session as well.
    const TLocalCommandState state = LocalCommandState(rows.size(), ctx_.Session.SessionOpen, ctx_.Session.UploadBusy);
    actions_[Copy]->setEnabled(state.CopyAndDelete);
    actions_[Delete]->setEnabled(state.CopyAndDelete);
    // An unset Upload state leaves that action's enabled flag unchanged.
    if (state.Upload)
        actions_[Upload]->setEnabled(*state.Upload);
    // With nothing selected, no message is sent and the previous text stays.
    if (rows.empty())
        return;
    if (ctx_.Switches.HintInfoWindow)
        emit HintMessage(LocalSelectionHint(rows, CurrentDirectory(), ctx_.Switches.AllowClick));
    else
        emit StatusMessage(LocalSelectionMessage(rows));
}

void LocalPane::UpdatePopupMenu()
{
    // Runs just before the popup opens, so each entry's visibility and its caption come from the
    // selection at that moment.
    const TLocalMenuState state = LocalMenuState(SelectedRows(), ctx_.Session.SessionOpen, files_.Tables());
    actions_[AddToUploadPlan]->setVisible(state.AddToPlan);
    actions_[Upload]->setVisible(state.Upload);
    actions_[ViewText]->setVisible(state.ViewText);
    actions_[ViewText]->setText(state.ViewCaption);
    actions_[EditText]->setVisible(state.EditText);
    actions_[EditText]->setText(state.EditCaption);
    actions_[TotalSize]->setVisible(state.TotalSize);
    actions_[Run]->setVisible(state.Run);
    actions_[Run]->setText(state.RunCaption);
    actions_[Browser]->setVisible(state.Browser);
    actions_[Browser]->setText(state.BrowserCaption);
}

void LocalPane::FileListDoubleClick(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    if (model_->Row(index.row()).Folder) {
        // The clicked folder becomes the only selected row, because OpenSelectedFolder acts only
        // on exactly one selected folder.
        SelectRows({index.row()});
        OpenSelectedFolder();
    } else {
        files_.RunFile(RowPath(model_->Row(index.row())));
    }
}

void LocalPane::FileListItemClick(const QModelIndex &index)
{
    // A single click opens a folder only when the AllowClick switch is on and exactly one row is
    // selected.
    if (ctx_.Switches.AllowClick && index.isValid() && model_->Row(index.row()).Folder && SelectedRows().size() == 1)
        OpenSelectedFolder();
}

void LocalPane::OpenSelectedFolder()
{
    const std::vector<TLocalRow> rows = SelectedRows();
    if (rows.size() != 1 || !rows.front().Folder)
        return;
    // Leaving the folder ends an in-place edit without renaming.
    w_.FileListView->currentView()->setCurrentIndex(QModelIndex());
    // The trailing "/" keeps later RowPath joins inside this folder.
    SetCurrentDirectory(RowPath(rows.front()) + "/");
}

void LocalPane::ParentClick()
{
    const std::string current = CurrentDirectory();
    // CanGoUp stops the climb at the top folder.
    if (CanGoUp(current))
        SetCurrentDirectory(ParentFolder(current));
}

void LocalPane::CollapseClick()
{
    TDirTree &tree = *w_.DirTree;
    // Moves to the top-level node that holds the current folder first, so the selection is not
    // left on a node that collapseAll hides.
    if (QTreeWidgetItem *entry = tree.TopLevelOf(CurrentDirectory()))
        SetCurrentDirectory(TDirTree::NodePath(entry));
    tree.collapseAll();
}

void LocalPane::DeleteClick()
{
    if (model_->rowCount() == 0 || SelectedRows().empty())
        return;
    if (AppDialogs().Ask(MessageKind::Question, DialogCaption(), QStringLiteral("确定要删除吗？"),
                         DialogButton::Yes | DialogButton::No) != DialogButton::Yes)
        return;
    // The selection is read again after the dialog, and DeleteRows treats folder rows and file
    // rows in different ways.
    DeleteRows(CurrentDirectory(), SelectedRows(), Sound());
    // The tree is reloaded so that removed folders and files disappear from both views.
    ReloadLocalTree();
}

void LocalPane::RenameClick()
{
    const QModelIndexList selected = w_.FileListView->selectionModel()->selectedRows();
    // Renaming works only on a single selected row; selected.front() is that row's column-0 index.
    if (selected.size() != 1)
        return;
    w_.FileListView->currentView()->edit(selected.front());
}

bool LocalPane::RenameRow(const TLocalRow &row, const std::string &newName)
{
    // false means nothing was renamed: folder rows and multiple selections are refused without a
    // beep.
    if (SelectedRows().size() > 1 || row.Folder)
        return false;
    // RenameLocalEntry never replaces an existing entry; any refusal beeps when sound is on.
    if (!RenameLocalEntry(CurrentDirectory(), row.Name, newName)) {
        Beep();
        return false;
    }
    return true;
}

void LocalPane::NewFolderClick()
{
    // The box opens with the current folder's path already filled in, for the user to change.
    QString typed = Text(CurrentDirectory());
    if (!AppDialogs().InputText(QStringLiteral("请输入新的本机目录名字"), QStringLiteral("Please Input New Direcotry"),
                                typed))
        return;
    // The typed text is trimmed. An absolute path is used as it is, a relative one goes inside the
    // current folder; for example "sub" typed in "/home/u/" makes "/home/u/sub".
    if (!CreateLocalFolder(CurrentDirectory(), typed.trimmed().toStdString()))
        Beep();
    // The tree is reloaded whether or not the folder was made.
    ReloadLocalTree();
}

void LocalPane::CopyClick()
{
    const std::vector<TLocalRow> rows = SelectedRows();
    // The chooser opens at the current folder and writes the chosen target back into target; a
    // cancel ends the copy.
    std::string target = CurrentDirectory();
    if (rows.empty() || !ChooseDirectory(target))
        return;
    if (AppDialogs().Ask(MessageKind::Question, DialogCaption(),
                         QStringLiteral("确定要拷贝到 \"%1\"").arg(Text(target)),
                         DialogButton::Yes | DialogButton::No) != DialogButton::Yes)
        return;
    // Progress texts go to the status bar. The result of CopySelection is not checked; the reload
    // happens either way.
    CopySelection(CurrentDirectory(), rows, target, Sound(), [this](const QString &text) { emit StatusMessage(text); });
    ReloadLocalTree();
}

void LocalPane::TotalSizeClick()
{
    const std::vector<TLocalRow> rows = SelectedRows();
    if (rows.empty())
        return;
    // SelectionTotal skips folder rows, so the total counts only the selected files.
    AppDialogs().Inform(MessageKind::Information, DialogCaption(), SelectionTotalText(SelectionTotal(rows)));
}

void LocalPane::SelectFilesClick()
{
    std::vector<int> files;
    // Only file rows are gathered; ClearAndSelect in SelectRows then leaves every folder row
    // unselected.
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (!model_->Row(row).Folder)
            files.push_back(row);
    }
    SelectRows(files);
}

void LocalPane::InvertSelectionClick()
{
    QItemSelectionModel *selection = w_.FileListView->selectionModel();
    std::vector<int> files;
    for (int row = 0; row < model_->rowCount(); ++row) {
        // The files are inverted and the folders are left out: with file a selected and file b
        // not, only b ends up selected.
        if (!model_->Row(row).Folder && !selection->isRowSelected(row))
            files.push_back(row);
    }
    SelectRows(files);
}

void LocalPane::ViewStyleClick()
{
    const auto current = static_cast<ListViewStyle>(w_.FileListView->viewStyle());
    // The caption is not set here; the viewStyleChanged connection calls UpdateViewStyleCaption.
    w_.FileListView->setViewStyle(static_cast<int>(NextViewStyle(current)));
}

void LocalPane::UpdateViewStyleCaption()
{
    const auto current = static_cast<ListViewStyle>(w_.FileListView->viewStyle());
    actions_[ViewStyle]->setText(ViewStyleButtonCaption(current));
}

void LocalPane::ViewTextClick()
{
    const std::vector<TLocalRow> rows = SelectedRows();
    // Acts only on one non-folder row whose name the tables treat as text.
    if (rows.size() == 1 && !rows.front().Folder && files_.Tables().IsTextFile(rows.front().Name))
        files_.ViewFile(RowPath(rows.front()));
}

void LocalPane::EditTextClick()
{
    const std::vector<TLocalRow> rows = SelectedRows();
    if (rows.size() != 1 || rows.front().Folder || !files_.Tables().IsTextFile(rows.front().Name))
        return;
    const std::string caption = "请输入 \"" + rows.front().Name + "\" 文本文件中的内容";
    // The tree is reloaded only when EditTextFile returns true.
    if (editors_.EditTextFile(RowPath(rows.front()), caption))
        ReloadLocalTree();
}

void LocalPane::RunClick()
{
    const std::vector<TLocalRow> rows = SelectedRows();
    // Runs only a single selected file; folders are opened by OpenSelectedFolder instead.
    if (rows.size() == 1 && !rows.front().Folder)
        files_.RunFile(RowPath(rows.front()));
}

void LocalPane::BrowserClick()
{
    const std::vector<TLocalRow> rows = SelectedRows();
    // IsBrowserFile decides from the name alone whether the file goes to the browser.
    if (rows.size() == 1 && !rows.front().Folder && IsBrowserFile(rows.front().Name))
        files_.BrowseFile(RowPath(rows.front()));
}

void LocalPane::AddToUploadPlanClick()
{
    // With no plan callback set, the command does nothing.
    if (!uploadPlan_)
        return;
    const std::string folder = CurrentDirectory();
    for (const TLocalRow &row : SelectedRows()) {
        // Folders get icon 1, while files get the icon of their file type.
        const int icon = row.Folder ? 1 : files_.Tables().FileTypeIcon(row.Name);
        // A folder's size is sent as "0"; a 120-byte file sends "120".
        uploadPlan_(row.Name, folder, icon, FileDateText(row.Time), std::to_string(row.Folder ? 0 : row.Size));
    }
}

void LocalPane::CreateLocalTextFile(const std::string &fileName)
{
    const std::string folder = CurrentDirectory();
    // Nothing is created while the tree has no usable folder.
    if (folder == "?")
        return;
    // AddBackslash(folder) is joined with the template's name to form the new file's path.
    std::string path = AddBackslash(folder) + fileName;
    if (editors_.EditNewTextFile(path, "本地创建，请输入建立在 “" + folder + "” 的文本文件内容"))
        ReloadLocalTree();
}

void LocalPane::ExplorerPopupClick()
{
    const std::vector<TLocalRow> rows = SelectedRows();
    const bool oneFolder = rows.size() == 1 && rows.front().Folder;
    // A single selected folder opens that folder; anything else opens the current one. A failure
    // beeps when sound is on.
    if (!OpenExplorer(oneFolder ? RowPath(rows.front()) + "/" : CurrentDirectory()))
        Beep();
}

void LocalPane::ExplorerClick()
{
    const std::string current = CurrentDirectory();
    // When the current folder is "?" or no longer exists, the program's folder is opened instead.
    if (!OpenExplorer(current != "?" && DirectoryExistsAt(current) ? current : ProgramPath()))
        Beep();
}

void LocalPane::ChooseFolderClick()
{
    std::string path = CurrentDirectory();
    const bool chosen = ChooseDirectory(path);
    // The tree is reloaded even after a cancel, and a chosen folder is then set on the refreshed
    // tree.
    ReloadLocalTree();
    if (chosen)
        SetCurrentDirectory(path);
}

void LocalPane::GoToClick(GoToFolder folder)
{
    // GoToFolderPath resolves the entry from the program's path and the StartFolder setting.
    SetCurrentDirectory(GoToFolderPath(folder, ProgramPath(), ctx_.Settings.StartFolder));
}

void LocalPane::SystemFolderDialogClick()
{
    // An empty result means the dialog was cancelled and the folder stays.
    const QString folder = AppDialogs().ChooseFolder(QStringLiteral("系统目录选择对话"), Text(CurrentDirectory()));
    if (!folder.isEmpty())
        SetCurrentDirectory(folder.toStdString());
}

bool LocalPane::FileListHasFocus() const
{
    return w_.FileListView->hasListFocus();
}

void LocalPane::AddOperationMenuEntries(QMenu &menu)
{
    // The shared action objects go to the operation menu together with a focus test on the file
    // list.
    ConnectOperationMenu(menu, this, [this] { return FileListHasFocus(); },
                         {{"Rename1", "改名", actions_[Rename]},
                          {"Delete1", "删除", actions_[Delete]},
                          {"CreateDirectory1", "建立目录", actions_[NewFolder]},
                          {"ViewTextFile1", "查看文本文件", actions_[ViewText]},
                          {"EditTextFile1", "编辑文本文件", actions_[EditText]},
                          {"CreateTextFile1", "建立文本文件", actions_[NewTextFile]},
                          {"AddtoLayout1", "添加到规划", actions_[AddToUploadPlan]}});
}

bool LocalPane::AcceptsDragOnList(DragSource source) const
{
    // The list refuses drags while a command is busy, the tree while a download is busy; the rule
    // per source lives in these helpers.
    return FileListAcceptsDrag(source, ctx_.Session.CommandBusy);
}

bool LocalPane::AcceptsDragOnTree(DragSource source) const
{
    return DirTreeAcceptsDrag(source, ctx_.Session.DownloadBusy);
}

int LocalPane::RowAt(QAbstractItemView *view, const QPoint &pos) const
{
    const QModelIndex index = view->indexAt(pos);
    // -1 marks empty space with no row under the point.
    return index.isValid() ? index.row() : -1;
}

void LocalPane::ListHover(int row)
{
    // hoverRow_ caches the last row reported, so moving within the same row sends nothing again.
    if (row == hoverRow_)
        return;
    hoverRow_ = row;
    const std::string folder = CurrentDirectory();
    // -1 (empty space) shows the folder's own text in place of a row's.
    if (row < 0)
        ShowText(LocalEmptySpaceText(folder));
    else if (ctx_.Switches.HintInfoWindow)
        emit HintMessage(LocalSelectionHint({model_->Row(row)}, folder, ctx_.Switches.AllowClick));
    else
        emit StatusMessage(LocalSelectionMessage({model_->Row(row)}));
}

bool LocalPane::eventFilter(QObject *watched, QEvent *event)
{
    const bool onTree = watched == w_.DirTree->viewport();
    // The filter is installed on viewports, so for the list the view is the viewport's parent.
    auto *view = onTree ? nullptr : qobject_cast<QAbstractItemView *>(watched->parent());
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // A double click on empty space in the list opens the folder chooser and is consumed; on a
        // row it passes on to doubleClicked.
        if (view != nullptr && RowAt(view, static_cast<QMouseEvent *>(event)->position().toPoint()) < 0) {
            ChooseFolderClick();
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (view != nullptr)
            ListHover(RowAt(view, static_cast<QMouseEvent *>(event)->position().toPoint()));
        break;
    // -2 matches no row and not -1, so the next move reports again even over empty space.
    case QEvent::Leave: hoverRow_ = -2; break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        const DragSource source = DragSourceOf(drag->mimeData());
        // Each drag step is judged anew from the source of the data.
        const bool accepted = onTree ? AcceptsDragOnTree(source) : AcceptsDragOnList(source);
        if (accepted)
            drag->acceptProposedAction();
        else
            drag->ignore();
        // Always consumed, so the views' own drag handling never runs.
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const DragSource source = DragSourceOf(drop->mimeData());
        // The check is repeated at the drop, because the busy flags can change while dragging.
        if (onTree ? AcceptsDragOnTree(source) : AcceptsDragOnList(source)) {
            drop->acceptProposedAction();
            // The folder under the mouse takes the drop: a node of the tree or
            // a folder row of the list; elsewhere the current one.
            std::string target = CurrentDirectory();
            const QPoint at = drop->position().toPoint();
            if (onTree) {
                // An empty node path, when no node is under the mouse, leaves the current folder
                // as the target.
                const std::string node = TDirTree::NodePath(w_.DirTree->itemAt(at));
                if (!node.empty())
                    target = node;
            } else if (view != nullptr) {
                const int row = RowAt(view, at);
                if (row >= 0 && model_->Row(row).Folder)
                    target = RowPath(model_->Row(row)) + "/";
            }
            // The transfer itself is left to whatever is connected to Dropped.
            emit Dropped(source, Text(target));
        }
        // A refused drop is consumed as well, so the views never handle it.
        return true;
    }
    default: break;
    }
    // Every other event passes on to the base class unchanged.
    return QObject::eventFilter(watched, event);
}
