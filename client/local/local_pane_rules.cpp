/*
 * Turns the local pane's state into plain decisions and texts without a window: which rows a
 * folder lists under a mask, where the parent folder lies, which pop-up entries and commands the
 * selection enables, the message-panel and hint texts, and whether a drag may drop. The functions
 * take only values and keep no state, so they can be called in any order. ReadLocalRows is the one
 * that scans the disk; it goes through AddRows twice, once for folders and once for files.
 */
#include "client/local/local_pane_rules.h"

#include "client/local/file_types.h"
#include "common/find.h"
#include "common/mask.h"
#include "common/paths.h"
#include "common/texts.h"

namespace {

QString Text(const std::string &s)
{
    return QString::fromStdString(s);
}

QString FileRowText(const TLocalRow &row)
{
    return Text(row.Name) + QStringLiteral("   ") + Text(SizeText(row.Size)) + QStringLiteral("   ") +
        Text(FileDateText(row.Time));
}

// Asks the find calls for every entry of one kind with the pattern "*" and applies the list mask
// afterwards through LocalMaskMatches, so the mask rules live in one place; the Folder flag of
// each row comes from which pass found it.
void AddRows(const std::string &folder, const std::string &mask, FindKind kind, std::vector<TLocalRow> &rows)
{
    TSearchRec rec;
    for (bool found = FindFirstMatching(folder, "*", kind, FindMatch::Pattern, rec); found;
         found = FindNextMatching(rec)) {
        if (LocalMaskMatches(mask, rec.Name))
            rows.push_back({rec.Name, kind == FindKind::Subdirs, rec.Size, rec.Time});
    }
}

}  // namespace

bool LocalMaskMatches(const std::string &mask, const std::string &name)
{
    // An empty mask, "*" and "*.*" return true without calling MatchMask; any other mask, such as
    // "*.txt", goes to MatchMask with its first argument true.
    return mask.empty() || mask == "*" || mask == "*.*" || MatchMask(true, mask, name);
}

std::vector<TLocalRow> ReadLocalRows(const std::string &folder, const std::string &mask)
{
    std::vector<TLocalRow> rows;
    // The folder pass runs first, so every folder row comes before every file row; within a pass
    // the order is the order the find calls return.
    AddRows(folder, mask, FindKind::Subdirs, rows);
    AddRows(folder, mask, FindKind::Files, rows);
    return rows;
}

std::string ParentFolder(const std::string &current)
{
    // The trailing "/" is removed first so that ExtractFilePath cuts off the last folder name;
    // where CanGoUp is false, current comes back unchanged.
    return CanGoUp(current) ? ExtractFilePath(RemoveBackslash(current)) : current;
}

bool CanGoUp(const std::string &current)
{
    // An empty string, a drive root and "?", which stands for no selected folder, cannot go up.
    return !current.empty() && !IsDriveRoot(current) && current != "?";
}

TLocalMenuState LocalMenuState(const std::vector<TLocalRow> &selected, bool sessionOpen, const FileTypeTables &types)
{
    TLocalMenuState state;
    // With nothing selected every entry stays off and the default captions remain.
    if (selected.empty())
        return state;
    state.AddToPlan = true;
    state.Upload = sessionOpen;
    // Several rows only add the total size; view, edit, run and browser need exactly one file.
    if (selected.size() > 1) {
        state.TotalSize = true;
        return state;
    }
    const TLocalRow &row = selected.front();
    // A single folder enables only planning and, with a session, upload.
    if (row.Folder)
        return state;
    const QString name = Text(row.Name);
    state.TotalSize = true;
    state.Run = true;
    state.RunCaption = QStringLiteral("运行 ") + name;
    if (types.IsTextFile(row.Name)) {
        state.ViewText = state.EditText = true;
        state.ViewCaption = QStringLiteral("查看 ") + name;
        state.EditCaption = QStringLiteral("编辑 ") + name;
    }
    // The text and browser checks are independent, so one file can enable both.
    if (IsBrowserFile(row.Name)) {
        state.Browser = true;
        state.BrowserCaption = QStringLiteral("浏览器打开 ") + name;
    }
    return state;
}

TLocalCommandState LocalCommandState(size_t selectedCount, bool sessionOpen, bool uploadBusy)
{
    TLocalCommandState state;
    state.CopyAndDelete = selectedCount > 0;
    // Outside this case Upload stays unset and the caller leaves the entries alone; inside it, 0
    // selected rows give false and 3 give true.
    if (sessionOpen && !uploadBusy)
        state.Upload = selectedCount > 0;
    return state;
}

QString LocalFolderStatusText(const std::string &folder)
{
    return QStringLiteral("当前本机目录：\"%1\"").arg(Text(folder));
}

QString LocalSelectionMessage(const std::vector<TLocalRow> &rows)
{
    if (rows.empty())
        return {};
    if (rows.size() > 1)
        return QStringLiteral("%1 个对象").arg(rows.size());
    const TLocalRow &row = rows.front();
    return row.Folder ? QStringLiteral("本机目录 \"%1\"").arg(Text(row.Name)) : FileRowText(row);
}

QString LocalSelectionHint(const std::vector<TLocalRow> &rows, const std::string &folder, bool singleClick)
{
    if (rows.empty())
        return LocalEmptySpaceText(folder);
    if (rows.size() > 1)
        return QStringLiteral("%1 个对象").arg(rows.size());
    const TLocalRow &row = rows.front();
    if (row.Folder) {
        // The folder and the row's name are joined with nothing between them, so the result
        // depends on folder ending in "/".
        return (singleClick ? QStringLiteral("单击它到设置") : QStringLiteral("双击它到设置")) +
            QStringLiteral("\r\n当前目录为 ") + Text(folder) + Text(row.Name);
    }
    return LocalEmptySpaceText(folder) + QStringLiteral("\r\n文件：") + Text(row.Name) + QStringLiteral("\r\n大小：") +
        Text(SizeText(row.Size)) + QStringLiteral("\r\n时间：") + Text(FileDateText(row.Time));
}

QString LocalEmptySpaceText(const std::string &folder)
{
    return QStringLiteral("当前目录 “%1”").arg(Text(folder));
}

QString LocalTreeHoverText(const std::string &folder)
{
    return QStringLiteral("当前路经 \"%1\"").arg(Text(folder));
}

bool FileListAcceptsDrag(DragSource source, bool commandBusy)
{
    // Only rows from the remote list or the download plan may drop on the list, and none while a
    // command is busy.
    return (source == DragSource::RemoteList || source == DragSource::DownloadPlan) && !commandBusy;
}

bool DirTreeAcceptsDrag(DragSource source, bool downloadBusy)
{
    // Remote rows need an idle download, local and download-plan rows are always accepted; the
    // return after the switch covers values outside the listed enumerators.
    switch (source) {
    case DragSource::RemoteList: return !downloadBusy;
    case DragSource::LocalList:
    case DragSource::DownloadPlan: return true;
    case DragSource::UploadPlan:
    case DragSource::Other: return false;
    }
    return false;
}
