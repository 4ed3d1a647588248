#pragma once
#include <QString>
#include <functional>
#include <initializer_list>
#include <string>

#include "common/platform/window_geometry.h"

class QAction;
class QMenu;
class QMimeData;
class QObject;

// Rules that the local and the remote file panes share.

// Names that the built-in web browser can show.
bool IsBrowserFile(const std::string &name);

// View styles: the button cycles large icons, list, small icons, report and
// names the style its next press selects.
ListViewStyle NextViewStyle(ListViewStyle style);
QString ViewStyleButtonCaption(ListViewStyle current);

// The lists whose rows may be dragged onto a pane (the drops themselves
// belong to the transfers).
enum class DragSource { RemoteList, DownloadPlan, LocalList, UploadPlan, Other };
// The format that names the list a drag of this process comes from.
extern const char *const kListDragFormat;
// Marks the data of a drag as rows of the list with that component name,
// dragged in this process.
void StampDragSource(QMimeData &data, const QString &listName);
// The list that a drag comes from, read from its data: Other for data without
// the mark, with a damaged one, or from another process (a second client, a
// file manager), whose rows are not ours to transfer.
DragSource DragSourceOf(const QMimeData *data);

// An entry of "&F operations" that both panes share: its component name,
// its text and the pane's own command behind it.
struct OperationMenuEntry {
    const char *name;
    const char *text;
    QAction *command;
};

// Connects entries of "&F 操作" (each made once, by whichever pane comes
// first) to a pane's own commands, which run while hasFocus says the
// pane's list has the keyboard focus.
void ConnectOperationMenu(QMenu &menu, QObject *context, const std::function<bool()> &hasFocus,
                          std::initializer_list<OperationMenuEntry> entries);
