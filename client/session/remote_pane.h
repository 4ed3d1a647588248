#pragma once
#include <QAbstractTableModel>
#include <QIcon>
#include <QObject>

#include "client/session/listing_cache_view.h"
#include "client/session/remote_browser.h"

class ClientContext;
struct RemotePaneWidgets;

// The rows of the remote pane as the list view shows them: "名字", "大小"
// (right-aligned), "属性", "时间"; rows the cache holds are drawn dimmed.
// It reads the browser's rows in place, so a listing of any size is shown
// by one reset.
class RemoteListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RemoteListModel(const RemoteBrowser &browser, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The browser's rows changed as a whole.
    void Reset();

private:
    const RemoteBrowser &browser_;
    QIcon folderIcon_;
    QIcon fileIcon_;
};

// The remote file pane: the list of the current remote directory, moving
// between directories, refresh, and the in-memory listing cache. Built on
// the shared context and the remote pane's widgets.
class RemotePane : public QObject {
    Q_OBJECT
public:
    RemotePane(ClientContext &context, RemotePaneWidgets &widgets, QObject *parent = nullptr);

    RemoteBrowser &Browser() { return browser_; }
    ListingCacheView &Cache() { return cache_; }
    RemoteListModel &Model() { return *model_; }

    // Disconnected: the pane is emptied.
    void ResetView();
    // Connected: the pane takes input.
    void EnableView();

    // Double click, Enter: a directory row is entered.
    void FTPListViewDblClick(int row);
    // Backspace, "上移": the parent directory, unless at the root.
    void FTPListviewUpMoveToolButtonClick();
    // F5, "刷新": the current directory from the server again.
    void FTPListViewRefreshToolButtonClick();

    // "删除", Delete: after the question, the selection with everything below it.
    void FTPListviewDeleteToolButtonClick();
    // "建立": a directory, or every missing directory of a path.
    void FTPListViewCreateDirToolButtonClick();

    // The view's selection into the browser's rows.
    void TakeSelection();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ClientContext &ctx_;
    RemotePaneWidgets &w_;
    ListingCacheView cache_;
    RemoteBrowser browser_;
    RemoteListModel *model_;
};
