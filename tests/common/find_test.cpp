/*
 * Exercises the find routines against a fresh temporary folder for each test. Files and subfolders
 * are made through TempDir, then listed by driving a FindFirst/FindNext pair over one TSearchRec
 * until the search reports no more entries. The checks cover the order of results, mask matching,
 * the size, time and attribute fields of the record, and wildcard characters taken literally in
 * names. They also cover deleting by spec, symbolic links, and searches that were closed or whose
 * folder changed underneath them. Some tests run a check as another user through RunAsOtherUser,
 * so that permission bits really refuse access.
 */
#include "common/find.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "common/dostime.h"
#include "tests/common/run_as_other_user.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::RunAsOtherUser;
using amb::test::TempDir;

using FindFirst = bool (*)(const std::string &, TSearchRec &);
using FindNext = bool (*)(TSearchRec &);

// Runs one whole search. The first call fills rec with the first match, and each next call
// overwrites it. The name is copied out after every success, so the vector keeps the order the
// search returns. An empty vector means the first call already failed.
std::vector<std::string> Collect(FindFirst first, FindNext next, const std::string &spec)
{
    std::vector<std::string> names;
    TSearchRec rec;
    for (bool found = first(spec, rec); found; found = next(rec))
        names.push_back(rec.Name);
    return names;
}

std::vector<std::string> ListFiles(const std::string &spec)
{
    return Collect(FindFirstFileOnly, FindNextFileOnly, spec);
}

std::vector<std::string> ListSubdirs(const std::string &spec)
{
    return Collect(FindFirstSubdir, FindNextSubdir, spec);
}

// Uses lstat, so a symbolic link counts as present even when its target is gone; the link test
// relies on this.
bool Exists(const std::string &path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

// Members are initialised in declaration order, so temp must stay above dir. Tests append names
// straight onto dir, so the path from TempDir already ends with a separator.
class FindTest : public ::testing::Test {
protected:
    TempDir temp;
    std::string dir = temp.path();
};

// The expected order is plain unsigned byte comparison: '.' sorts before uppercase, uppercase
// before lowercase, and the name starting with byte 0xE4 comes last. Dot names are listed, but "."
// and ".." never are.
TEST_F(FindTest, EntriesComeInByteOrderWithoutDotEntries)
{
    for (const char *name : {"b.txt", "a.txt", "B.TXT", "README", ".profile", "z", "\xe4\xb8\xad.txt"})
        temp.write(name, "x");
    temp.mkdir("sub2");
    temp.mkdir("Sub1");
    temp.mkdir(".git");
    // Here "*.*" also takes names without a dot, such as README and z.
    EXPECT_EQ(ListFiles(dir + "*.*"),
              (std::vector<std::string>{".profile", "B.TXT", "README", "a.txt", "b.txt", "z", "\xe4\xb8\xad.txt"}));
    EXPECT_EQ(ListFiles(dir + "*"), ListFiles(dir + "*.*"));
    EXPECT_EQ(ListSubdirs(dir + "*.*"), (std::vector<std::string>{".git", "Sub1", "sub2"}));
    EXPECT_EQ(ListFiles(dir + "*.txt"), (std::vector<std::string>{"a.txt", "b.txt", "\xe4\xb8\xad.txt"}));
    // '?' takes exactly one byte, so the name whose part before ".txt" is three bytes long does
    // not match.
    EXPECT_EQ(ListFiles(dir + "?.txt"), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(ListFiles(dir + "README"), (std::vector<std::string>{"README"}));
    // An exact name matches only an entry of the searched kind. Sub1 is a folder, so the file
    // search finds nothing and the subfolder search finds it.
    EXPECT_TRUE(ListFiles(dir + "Sub1").empty());
    EXPECT_EQ(ListSubdirs(dir + "Sub1"), (std::vector<std::string>{"Sub1"}));
    // A missing name, a missing folder, and a spec that is only the folder with its separator all
    // give an empty list, not an error.
    EXPECT_TRUE(ListFiles(dir + "missing").empty());
    EXPECT_TRUE(ListFiles(dir + "nofolder/*.*").empty());
    EXPECT_TRUE(ListFiles(dir).empty());
}

TEST_F(FindTest, RecordCarriesSizeTimeAndAttributes)
{
    const std::string big = temp.write("big.bin", "");
    // 5 << 30 is 5368709120 bytes, which is above 4294967295, so Size must hold 64 bits to read it
    // back.
    ASSERT_EQ(::truncate(big.c_str(), int64_t{5} << 30), 0);  // sparse, beyond 32 bits
    temp.write(".hidden", "abc");
    temp.mkdir("folder");
    // Builds 29 February 2004 at 13:14:16 local time; tm_mon counts from 0. With tm_isdst at -1,
    // mktime decides daylight saving itself, so the text read back is the local wall-clock time.
    std::tm when{};
    when.tm_year = 2004 - 1900;
    when.tm_mon = 1;
    when.tm_mday = 29;
    when.tm_hour = 13;
    when.tm_min = 14;
    when.tm_sec = 16;
    when.tm_isdst = -1;
    const utimbuf times{std::mktime(&when), std::mktime(&when)};
    ASSERT_EQ(::utime(big.c_str(), &times), 0);

    TSearchRec rec;
    ASSERT_TRUE(FindFirstFileOnly(dir + "big.bin", rec));
    EXPECT_EQ(rec.Size, int64_t{5} << 30);
    // A plain file carries faArchive alone.
    EXPECT_EQ(rec.Attr, faArchive);
    EXPECT_EQ(FileDateTimeText(rec.Time), "2004-02-29 13:14:16");

    ASSERT_TRUE(FindFirstFileOnly(dir + ".hidden", rec));
    // The leading dot, not any permission bit, is what adds faHidden.
    EXPECT_EQ(rec.Attr, faArchive | faHidden);
    EXPECT_EQ(rec.Size, 3);

    ASSERT_TRUE(FindFirstSubdir(dir + "folder", rec));
    // A folder reports faDirectory without faArchive, and a Size of 0.
    EXPECT_EQ(rec.Attr, faDirectory);
    EXPECT_EQ(rec.Size, 0);
}

TEST_F(FindTest, ReadOnlyMeansNotWritableByThisProcess)
{
    const std::string locked = temp.write("locked", "x");
    temp.write("open", "x");
    // The 0755 on the folder lets the other user reach the file. The 0444 on the file means that
    // user cannot write it.
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    const std::string folder = dir;
    EXPECT_TRUE(RunAsOtherUser([folder] {
        TSearchRec rec;
        return FindFirstFileOnly(folder + "locked", rec) && (rec.Attr & faReadOnly) != 0;
    }));
    // Making the file world-writable with 0666 lets the other user write it, so faReadOnly must
    // then be clear.
    ASSERT_EQ(::chmod((dir + "open").c_str(), 0666), 0);
    EXPECT_TRUE(RunAsOtherUser([folder] {
        TSearchRec rec;
        return FindFirstFileOnly(folder + "open", rec) && (rec.Attr & faReadOnly) == 0;
    }));
}

TEST_F(FindTest, NameWithWildcardsIsFoundAsItself)
{
    for (const char *name : {"a*", "ab", "abc", "a?c", "axc"})
        temp.write(name, "12345");
    EXPECT_EQ(ListFiles(dir + "a*"), (std::vector<std::string>{"a*"}));
    EXPECT_EQ(ListFiles(dir + "a?c"), (std::vector<std::string>{"a?c"}));
    EXPECT_EQ(ListFiles(dir + "x?c"), std::vector<std::string>{});
    EXPECT_EQ(ListFiles(dir + "a??"), (std::vector<std::string>{"a?c", "abc", "axc"}));
    EXPECT_EQ(FileSpecSize(dir + "a*"), 5);
    EXPECT_EQ(FileSpecSize(dir + "a??"), 15);
}

TEST_F(FindTest, WholeFolderMaskListsEverythingEvenBesideAFileOfThatName)
{
    for (const char *name : {"*.*", "*", "one.txt", "two"})
        temp.write(name, "x");
    // "*.*" and "*" still list the whole folder, even though files with exactly those names exist.
    EXPECT_EQ(ListFiles(dir + "*.*"), (std::vector<std::string>{"*", "*.*", "one.txt", "two"}));
    EXPECT_EQ(ListFiles(dir + "*"), (std::vector<std::string>{"*", "*.*", "one.txt", "two"}));
    EXPECT_TRUE(FileSpecExists(dir + "*.*"));
    // The size comes from the one-byte file named "*.*" alone, not 4 for all four one-byte files.
    EXPECT_EQ(FileSpecSize(dir + "*.*"), 1);
}

TEST_F(FindTest, DeleteFileSpecDeletesANameWithWildcardsAlone)
{
    for (const char *name : {"a*", "ab", "abc", "a?c", "axc", "*.*", "plain.txt"})
        temp.write(name, "x");
    // Each spec that names an existing file removes only that file. "*.*" here deletes only the
    // file called "*.*".
    EXPECT_TRUE(DeleteFileSpec(dir + "a*"));
    EXPECT_TRUE(DeleteFileSpec(dir + "a?c"));
    EXPECT_TRUE(DeleteFileSpec(dir + "*.*"));
    EXPECT_EQ(ListFiles(dir + "*"), (std::vector<std::string>{"ab", "abc", "axc", "plain.txt"}));
}

TEST_F(FindTest, DeleteFileSpecWithAPatternDeletesEveryMatchingFileOnly)
{
    for (const char *name : {"1.log", "2.log", "keep.txt"})
        temp.write(name, "x");
    temp.write("x.log/inner.log", "x");
    // The pattern removes the matching files but not the folder x.log, nor anything inside it.
    EXPECT_TRUE(DeleteFileSpec(dir + "*.log"));
    EXPECT_EQ(ListFiles(dir + "*"), (std::vector<std::string>{"keep.txt"}));
    EXPECT_TRUE(Exists(dir + "x.log/inner.log"));
    EXPECT_TRUE(DeleteFileSpec(dir + "*.log"));  // nothing left to delete
    // No file named "*.*" is left, so the spec now deletes every file and leaves the folder.
    EXPECT_TRUE(DeleteFileSpec(dir + "*.*"));
    EXPECT_TRUE(ListFiles(dir + "*").empty());
    EXPECT_EQ(ListSubdirs(dir + "*"), (std::vector<std::string>{"x.log"}));
}

TEST_F(FindTest, DeleteFileSpecStopsAtTheFirstFileThatCannotBeDeleted)
{
    temp.write("locked/a.tmp", "x");
    temp.write("locked/b.tmp", "x");
    const std::string locked = dir + "locked/";
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    // With the folder at 0555, the other user cannot remove entries in it. DeleteFileSpec must
    // return false, and both files must still be there.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    EXPECT_TRUE(RunAsOtherUser([locked] { return !DeleteFileSpec(locked + "*.tmp"); }));
    EXPECT_TRUE(Exists(locked + "a.tmp"));
    EXPECT_TRUE(Exists(locked + "b.tmp"));
}

TEST_F(FindTest, SizeAndExistence)
{
    temp.write("a.dat", std::string(1000, 'x'));
    temp.write("b.dat", std::string(24, 'x'));
    temp.mkdir("c.dat");
    // 1000 + 24 = 1024; the folder c.dat matches "*.dat" but adds nothing.
    EXPECT_EQ(FileSpecSize(dir + "*.dat"), 1024);
    EXPECT_EQ(FileSpecSize(dir + "a.dat"), 1000);
    // An exact folder name gives -1, the same as a missing name. An empty file gives 0, so an
    // empty file and a missing name stay distinct.
    EXPECT_EQ(FileSpecSize(dir + "c.dat"), -1);
    EXPECT_EQ(FileSpecSize(dir + "none"), -1);
    EXPECT_TRUE(FileSpecExists(dir + "b.dat"));
    EXPECT_FALSE(FileSpecExists(dir + "c.dat"));
    EXPECT_FALSE(FileSpecExists(dir + "none"));
    temp.write("empty", "");
    EXPECT_EQ(FileSpecSize(dir + "empty"), 0);
}

TEST_F(FindTest, LinksCountAsWhatTheyPointTo)
{
    temp.write("target/file", "x");
    ASSERT_EQ(::symlink((dir + "target").c_str(), (dir + "dirlink").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "target/file").c_str(), (dir + "filelink").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "gone").c_str(), (dir + "dangling").c_str()), 0);
    // A link to a folder is listed as a subfolder and a link to a file as a file. A dangling link
    // is listed as a file.
    EXPECT_EQ(ListSubdirs(dir + "*"), (std::vector<std::string>{"dirlink", "target"}));
    EXPECT_EQ(ListFiles(dir + "*"), (std::vector<std::string>{"dangling", "filelink"}));
    // Deleting a link removes the link itself; the file it pointed to stays.
    EXPECT_TRUE(DeleteFileSpec(dir + "dangling"));
    EXPECT_TRUE(DeleteFileSpec(dir + "filelink"));
    EXPECT_FALSE(Exists(dir + "dangling"));
    EXPECT_TRUE(Exists(dir + "target/file"));
}

TEST_F(FindTest, AbandonedAndClosedSearchesAnswerNothing)
{
    temp.write("a", "x");
    temp.write("b", "x");
    TSearchRec rec;
    ASSERT_TRUE(FindFirstFileOnly(dir + "*", rec));
    // After FindClose, a further FindNext on the same record returns false instead of going on.
    FindClose(rec);
    EXPECT_FALSE(FindNextFileOnly(rec));
    ASSERT_TRUE(FindFirstFileOnly(dir + "*", rec));
    ASSERT_TRUE(FindNextFileOnly(rec));
    EXPECT_EQ(rec.Name, "b");
    // Once the search is exhausted, every later FindNext keeps returning false.
    EXPECT_FALSE(FindNextFileOnly(rec));
    EXPECT_FALSE(FindNextFileOnly(rec));
}

TEST_F(FindTest, EntryRemovedAfterTheFolderWasReadIsPassedOver)
{
    for (const char *name : {"a", "b", "c"})
        temp.write(name, "x");
    TSearchRec rec;
    ASSERT_TRUE(FindFirstFileOnly(dir + "*", rec));
    // b is removed after the search began. The next result must be c, not a failed call and not b.
    ASSERT_EQ(::unlink((dir + "b").c_str()), 0);
    ASSERT_TRUE(FindNextFileOnly(rec));
    EXPECT_EQ(rec.Name, "c");
}

}  // namespace
