/*
 * Holds rules the two file panes share: matching names against a fixed list of browser masks,
 * stepping a four-state view style cycle and captioning its button, finding which list a drag
 * comes from by walking an object's parents, and wiring shared operation menu entries to each
 * pane's own command. The functions keep no state; the menu's actions are the only thing two calls
 * share.
 */
#include "client/shell/pane_rules.h"

#include <QAction>
#include <QMenu>
#include <QObject>

#include "common/mask.h"

bool IsBrowserFile(const std::string &name)
{
    static const char *const masks[] = {"*.HTM", "*.HTML", "*.TXT", "*.ASP", "*.CGI", "*.PL",  "*.PM", "*.GIF",
                                        "*.JPG", "*.JPEG", "*.BMP", "*.RM",  "*.MID", "*.RAM", "*.MP3"};
    // The first matching mask ends the search; a name matching none of the fifteen gives false.
    for (const char *mask : masks) {
        if (MatchMask(true, mask, name))
            return true;
    }
    return false;
}

ListViewStyle NextViewStyle(ListViewStyle style)
{
    switch (style) {
    case ListViewStyle::LargeIcon: return ListViewStyle::List;
    case ListViewStyle::List: return ListViewStyle::SmallIcon;
    case ListViewStyle::SmallIcon: return ListViewStyle::Report;
    case ListViewStyle::Report: return ListViewStyle::LargeIcon;
    }
    // Reached only for a value outside the four enumerators.
    return ListViewStyle::LargeIcon;
}

QString ViewStyleButtonCaption(ListViewStyle current)
{
    switch (current) {
    // The caption names the style the next press selects: with List current, NextViewStyle gives
    // SmallIcon, so the button reads "小".
    case ListViewStyle::List: return QStringLiteral("小");
    case ListViewStyle::SmallIcon: return QStringLiteral("详细");
    case ListViewStyle::Report: return QStringLiteral("大");
    case ListViewStyle::LargeIcon: return QStringLiteral("列表");
    }
    return {};
}

namespace {

DragSource SourceByName(const QString &name)
{
    if (name == QLatin1String("FTPListView"))
        return DragSource::RemoteList;
    if (name == QLatin1String("LayoutDownloadListView"))
        return DragSource::DownloadPlan;
    if (name == QLatin1String("FileListView"))
        return DragSource::LocalList;
    if (name == QLatin1String("LayoutUploadListView"))
        return DragSource::UploadPlan;
    return DragSource::Other;
}

}  // namespace

DragSource DragSourceOf(const QObject *source)
{
    // A child widget inside one of the four lists still counts, because parents are tried in turn;
    // a null source or a chain with no known name gives Other.
    for (const QObject *object = source; object != nullptr; object = object->parent()) {
        const DragSource found = SourceByName(object->objectName());
        if (found != DragSource::Other)
            return found;
    }
    return DragSource::Other;
}

void ConnectOperationMenu(QMenu &menu, QObject *context, const std::function<bool()> &hasFocus,
                          std::initializer_list<OperationMenuEntry> entries)
{
    for (const OperationMenuEntry &entry : entries) {
        QAction *action = menu.findChild<QAction *>(QLatin1String(entry.name));
        // When the first pane has made the entry, the second finds it by name and connects to it
        // too, so one action can carry a connection from each pane. A separator goes before each
        // newly made entry unless the menu already ends in one.
        if (action == nullptr) {
            if (menu.actions().isEmpty() || !menu.actions().back()->isSeparator())
                menu.addSeparator();
            action = menu.addAction(QString::fromUtf8(entry.text));
            action->setObjectName(QLatin1String(entry.name));
        }
        QAction *command = entry.command;
        // Both panes' lambdas fire on one trigger; the focus test lets only the focused pane run
        // its command. The connection ends when context is destroyed.
        QObject::connect(action, &QAction::triggered, context, [hasFocus, command] {
            if (hasFocus())
                command->trigger();
        });
    }
}
