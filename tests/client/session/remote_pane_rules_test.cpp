// What the remote pane shows and allows, decided without a window: the
// pop-up menu by session state and selection, the status and hint texts,
// the selection size message, rename checks and drag acceptance.
#include "client/session/remote_pane_rules.h"

#include <gtest/gtest.h>

#include <QMimeData>

#include "client/remote/remote_browser.h"
#include "tests/client/windows/qstring_printer.h"

namespace {

// A directory row with no size or attributes set.
RemoteRow Dir(const std::string &name)
{
    RemoteRow row;
    row.Name = name;
    row.IsDirectory = true;
    return row;
}

// A file row; its fixed permission string is what the status text shows after the size.
RemoteRow File(const std::string &name, int64_t size = 0)
{
    RemoteRow row;
    row.Name = name;
    row.Size = size;
    row.Attributes = "-rw-r--r--";
    return row;
}

// The text-file lookup given to RemoteMenuState: a name longer than four characters that ends in
// ".txt", case-sensitive, so ".txt" alone and "A.TXT" do not count.
bool IsText(const std::string &name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0;
}

// The shown entries as one letter each, so that a table row reads at a glance:
// D download, R recursive download, P plan, E edit, C create text, U up,
// G go to selected, V view, X run, B browser, S size, * server commands.
std::string Shown(const TRemoteMenuState &s)
{
    // Letters are added in this fixed order, so each case's expected menu compares as a plain
    // string.
    std::string shown;
    for (auto [on, letter] : {std::pair{s.Download, 'D'},
                              {s.RecursiveDownload, 'R'},
                              {s.AddToPlan, 'P'},
                              {s.EditText, 'E'},
                              {s.CreateText, 'C'},
                              {s.Up, 'U'},
                              {s.GoToSelected, 'G'},
                              {s.View, 'V'},
                              {s.Run, 'X'},
                              {s.Browser, 'B'},
                              {s.TotalSize, 'S'},
                              {s.ServerCommands, '*'}})
        if (on)
            shown += letter;
    return shown;
}

TEST(RemotePaneRules, MenuEntriesFollowStateAndSelection)
{
    const RemoteRow dir = Dir("pub"), text = File("readme.txt"), page = File("index.htm"), zip = File("a.zip");
    // Read by the variables' names, the three flags are connected, busy and at the root.
    const TRemoteSessionMarks idle{true, false, false}, root{true, false, true}, busy{true, true, false},
        disconnected{false, false, true};
    struct Case {
        const char *what;
        std::vector<const RemoteRow *> selected;
        TRemoteSessionMarks marks;
        std::string shown;
        QString download;
    };
    // While busy only P survives, and only with a selection. At the root U disappears. Several
    // rows drop G, E, V, X and B. A directory gets G instead of S. Only text files get E and V. B
    // appears for .txt and .htm but not for .zip.
    const Case cases[] = {
        {"busy, nothing", {}, busy, "", "下载"},
        {"busy, a file", {&zip}, busy, "P", "下载"},
        {"disconnected", {}, disconnected, "", "下载"},
        {"nothing selected", {}, idle, "RCU*", "下载"},
        {"nothing at the root", {}, root, "RC*", "下载"},
        {"several", {&zip, &dir}, idle, "DRPCUS*", "下载选中的 2 个对象"},
        {"one directory", {&dir}, idle, "DRPCUG*", "下载目录 pub"},
        {"one text file", {&text}, idle, "DRPECUVXBS*", "下载 readme.txt"},
        {"one web page", {&page}, idle, "DRPCUXBS*", "下载 index.htm"},
        {"one other file", {&zip}, root, "DRPCXS*", "下载 a.zip"},
    };
    for (const Case &c : cases) {
        const TRemoteMenuState state = RemoteMenuState(c.selected, c.marks, IsText);
        EXPECT_EQ(Shown(state), c.shown) << c.what;
        EXPECT_EQ(state.DownloadCaption, c.download) << c.what;
    }
    const TRemoteMenuState one = RemoteMenuState({&text}, idle, IsText);
    EXPECT_EQ(one.EditCaption, QStringLiteral("编辑 readme.txt"));
    EXPECT_EQ(one.ViewCaption, QStringLiteral("查看 readme.txt"));
    EXPECT_EQ(one.RunCaption, QStringLiteral("运行 readme.txt"));
    EXPECT_EQ(one.BrowserCaption, QStringLiteral("浏览器打开 readme.txt"));
    EXPECT_EQ(RemoteMenuState({&dir}, idle, IsText).GoToCaption, QStringLiteral("转到目录 pub"));
    // Without a text-file lookup no file is a text file.
    EXPECT_EQ(Shown(RemoteMenuState({&text}, idle, {})), "DRPCUXBS*");
}

TEST(RemotePaneRules, StatusAndHintTexts)
{
    const RemoteRow dir = Dir("sub"), file = File("a.zip", 2048), other = File("b");
    struct Case {
        std::vector<const RemoteRow *> rows;
        bool busy;
        bool singleClick;
        QString status;
        QString hint;
    };
    // Busy replaces every text; with no rows the current directory shows; a single directory's
    // hint depends on single or double click; 2048 bytes shows as 2KB.
    const Case cases[] = {
        {{&file}, true, false, "正在运作中 ..", "正在运作中 .."},
        {{}, false, false, "FTP 当前目录：/pub", "FTP 当前目录：/pub"},
        {{&dir}, false, false, "目录 \"sub\"", "双击它转到设置\r\n/pub  的下级目录为 \"sub\""},
        {{&dir}, false, true, "目录 \"sub\"", "单击它转到设置\r\n/pub  的下级目录为 \"sub\""},
        {{&file}, false, false, "a.zip   2KB   -rw-r--r--", "/pub\r\n文件：a.zip\r\n大小：2KB\r\n时间："},
        {{&file, &other}, false, false, "2 个对象", "2 个对象"},
    };
    for (const Case &c : cases) {
        const TPaneText text = RemoteRowsText(c.rows, c.busy, "/pub", c.singleClick);
        EXPECT_EQ(text.Status, c.status);
        EXPECT_EQ(text.Hint, c.hint);
    }
    EXPECT_EQ(RemoteUpButtonHint("/pub/sub/"),
              QStringLiteral("单击它转到设置\r\n/pub/sub/\r\n的上级目录为 \"/pub \"\r\n按下退格键也有同样效果"));
    EXPECT_EQ(FunctionButtonText(QStringLiteral("到上级目录")), QStringLiteral("这是功能按键:到上级目录"));
    EXPECT_EQ(NavigatorNodeText("/pub"), QStringLiteral("允许路经 \"/pub\""));
    EXPECT_EQ(NavigatorSpaceText("/"), QStringLiteral("当前 FTP 路经 \"/\""));
    // A trailing slash is ignored when finding the parent, and the root is its own parent.
    for (auto [dirText, parent] : {std::pair{"/pub/sub/", "/pub"}, {"/pub/sub", "/pub"}, {"/pub/", "/"}, {"/", "/"}})
        EXPECT_EQ(RemoteParentText(dirText), parent) << dirText;
}

TEST(RemotePaneRules, SelectionSizeListsNewestNamesWithinTheLimit)
{
    std::vector<RemoteRow> rows;
    rows.push_back(Dir("skipped"));
    // 600 files of 10 bytes make 6000 bytes, which reads as 5KB; the leading directory is not
    // counted and its name never appears.
    for (int i = 0; i < 600; ++i)
        rows.push_back(File("long-file-name-number-" + std::to_string(1000 + i) + ".dat", 10));
    std::vector<const RemoteRow *> selected;
    for (const RemoteRow &row : rows)
        selected.push_back(&row);
    const std::string message = SelectionSizeMessage(selected).toStdString();
    const std::string head = "选中了:600个，它们的总和是：5KB\r\n";
    ASSERT_EQ(message.rfind(head, 0), 0u) << message.substr(0, 80);
    // The names are the text between the head and the 5-character "\r\n..." tail.
    const std::string names = message.substr(head.size(), message.size() - head.size() - 5);
    EXPECT_EQ(message.substr(message.size() - 5), "\r\n...");
    // Each entry is a quoted 30-character name plus "; ", 34 characters. 30 names give 1020, plus
    // 2 is 1022, within 1024; a 31st would reach 1056.
    EXPECT_LE(names.size() + 2, 1024u);
    EXPECT_GT(names.size() + 2 + 34, 1024u);  // one more name would not fit
    // Each name goes in front: the last one that fitted comes first.
    EXPECT_EQ(names.rfind("\"long-file-name-number-1029.dat\"; ", 0), 0u);
    EXPECT_EQ(names.substr(names.size() - 34), "\"long-file-name-number-1000.dat\"; ");
    EXPECT_EQ(names.find("skipped"), std::string::npos);
}

TEST(RemotePaneRules, RenameChecks)
{
    const std::vector<std::string> listed = {"a.txt", "B.txt", "hidden.bin", "sub"};
    struct Case {
        std::string to;
        bool ignoreCase;
        RenameCheck expected;
    };
    // Existing names are compared without case only when ignoreCase is set, so "b.txt" clashes
    // with "B.txt" only then. "A.TXT" is the same file renamed by case. A name containing CR LF
    // would end the FTP command line early, so it is Invalid.
    const Case cases[] = {
        {"c.txt", true, RenameCheck::Accept},
        {"A.TXT", true, RenameCheck::Accept},  // only the letters' case changes
        {"a.txt", true, RenameCheck::Unchanged},
        {"b.txt", true, RenameCheck::Exists},
        {"b.txt", false, RenameCheck::Accept},
        {"hidden.bin", true, RenameCheck::Exists},
        {"sub", true, RenameCheck::Exists},
        {"", true, RenameCheck::Invalid},
        {"..", true, RenameCheck::Invalid},
        {"x/y", true, RenameCheck::Invalid},
        {"x\r\nDELE y", true, RenameCheck::Invalid},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckRemoteRename("a.txt", listed, c.to, c.ignoreCase), c.expected) << c.to;
}

TEST(RemotePaneRules, DragsAreUploadsFromLocalListsWhileIdle)
{
    struct Case {
        DragSource source;
        bool idle;
        bool busy;
    };
    // Only drags from the local list and the upload plan are accepted, and only when not busy (the
    // second argument).
    const Case cases[] = {{DragSource::LocalList, true, false},
                          {DragSource::UploadPlan, true, false},
                          {DragSource::RemoteList, false, false},
                          {DragSource::DownloadPlan, false, false},
                          {DragSource::Other, false, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(RemoteListAcceptsDrag(c.source, false), c.idle) << static_cast<int>(c.source);
        EXPECT_EQ(RemoteListAcceptsDrag(c.source, true), c.busy) << static_cast<int>(c.source);
    }
    QMimeData plan, stranger;
    // StampDragSource tags the data with the source's name, and DragSourceOf maps that name back;
    // data that was never stamped reads as Other.
    StampDragSource(plan, QStringLiteral("LayoutUploadListView"));
    EXPECT_EQ(DragSourceOf(&plan), DragSource::UploadPlan);
    EXPECT_EQ(DragSourceOf(&stranger), DragSource::Other);
}

}  // namespace
