#include "client/session/remote_pane.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QStyle>
#include <QTreeView>

#include "client/session/client_context.h"
#include "client/session/remote_paths.h"
#include "client/session/session_state.h"
#include "client/shell/list_view.h"
#include "client/shell/main_widgets.h"
#include "common/platform/dialogs.h"

RemoteListModel::RemoteListModel(const RemoteBrowser &browser, QObject *parent)
    : QAbstractTableModel(parent), browser_(browser),
      folderIcon_(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
      fileIcon_(QApplication::style()->standardIcon(QStyle::SP_FileIcon))
{ }

int RemoteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(browser_.Rows.size());
}

int RemoteListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant RemoteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(browser_.Rows.size()))
        return {};
    const RemoteRow &row = browser_.Rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0: return QString::fromStdString(row.Name);
        case 1: return QString::number(row.Size);
        case 2: return QString::fromStdString(row.Attributes);
        default: return QString::fromStdString(row.DateText());
        }
    case Qt::DecorationRole:
        if (index.column() == 0)
            return row.IsDirectory ? folderIcon_ : fileIcon_;
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == 1)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        if (row.Cached)
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    default: return {};
    }
}

QVariant RemoteListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const titles[] = {"名字", "大小", "属性", "时间"};
    return section >= 0 && section < 4 ? QString::fromUtf8(titles[section]) : QVariant();
}

void RemoteListModel::Reset()
{
    beginResetModel();
    endResetModel();
}

RemotePane::RemotePane(ClientContext &context, RemotePaneWidgets &widgets, QObject *parent)
    : QObject(parent), ctx_(context), w_(widgets), cache_(context.Settings.RemoteIgnoreCase),
      browser_(context.Engine, context.Session, cache_), model_(new RemoteListModel(browser_, this))
{
    setObjectName(QStringLiteral("RemotePane"));
    browser_.IgnoreCase = ctx_.Settings.RemoteIgnoreCase;
    browser_.ListMask = ctx_.Settings.RemoteListMask;
    browser_.Log = [this](int kind, const std::string &text) { ctx_.LogStatus(kind, QString::fromStdString(text)); };
    browser_.RowsChanged = [this] { model_->Reset(); };
    connect(&ctx_.Events, &EngineEvents::ListItem, this,
            [this](const QString &line) { browser_.AddListingLine(line.toStdString()); });
    if (w_.FTPListView) {
        w_.FTPListView->setModel(model_);
        for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(w_.FTPListView->reportView()),
                                        static_cast<QAbstractItemView *>(w_.FTPListView->iconView())}) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            view->installEventFilter(this);
            connect(view, &QAbstractItemView::doubleClicked, this,
                    [this](const QModelIndex &index) { FTPListViewDblClick(index.row()); });
        }
    }
    ResetView();
}

// The list stays enabled while empty, so that its view-style commands and
// focus work before a connection; every remote command checks the session.
void RemotePane::ResetView()
{
    browser_.Clear();
}

void RemotePane::EnableView()
{
    if (w_.FTPListView)
        w_.FTPListView->setEnabled(true);
}

void RemotePane::TakeSelection()
{
    for (RemoteRow &row : browser_.Rows)
        row.Selected = false;
    if (!w_.FTPListView || !w_.FTPListView->selectionModel())
        return;
    for (const QModelIndex &index : w_.FTPListView->selectionModel()->selectedRows())
        if (index.row() < static_cast<int>(browser_.Rows.size()))
            browser_.Rows[static_cast<size_t>(index.row())].Selected = true;
}

void RemotePane::FTPListViewDblClick(int row)
{
    if (ctx_.Session.CommandBusy || row < 0 || row >= static_cast<int>(browser_.Rows.size()))
        return;
    const RemoteRow &entry = browser_.Rows[static_cast<size_t>(row)];
    if (entry.IsDirectory)
        browser_.GoRemoteDir(entry.Name, true, false);
}

void RemotePane::FTPListviewUpMoveToolButtonClick()
{
    if (ctx_.Session.SessionOpen && !IsRemoteRootPath(ctx_.Session.CurrentRemoteDir))
        browser_.GoRemoteDir("..", true, false);
}

void RemotePane::FTPListViewRefreshToolButtonClick()
{
    if (!ctx_.Session.SessionOpen || ctx_.Session.CommandBusy)
        return;
    cache_.DropCachedListing(ctx_.Session.CurrentRemoteDir);
    browser_.ListCurrentRemoteDir();
}

void RemotePane::FTPListviewDeleteToolButtonClick()
{
    if (!ctx_.Session.SessionOpen || ctx_.Session.CommandBusy || browser_.Rows.empty())
        return;
    TakeSelection();
    const int count = browser_.SelectedCount();
    if (count == 0)
        return;
    const QString question = QStringLiteral("确定要删除所选中的这 %1 个对象码？").arg(count);
    if (AppDialogs().Ask(MessageKind::Information, QStringLiteral("Ambrel2000"), question,
                         DialogButton::Yes | DialogButton::No) != DialogButton::Yes)
        return;
    browser_.DeleteRemoteSelection();
}

void RemotePane::FTPListViewCreateDirToolButtonClick()
{
    if (!ctx_.Session.SessionOpen || ctx_.Session.CommandBusy)
        return;
    QString name;
    if (!AppDialogs().InputText(QStringLiteral("请输入新的FTP目录名字"), QStringLiteral("Please Input New Direcotry"),
                                name))
        return;
    BusyGuard hold(ctx_.Session.CommandBusy);
    if (!hold || !browser_.MakeRemotePathHeld(name.toStdString()))
        return;
    cache_.DropCachedListing(ctx_.Session.CurrentRemoteDir);
    browser_.ListCurrentRemoteDirHeld();
}

bool RemotePane::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            TakeSelection();
            if (browser_.SelectedCount() == 1)
                for (size_t i = 0; i < browser_.Rows.size(); ++i)
                    if (browser_.Rows[i].Selected && browser_.Rows[i].IsDirectory) {
                        FTPListViewDblClick(static_cast<int>(i));
                        break;
                    }
            return true;
        }
        case Qt::Key_Backspace: FTPListviewUpMoveToolButtonClick(); return true;
        case Qt::Key_F5: FTPListViewRefreshToolButtonClick(); return true;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}
