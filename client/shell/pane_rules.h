#pragma once
#include <QString>
#include <functional>
#include <initializer_list>
#include <string>

#include "common/platform/window_geometry.h"

class QAction;
class QMenu;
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
// The list that a drag comes from: the source widget or one of its parents,
// by component name.
DragSource DragSourceOf(const QObject *source);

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
