/*
 * Checks the remote path helpers by example: turning any server path into slash form, converting
 * between slash and backslash forms, comparing two folder texts, recognizing the root and joining
 * an entry name onto a folder. The table test feeds each input through NormalizeRemotePath. The
 * other tests call one helper per line on edge cases: empty text, a lone separator, a drive root
 * and trailing slashes.
 */
#include "client/remote/remote_paths.h"

#include <gtest/gtest.h>

namespace {

TEST(RemotePaths, NormalizeRemotePath)
{
    // Each pair is input then expected output. Anything already starting with "/" passes
    // unchanged, backslashes included. A drive path such as "C:\\ftp\\pub" loses its drive and
    // leading separator and becomes the relative "ftp/pub".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "/"},
        {"C:\\", "/"},
        {"c:/", "/"},
        {"/", "/"},
        {"/pub/incoming", "/pub/incoming"},
        // A path of the server's own form is never cut or split.
        {"/pub/10:30 x", "/pub/10:30 x"},
        {"/a\\b", "/a\\b"},
        {"C:\\ftp\\pub", "ftp/pub"},
        {"\\a\\b", "a/b"},
        {"pub", "pub"},
    };
    // Streaming the input path names the failing case in the test output.
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(NormalizeRemotePath(path), expected) << path;
}

TEST(RemotePaths, SlashAndBackslashForms)
{
    EXPECT_EQ(BackslashToSlashPath("C:\\ftp\\pub"), "ftp/pub");
    EXPECT_EQ(BackslashToSlashPath("\\a\\b"), "a/b");
    EXPECT_EQ(BackslashToSlashPath("\\"), "/");
    EXPECT_EQ(BackslashToSlashPath("D:\\"), "/");
    EXPECT_EQ(BackslashToSlashPath(""), "/");
    // The leading and trailing slashes are dropped here, as "/pub/incoming/" gives
    // "pub\\incoming". The bare root "/" stays "/", while empty text and a lone backslash both
    // give empty text.
    EXPECT_EQ(SlashToBackslashPath("/pub/incoming/"), "pub\\incoming");
    EXPECT_EQ(SlashToBackslashPath("/"), "/");
    EXPECT_EQ(SlashToBackslashPath(""), "");
    EXPECT_EQ(SlashToBackslashPath("\\"), "");
}

TEST(RemotePaths, SameRemoteDirComparesTexts)
{
    // The comparison ignores letter case and a trailing slash, and treats empty text as the root.
    EXPECT_TRUE(SameRemoteDir("/pub", "/PUB/"));
    EXPECT_TRUE(SameRemoteDir("", "/"));
    EXPECT_TRUE(SameRemoteDir("/a/b", "/a/b"));
    EXPECT_FALSE(SameRemoteDir("/a/b", "/a/c"));
    // Names with wildcard characters are names, not masks.
    EXPECT_FALSE(SameRemoteDir("/pub/*", "/pub/incoming"));
    EXPECT_FALSE(SameRemoteDir("/pub/?", "/pub/a"));
    EXPECT_TRUE(SameRemoteDir("/pub/*", "/pub/*/"));
}

TEST(RemotePaths, RootAndEntryPaths)
{
    EXPECT_TRUE(IsRemoteRootPath("/"));
    EXPECT_TRUE(IsRemoteRootPath(""));
    EXPECT_TRUE(IsRemoteRootPath("C:\\"));
    EXPECT_FALSE(IsRemoteRootPath("/pub"));
    EXPECT_EQ(RemoteEntryPath("/", "pub"), "/pub");
    EXPECT_EQ(RemoteEntryPath("/home", "a.txt"), "/home/a.txt");
    EXPECT_EQ(RemoteEntryPath("/home/", "a.txt"), "/home/a.txt");
    // A relative folder such as "ftp/pub" gets a leading slash in the joined path. A folder that
    // already ends in "/" is not given a second one.
    EXPECT_EQ(RemoteEntryPath("ftp/pub", "a"), "/ftp/pub/a");
}

}  // namespace
