/*
 * Tests the local pane's rule functions and its list model. The functions cover reading a folder
 * into rows, parent navigation, which popup and command items a selection and session allow, the
 * view style cycle, drag acceptance by source, and the status and hint texts. ReadLocalRows lists
 * folders before files, each group in byte order, so B.TXT comes before a.txt. LocalFileModel
 * shows rows with icons from the type tables and passes renames to a handler, updating a row only
 * when the handler succeeds.
 */
#include "client/local/local_pane_rules.h"

#include <gtest/gtest.h>

#include "client/local/file_types.h"
#include "client/local/local_file_model.h"
#include "common/dostime.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::readFile;
using amb::test::TempDir;

// Prefixing each name with D or F lets one comparison check both the order and the kind of every
// row.
std::vector<std::string> Names(const std::vector<TLocalRow> &rows)
{
    std::vector<std::string> names;
    for (const TLocalRow &row : rows)
        names.push_back((row.Folder ? "D " : "F ") + row.Name);
    return names;
}

TEST(LocalPaneRules, ListMaskFiltersFoldersToo)
{
    TempDir dir;
    dir.write("a.txt", "");
    dir.write("B.TXT", "bb");
    dir.write("c.doc", "");
    dir.mkdir("x.txt");
    dir.mkdir("plain");
    // The mask also filters folders, and it ignores case: x.txt is listed, plain is not, and *.TXT
    // matches a.txt.
    EXPECT_EQ(Names(ReadLocalRows(dir.path(), "*.TXT")), (std::vector<std::string>{"D x.txt", "F B.TXT", "F a.txt"}));
    EXPECT_EQ(Names(ReadLocalRows(dir.path(), "*.*")),
              (std::vector<std::string>{"D plain", "D x.txt", "F B.TXT", "F a.txt", "F c.doc"}));
    // With "*" the two folders come first, so row 2 is B.TXT with its 2 bytes.
    EXPECT_EQ(ReadLocalRows(dir.path(), "*")[2].Size, 2);
    // A missing folder gives no rows.
    EXPECT_TRUE(ReadLocalRows(dir.path() + "missing/", "*.*").empty());
}

TEST(LocalPaneRules, ParentStopsAtTheRoot)
{
    EXPECT_EQ(ParentFolder("/home/u/"), "/home/");
    EXPECT_EQ(ParentFolder("/home/"), "/");
    // The root is its own parent, and CanGoUp is false for "/" and "?".
    EXPECT_EQ(ParentFolder("/"), "/");
    EXPECT_FALSE(CanGoUp("/"));
    EXPECT_FALSE(CanGoUp("?"));
    EXPECT_TRUE(CanGoUp("/tmp/"));
}

TEST(LocalPaneRules, PopupMenuStates)
{
    const FileTypeTables types("/nonexistent/");
    const TLocalRow folder{"docs", true, 0, 0};
    const TLocalRow text{"read.txt", false, 10, 0};
    const TLocalRow page{"index.html", false, 10, 0};
    const TLocalRow program{"setup.exe", false, 10, 0};
    struct Case {
        std::vector<TLocalRow> rows;
        bool session;
        // plan, upload, view, edit, total, run, browser
        std::array<bool, 7> shown;
    };
    // Each non-empty selection shows plan, and upload appears only with a session. Total appears
    // once a file row is selected. View, edit, run and browser need a single file row, and a
    // program shows run but not view, edit or browser.
    const Case cases[] = {
        {{}, true, {false, false, false, false, false, false, false}},
        {{folder}, false, {true, false, false, false, false, false, false}},
        {{folder}, true, {true, true, false, false, false, false, false}},
        {{text, program}, true, {true, true, false, false, true, false, false}},
        {{text}, false, {true, false, true, true, true, true, true}},
        {{page}, false, {true, false, true, true, true, true, true}},
        {{program}, false, {true, false, false, false, true, true, false}},
    };
    for (const Case &c : cases) {
        const TLocalMenuState s = LocalMenuState(c.rows, c.session, types);
        const std::array<bool, 7> shown{s.AddToPlan, s.Upload, s.ViewText, s.EditText, s.TotalSize, s.Run, s.Browser};
        EXPECT_EQ(shown, c.shown) << c.rows.size() << (c.rows.empty() ? "" : c.rows[0].Name);
    }
    const TLocalMenuState one = LocalMenuState({text}, false, types);
    EXPECT_EQ(one.RunCaption, QStringLiteral("运行 read.txt"));
    EXPECT_EQ(one.ViewCaption, QStringLiteral("查看 read.txt"));
    EXPECT_EQ(one.EditCaption, QStringLiteral("编辑 read.txt"));
    EXPECT_EQ(one.BrowserCaption, QStringLiteral("浏览器打开 read.txt"));
    // The browser check ignores the case of the extension.
    EXPECT_TRUE(IsBrowserFile("SONG.mp3"));
    EXPECT_FALSE(IsBrowserFile("a.zip"));
}

TEST(LocalPaneRules, CommandStatesFollowTheSelectionAndSession)
{
    // Copy and delete need a count above zero. Upload is absent without a session or when the
    // third flag is set, and otherwise it tells whether anything is selected.
    EXPECT_FALSE(LocalCommandState(0, false, false).CopyAndDelete);
    EXPECT_FALSE(LocalCommandState(0, false, false).Upload.has_value());
    EXPECT_EQ(LocalCommandState(0, true, false).Upload, false);
    EXPECT_EQ(LocalCommandState(2, true, false).Upload, true);
    EXPECT_FALSE(LocalCommandState(2, true, true).Upload.has_value());
    EXPECT_TRUE(LocalCommandState(2, true, true).CopyAndDelete);
}

TEST(LocalPaneRules, ViewStyleCycle)
{
    ListViewStyle style = ListViewStyle::LargeIcon;
    std::vector<QString> captions;
    for (int i = 0; i < 4; ++i) {
        style = NextViewStyle(style);
        captions.push_back(ViewStyleButtonCaption(style));
    }
    // Four steps from LargeIcon come back to it, and List always steps to SmallIcon.
    EXPECT_EQ(style, ListViewStyle::LargeIcon);
    EXPECT_EQ(captions, (std::vector<QString>{"小", "详细", "大", "列表"}));
    EXPECT_EQ(NextViewStyle(ListViewStyle::List), ListViewStyle::SmallIcon);
}

TEST(LocalPaneRules, DragAcceptanceBySourceAndFlags)
{
    const DragSource sources[] = {DragSource::RemoteList, DragSource::DownloadPlan, DragSource::LocalList,
                                  DragSource::Other};
    const bool listIdle[] = {true, true, false, false};
    const bool treeIdle[] = {true, true, true, false};
    const bool treeDownloading[] = {false, true, true, false};
    // The file list accepts a remote list or download plan drag only while its flag is false. The
    // tree also accepts a local list drag, and with its flag true it accepts the download plan and
    // local list but not the remote list.
    for (size_t i = 0; i < std::size(sources); ++i) {
        EXPECT_EQ(FileListAcceptsDrag(sources[i], false), listIdle[i]) << i;
        EXPECT_FALSE(FileListAcceptsDrag(sources[i], true)) << i;
        EXPECT_EQ(DirTreeAcceptsDrag(sources[i], false), treeIdle[i]) << i;
        EXPECT_EQ(DirTreeAcceptsDrag(sources[i], true), treeDownloading[i]) << i;
    }
}

TEST(LocalPaneRules, StatusAndHintTexts)
{
    const DosDateTime time = DosDateTimeFromTime(1700000000);
    // The expected date comes from FileDateText, so no date text is hard-coded.
    const QString date = QString::fromStdString(FileDateText(time));
    const TLocalRow file{"a.zip", false, 2048, time};
    const TLocalRow folder{"docs", true, 0, time};
    EXPECT_EQ(LocalFolderStatusText("/tmp/"), QStringLiteral("当前本机目录：\"/tmp/\""));
    EXPECT_EQ(LocalSelectionMessage({folder}), QStringLiteral("本机目录 \"docs\""));
    // 2,048 bytes show as 2KB.
    EXPECT_EQ(LocalSelectionMessage({file}), QStringLiteral("a.zip   2KB   ") + date);
    EXPECT_EQ(LocalSelectionMessage({file, folder}), QStringLiteral("2 个对象"));
    // The third argument picks between the single- and double-click wording, and the hint joins
    // the current folder with the folder row's name.
    EXPECT_EQ(LocalSelectionHint({folder}, "/tmp/", true), QStringLiteral("单击它到设置\r\n当前目录为 /tmp/docs"));
    EXPECT_EQ(LocalSelectionHint({folder}, "/tmp/", false), QStringLiteral("双击它到设置\r\n当前目录为 /tmp/docs"));
    EXPECT_EQ(LocalSelectionHint({file}, "/tmp/", false),
              QStringLiteral("当前目录 “/tmp/”\r\n文件：a.zip\r\n大小：2KB\r\n时间：") + date);
    // Both texts keep the folder's case as given.
    EXPECT_EQ(LocalEmptySpaceText("/Tmp/"), QStringLiteral("当前目录 “/Tmp/”"));
    EXPECT_EQ(LocalTreeHoverText("/Tmp/Docs/"), QStringLiteral("当前路经 \"/Tmp/Docs/\""));
}

TEST(LocalFileModelTest, RowsImagesAndRenaming)
{
    TempDir dir;
    dir.write("setup.exe", "x");
    dir.write("taken.txt", "taken");
    dir.mkdir("folder");
    const FileTypeTables types("/nonexistent/");
    // The model uses the default tables, and its rename handler renames the entry inside the
    // temporary folder.
    LocalFileModel model(types, {});
    model.SetRenameHandler(
        [&](const TLocalRow &row, const std::string &name) { return RenameLocalEntry(dir.path(), row.Name, name); });
    model.SetRows(ReadLocalRows(dir.path(), "*.*"));
    ASSERT_EQ(model.rowCount(), 3);
    // The folder row gets kFolderImage, and setup.exe gets 3 from the default table.
    EXPECT_EQ(model.Image(0), LocalFileModel::kFolderImage);
    EXPECT_EQ(model.Image(1), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("大小"));
    // A folder row shows 0 in the size column.
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("0"));
    EXPECT_EQ(model.data(model.index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("1"));

    // A folder row keeps its name; an existing target keeps both files.
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("renamed"), Qt::EditRole));
    // The handler refuses an existing name, so the row keeps setup.exe and taken.txt keeps its
    // contents.
    EXPECT_FALSE(model.setData(model.index(1, 0), QStringLiteral("taken.txt"), Qt::EditRole));
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("setup.exe"));
    EXPECT_EQ(readFile(dir.path() + "taken.txt"), "taken");
    EXPECT_TRUE(model.setData(model.index(1, 0), QStringLiteral("readme.txt"), Qt::EditRole));
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("readme.txt"));
    // After a successful rename the icon is looked up again for the new name: readme.txt gives 2.
    EXPECT_EQ(model.Image(1), 2);
    EXPECT_EQ(readFile(dir.path() + "readme.txt"), "x");
}

}  // namespace
