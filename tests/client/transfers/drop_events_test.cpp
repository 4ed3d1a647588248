// Drops on the window's lists as a drag delivers them: the data the source
// list's drag carries, no source object, a position over a row or over
// empty space. The files must land in the folder dropped on.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>

#include "tests/client/transfers/transfer_window.h"

namespace {

const std::string kRemote = RandomBytes(1000, 3);

class DropEvents : public TransferWindow {
protected:
    // Drags data onto list at the row with that caption ("" for empty space)
    // and drops it there; false when the list refuses the drag.
    bool DropOn(TListView *list, const QMimeData &data, const std::string &row)
    {
        QAbstractItemView *view = list->currentView();
        QPoint at(4, 100000);
        if (!row.empty()) {
            const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole,
                                                               QString::fromStdString(row), 1, Qt::MatchExactly);
            if (found.size() != 1) {
                ADD_FAILURE() << "no row " << row;
                return false;
            }
            at = view->visualRect(found.front()).center();
            EXPECT_EQ(view->indexAt(at).row(), found.front().row());
        } else {
            EXPECT_FALSE(view->indexAt(at).isValid());
        }
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        return true;
    }

    // The data that a drag of the selected rows of list carries.
    std::unique_ptr<QMimeData> DragOf(TListView *list)
    {
        std::unique_ptr<QMimeData> data(list->dragData());
        EXPECT_NE(data, nullptr);
        return data ? std::move(data) : std::make_unique<QMimeData>();
    }
};

TEST_F(DropEvents, LocalRowsDroppedOnTheRemoteListGoToTheDirectoryUnderTheMouse)
{
    root.write("pub/r.bin", kRemote);
    root.mkdir("pub/sub");
    root.mkdir("pub/gone");
    local.write("l.bin", "local");
    Open();
    const struct {
        std::string row;
        std::string landsIn;  // "" when nothing is uploaded
        std::string remoteDirAfter;
    } cases[] = {
        {"gone", "", "/pub/"},  // listed, then removed behind the client's back: the step into it fails
        {"sub", "pub/sub/", "/pub/sub/"},
        {"r.bin", "pub/", "/pub/"},
        {"", "pub/", "/pub/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("dropped on '" + c.row + "'");
        for (const char *dir : {"pub/", "pub/sub/"})
            ::unlink((root.path() + dir + "l.bin").c_str());
        // Listed afresh, so that no earlier upload shows as a remote file.
        ASSERT_TRUE(Remote().ChangeFolder("/pub/", false, false));
        ASSERT_TRUE(Remote().ChangeFolder("/pub/", true, true));
        if (c.row == "gone") {
            ASSERT_EQ(::rmdir((root.path() + "pub/gone").c_str()), 0);
        }
        SelectLocal("l.bin");
        EXPECT_TRUE(DropOn(Widgets(*form).FTPListView, *DragOf(Widgets(*form).FileListView), c.row));
        if (!c.landsIn.empty()) {
            EXPECT_EQ(amb::test::readFile(root.path() + c.landsIn + "l.bin"), "local");
        }
        EXPECT_FALSE(Exists(root.path() + (c.landsIn == "pub/" ? "pub/sub/" : "pub/") + "l.bin"));
        EXPECT_EQ(Ctx().Session.CurrentRemoteDir, c.remoteDirAfter);
    }
}

TEST_F(DropEvents, RemoteRowsDroppedOnTheLocalListGoToTheFolderUnderTheMouse)
{
    root.write("pub/r.bin", kRemote);
    local.write("l.bin", "local");
    const std::string folder = local.mkdir("in") + "/";
    Open();
    const struct {
        std::string row;
        std::string landsIn;
    } cases[] = {
        {"in", folder},
        {"l.bin", local.path()},
        {"", local.path()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("dropped on '" + c.row + "'");
        Pane().SetCurrentDirectory(local.path());
        for (const std::string &dir : {local.path(), folder})
            ::unlink((dir + "r.bin").c_str());
        SelectRemote("r.bin");
        EXPECT_TRUE(DropOn(Widgets(*form).FileListView, *DragOf(Widgets(*form).FTPListView), c.row));
        EXPECT_EQ(amb::test::readFile(c.landsIn + "r.bin"), kRemote);
        EXPECT_EQ(Pane().CurrentDirectory(), c.landsIn);
    }
}

TEST_F(DropEvents, OnlyMarkedDataOfThisProcessIsTaken)
{
    root.write("pub/r.bin", kRemote);
    local.write("l.bin", "local");
    Open();
    SelectLocal("l.bin");
    SelectRemote("r.bin");
    TListView *monitor = Widgets(*form).ProcessStatusListView;

    // Rows of the same lists in another process: refused everywhere.
    QMimeData foreign;
    foreign.setData(QLatin1String(kListDragFormat),
                    QByteArray::number(QCoreApplication::applicationPid() + 1) + " FileListView");
    EXPECT_FALSE(DropOn(Widgets(*form).FTPListView, foreign, ""));
    EXPECT_FALSE(DropOn(monitor, foreign, ""));
    foreign.setData(QLatin1String(kListDragFormat),
                    QByteArray::number(QCoreApplication::applicationPid() + 1) + " FTPListView");
    EXPECT_FALSE(DropOn(monitor, foreign, ""));
    EXPECT_FALSE(DropOn(Widgets(*form).FileListView, foreign, ""));
    EXPECT_FALSE(Exists(root.path() + "pub/l.bin"));
    EXPECT_FALSE(Exists(local.path() + "r.bin"));

    // The task monitor takes the local list's rows for an upload and the
    // remote list's for a download.
    EXPECT_TRUE(DropOn(monitor, *DragOf(Widgets(*form).FileListView), ""));
    EXPECT_EQ(amb::test::readFile(root.path() + "pub/l.bin"), "local");
    SelectRemote("r.bin");  // the upload listed the directory again
    EXPECT_TRUE(DropOn(monitor, *DragOf(Widgets(*form).FTPListView), ""));
    EXPECT_EQ(amb::test::readFile(local.path() + "r.bin"), kRemote);
}

}  // namespace
