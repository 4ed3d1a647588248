#pragma once
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "client/widgets/pane_rules.h"

struct RemoteRow;

// What the remote file pane shows and allows, decided without a window.

// The pop-up menu entries of the remote list that depend on the session and
// the selection: which are shown, and their captions.
struct TRemoteMenuState {
    bool Download = false;  // "下载"
    bool RecursiveDownload = false;  // "同步下载..."
    bool AddToPlan = false;  // "添加到规划下载"
    bool EditText = false;
    bool CreateText = false;
    bool Up = false;  // "到上级目录"
    bool GoToSelected = false;  // "到选中目录"
    bool View = false;
    bool Run = false;
    bool Browser = false;
    bool TotalSize = false;  // "计算选中文件的总和"
    bool ServerCommands = false;  // refresh, go to, delete, create, rename, properties
    QString DownloadCaption = QStringLiteral("下载");
    QString GoToCaption = QStringLiteral("到选中目录");
    QString EditCaption = QStringLiteral("编辑文本文件");
    QString ViewCaption = QStringLiteral("查看 ..");
    QString RunCaption = QStringLiteral("运行 ..");
    QString BrowserCaption = QStringLiteral("浏览器打开 ..");
};

struct TRemoteSessionMarks {
    bool SessionOpen = false;
    bool CommandBusy = false;
    bool AtRoot = true;
};

TRemoteMenuState RemoteMenuState(const std::vector<const RemoteRow *> &selected, const TRemoteSessionMarks &marks,
                                 const std::function<bool(const std::string &)> &isTextFile);

// A text for the message panel and its form for the hint window.
struct TPaneText {
    QString Status;
    QString Hint;
};

// Over rows of the list, or the list's selection (empty: over empty space
// or nothing selected).
TPaneText RemoteRowsText(const std::vector<const RemoteRow *> &rows, bool busy, const std::string &currentDir,
                         bool singleClick);
// Over the up button: the hint window's text (the panel shows the button's hint).
QString RemoteUpButtonHint(const std::string &currentDir);
QString FunctionButtonText(const QString &hint);
// Over the navigator: a node's path, or the current directory elsewhere.
QString NavigatorNodeText(const std::string &path);
QString NavigatorSpaceText(const std::string &currentDir);

// The directory above dir ("/pub/sub/" gives "/pub"; "/" for the root's children).
std::string RemoteParentText(const std::string &dir);

// "选中了:" message of the size of the selected files (directories are
// left out): the count, the total, and as many names as fit in 1,024 bytes,
// the last selected first.
QString SelectionSizeMessage(const std::vector<const RemoteRow *> &selected);

// A name that the in-place edit may give the entry `old`: not empty, not a
// path, not "." or "..", different from the old one, and not the name of
// another entry of the listing (`listed`, every entry whether shown or not),
// which many servers would silently replace.
enum class RenameCheck { Accept, Unchanged, Invalid, Exists };
RenameCheck CheckRemoteRename(const std::string &old, const std::vector<std::string> &listed,
                              const std::string &newName, bool ignoreCase);

// Rows dragged onto the remote list or the navigator are uploads: from the
// local list or the upload plan, while no command runs.
bool RemoteListAcceptsDrag(DragSource source, bool commandBusy);
