/*
 * Tests ScratchFiles. Each instance has its own folder with mode 0700, holding view.txt and
 * readme.txt, and destruction removes that folder even with files in it. RemoveAll deletes the
 * folder, and the next path request creates a new one.
 */
#include "client/transfers/scratch_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/paths.h"
#include "tests/support/temp_dir.h"

TEST(ScratchFilesTest, EachProcessPartHasItsOwnPrivateFolder)
{
    std::string folder;
    {
        ScratchFiles first;
        ScratchFiles second;
        const std::string view = first.ViewFilePath();
        ASSERT_FALSE(view.empty());
        EXPECT_EQ(ExtractFileName(view), "view.txt");
        EXPECT_EQ(ExtractFileName(first.EditCopyPath()), "readme.txt");
        EXPECT_EQ(ExtractFilePath(first.EditCopyPath()), ExtractFilePath(view));
        // A second instance in the same process gets a different folder.
        EXPECT_NE(ExtractFilePath(second.ViewFilePath()), ExtractFilePath(view));

        folder = ExtractFilePath(view);
        struct stat st { };
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        // Owner-only permissions on the folder.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // The folder is no longer empty when the instance is destroyed.
        amb::test::writeFile(view, "text");
    }
    EXPECT_FALSE(DirectoryExistsAt(folder));
}

TEST(ScratchFilesTest, RemoveAllStartsAFreshFolderNextTime)
{
    ScratchFiles scratch;
    const std::string before = ExtractFilePath(scratch.ViewFilePath());
    amb::test::writeFile(scratch.ViewFilePath(), "x");
    // Removes the folder together with the file written into it.
    EXPECT_TRUE(scratch.RemoveAll());
    EXPECT_FALSE(DirectoryExistsAt(before));
    // Asking for the path again recreates a folder.
    EXPECT_TRUE(DirectoryExistsAt(ExtractFilePath(scratch.ViewFilePath())));
}
