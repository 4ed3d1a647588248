/*
 * Checks the path helpers. They add and remove separators for local and remote paths, treat
 * everything as one drive, and split a path into folder and name. They also judge whether a name
 * can stand as one local entry, and create and test folders inside a TempDir. The last test turns
 * relative paths into absolute ones against the current directory.
 */
#include "common/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace {

using amb::test::TempDir;

TEST(Paths, AddAndRemoveTheTrailingSeparator)
{
    // AddBackslash adds '/' only to a path that is not empty and does not already end in one.
    const std::pair<const char *, const char *> added[] = {
        {"", ""}, {"/", "/"}, {"/tmp", "/tmp/"}, {"/tmp/", "/tmp/"}, {"a", "a/"}, {"/a/b", "/a/b/"},
    };
    for (const auto &[path, expected] : added)
        EXPECT_EQ(AddBackslash(path), expected) << path;
    // RemoveBackslash takes off exactly one trailing '/', so "/a/b//" keeps one. The root "/" is
    // left whole.
    const std::pair<const char *, const char *> removed[] = {
        {"", ""}, {"/", "/"}, {"/tmp/", "/tmp"}, {"/tmp", "/tmp"}, {"/a/b//", "/a/b/"}, {"a/", "a"},
    };
    for (const auto &[path, expected] : removed)
        EXPECT_EQ(RemoveBackslash(path), expected) << path;
}

TEST(Paths, RemoteTrailingSlash)
{
    // The remote version swaps the two edge cases: empty becomes "/", and "/" becomes empty.
    EXPECT_EQ(RemoveTrailingSlash(""), "/");
    EXPECT_EQ(RemoveTrailingSlash("/"), "");
    EXPECT_EQ(RemoveTrailingSlash("/PUB/"), "/PUB");
    EXPECT_EQ(RemoveTrailingSlash("/PUB"), "/PUB");
    EXPECT_EQ(RemoveTrailingSlash("/a//"), "/a/");
}

TEST(Paths, DriveRootAndDriveNumber)
{
    // Only the exact string "/" counts as the root; "//" and Windows roots do not.
    EXPECT_TRUE(IsDriveRoot("/"));
    for (const char *other : {"", "//", "/tmp", "C:\\", "/tmp/"})
        EXPECT_FALSE(IsDriveRoot(other)) << other;
    // One file system, one drive: C, number 3, whatever the path names,
    // also what would be another drive's letter elsewhere.
    for (const char *path : {"/", "/home/user", "relative", "", "D:\\data", "a:b", "/mnt/usb"})
        EXPECT_EQ(DriveNumberOf(path), 3) << path;
}

TEST(Paths, ExtractNameAndFolder)
{
    // The folder part keeps its trailing separator. A path with no separator has an empty folder,
    // and a path ending in '/' has an empty name.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"/a/b/c.txt", "c.txt", "/a/b/"}, {"/a/b/", "", "/a/b/"}, {"c.txt", "c.txt", ""}, {"/", "", "/"}, {"", "", ""},
        {"dir/x", "x", "dir/"},
    };
    for (const auto &[path, name, folder] : cases) {
        EXPECT_EQ(ExtractFileName(path), name) << path;
        EXPECT_EQ(ExtractFilePath(path), folder) << path;
    }
}

TEST(Paths, SafeLocalNames)
{
    // Leading dots, a run of dots, blanks, non-ASCII letters and wildcard characters are all
    // accepted.
    for (const char *good : {"a.txt", "...", ".hidden", "名字", "a b", "x*?"})
        EXPECT_TRUE(IsSafeLocalName(good)) << good;
    // Empty, ".", ".." and anything holding '/' or '\' are refused.
    for (const char *bad : {"", ".", "..", "a/b", "/", "a\\b", "\\"})
        EXPECT_FALSE(IsSafeLocalName(bad)) << bad;
    // The length 3 keeps the embedded NUL in the string, and that byte alone makes the name fail.
    EXPECT_FALSE(IsSafeLocalName(std::string("a\0b", 3)));
}

TEST(Paths, EnsureDirectoryCreatesMissingParents)
{
    TempDir temp;
    const std::string deep = temp.path() + "a/b/c/";
    EXPECT_FALSE(DirectoryExistsAt(deep));
    // Every missing level is created in one call. A path that already exists, with or without the
    // trailing '/', and the root also return true.
    EXPECT_TRUE(EnsureDirectory(deep));
    EXPECT_TRUE(DirectoryExistsAt(deep));
    EXPECT_TRUE(DirectoryExistsAt(temp.path() + "a/b"));
    EXPECT_TRUE(EnsureDirectory(temp.path() + "a/b"));
    EXPECT_TRUE(EnsureDirectory("/"));
}

TEST(Paths, EnsureDirectoryFailsOnAFileInTheWay)
{
    TempDir temp;
    const std::string file = temp.write("plain", "x");
    EXPECT_FALSE(DirectoryExistsAt(file));
    // A regular file is never taken for a folder, nor can anything be created below it.
    EXPECT_FALSE(EnsureDirectory(file));
    EXPECT_FALSE(EnsureDirectory(file + "/below"));
    EXPECT_FALSE(DirectoryExistsAt(""));
}

}  // namespace

TEST(Paths, AbsolutePathKeepsAbsolutePaths)
{
    EXPECT_EQ(AbsolutePath("/a/b"), "/a/b");
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    // A relative path is joined to the current directory with one separator between them.
    EXPECT_EQ(AbsolutePath("x/y"), AddBackslash(buffer) + "x/y");
}
