// A database's file against crashes, a full disk, big records, a second
// process and names from older versions: it holds either what it held before
// or everything that was committed, never a mix, and every failure is told.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "common/encoding.h"
#include "tests/client/treedb/treedb_fixture.h"

namespace treedb_test {
namespace {

// Exit codes of a child process.
constexpr int kFinished = 0;
constexpr int kCrashed = 77;
constexpr int kWrong = 1;

// Runs body in a child process; the child's exit code, or -1 when it died
// otherwise. The body returns false when something it checks is wrong.
int InChild(const std::function<bool()> &body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body() ? kFinished : kWrong);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends the process at the crashAt-th step that changes the disk.
int gStepsLeft = 0;
void CrashAtStep()
{
    if (--gStepsLeft == 0)
        _exit(kCrashed);
}

class CommitTest : public TreeDbTest {
protected:
    // A site-table-like database: folders, items of several blocks, values.
    void BuildSample(int items = 20)
    {
        Create();
        for (int i = 0; i < items; ++i)
            AddItem(i % 2 ? "/Cache/" : "/Layout/", "item" + std::to_string(i), std::string(50 + i, 'a' + i % 26));
        TTMDBItemHandle handle;
        TTMDBItemStruct table;
        ASSERT_TRUE(StructCreate(db, "/sites/", "home", "my site", handle, table, 0));
        ASSERT_TRUE(ValueSetString(db, "Host", "example.org", 255, handle, table));
        ASSERT_TRUE(StructClose(db, table, handle));
        Close();
    }

    // A save that writes the file afresh, as the listing cache does.
    static bool Save(const std::string &file, int rows)
    {
        TTMDB out;
        out.Clock = [] { return kStamp; };
        TField folder;
        if (!PackCreate(out, file, file) || !PathEnsure(out, "/Cache/", "") || !PathLocate(out, "/Cache/", folder))
            return false;
        for (int row = 0; row < rows; ++row) {
            TTMDBItemHandle handle;
            const std::string line(80, 'l');
            if (!ItemCreateAt(out, folder.Module.Position, std::to_string(row), "/dir/", handle, 2) ||
                !ItemWriteString(out, handle, "/dir/") || !ItemWriteString(out, handle, line) ||
                !ItemClose(out, handle))
                return false;
        }
        return PackClose(out);
    }

    // Small edits in place, as the site table makes them: values changed,
    // an item added, one moved, a folder renamed.
    static bool Edit(const std::string &file)
    {
        TTMDB edit;
        edit.Clock = [] { return kStamp; };
        if (!PackOpen(edit, file))
            return false;
        TTMDBItemHandle handle;
        TTMDBItemStruct table;
        bool done = StructOpen(edit, "/sites/", "home", 0, handle, table) &&
            ValueSetInteger(edit, "Port", 2121, handle, table) && StructClose(edit, table, handle);
        TTMDBItemHandle added;
        done = done && ItemCreate(edit, "/Cache/", "added", "", added, 2) && ItemWrite(edit, added, 5, "hello") &&
            ItemClose(edit, added);
        done = done && ModulesMove(edit, "/Cache/", "item1", "/Layout/", midItem);
        done = done && FieldUpdate(edit, "/", "Layout", "Plan", "");
        return PackClose(edit) && done;
    }

    // For crashAt = 1, 2, ...: the operation in a child ended at that step;
    // afterwards the file is sound and holds the old or the new bytes. Ends
    // when the operation finishes before the step is reached.
    void CrashAtEveryStep(const std::function<bool()> &operation)
    {
        const std::string before = Bytes();
        ASSERT_EQ(InChild(operation), kFinished);
        const std::string after = Bytes();
        ASSERT_NE(before, after);
        amb::test::writeFile(name, before);
        int crashAt = 1;
        for (;; ++crashAt) {
            const int result = InChild([&] {
                gStepsLeft = crashAt;
                RecFileDiskStepHook = CrashAtStep;
                return operation();
            });
            ASSERT_TRUE(result == kCrashed || result == kFinished) << "step " << crashAt << ": " << result;
            const std::string now = Bytes();
            EXPECT_TRUE(now == before || now == after) << "step " << crashAt << " left a mix";
            const std::vector<std::string> problems = CheckFile(name, {.creationOrder = false});
            EXPECT_TRUE(problems.empty()) << "step " << crashAt << ": " << JoinProblems(problems);
            if (result == kFinished)
                break;
            // Opening the file, even only to read it, clears what the crash left beside it.
            TTMDB reader;
            EXPECT_TRUE(PackOpen(reader, name)) << "step " << crashAt;
            EXPECT_FALSE(std::filesystem::exists(TRecFile::WorkName(name))) << "step " << crashAt;
            EXPECT_TRUE(PackClose(reader));
            EXPECT_TRUE(now == Bytes()) << "step " << crashAt;
            amb::test::writeFile(name, before);
        }
        EXPECT_GT(crashAt, 3);
        // What a crash left beside the file does not stop the next one.
        amb::test::writeFile(name, before);
        ASSERT_EQ(InChild(operation), kFinished);
        EXPECT_EQ(Bytes(), after);
        EXPECT_FALSE(std::filesystem::exists(TRecFile::WorkName(name)));
    }
};

TEST_F(CommitTest, ACrashAtAnyStepOfASaveLeavesTheOldOrTheNewFile)
{
    BuildSample();
    CrashAtEveryStep([this] { return Save(name, 300); });
}

TEST_F(CommitTest, ACrashAtAnyStepOfAnEditLeavesTheOldOrTheNewFile)
{
    BuildSample();
    CrashAtEveryStep([this] { return Edit(name); });
}

TEST_F(CommitTest, ACrashEditingAFileLargerThanTheCacheLeavesTheOldOrTheNewFile)
{
    BuildSample();
    ASSERT_TRUE(PackOpen(db, name));
    TTMDBItemHandle big;
    const std::string chunk(1 << 20, 'b');
    ASSERT_TRUE(ItemCreate(db, "/big/", "big", "", big, 2));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(ItemWrite(db, big, chunk.size(), chunk.data()));
    ASSERT_TRUE(ItemClose(db, big));
    Close();
    ASSERT_GT(Bytes().size(), 10u << 20);
    CrashAtEveryStep([this] { return Edit(name); });
}

// The disk refuses to grow the file past a limit: the operation that needs
// the room fails with its status at once, the close says the changes were
// not kept, and the file holds what it held.
TEST_F(CommitTest, AFullDiskFailsTheWriteThatNeedsRoomAndKeepsTheFile)
{
    BuildSample();
    const std::string before = Bytes();
    struct Case {
        const char *what;
        std::function<bool(TTMDB &, int32_t &)> fill;  // false when an operation failed
    };
    const Case cases[] = {
        {"new items",
         [](TTMDB &full, int32_t &status) {
             for (int i = 0; i < 100000; ++i) {
                 TTMDBItemHandle handle;
                 if (!ItemCreate(full, "/more/", "n" + std::to_string(i), "", handle, 2) ||
                     !ItemWriteString(full, handle, std::string(300, 'x')) || !ItemClose(full, handle)) {
                     status = full.Status;
                     return false;
                 }
             }
             return true;
         }},
        {"one long line",
         [](TTMDB &full, int32_t &status) {
             TTMDBItemHandle handle;
             if (!ItemOpen(full, "/Cache/", "item1", handle, 2))
                 return true;
             const bool written = ItemSeek(full, handle, handle.Item.DataSize) &&
                 ItemWriteString(full, handle, std::string(3 << 20, 'y'));
             status = full.Status;
             ItemClose(full, handle);
             return written;
         }},
    };
    for (const Case &c : cases) {
        const int result = InChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            const rlim_t limit = before.size() + (1 << 20);
            const rlimit fsize{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &fsize) != 0)
                return false;
            TTMDB full;
            int32_t status = 0;
            if (!PackOpen(full, name) || c.fill(full, status))
                return false;
            // Failures of the data bytes, of a block or of a record, where they happened.
            const bool told =
                status == tsStreamWriteError || (status <= -200 && status > -240) || (status <= -300 && status > -340);
            return told && !PackClose(full) && full.Status == tsPackNotOpen;
        });
        EXPECT_EQ(result, kFinished) << c.what;
        EXPECT_EQ(Bytes(), before) << c.what;
        EXPECT_FALSE(std::filesystem::exists(TRecFile::WorkName(name))) << c.what;
    }
    // A save over the file under the limit fails and keeps the old file too.
    const int result = InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit fsize{64 << 10, 64 << 10};
        return setrlimit(RLIMIT_FSIZE, &fsize) == 0 && !Save(name, 2000);
    });
    EXPECT_EQ(result, kFinished);
    EXPECT_EQ(Bytes(), before);
}

TEST_F(CommitTest, ASecondProcessFindsTheFileLocked)
{
    BuildSample();
    ASSERT_TRUE(PackOpen(db, name));
    const int result = InChild([&] {
        TTMDB other;
        const bool open = PackOpen(other, name);
        const bool openLocked = !open && other.Status == tsPackOpenError && PackIsLocked(other);
        PackClose(other);
        TTMDB creator;
        const bool created = PackCreate(creator, name, "");
        const bool createLocked = !created && PackIsLocked(creator);
        PackClose(creator);
        return openLocked && createLocked;
    });
    EXPECT_EQ(result, kFinished);
    // A new file is locked while it is being written, before it has its name.
    const std::string fresh = dir.path() + "fresh.db";
    TTMDB writer;
    ASSERT_TRUE(PackCreate(writer, fresh, ""));
    EXPECT_EQ(InChild([&] {
                  TTMDB other;
                  return !PackCreate(other, fresh, "") && PackIsLocked(other);
              }),
              kFinished);
    EXPECT_TRUE(PackClose(writer));
    Close();
    // Free again once closed.
    EXPECT_EQ(InChild([&] {
                  TTMDB other;
                  return PackOpen(other, name) && PackClose(other);
              }),
              kFinished);
}

TEST_F(CommitTest, RecordsLargerThanTheCacheAreKeptWhole)
{
    Create();
    // A line longer than the page cache, between two small items.
    std::string line(9 << 20, '\0');
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<char>('a' + i * 7 % 26);
    AddItem("/Cache/", "before", "small");
    TTMDBItemHandle handle;
    ASSERT_TRUE(ItemCreate(db, "/Cache/", "long", "", handle, 2));
    ASSERT_TRUE(ItemWriteString(db, handle, line)) << db.Status;
    ASSERT_TRUE(ItemClose(db, handle));
    AddItem("/Cache/", "after", "small too");
    Reopen();
    ASSERT_TRUE(ItemOpen(db, "/Cache/", "long", handle, 2));
    std::string text;
    ASSERT_TRUE(ItemReadString(db, handle, text)) << db.Status;
    EXPECT_TRUE(text == line);
    // Overwritten in place with other bytes, still larger than the cache.
    std::reverse(line.begin(), line.end());
    ASSERT_TRUE(ItemSeek(db, handle, 0));
    ASSERT_TRUE(ItemWriteString(db, handle, line));
    ASSERT_TRUE(ItemClose(db, handle));
    Reopen();
    EXPECT_EQ(ReadItem("/Cache/", "after"), "small too");
    ASSERT_TRUE(ItemOpen(db, "/Cache/", "long", handle, 2));
    ASSERT_TRUE(ItemReadString(db, handle, text));
    EXPECT_TRUE(text == line);
    ASSERT_TRUE(ItemClose(db, handle));
    Close();
}

TEST_F(CommitTest, NamesAndMessagesOfOlderVersionsSurviveUnchangedUse)
{
    // 63 Chinese characters: 126 bytes in GBK, 189 as UTF-8.
    std::string chinese;
    for (int i = 0; i < 63; ++i)
        chinese += "\xE4\xB8\xAD";  // 中
    const std::string gbk = Utf8ToGbk(chinese);
    ASSERT_EQ(gbk.size(), 126u);
    const std::string nameHolder(126, 'N'), messageHolder(126, 'M');
    Create();
    TTMDBItemHandle handle;
    ASSERT_TRUE(ItemCreate(db, "/sites/", nameHolder, messageHolder, handle, 0));
    ASSERT_TRUE(ItemClose(db, handle));
    Close();
    // As an older version stored them.
    std::string bytes = Bytes();
    for (const std::string &holder : {nameHolder, messageHolder}) {
        const size_t at = bytes.find(holder);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, holder.size(), gbk);
    }
    amb::test::writeFile(name, bytes);

    // Opened and closed as the site browser's summary does, a member added
    // beside it (which rewrites its links) and another folder renamed.
    ASSERT_TRUE(PackOpen(db, name));
    ASSERT_TRUE(ItemOpen(db, "/sites/", chinese, handle, 0)) << db.Status;
    EXPECT_EQ(handle.ItemName, chinese);
    EXPECT_EQ(handle.ItemMessage, chinese);
    ASSERT_TRUE(ItemClose(db, handle));
    AddItem("/sites/", "neighbour", "", 0);
    ASSERT_TRUE(PathEnsure(db, "/other/", ""));
    ASSERT_TRUE(FieldUpdate(db, "/", "other", "renamed", ""));
    Close();
    const std::string after = Bytes();
    EXPECT_EQ(after.find(gbk), bytes.find(gbk));
    EXPECT_NE(after.find(gbk, bytes.find(gbk) + 1), std::string::npos) << "the message was cut";
    ASSERT_TRUE(PackOpen(db, name));
    EXPECT_EQ(Members("/sites/", midItem), (std::vector<std::string>{chinese, "neighbour"}));
    // A real rename is stored as given.
    ASSERT_TRUE(ItemOpen(db, "/sites/", chinese, handle, 0));
    handle.ItemName = "new name";
    ASSERT_TRUE(ItemClose(db, handle));
    EXPECT_EQ(Members("/sites/", midItem), (std::vector<std::string>{"new name", "neighbour"}));
    Close();
}

TEST_F(CommitTest, FilesThatWereOnlyReadAreNotRewritten)
{
    BuildSample();
    const auto stamp = std::filesystem::last_write_time(name);
    const std::string before = Bytes();
    ASSERT_TRUE(PackOpen(db, name));
    TTMDBSearchItem cursor;
    ASSERT_TRUE(ItemFindFirst(db, "/Cache/", "*", 2, cursor));
    TTMDBItemHandle handle;
    ASSERT_TRUE(ItemOpenAt(db, cursor.Position, handle, 2));
    std::string data(handle.Item.DataSize, '\0');
    ASSERT_TRUE(ItemRead(db, handle, data.size(), data.data()));
    ASSERT_TRUE(ItemClose(db, handle));
    Close();
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(std::filesystem::last_write_time(name), stamp);
}

TEST_F(CommitTest, OpeningInAMissingFolderIsAMissingItem)
{
    BuildSample();
    ASSERT_TRUE(PackOpen(db, name));
    TTMDBItemHandle handle;
    TTMDBItemStruct table;
    EXPECT_FALSE(ItemOpen(db, "/nowhere/", "item1", handle, 2));
    EXPECT_EQ(db.Status, tsItemNotOpen);
    EXPECT_FALSE(StructOpen(db, "/sites/nowhere/", "home", 0, handle, table));
    EXPECT_EQ(db.Status, tsItemNotOpen);
    EXPECT_FALSE(ItemOpen(db, "/Ca*he/", "item1", handle, 2));
    EXPECT_EQ(db.Status, tsPathError);
    Close();
}

}  // namespace
}  // namespace treedb_test
