/*
 * TListView stacks a tree view for the report style and a list view for the icon and list styles,
 * shows one at a time, and lets both share one model and one selection model. setViewStyle changes
 * the page shown, sets up the list view for the chosen style, moves focus and checks the matching
 * action of a four-action group. Commands map to actions, and runCommand triggers one only if it
 * is enabled. Both views start drags through dragData, which packs the selected drag-enabled rows
 * and stamps them with the list's object name.
 */
#include "client/widgets/list_view.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QHeaderView>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QStackedLayout>
#include <QTreeView>

#include "client/widgets/pane_rules.h"

namespace {

// A drag from either view carries the list's own drag data, with a picture of
// the dragged rows that are in sight. Rows are never removed after a drag.
template <typename View> class ListDragView : public View {
public:
    explicit ListDragView(TListView *list) : View(list), list_(list) { }

protected:
    // Starts no drag when the list offers no data; otherwise the picture is the visible part of
    // the selected rows, with the hot spot at the cursor.
    void startDrag(Qt::DropActions supported) override
    {
        QMimeData *data = list_->dragData();
        if (data == nullptr)
            return;
        // QDrag::exec runs a nested event loop in which the drag may be deleted, so the QPointer
        // lets it be deleted afterwards only if it still exists.
        QPointer<QDrag> drag = new QDrag(this);
        drag->setMimeData(data);
        QRect rows;
        for (const QModelIndex &index : View::selectedIndexes())
            rows |= View::visualRect(index);
        rows &= View::viewport()->rect();
        if (!rows.isEmpty()) {
            drag->setPixmap(View::viewport()->grab(rows));
            drag->setHotSpot(View::viewport()->mapFromGlobal(QCursor::pos()) - rows.topLeft());
        }
        const Qt::DropAction preferred = View::defaultDropAction();
        // The view's default action is offered only if it is among the supported ones; otherwise
        // copy is preferred.
        drag->exec(supported, preferred != Qt::IgnoreAction && (supported & preferred) ? preferred : Qt::CopyAction);
        if (drag)
            drag->deleteLater();
    }

private:
    TListView *list_;
};

}  // namespace

TListView::TListView(const QString &name, QWidget *parent)
    : QWidget(parent), stack_(new QStackedLayout(this)), report_(new ListDragView<QTreeView>(this)),
      icons_(new ListDragView<QListView>(this)), styleGroup_(new QActionGroup(this))
{
    setObjectName(name);
    report_->setObjectName(name + QStringLiteral("_Report"));
    icons_->setObjectName(name + QStringLiteral("_Icons"));
    report_->setRootIsDecorated(false);
    report_->setUniformRowHeights(true);
    report_->setSortingEnabled(false);
    report_->setAllColumnsShowFocus(true);
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(report_), static_cast<QAbstractItemView *>(icons_)}) {
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    icons_->setUniformItemSizes(true);
    icons_->setResizeMode(QListView::Adjust);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(report_);
    stack_->addWidget(icons_);

    const char *captions[] = {"详细资料", "小图标", "大图标", "列表"};
    for (int code = 0; code < 4; ++code) {
        auto *action = new QAction(QString::fromUtf8(captions[code]), this);
        action->setCheckable(true);
        styleGroup_->addAction(action);
        // Each action carries its own index, which is the style code that setViewStyle receives.
        connect(action, &QAction::triggered, this, [this, code] { setViewStyle(code); });
        styleActions_[static_cast<size_t>(code)] = action;
    }
    registerCommand(ListCommand::Report, styleActions_[Report]);
    registerCommand(ListCommand::SmallIcons, styleActions_[SmallIcon]);
    registerCommand(ListCommand::LargeIcons, styleActions_[LargeIcon]);
    registerCommand(ListCommand::List, styleActions_[List]);
    // Called last because setViewStyle checks an entry of styleActions_, which is only filled in
    // the loop above.
    setViewStyle(Report);
}

void TListView::setModel(QAbstractItemModel *model)
{
    report_->setModel(model);
    icons_->setModel(model);
    // The icon view takes the report view's selection model so the selection survives a change of
    // style; this must follow both setModel calls, since setModel installs a new selection model.
    icons_->setSelectionModel(report_->selectionModel());
}

QAbstractItemModel *TListView::model() const
{
    return report_->model();
}

QItemSelectionModel *TListView::selectionModel() const
{
    return report_->selectionModel();
}

QAbstractItemView *TListView::currentView() const
{
    return style_ == Report ? static_cast<QAbstractItemView *>(report_) : static_cast<QAbstractItemView *>(icons_);
}

void TListView::setViewStyle(int code)
{
    // Codes outside Report..List are ignored.
    if (code < Report || code > List)
        return;
    // Focus is tested before the page changes, because the visible view is about to be swapped.
    const bool hadFocus = hasListFocus();
    const int small = style()->pixelMetric(QStyle::PM_SmallIconSize);
    const int large = style()->pixelMetric(QStyle::PM_LargeIconSize);
    switch (code) {
    // The report style uses the tree view and needs no set-up here.
    case Report: break;
    case SmallIcon:
        icons_->setViewMode(QListView::ListMode);
        icons_->setFlow(QListView::LeftToRight);
        icons_->setWrapping(true);
        icons_->setIconSize(QSize(small, small));
        // Clearing the grid lets items take their own size; small icons and list differ only in
        // flow direction.
        icons_->setGridSize(QSize());
        break;
    case LargeIcon:
        icons_->setViewMode(QListView::IconMode);
        icons_->setMovement(QListView::Static);
        icons_->setIconSize(QSize(large, large));
        // Grid cells are 2.5 icons wide and 2 high, e.g. 80 by 64 for 32-pixel icons.
        icons_->setGridSize(QSize(large * 5 / 2, large * 2));
        icons_->setWordWrap(true);
        break;
    case List:
        icons_->setViewMode(QListView::ListMode);
        icons_->setFlow(QListView::TopToBottom);
        icons_->setWrapping(true);
        icons_->setIconSize(QSize(small, small));
        icons_->setGridSize(QSize());
        break;
    }
    const bool changed = style_ != code;
    style_ = code;
    stack_->setCurrentWidget(currentView());
    // The focus proxy sends focus given to the list to whichever view is shown.
    setFocusProxy(currentView());
    if (hadFocus)
        currentView()->setFocus();
    // In the exclusive group this unchecks the other actions; setChecked does not emit triggered,
    // so setViewStyle is not entered again.
    styleActions_[static_cast<size_t>(code)]->setChecked(true);
    // The signal fires only on a real change; a repeated call for the same style just applies its
    // settings again.
    if (changed)
        emit viewStyleChanged(code);
}

QAction *TListView::viewStyleAction(int code) const
{
    if (code < Report || code > List)
        return nullptr;
    return styleActions_[static_cast<size_t>(code)];
}

QMimeData *TListView::dragData() const
{
    QAbstractItemModel *rows = model();
    if (rows == nullptr)
        return nullptr;
    QModelIndexList dragged;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        if (rows->flags(index) & Qt::ItemIsDragEnabled)
            dragged.push_back(index);
    if (dragged.isEmpty())
        return nullptr;
    QMimeData *data = rows->mimeData(dragged);
    if (data != nullptr)
        StampDragSource(*data, objectName());
    return data;
}

void TListView::addViewShortcut(QAction *action, const QKeySequence &key)
{
    action->setShortcut(key);
    // With a widget context and the action added to both views, the shortcut works only while the
    // focused view is one of them, whichever style is shown.
    action->setShortcutContext(Qt::WidgetShortcut);
    report_->addAction(action);
    icons_->addAction(action);
}

bool TListView::hasListFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    // True when focus is on the list itself or any widget inside it, such as either view.
    return focus && (focus == this || isAncestorOf(focus));
}

void TListView::registerCommand(ListCommand command, QAction *action)
{
    // Registering a command again replaces its earlier action.
    commands_[command] = action;
}

bool TListView::runCommand(ListCommand command)
{
    const auto it = commands_.find(command);
    // An unknown command or a disabled action returns false without triggering anything.
    if (it == commands_.end() || !it->second->isEnabled())
        return false;
    it->second->trigger();
    return true;
}
