// The mark that names the list a drag comes from: written by every list of
// the window, read back only when it comes from this process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QStandardItemModel>
#include <memory>

#include "client/widgets/list_view.h"
#include "client/widgets/pane_rules.h"

namespace {

QByteArray OurPid()
{
    return QByteArray::number(QCoreApplication::applicationPid());
}

TEST(DragSource, TheMarkNamesTheList)
{
    const struct {
        const char *list;
        DragSource source;
    } cases[] = {
        {"FTPListView", DragSource::RemoteList},          {"FileListView", DragSource::LocalList},
        {"LayoutUploadListView", DragSource::UploadPlan}, {"LayoutDownloadListView", DragSource::DownloadPlan},
        {"ProcessStatusListView", DragSource::Other},
    };
    for (const auto &c : cases) {
        QMimeData data;
        StampDragSource(data, QString::fromLatin1(c.list));
        EXPECT_EQ(DragSourceOf(&data), c.source) << c.list;
    }
}

TEST(DragSource, ForeignDamagedOrMissingMarksAreOther)
{
    const QByteArray stranger = QByteArray::number(QCoreApplication::applicationPid() + 1);
    const QByteArray marks[] = {
        stranger + " FTPListView",  // another process
        "FTPListView",
        " FTPListView",
        OurPid(),
        OurPid() + "FTPListView",
        OurPid() + "  FTPListView",
        "x" + OurPid() + " FTPListView",
        OurPid() + " FTPListView\n",
        "",
    };
    for (const QByteArray &mark : marks) {
        QMimeData data;
        data.setData(QLatin1String(kListDragFormat), mark);
        EXPECT_EQ(DragSourceOf(&data), DragSource::Other) << mark.toStdString();
    }
    // Data without the mark: a file manager's drag, or nothing at all.
    QMimeData files;
    files.setText(QStringLiteral("file:///tmp/a"));
    files.setData(QStringLiteral("application/x-ambl2000-other"), OurPid() + " FTPListView");
    EXPECT_EQ(DragSourceOf(&files), DragSource::Other);
    EXPECT_EQ(DragSourceOf(nullptr), DragSource::Other);
}

TEST(DragSource, AListDragsItsSelectedRowsWithItsMark)
{
    QStandardItemModel model;
    for (const char *name : {"a", "b", "c"})
        model.appendRow(new QStandardItem(QString::fromLatin1(name)));
    model.item(1)->setDragEnabled(false);
    TListView list(QStringLiteral("FileListView"));
    list.setModel(&model);
    EXPECT_EQ(list.dragData(), nullptr);  // nothing selected

    list.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(list.dragData(), nullptr);  // only a row that may not be dragged

    list.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::unique_ptr<QMimeData> data(list.dragData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(DragSourceOf(data.get()), DragSource::LocalList);
    // The model's own data goes along, for the rows that may be dragged.
    const QString rows = model.mimeTypes().front();
    ASSERT_TRUE(data->hasFormat(rows));
    const std::unique_ptr<QMimeData> own(model.mimeData({model.index(2, 0)}));
    EXPECT_EQ(data->data(rows), own->data(rows));
}

}  // namespace
