#pragma once
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "client/local/local_ops.h"
#include "client/widgets/pane_rules.h"
#include "common/platform/window_geometry.h"

class FileTypeTables;

// What the local file pane shows and allows, decided without a window.

// The rows of folder (with its trailing "/") that fit the list mask: folders
// first, then files, each in name order. "*" and "*.*" take every entry;
// any other mask is matched ignoring ASCII case, folders included.
std::vector<TLocalRow> ReadLocalRows(const std::string &folder, const std::string &mask);
bool LocalMaskMatches(const std::string &mask, const std::string &name);

// The folder above current; current itself at "/".
std::string ParentFolder(const std::string &current);
bool CanGoUp(const std::string &current);

// The pop-up menu entries of the file list that depend on the selection.
struct TLocalMenuState {
    bool AddToPlan = false;  // "添加到规划上载"
    bool Upload = false;  // "上载..."
    bool ViewText = false;
    bool EditText = false;
    bool TotalSize = false;
    bool Run = false;
    bool Browser = false;
    QString ViewCaption = QStringLiteral("查看文本文件 ..");
    QString EditCaption = QStringLiteral("编辑文本文件 ..");
    QString RunCaption = QStringLiteral("运行 ..");
    QString BrowserCaption;
};
TLocalMenuState LocalMenuState(const std::vector<TLocalRow> &selected, bool sessionOpen, const FileTypeTables &types);

// Commands that follow the selection: copy and delete need one; the upload
// entries are decided here only while a session is open and no upload runs
// (otherwise they are left as they are).
struct TLocalCommandState {
    bool CopyAndDelete = false;
    std::optional<bool> Upload;
};
TLocalCommandState LocalCommandState(size_t selectedCount, bool sessionOpen, bool uploadBusy);

// Texts of the message panel and of the hint window.
QString LocalFolderStatusText(const std::string &folder);  // after the tree's selection changed
QString LocalSelectionMessage(const std::vector<TLocalRow> &rows);
QString LocalSelectionHint(const std::vector<TLocalRow> &rows, const std::string &folder, bool singleClick);
QString LocalEmptySpaceText(const std::string &folder);
QString LocalTreeHoverText(const std::string &folder);

// Where rows may be dropped (the drops themselves belong to transfers).
bool FileListAcceptsDrag(DragSource source, bool commandBusy);
bool DirTreeAcceptsDrag(DragSource source, bool downloadBusy);
