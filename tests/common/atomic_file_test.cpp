/*
 * Tests WriteFileAtomically and ReadWholeFile on real files. Writes must replace contents through
 * a temporary file and a rename, leave no extra entries behind, never widen an existing file's
 * mode, and follow symbolic links to their target. Failures must set errno and leave the old
 * contents in place. ModeOf and NamesIn inspect the results.
 */
#include "common/atomic_file.h"

#include "tests/common/run_as_other_user.h"
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using amb::test::RunAsOtherUser;
using amb::test::TempDir;
namespace fs = std::filesystem;

mode_t ModeOf(const std::string &path)
{
    struct stat st { };
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // Keeps the permission bits together with the setuid, setgid and sticky bits, and drops the
    // file type.
    return st.st_mode & 07777;
}

std::vector<std::string> NamesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorting makes the comparison independent of directory order.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFileAtomically, CreatesAndReplacesWithoutLeftovers)
{
    TempDir dir;
    const std::string file = dir.path() + "data.ini";
    ASSERT_TRUE(WriteFileAtomically(file, "first", 0600));
    EXPECT_EQ(dir.read("data.ini"), "first");
    EXPECT_EQ(ModeOf(file), 0600u);
    // The explicit length of 8 keeps the embedded NUL, so the write must copy bytes and not stop
    // at a terminator.
    ASSERT_TRUE(WriteFileAtomically(file, std::string("second\0x", 8), 0600));
    EXPECT_EQ(dir.read("data.ini"), std::string("second\0x", 8));
    ASSERT_TRUE(WriteFileAtomically(file, "", 0600));
    EXPECT_EQ(dir.read("data.ini"), "");
    // Only the target remains after three writes, so no temporary file is left over.
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"data.ini"});
}

TEST(WriteFileAtomically, NeverWidensAnExistingFilesMode)
{
    TempDir dir;
    const std::string privateFile = dir.write("private.ini", "x");
    chmod(privateFile.c_str(), 0600);
    // Asking for 0644 on a file that is 0600 keeps 0600.
    ASSERT_TRUE(WriteFileAtomically(privateFile, "y", 0644));
    EXPECT_EQ(ModeOf(privateFile), 0600u);

    // A file that should hold passwords is narrowed to the requested mode.
    const std::string openFile = dir.write("open.ini", "x");
    chmod(openFile.c_str(), 0644);
    ASSERT_TRUE(WriteFileAtomically(openFile, "y", 0600));
    EXPECT_EQ(ModeOf(openFile), 0600u);
}

TEST(WriteFileAtomically, ReplacesTheTargetOfASymbolicLink)
{
    TempDir dir;
    const std::string real = dir.write("real.ini", "old");
    const std::string link = dir.path() + "link.ini";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    // The link stays a link while its target receives the new contents.
    ASSERT_TRUE(WriteFileAtomically(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(dir.read("real.ini"), "new");
}

TEST(WriteFileAtomically, ReportsRefusalWithErrnoAndCleansUp)
{
    TempDir dir;
    errno = 0;
    EXPECT_FALSE(WriteFileAtomically(dir.path() + "missing/file.ini", "x"));
    // A missing parent folder fails with ENOENT.
    EXPECT_EQ(errno, ENOENT);

    const std::string plain = dir.write("plain", "keep");
    errno = 0;
    EXPECT_FALSE(WriteFileAtomically(plain + "/file.ini", "x"));
    EXPECT_EQ(errno, ENOTDIR);

    // The rename is what fails here, after the temporary file was written.
    const std::string folder = dir.mkdir("folder");
    errno = 0;
    // The target is a folder, so the rename fails with EISDIR, and the listing below shows the
    // temporary file was removed.
    EXPECT_FALSE(WriteFileAtomically(dir.path() + "folder", "x"));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_EQ(dir.read("plain"), "keep");
}

TEST(WriteFileAtomically, LeavesAFileAloneThatItMayNotWrite)
{
    TempDir dir;
    const std::string file = dir.write("locked.ini", "old");
    chmod(file.c_str(), 0444);
    // The folder is open to everyone: only the file's own mode may stop the
    // replacement, which a rename into the folder would otherwise allow.
    chmod(dir.path().c_str(), 0777);
    // Runs the lambda as another user and is true only if the write was refused with EACCES.
    EXPECT_TRUE(RunAsOtherUser([file] {
        errno = 0;
        return !WriteFileAtomically(file, "new") && errno == EACCES;
    }));
    EXPECT_EQ(dir.read("locked.ini"), "old");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"locked.ini"});
}

TEST(ReadWholeFile, ReadsEverythingOrFails)
{
    TempDir dir;
    // The bytes follow i * 7 truncated to char, so the content is not uniform and cuts or shifts
    // would show.
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    const std::string file = dir.write("big.bin", big);
    std::string contents = "stale";
    ASSERT_TRUE(ReadWholeFile(file, contents));
    EXPECT_EQ(contents, big);

    contents = "stale";
    errno = 0;
    EXPECT_FALSE(ReadWholeFile(dir.path() + "none", contents));
    EXPECT_EQ(errno, ENOENT);
    // A failed read leaves the output string untouched.
    EXPECT_EQ(contents, "stale");
    // A directory cannot be read as a file.
    EXPECT_FALSE(ReadWholeFile(dir.mkdir("sub"), contents));
}

}  // namespace
