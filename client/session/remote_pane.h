#pragma once
#include <QAbstractTableModel>
#include <QIcon>
#include <QKeySequence>
#include <QObject>
#include <functional>
#include <vector>

#include "client/remote/remote_browser.h"
#include "client/session/remote_pane_rules.h"

class BusyAnimation;
class ClientContext;
class QAbstractItemView;
class QAction;
class QMenu;
class QModelIndex;
class QStandardItem;
class QStandardItemModel;
class RemoteNavigator;
class RemoteSession;
class TListView;
struct RemotePaneWidgets;

// The rows of the remote pane as the list view shows them: "名字", "大小"
// (right-aligned), "属性", "时间"; rows the cache holds are drawn dimmed.
// It reads the browser's rows in place, so a listing of any size is shown
// by one reset. A name edited in place goes to the rename handler, which
// decides whether the row takes it.
class RemoteListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RemoteListModel(RemoteBrowser &browser, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // The browser's rows changed as a whole.
    void Reset();

    std::function<QIcon(const std::string &name)> FileIcon;  // by file type; a plain file icon without it
    std::function<bool()> MayEdit;  // an in-place edit may start now
    std::function<bool(int row, const std::string &name)> Rename;  // true: the row takes the name

private:
    RemoteBrowser &browser_;
    QIcon folderIcon_;
    QIcon fileIcon_;
};

// Selects every row of the list whose caption fits the mask (ignoring case)
// and unselects the others.
void SelectRowsByMask(TListView &list, const std::string &mask);

// The remote file pane: the list of the current remote directory with its
// toolbar and pop-up menu, the FTP navigator, moving between directories,
// the selection commands, rename and permissions, the status and hint texts
// and the drags onto the pane. Built on the shared context and the remote
// pane's widgets.
class RemotePane : public QObject {
    Q_OBJECT
public:
    // Commands of the pane, each one QAction (the transfers connect the
    // download, plan, text file and run entries).
    enum Command {
        GoToSelected,  // "到选中目录"
        Up,  // "到上级目录" / "上移" (Backspace)
        Refresh,  // "刷新目录" / "刷新" (F5)
        SetCurrentDir,  // "设置当前目录" / "转到"
        SelectFiles,  // "全部选中  ( F7 ) .."
        InvertSelection,  // "反向选择"
        ViewStyle,  // the view-style button (F12)
        TotalSize,  // "计算选中文件的总和"
        Delete,  // "删除" (Delete)
        CreateDir,  // "建立目录" / "建立"
        Rename,  // "改名" (F2)
        Properties,  // "属性..."
        Download,  // "下载"
        RecursiveDownload,  // "同步下载..."
        AddToDownloadPlan,  // "添加到规划下载"
        EditText,  // "编辑文本文件"
        CreateText,  // "新文本文件"
        View,  // "查看 .."
        Run,  // "运行 .."
        WebBrowse,  // "浏览器打开 .."
        CommandCount
    };

    RemotePane(ClientContext &context, RemoteSession &remote, RemotePaneWidgets &widgets, QObject *parent = nullptr);
    ~RemotePane() override;

    RemoteListModel &Model() { return *model_; }
    RemoteNavigator &Navigator() { return *navigator_; }
    QAction *Action(Command command) const { return actions_[command]; }
    QMenu *PopupMenu() const { return popup_; }
    // The window's busy animation, run while a listing arrives.
    void SetBusyAnimation(BusyAnimation &busy) { busy_ = &busy; }
    QMenu *NavigatorMenu() const { return treePopup_; }

    // Text-file names (file types); without it no name is a text file.
    std::function<bool(const std::string &name)> IsTextFile;

    // Disconnected: the pane and the navigator are emptied.
    void ResetView();
    // Connected: the pane takes input.
    void EnableView();

    // Double click (row -1: empty space): a directory is entered, a file run,
    // empty space asks for a directory.
    void FTPListViewDblClick(int row);
    // A single click opens a directory when "单击" is on.
    void FTPListViewClick(int row);
    // Backspace, "上移": the parent directory, unless at the root.
    void FTPListviewUpMoveToolButtonClick();
    // F5, "刷新": the current directory from the server again.
    void FTPListViewRefreshToolButtonClick();
    // "转到": a directory typed into a box.
    void FTPListViewSetDirectoryToolButtonClick();
    void SelectAll_FTPListviewPopMenuItemClick();  // F7: every file row
    void ReverseSelectAll_FTPListviewPopMenuItemClick();
    void FTPListviewStyleToolButtonClick();  // F12
    void CalcSelFileSize_FTPListviewPopMenuItemClick();

    // "删除", Delete: after the question, the selection with everything below it.
    void FTPListviewDeleteToolButtonClick();
    // "建立": a directory, or every missing directory of a path.
    void FTPListViewCreateDirToolButtonClick();
    // "改名", F2: the one selected row's name is edited in place.
    void FTPListviewRenameToolButtonClick();
    // The end of an in-place edit: RNFR/RNTO; true when the row takes the name.
    bool FTPListViewEdited(int row, const std::string &newName);
    // "属性...": SITE CHMOD for the one selected file.
    void FTPFilePropertiyActionExecute();

    void FTPListViewPopupMenuPopup();
    void FTPTreeViewChange(const QModelIndex &index);
    void ExtractAll_FTPTreeViewPopMenuItemClick();
    void ShrinkAll_FTPTreeViewPopMenuItemClick();
    void ClearAll_FTPTreeViewPopMenuItemClick();  // also "清空 FTP 导航器"

    // Rows whose name fits the mask (ignoring case) become the selection.
    void SelectRemoteRows(const std::string &mask);
    // The view's selection into the browser's rows.
    void TakeSelection();
    std::vector<const RemoteRow *> SelectedRows();

    // The remote side of "&F 操作": "改名", "删除" and "建立目录" act on the
    // remote list while it has the focus.
    void AddOperationMenuEntries(QMenu &menu);
    bool FTPListHasFocus() const;

    // Drags over the list or the navigator: may this source drop here now?
    bool AcceptsDrag(DragSource source) const;

signals:
    // A text for the status bar's message panel.
    void StatusMessage(const QString &text);
    // The same for the floating hint window (the "提示" switch is on).
    void HintMessage(const QString &text);
    // Rows were dropped on the list or the navigator; the target is a remote directory.
    void Dropped(DragSource source, const QString &targetRemoteFolder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *NewAction(Command command, const char *name, const QString &text, const QKeySequence &key = {});
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void ConnectViews();
    void ShowTexts(const TPaneText &text);
    void ListSelectionChanged();
    void ListHover(int row);
    void UpdateViewStyleCaption();
    void FollowNavigator(const std::string &dir, const std::vector<std::string> &directoryNames);
    void ShowNavigatorNode(QStandardItem *node);
    void SelectRows(const std::vector<int> &rows);
    bool Renamed(size_t row, const std::string &newName);
    std::vector<std::string> ListedNames() const;
    QWidget *DialogParent() const;
    TRemoteSessionMarks Marks() const;

    ClientContext &ctx_;
    RemoteSession &remote_;
    RemotePaneWidgets &w_;
    RemoteBrowser &browser_;
    RemoteListModel *model_;
    QStandardItemModel *treeModel_ = nullptr;
    RemoteNavigator *navigator_ = nullptr;
    std::vector<QAction *> actions_;
    QMenu *popup_ = nullptr;
    QMenu *treePopup_ = nullptr;
    QWidget *upButton_ = nullptr;
    int hoverRow_ = -2;
    bool followingNavigator_ = false;  // the pane selects a node itself
    BusyAnimation *busy_ = nullptr;
};
