// Searches over one folder and over a subtree.
#include "tests/client/treedb/treedb_fixture.h"

namespace treedb_test {
namespace {

class SearchTest : public TreeDbTest {
protected:
    // The subtree walk as "name" entries, folders marked with a trailing "/".
    std::vector<std::string> Walk(const std::string &path, const std::string &mask, int32_t &endStatus)
    {
        std::vector<std::string> seen;
        TTMDBRecursionSearch walk;
        // TreeSearchFirst starts the walk and TreeSearchNext advances it until it returns false.
        // db.Status at that point tells how the walk ended.
        for (bool hit = TreeSearchFirst(db, path, mask, walk); hit; hit = TreeSearchNext(db, walk))
            seen.push_back(walk.Result.Name + (walk.Result.ModuleID == midField ? "/" : ""));
        endStatus = db.Status;
        EXPECT_FALSE(TreeSearchNext(db, walk));  // an ended walk stays ended
        return seen;
    }
};

TEST_F(SearchTest, FolderSearchesFollowTheRingByKindMaskAndTag)
{
    Create();
    AddItem("/f/", "a.txt", "1");
    ASSERT_TRUE(PathEnsure(db, "/f/sub/", ""));
    // b.bin gets tag 0, so the tag-2 item searches skip it, while the module searches list it.
    AddItem("/f/", "b.bin", "22", 0);
    AddItem("/f/", "c.TXT", "333");
    Reopen();
    EXPECT_EQ(Members("/f/", midItem), (std::vector<std::string>{"a.txt", "b.bin", "c.TXT"}));
    EXPECT_EQ(Members("/f/", midField), std::vector<std::string>{"sub"});
    // The mask matches c.TXT too, because masks ignore letter case.
    EXPECT_EQ(Members("/f/", midItem, "*.txt"), (std::vector<std::string>{"a.txt", "c.TXT"}));

    TTMDBSearchModule modules;
    // A search that found nothing leaves nothing active. A following next call reports
    // tsSearchNotActive instead of tsNotFound.
    EXPECT_FALSE(ModuleFindFirst(db, "/f/", "*.zip", midItem, modules));
    EXPECT_EQ(db.Status, tsNotFound);
    EXPECT_FALSE(ModuleFindNext(db, modules));
    EXPECT_EQ(db.Status, tsSearchNotActive);
    EXPECT_FALSE(ModuleFindFirst(db, "/f/sub/", "*", midItem, modules));  // an empty folder
    EXPECT_EQ(db.Status, tsNotFound);

    TTMDBSearchItem items;
    ASSERT_TRUE(ItemFindFirst(db, "/f/", "*", 2, items));
    // Count holds the number of hits so far: 1 after the first call and 2 after the next.
    EXPECT_EQ(items.Count, 1);
    EXPECT_EQ(items.Name, "a.txt");
    EXPECT_EQ(items.DataSize, 1);
    ASSERT_TRUE(ItemFindNext(db, items, 2));
    EXPECT_EQ(items.Count, 2);
    EXPECT_EQ(items.Name, "c.TXT");
    EXPECT_EQ(items.DataSize, 3);
    EXPECT_FALSE(ItemFindNext(db, items, 2));
    EXPECT_EQ(db.Status, tsNotFound);
    ASSERT_TRUE(ItemFindFirst(db, "/f/", "*", 0, items));
    EXPECT_EQ(items.Name, "b.bin");
    Close();
}

TEST_F(SearchTest, ASubtreeWalkReportsEachFolderBeforeItsContentsItemsFirst)
{
    Create();
    AddItem("/", "x", "");
    ASSERT_TRUE(PathEnsure(db, "/s/", ""));
    AddItem("/s/", "y", "");
    Reopen();
    int32_t end = 0;
    // Items of a folder come before its subfolders, and each subfolder is reported just before its
    // contents.
    EXPECT_EQ(Walk("/", "*", end), (std::vector<std::string>{"x", "s/", "y"}));
    EXPECT_EQ(end, tsTreeSearchEnd);

    ASSERT_TRUE(PathEnsure(db, "/s/t/u/", ""));
    ASSERT_TRUE(PathEnsure(db, "/s/v/", ""));
    AddItem("/s/t/", "z.txt", "");
    AddItem("/s/t/", "z.bin", "");
    AddItem("/s/v/", "w.txt", "");
    AddItem("/s/", "late.txt", "");
    Reopen();
    // The mask filters only items, so every folder still appears. late.txt, though created last,
    // comes before t/ because items come first.
    EXPECT_EQ(Walk("/", "*.txt", end),
              (std::vector<std::string>{"s/", "late.txt", "t/", "z.txt", "u/", "v/", "w.txt"}));
    EXPECT_EQ(end, tsTreeSearchEnd);
    EXPECT_EQ(Walk("/s/t/", "*", end), (std::vector<std::string>{"z.txt", "z.bin", "u/"}));
    // A walk from an empty folder ends with tsNotFound instead of tsTreeSearchEnd.
    EXPECT_TRUE(Walk("/s/t/u/", "*", end).empty());
    EXPECT_EQ(end, tsNotFound);
    Close();
}

TEST_F(SearchTest, AWalkStopsAtItsDepthLimit)
{
    Create();
    std::string path;
    for (int i = 0; i < 300; ++i)
        path += "/d";
    ASSERT_TRUE(PathEnsure(db, path, ""));
    int32_t end = 0;
    // With 300 nested folders the walk reports TreeSearchMaxDepth - 1 of them and then stops with
    // tsPathError.
    EXPECT_EQ(Walk("/", "*", end).size(), static_cast<size_t>(TreeSearchMaxDepth - 1));
    EXPECT_EQ(end, tsPathError);
    Close();
}

}  // namespace
}  // namespace treedb_test
