/*
 * Turns the remote list's selection, the session marks and the current directory into the menu
 * switches, captions and hover texts of the remote pane, without touching any widget.
 * RemoteMenuState and RemoteRowsText branch in the same order: busy first, then nothing selected,
 * several rows, one directory, one file. RemoteParentText supplies the up button's hint. The
 * rename and drag checks are plain predicates the pane asks before acting.
 */
#include "client/session/remote_pane_rules.h"

#include "client/remote/remote_browser.h"
#include "common/texts.h"

namespace {

QString Text(const std::string &s)
{
    return QString::fromStdString(s);
}

}  // namespace

TRemoteMenuState RemoteMenuState(const std::vector<const RemoteRow *> &selected, const TRemoteSessionMarks &marks,
                                 const std::function<bool(const std::string &)> &isTextFile)
{
    TRemoteMenuState state;
    // A busy command wins over every other mark: only AddToPlan can be on, and the captions keep
    // their defaults.
    if (marks.CommandBusy) {
        // Only collecting into the plan goes on while a command runs.
        state.AddToPlan = !selected.empty();
        return state;
    }
    if (!marks.SessionOpen)
        return state;
    state.ServerCommands = true;
    state.RecursiveDownload = true;
    state.CreateText = true;
    state.Up = !marks.AtRoot;
    if (selected.empty())
        return state;
    state.Download = state.AddToPlan = true;
    // Several rows get a counted caption; three rows put 3 into it. Run, View, Edit and Browser
    // stay off.
    if (selected.size() > 1) {
        state.TotalSize = true;
        state.DownloadCaption = QStringLiteral("下载选中的 %1 个对象").arg(selected.size());
        return state;
    }
    const RemoteRow &row = *selected.front();
    const QString name = Text(row.Name);
    if (row.IsDirectory) {
        state.GoToSelected = true;
        state.GoToCaption = QStringLiteral("转到目录 ") + name;
        state.DownloadCaption = QStringLiteral("下载目录 ") + name;
        return state;
    }
    state.TotalSize = state.Run = true;
    state.DownloadCaption = QStringLiteral("下载 ") + name;
    state.RunCaption = QStringLiteral("运行 ") + name;
    state.EditCaption = QStringLiteral("编辑 ") + name;
    state.ViewCaption = QStringLiteral("查看 ") + name;
    state.BrowserCaption = QStringLiteral("浏览器打开 ") + name;
    // isTextFile may be an empty std::function, and the boolean test then skips the call, leaving
    // EditText and View off.
    state.EditText = state.View = isTextFile && isTextFile(row.Name);
    state.Browser = IsBrowserFile(row.Name);
    return state;
}

TPaneText RemoteRowsText(const std::vector<const RemoteRow *> &rows, bool busy, const std::string &currentDir,
                         bool singleClick)
{
    // While busy, both texts are the busy text, whatever rows are passed.
    if (busy)
        return {QStringLiteral("正在运作中 .."), QStringLiteral("正在运作中 ..")};
    const QString dir = Text(currentDir);
    if (rows.empty()) {
        const QString text = QStringLiteral("FTP 当前目录：") + dir;
        return {text, text};
    }
    if (rows.size() > 1) {
        const QString text = QStringLiteral("%1 个对象").arg(rows.size());
        return {text, text};
    }
    const RemoteRow &row = *rows.front();
    const QString name = Text(row.Name);
    if (row.IsDirectory) {
        return {QStringLiteral("目录 \"%1\"").arg(name),
                (singleClick ? QStringLiteral("单击它转到设置\r\n") : QStringLiteral("双击它转到设置\r\n")) + dir +
                    QStringLiteral("  的下级目录为 \"%1\"").arg(name)};
    }
    const QString size = Text(SizeText(row.Size));
    return {name + QStringLiteral("   ") + size + QStringLiteral("   ") + Text(row.Attributes),
            dir + QStringLiteral("\r\n文件：") + name + QStringLiteral("\r\n大小：") + size +
                QStringLiteral("\r\n时间：") + Text(row.DateText())};
}

std::string RemoteParentText(const std::string &dir)
{
    // A directory that the server reports with a final "/" has its last
    // component before that "/".
    std::string path = dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
    // Traced: "/pub/sub/" is cut to "/pub/sub", whose last slash is at 4, giving "/pub". "/pub"
    // has its slash at 0 and gives "/". "/" has size 1, is not cut, and also gives "/".
    const size_t slash = path.rfind('/');
    // A name with no slash, or an empty string, yields "/".
    if (slash == std::string::npos)
        return "/";
    return slash == 0 ? "/" : path.substr(0, slash);
}

QString RemoteUpButtonHint(const std::string &currentDir)
{
    return QStringLiteral("单击它转到设置\r\n") + Text(currentDir) + QStringLiteral("\r\n的上级目录为 \"") +
        Text(RemoteParentText(currentDir)) + QStringLiteral(" \"\r\n按下退格键也有同样效果");
}

QString FunctionButtonText(const QString &hint)
{
    return QStringLiteral("这是功能按键:") + hint;
}

QString NavigatorNodeText(const std::string &path)
{
    return QStringLiteral("允许路经 \"%1\"").arg(Text(path));
}

QString NavigatorSpaceText(const std::string &currentDir)
{
    return QStringLiteral("当前 FTP 路经 \"%1\"").arg(Text(currentDir));
}

QString SelectionSizeMessage(const std::vector<const RemoteRow *> &selected)
{
    // The count and sum cover every file, but names are kept only while the list, plus two bytes,
    // stays within 1,024 bytes.
    constexpr size_t kListLimit = 1024;
    int count = 0;
    int64_t sum = 0;
    std::string names;
    for (const RemoteRow *row : selected) {
        if (row->IsDirectory)
            continue;
        ++count;
        sum += row->Size;
        const std::string entry = "\"" + row->Name + "\"; ";
        // Each fitting name goes in front, so the last selected comes first; after one name is
        // refused, a shorter later one may still fit.
        if (names.size() + entry.size() + 2 <= kListLimit)
            names.insert(0, entry);
    }
    return QStringLiteral("选中了:%1个，它们的总和是：").arg(count) + Text(SizeText(sum)) + QStringLiteral("\r\n") +
        Text(names) + QStringLiteral("\r\n...");
}

RenameCheck CheckRemoteRename(const std::string &old, const std::vector<std::string> &listed,
                              const std::string &newName, bool ignoreCase)
{
    // This test comes first, so the old name itself is never reported as Invalid or Exists.
    if (newName == old)
        return RenameCheck::Unchanged;
    if (newName.empty() || newName == "." || newName == ".." || newName.find('/') != std::string::npos ||
        newName.find_first_of("\r\n") != std::string::npos)
        return RenameCheck::Invalid;
    // Example: old "a.txt" and new "A.TXT" with ignoreCase match only old itself, which is
    // skipped, so the result is Accept.
    for (const std::string &name : listed) {
        // The entry itself does not count: a change of letter case alone renames it.
        if (name != old && SameText(ignoreCase, name, newName))
            return RenameCheck::Exists;
    }
    return RenameCheck::Accept;
}

bool RemoteListAcceptsDrag(DragSource source, bool commandBusy)
{
    return (source == DragSource::LocalList || source == DragSource::UploadPlan) && !commandBusy;
}
