/*
 * Helpers that the local and remote file panes share: a mask test for names the browser can show,
 * the cycle of list view styles with its button caption, a mark in drag data that names the source
 * list, and the wiring of shared operation-menu entries to each pane's commands. StampDragSource
 * writes the mark when a drag starts and DragSourceOf reads it back at the drop. Both therefore
 * depend on the "<pid> <name>" layout and on the component names that SourceByName knows.
 */
#include "client/widgets/pane_rules.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMimeData>

#include "common/mask.h"

bool IsBrowserFile(const std::string &name)
{
    static const char *const masks[] = {"*.HTM", "*.HTML", "*.TXT", "*.ASP", "*.CGI", "*.PL",  "*.PM", "*.GIF",
                                        "*.JPG", "*.JPEG", "*.BMP", "*.RM",  "*.MID", "*.RAM", "*.MP3"};
    // The masks are tried in order, and the first that matches returns true at once; a name that
    // matches none is not a browser file.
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
    // Reached only for a value outside the four enumerators, such as one cast from a stored code;
    // the cycle then restarts at large icons.
    return ListViewStyle::LargeIcon;
}

QString ViewStyleButtonCaption(ListViewStyle current)
{
    // The caption names the style that the next press selects, which is NextViewStyle(current).
    // For example, List moves to SmallIcon, so the button reads "小".
    switch (current) {
    case ListViewStyle::List: return QStringLiteral("小");
    case ListViewStyle::SmallIcon: return QStringLiteral("详细");
    case ListViewStyle::Report: return QStringLiteral("大");
    case ListViewStyle::LargeIcon: return QStringLiteral("列表");
    }
    // An empty caption is returned for a value outside the four enumerators.
    return {};
}

namespace {

DragSource SourceByName(const QString &name)
{
    // These are the objectNames of the four transfer lists. Any other list, such as
    // FTPCacheListView, yields Other.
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

const char *const kListDragFormat = "application/x-ambl2000-list";

// The mark is "<process id> <component name>" in UTF-8.
void StampDragSource(QMimeData &data, const QString &listName)
{
    // For example, process 4120 dragging from FTPListView stores the bytes "4120 FTPListView".
    data.setData(QLatin1String(kListDragFormat),
                 QByteArray::number(QCoreApplication::applicationPid()) + ' ' + listName.toUtf8());
}

DragSource DragSourceOf(const QMimeData *data)
{
    if (data == nullptr || !data->hasFormat(QLatin1String(kListDragFormat)))
        return DragSource::Other;
    const QByteArray mark = data->data(QLatin1String(kListDragFormat));
    const qsizetype space = mark.indexOf(' ');
    // This rejects both a missing space (indexOf gives -1) and an empty pid (space at index 0).
    if (space <= 0)
        return DragSource::Other;
    bool number = false;
    const qint64 pid = mark.left(space).toLongLong(&number);
    // A pid that is not a number, or that belongs to another process, means the rows are not ours
    // to transfer.
    if (!number || pid != QCoreApplication::applicationPid())
        return DragSource::Other;
    // Only the first space splits the mark, so the rest of the mark after it is taken whole as the
    // name.
    return SourceByName(QString::fromUtf8(mark.mid(space + 1)));
}

void ConnectOperationMenu(QMenu &menu, QObject *context, const std::function<bool()> &hasFocus,
                          std::initializer_list<OperationMenuEntry> entries)
{
    for (const OperationMenuEntry &entry : entries) {
        // findChild looks up the entry by objectName, so an entry made by the first pane is found
        // and reused, and the second pane only connects to it.
        QAction *action = menu.findChild<QAction *>(QLatin1String(entry.name));
        if (action == nullptr) {
            // A separator goes before each newly made entry unless the menu already ends with one;
            // an empty menu also gets one.
            if (menu.actions().isEmpty() || !menu.actions().back()->isSeparator())
                menu.addSeparator();
            action = menu.addAction(QString::fromUtf8(entry.text));
            action->setObjectName(QLatin1String(entry.name));
        }
        QAction *command = entry.command;
        // Both panes connect to the same action. Each lambda asks its own hasFocus, so only the
        // pane whose list has focus runs its command. The connection ends when context is
        // destroyed.
        QObject::connect(action, &QAction::triggered, context, [hasFocus, command] {
            if (hasFocus())
                command->trigger();
        });
    }
}
