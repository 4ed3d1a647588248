#pragma once
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/local/go_to_folders.h"
#include "client/local/local_ops.h"
#include "client/local/local_pane_rules.h"

class ClientContext;
class LocalFileModel;
class LocalFiles;
class QAction;
class QMenu;
class QModelIndex;
class QAbstractItemView;
class TDirTree;
class TextEditors;
class QWidget;
struct LocalPaneWidgets;

// The local side of the main window: the folder tree, the file list below
// it, their toolbars and pop-up menus, and the commands on local files. The
// current local folder is always the tree's selected folder; the list shows
// it and is filled again whenever the tree's selection changes. Texts for
// the message panel and the hint window leave through signals.
class LocalPane : public QObject {
    Q_OBJECT
public:
    // Commands of the pane, each one QAction with the object name given.
    enum Command {
        OpenFolder,  // "打开" (Enter on a folder row)
        Parent,  // "上级" / "到上级" (Backspace)
        Collapse,  // "收缩"
        Refresh,  // "刷新" (F5)
        Delete,  // "删除" (Delete)
        Rename,  // "重命名" (F2)
        NewFolder,  // "建立" / "建立目录"
        Copy,  // "拷贝" / "复制文件"
        TotalSize,  // "计算选中文件的总和  ( F6 )"
        SelectFiles,  // "全部选中 ( F7 )"
        InvertSelection,  // "反向选择"
        ViewStyle,  // the view-style button (F12)
        ViewText,  // "查看文本文件 .."
        EditText,  // "编辑文本文件 .."
        Run,  // "运行 .."
        Browser,  // "浏览器打开 ..."
        ExplorerPopup,  // pop-up "资源管理器"
        Explorer,  // tool button "资源管理器"
        ChooseFolder,  // "转到"
        AddToUploadPlan,  // "添加到规划上载" (handled by the transfers)
        Upload,  // "上载..." (handled by the transfers)
        NewTextFile,  // "新文本文件": a new "readme.txt" in the current folder
        CommandCount
    };

    LocalPane(ClientContext &context, LocalPaneWidgets &widgets, LocalFiles &files, const TextEditors &editors,
              QWidget *dialogParent, QObject *parent = nullptr);
    ~LocalPane() override;

    TDirTree &Tree();
    LocalFileModel &Model() { return *model_; }
    QAction *Action(Command command) const { return actions_[command]; }
    QMenu *PopupMenu() const { return popup_; }
    QMenu *TreePopupMenu() const { return treePopup_; }
    QMenu *GoToMenu() const { return goTo_; }
    QMenu *CreateTextFileMenu() const { return createText_; }

    // Where "添加到规划上载" puts the selected rows: the upload plan, given
    // each row's name, its folder, its icon (1 for a folder), date and size.
    using UploadPlanSink = std::function<void(const std::string &name, const std::string &folder, int icon,
                                              const std::string &dateText, const std::string &sizeText)>;
    void SetUploadPlanSink(UploadPlanSink sink) { uploadPlan_ = std::move(sink); }

    // The current folder with its trailing "/" ("?" before one is selected).
    std::string CurrentDirectory() const;
    // Selects a folder in the tree and lists it at once.
    void SetCurrentDirectory(const std::string &folder);
    std::vector<TLocalRow> SelectedRows() const;
    // Selects the rows with these indices only (tests and commands).
    void SelectRows(const std::vector<int> &rows);

    // Fills the list from folder with the local list mask.
    void ListLocalFiles(const std::string &folder);
    // Reads the tree again; the folder is selected again and listed anew.
    void ReloadLocalTree();
    // The directory chooser started at path; true with the chosen folder.
    bool ChooseDirectory(std::string &path);
    // Shows a folder that was made current elsewhere (the configuration).
    void FollowFolder(const QString &folder);

    // Handlers.
    void DirTreeChange();
    void FileListSelectionChanged();
    void UpdatePopupMenu();
    void FileListDoubleClick(const QModelIndex &index);
    void FileListItemClick(const QModelIndex &index);
    void OpenSelectedFolder();
    void ParentClick();
    void CollapseClick();
    void DeleteClick();
    void RenameClick();
    void NewFolderClick();
    void CopyClick();
    void TotalSizeClick();
    void SelectFilesClick();
    void InvertSelectionClick();
    void ViewStyleClick();
    void ViewTextClick();
    void EditTextClick();
    void RunClick();
    void BrowserClick();
    void AddToUploadPlanClick();
    // Edits a new text file of that name in the current folder.
    void CreateLocalTextFile(const std::string &fileName);
    void ExplorerPopupClick();
    void ExplorerClick();
    void ChooseFolderClick();
    void GoToClick(GoToFolder folder);
    void SystemFolderDialogClick();

    // The local side of "&F 操作": "改名", "删除", "建立目录", "查看文本文件",
    // "编辑文本文件", "建立文本文件" and "添加到规划" act on the local list
    // while it has the focus.
    void AddOperationMenuEntries(QMenu &menu);
    bool FileListHasFocus() const;

    // Drags over the list or the tree: may this source drop here now?
    bool AcceptsDragOnList(DragSource source) const;
    bool AcceptsDragOnTree(DragSource source) const;

signals:
    // A text for the status bar's message panel.
    void StatusMessage(const QString &text);
    // A text for the floating hint window (the "提示" switch is on).
    void HintMessage(const QString &text);
    // Rows were dropped on the list or the tree (target: the folder).
    void Dropped(DragSource source, const QString &targetFolder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildToolBars();
    void ConnectViews();
    QAction *NewAction(Command command, const char *name, const QString &text, const QKeySequence &key = {});
    void ShowText(const QString &text);  // hint window or message panel
    void Beep() const;
    bool Sound() const;
    std::string RowPath(const TLocalRow &row) const;
    int RowAt(QAbstractItemView *view, const QPoint &pos) const;
    void ListHover(int row);
    bool RenameRow(const TLocalRow &row, const std::string &newName);
    void UpdateViewStyleCaption();
    QString DialogCaption() const;

    ClientContext &ctx_;
    LocalPaneWidgets &w_;
    LocalFiles &files_;
    const TextEditors &editors_;
    QPointer<QWidget> dialogParent_;
    LocalFileModel *model_;
    std::vector<QAction *> actions_;
    std::vector<QAction *> parentActions_;
    QMenu *popup_ = nullptr;
    QMenu *treePopup_ = nullptr;
    QMenu *goTo_ = nullptr;
    QMenu *createText_ = nullptr;
    UploadPlanSink uploadPlan_;
    int hoverRow_ = -2;
};
