/*
 * Tests local file operations: byte copies of single files, recursive tree copies, the pane's copy
 * of a selection with its progress messages, renaming, deleting, selection totals, attribute
 * checks, folder creation, starting files and the go-to folders. Each test runs in a fresh
 * temporary folder with recording services installed for its scope, so beeps and desktop calls are
 * counted rather than performed. The fixture's error string receives the message of a failed
 * CopyFile. RowsOf builds rows from a folder listing the way the pane would, for the functions
 * that take rows.
 */
#include "client/local/local_ops.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "client/local/go_to_folders.h"
#include "common/find.h"
#include "common/paths.h"
#include "common/platform/recording_services.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::readFile;
using amb::test::TempDir;

// Multiplying by 7 alone repeats every 256 bytes. The i/251 term shifts each 251-byte run, so the
// pattern repeats only every 256 × 251 = 64,256 bytes.
std::string Pattern(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return data;
}

bool IsLink(const std::string &path)
{
    // lstat examines a link itself and not its target, so links, dangling ones included, can be
    // told apart from and counted as entries.
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool Exists(const std::string &path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<TLocalRow> RowsOf(const std::string &folder)
{
    std::vector<TLocalRow> rows;
    TSearchRec rec;
    // Each entry the find functions return becomes a row with Folder false and the found size and
    // time.
    for (bool found = FindFirstFileOnly(folder + "*.*", rec); found; found = FindNextFileOnly(rec))
        rows.push_back({rec.Name, false, rec.Size, rec.Time});
    return rows;
}

class LocalOpsTest : public ::testing::Test {
protected:
    TempDir dir;
    RecordingServices services;
    ScopedAppServices servicesScope{services};
    std::string error;
};

TEST_F(LocalOpsTest, CopyFileAroundTheBlockSize)
{
    dir.mkdir("out");
    // The sizes sit around 131,072 bytes: empty, one short, exact, one over, and three whole
    // blocks plus 5 bytes. Each case exercises a different end of the block loop.
    for (size_t size : {size_t{0}, size_t{131071}, size_t{131072}, size_t{131073}, size_t{3 * 131072 + 5}}) {
        const std::string name = "f" + std::to_string(size);
        const std::string source = dir.write(name, Pattern(size));
        ::chmod(source.c_str(), 0640);
        // When the destination is an existing folder, the copy takes the source's name inside it.
        // Otherwise the destination is used as the new file's name.
        ASSERT_TRUE(CopyFile(source, dir.path() + "out", error)) << error;  // an existing folder
        EXPECT_EQ(readFile(dir.path() + "out/" + name), Pattern(size)) << size;
        ASSERT_TRUE(CopyFile(source, dir.path() + "out/renamed", error)) << error;  // a file name
        EXPECT_EQ(readFile(dir.path() + "out/renamed"), Pattern(size)) << size;
        struct stat info { };
        ::stat((dir.path() + "out/" + name).c_str(), &info);
        // The copy keeps the source's permission bits, 0640.
        EXPECT_EQ(info.st_mode & 0777, 0640u & ~0u);
    }
    EXPECT_FALSE(CopyFile(dir.path() + "missing", dir.path() + "out", error));
    EXPECT_EQ(error, "Cannot open file " + dir.path() + "missing");
    EXPECT_FALSE(CopyFile(dir.path() + "f0", dir.path() + "no/such/folder/x", error));
    EXPECT_EQ(error, "Cannot create file " + dir.path() + "no/such/folder/x");
    // Nothing but the copies is left behind.
    EXPECT_EQ(RowsOf(dir.path() + "out/").size(), 6u);
}

TEST_F(LocalOpsTest, CopyFileGoesOnThroughShortReads)
{
    const std::string fifo = dir.path() + "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string data = Pattern(300000);
    std::thread writer([&] {
        // Opening a FIFO for writing blocks until CopyFile opens it for reading, so the writer
        // runs alongside the copy.
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        // Small pieces: the reader sees many reads shorter than its block.
        for (size_t at = 0; at < data.size(); at += 1000)
            (void)!::write(fd, data.data() + at, std::min<size_t>(1000, data.size() - at));
        ::close(fd);
    });
    // The copy must keep reading after each short read and stop only at end of file, which comes
    // when the writer closes the pipe.
    const bool copied = CopyFile(fifo, dir.path() + "copy", error);
    writer.join();
    ASSERT_TRUE(copied) << error;
    EXPECT_EQ(readFile(dir.path() + "copy"), data);
}

TEST_F(LocalOpsTest, FailedWriteLeavesNoCompleteLookingFile)
{
    const std::string source = dir.write("big", Pattern(300000));
    const std::string existing = dir.write("out/big", "older contents");
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // The 100,000-byte limit is below the 300,000-byte source, so both copies fail partway
    // through.
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool copied = CopyFile(source, dir.path() + "out", error);
    const bool fresh = CopyFile(source, dir.path() + "out/new", error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(copied);
    EXPECT_FALSE(fresh);
    EXPECT_NE(error.find("Cannot write file"), std::string::npos) << error;
    // The failed copy onto an existing file leaves its old contents. The failed fresh copy leaves
    // no file, so the folder still holds only that one entry.
    EXPECT_EQ(readFile(existing), "older contents");
    EXPECT_FALSE(Exists(dir.path() + "out/new"));
    EXPECT_EQ(RowsOf(dir.path() + "out/").size(), 1u);
}

TEST_F(LocalOpsTest, CopyOntoItselfLeavesTheSourceIntact)
{
    const std::string source = dir.write("a/file.txt", "keep me");
    ASSERT_EQ(::link(source.c_str(), (dir.path() + "a/hard").c_str()), 0);
    ASSERT_EQ(::symlink(source.c_str(), (dir.path() + "a/soft").c_str()), 0);
    // Each destination names the source itself: its folder with and without a slash, a path
    // through "..", a hard link and a symbolic link. Each copy is refused and the source keeps its
    // text.
    for (const std::string &dest : {dir.path() + "a", dir.path() + "a/", dir.path() + "a/../a/file.txt",
                                    dir.path() + "a/hard", dir.path() + "a/soft"}) {
        EXPECT_FALSE(CopyFile(source, dest, error)) << dest;
        EXPECT_EQ(readFile(source), "keep me") << dest;
    }
    // Through the pane: the chooser starts at the current folder.
    std::vector<QString> messages;
    // Copying onto the current folder through the pane still returns true. Across the refused
    // CopyFile calls above and this call, the services count a single beep.
    EXPECT_TRUE(CopySelection(dir.path() + "a/", {{"file.txt", false, 7, 0}}, dir.path() + "a", false,
                              [&](const QString &m) { messages.push_back(m); }));
    EXPECT_EQ(readFile(source), "keep me");
    EXPECT_EQ(services.Beeps(), 1);
}

TEST_F(LocalOpsTest, CopyTreeOfAFolder)
{
    dir.write("A/x", "x");
    dir.mkdir("A/empty");
    dir.write("A/sub/deeper/y", "y");
    dir.write("A/target.txt", "t");
    // "up" points at its own parent. The copy keeps it as a link instead of following it, which
    // would recurse without end.
    ASSERT_EQ(::symlink("..", (dir.path() + "A/sub/up").c_str()), 0);  // a loop
    ASSERT_EQ(::symlink("../target.txt", (dir.path() + "A/sub/file-link").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent", (dir.path() + "A/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir.path() + "A/pipe").c_str(), 0600), 0);

    // The target's parents D/X do not exist and are created. Links are copied as links, dangling
    // ones too, and the FIFO is recreated as a FIFO rather than read.
    EXPECT_EQ(CopyTree(dir.path() + "A", dir.path() + "D/X/A"), CopyTreeResult::Copied);
    const std::string copy = dir.path() + "D/X/A/";
    EXPECT_EQ(readFile(copy + "x"), "x");
    EXPECT_EQ(readFile(copy + "sub/deeper/y"), "y");
    EXPECT_TRUE(DirectoryExistsAt(copy + "empty"));
    EXPECT_TRUE(IsLink(copy + "sub/up"));
    EXPECT_TRUE(IsLink(copy + "sub/file-link"));
    EXPECT_TRUE(IsLink(copy + "dangling"));
    // The relative link still resolves in the copy because target.txt was copied next to it.
    EXPECT_EQ(readFile(copy + "sub/file-link"), "t");
    struct stat info { };
    EXPECT_TRUE(::lstat((copy + "pipe").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_EQ(services.Beeps(), 0);

    // One file into a folder; an empty folder copies to nothing.
    EXPECT_EQ(CopyTree(dir.path() + "A/x", dir.path() + "single"), CopyTreeResult::Copied);
    EXPECT_EQ(readFile(dir.path() + "single/x"), "x");
    // An empty folder on its own reports Nothing.
    EXPECT_EQ(CopyTree(dir.path() + "A/empty", dir.path() + "E"), CopyTreeResult::Nothing);
}

TEST_F(LocalOpsTest, CopyingAFolderIntoItselfIsRefused)
{
    dir.write("A/x", "x");
    dir.mkdir("A/sub");
    ASSERT_EQ(::symlink((dir.path() + "A").c_str(), (dir.path() + "alias").c_str()), 0);
    // The targets are the folder itself, a folder inside it, and a path inside it reached through
    // a symbolic link. Each is refused with one beep, three in all, and nothing is created.
    for (const std::string &target : {dir.path() + "A", dir.path() + "A/sub/A", dir.path() + "alias/new/A"}) {
        EXPECT_EQ(CopyTree(dir.path() + "A", target), CopyTreeResult::Refused) << target;
    }
    EXPECT_EQ(services.Beeps(), 3);
    EXPECT_FALSE(Exists(dir.path() + "A/sub/A"));
    EXPECT_FALSE(Exists(dir.path() + "A/new"));
    // A sibling whose name begins alike is not inside.
    EXPECT_EQ(CopyTree(dir.path() + "A", dir.path() + "AB/A"), CopyTreeResult::Copied);

    // The pane stops at the refused row, without the completion text.
    std::vector<QString> messages;
    EXPECT_FALSE(CopySelection(dir.path(), {{"A", true, 0, 0}, {"alias", true, 0, 0}}, dir.path() + "A/sub", true,
                               [&](const QString &m) { messages.push_back(m); }));
    // Only the opening message and the message for A appear, so the alias row is never reached.
    EXPECT_EQ(
        messages,
        (std::vector<QString>{QStringLiteral("正在拷贝文件"), QStringLiteral("正在拷贝子目录 \"A\" 内的所有文件")}));
}

TEST_F(LocalOpsTest, CopySelectionMessagesAndResult)
{
    dir.write("cur/A/in", "in");
    dir.mkdir("cur/A/empty");
    dir.write("cur/f.txt", "f");
    std::vector<QString> messages;
    EXPECT_TRUE(CopySelection(dir.path() + "cur/", {{"A", true, 0, 0}, {"f.txt", false, 1, 0}}, dir.path() + "T", true,
                              [&](const QString &m) { messages.push_back(m); }));
    // The messages come in row order: one opening message, one naming each folder row, one naming
    // each file row, then the completion message.
    EXPECT_EQ(messages,
              (std::vector<QString>{QStringLiteral("正在拷贝文件"), QStringLiteral("正在拷贝子目录 \"A\" 内的所有文件"),
                                    QStringLiteral("正在拷文件 \"f.txt\""), QStringLiteral("拷贝完成！")}));
    EXPECT_EQ(readFile(dir.path() + "T/A/in"), "in");
    // The tree copy of a folder row also recreates its empty subfolder.
    EXPECT_TRUE(DirectoryExistsAt(dir.path() + "T/A/empty"));
    EXPECT_EQ(readFile(dir.path() + "T/f.txt"), "f");
    EXPECT_EQ(services.Beeps(), 2);  // one per row, with sound on
}

TEST_F(LocalOpsTest, RenameNeverReplaces)
{
    const std::string folder = dir.path();
    dir.write("old", "old");
    dir.write("taken", "taken");
    // An existing target name refuses the rename and leaves both files unchanged.
    EXPECT_FALSE(RenameLocalEntry(folder, "old", "taken"));
    EXPECT_EQ(readFile(folder + "old"), "old");
    EXPECT_EQ(readFile(folder + "taken"), "taken");
    // Names that are empty, "." or "..", or that contain a slash, are refused.
    for (const char *bad : {"", ".", "..", "a/b", "../escape"})
        EXPECT_FALSE(RenameLocalEntry(folder, "old", bad)) << bad;
    EXPECT_FALSE(RenameLocalEntry(folder, "missing", "new"));
    // A backslash and non-ASCII characters are accepted as part of the new name.
    EXPECT_TRUE(RenameLocalEntry(folder, "old", "new name \\ 中文"));
    EXPECT_EQ(readFile(folder + "new name \\ 中文"), "old");
    EXPECT_FALSE(Exists(folder + "old"));
}

TEST_F(LocalOpsTest, DeleteLeavesFullFolders)
{
    dir.write("a.txt", "a");
    dir.write("full/x", "x");
    dir.mkdir("empty");
    dir.mkdir("target");
    ASSERT_EQ(::symlink((dir.path() + "target").c_str(), (dir.path() + "link").c_str()), 0);
    // With the last argument true, the call beeps once for all four rows.
    DeleteRows(dir.path(), {{"a.txt", false, 1, 0}, {"full", true, 0, 0}, {"empty", true, 0, 0}, {"link", true, 0, 0}},
               true);
    EXPECT_FALSE(Exists(dir.path() + "a.txt"));
    EXPECT_TRUE(Exists(dir.path() + "full/x"));
    EXPECT_FALSE(Exists(dir.path() + "empty"));
    // The link is removed while the folder it points to stays.
    EXPECT_FALSE(Exists(dir.path() + "link"));
    EXPECT_TRUE(DirectoryExistsAt(dir.path() + "target"));
    EXPECT_EQ(services.Beeps(), 1);
}

TEST_F(LocalOpsTest, SelectionTotals)
{
    dir.write("sel/a", std::string(1024, 'a'));
    dir.write("sel/b", std::string(1024, 'b'));
    dir.write("sel/c", std::string(1024, 'c'));
    std::vector<TLocalRow> rows = RowsOf(dir.path() + "sel/");
    // The inserted folder row is left out of the count and the total, which gives 3 files of 1,024
    // bytes shown as 3KB.
    rows.insert(rows.begin(), {"folder", true, 0, 0});
    const TSelectionTotal total = SelectionTotal(rows);
    EXPECT_EQ(total.Count, 3);
    EXPECT_EQ(SelectionTotalText(total),
              QStringLiteral("选中了:3个，它们的总和是：3KB\r\n\"c\"; \"b\"; \"a\"; \r\n...\r\n..."));

    const std::string sparse = dir.path() + "big/sparse";
    dir.mkdir("big");
    const int fd = ::open(sparse.c_str(), O_CREAT | O_WRONLY, 0600);
    // ftruncate makes a sparse file of 3 << 30 = 3,221,225,472 bytes that takes no data blocks. It
    // checks a size beyond 32 bits and the GB unit.
    ASSERT_EQ(::ftruncate(fd, int64_t{3} << 30), 0);
    ::close(fd);
    EXPECT_EQ(SelectionTotalText(SelectionTotal(RowsOf(dir.path() + "big/"))),
              QStringLiteral("选中了:1个，它们的总和是：3GB\r\n\"sparse\"; \r\n...\r\n..."));

    // The name list stays within 1,024 bytes.
    std::vector<TLocalRow> many(200, TLocalRow{std::string(20, 'n'), false, 1, 0});
    EXPECT_LE(SelectionTotal(many).Names.toUtf8().size() + 2, 1024);
    // The total still counts all 200 one-byte rows even though the name list is cut.
    EXPECT_EQ(SelectionTotal(many).Total, 200);
}

TEST_F(LocalOpsTest, AttributesFoldersAndStarting)
{
    const std::string hidden = dir.write(".hidden", "");
    // A leading dot counts as hidden, and a mask that adds faArchive still matches.
    EXPECT_TRUE(HasAttr(hidden, faHidden));
    EXPECT_TRUE(HasAttr(hidden, faHidden | faArchive));
    EXPECT_FALSE(HasAttr(hidden, faDirectory));
    EXPECT_TRUE(HasAttr(dir.path(), faDirectory));
    EXPECT_TRUE(HasAttr("/", faDirectory));
    // A missing path gives false even for an empty mask.
    EXPECT_FALSE(HasAttr(dir.path() + "missing", 0));

    // A relative name is created under the given folder, including the intermediate "rel", while
    // an absolute name is used as it stands.
    EXPECT_TRUE(CreateLocalFolder(dir.path(), "rel/a"));
    EXPECT_TRUE(DirectoryExistsAt(dir.path() + "rel/a"));
    EXPECT_TRUE(CreateLocalFolder(dir.path() + "rel/", dir.path() + "abs"));
    EXPECT_TRUE(DirectoryExistsAt(dir.path() + "abs"));
    EXPECT_FALSE(CreateLocalFolder(dir.path(), ""));

    const std::string script = dir.write("run.sh", "#!/bin/sh\n");
    ::chmod(script.c_str(), 0755);
    const std::string text = dir.write("read.txt", "");
    // The executable script is started with its arguments split at blanks outside quotes and with
    // the given folder as its working folder. The non-executable text file is handed to the
    // desktop to open, and so is the folder passed to OpenExplorer.
    EXPECT_TRUE(ExecuteFile(script, "-x \"two words\"", dir.path()));
    EXPECT_TRUE(ExecuteFile(text, "", dir.path()));
    EXPECT_TRUE(OpenExplorer(dir.path()));
    ASSERT_EQ(services.Calls().size(), 3u);
    EXPECT_EQ(services.Calls()[0].kind, ServiceCall::Start);
    EXPECT_EQ(services.Calls()[0].arguments, (QStringList{"-x", "two words"}));
    EXPECT_EQ(services.Calls()[0].folder, QString::fromStdString(dir.path()));
    EXPECT_EQ(services.Calls()[1].kind, ServiceCall::Open);
    EXPECT_EQ(services.Calls()[1].target, QString::fromStdString(text));
    EXPECT_EQ(services.Calls()[2].target, QString::fromStdString(dir.path()));
}

TEST_F(LocalOpsTest, GoToFoldersFallBackToTheProgramFolder)
{
    const std::string program = dir.path();
    // System always gives the root. The other folders fall back to the program folder until a
    // folder of their own exists, and they are then returned with a trailing slash.
    EXPECT_EQ(GoToFolderPath(GoToFolder::System, program, ""), "/");
    EXPECT_EQ(GoToFolderPath(GoToFolder::Download, program, ""), program);
    EXPECT_EQ(GoToFolderPath(GoToFolder::Music, program, ""), program);
    EXPECT_EQ(GoToFolderPath(GoToFolder::Cache, program, ""), program);
    dir.mkdir("Download/Music");
    dir.mkdir("cache");
    EXPECT_EQ(GoToFolderPath(GoToFolder::Download, program, ""), program + "Download/");
    EXPECT_EQ(GoToFolderPath(GoToFolder::Music, program, ""), program + "Download/Music/");
    EXPECT_EQ(GoToFolderPath(GoToFolder::Games, program, ""), program);
    EXPECT_EQ(GoToFolderPath(GoToFolder::Cache, program, ""), program + "cache/");
    // Default uses the folder passed in and appends a slash.
    EXPECT_EQ(GoToFolderPath(GoToFolder::Default, program, "/srv"), "/srv/");
    EXPECT_EQ(GoToFolderPath(GoToFolder::Startup, program, ""), program);
    EXPECT_EQ(GoToEntries().size(), 9u);
}

}  // namespace
