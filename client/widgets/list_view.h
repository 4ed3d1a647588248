#pragma once
#include <QAction>
#include <QActionGroup>
#include <QWidget>
#include <array>
#include <map>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelectionModel;
class QListView;
class QMimeData;
class QStackedLayout;
class QTreeView;

// Commands that the "&L 列表" menu hands to the list that has the focus;
// each list registers the entries of its own pop-up menu that it offers.
enum class ListCommand { SelectAll, InvertSelection, Refresh, CalcSelectedSize, LargeIcons, List, SmallIcons, Report };

// A list view with the four view styles (report, small icons, large icons,
// list). A tree view shows the report style, a list view the other three;
// both share one model and one selection.
class TListView : public QWidget {
    Q_OBJECT
public:
    // View style codes as the configuration stores them.
    static constexpr int Report = 0;
    static constexpr int SmallIcon = 1;
    static constexpr int LargeIcon = 2;
    static constexpr int List = 3;

    explicit TListView(const QString &name, QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const;
    QItemSelectionModel *selectionModel() const;
    QTreeView *reportView() const { return report_; }
    QListView *iconView() const { return icons_; }
    QAbstractItemView *currentView() const;

    int viewStyle() const { return style_; }
    // Codes outside 0..3 change nothing.
    void setViewStyle(int code);
    // The pop-up menu entries that select a style; checked for the current one.
    QAction *viewStyleAction(int code) const;

    // What a drag of the selected rows carries: the model's data of its
    // drag-enabled cells and the mark that names this list; null when none.
    QMimeData *dragData() const;

    // True when this list or one of its views holds the keyboard focus.
    bool hasListFocus() const;

    // Gives the action its key on both views, and only there: keys typed
    // into an in-place edit stay in the edit.
    void addViewShortcut(QAction *action, const QKeySequence &key);

    void registerCommand(ListCommand command, QAction *action);
    // Runs the registered command; false when the list offers none.
    bool runCommand(ListCommand command);

signals:
    void viewStyleChanged(int code);

private:
    QStackedLayout *stack_;
    QTreeView *report_;
    QListView *icons_;
    QActionGroup *styleGroup_;
    std::array<QAction *, 4> styleActions_{};
    std::map<ListCommand, QAction *> commands_;
    int style_ = -1;
};
