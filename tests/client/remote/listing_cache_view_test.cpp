/*
 * Checks ListingCacheView as a list of captioned rows of two kinds, listings and texts. Captions
 * are compared literally, wildcards included, and without regard to case by default, which
 * SetIgnoreCase can change. FindCachedListing sees only listing rows, IsCached sees both kinds,
 * and each drop removes rows of its own kind only. Rows can also be removed by index, replaced
 * wholesale or cleared.
 */
#include "client/remote/listing_cache_view.h"

#include <gtest/gtest.h>

namespace {

TEST(ListingCacheView, FindsDropsAndMarksByCaptionText)
{
    ListingCacheView cache;
    cache.AddListing("/pub", {"line 1"});
    cache.AddListing("/pub", {"line 2"});
    cache.AddText("/pub/ : a.txt", {"text"});
    cache.AddListing("/pub/*", {"star"});

    ASSERT_NE(cache.FindCachedListing("/PUB"), nullptr);
    EXPECT_EQ(*cache.FindCachedListing("/PUB"), std::vector<std::string>{"line 1"});
    // A caption with wildcard characters is a name, not a mask.
    EXPECT_EQ(*cache.FindCachedListing("/pub/*"), std::vector<std::string>{"star"});
    EXPECT_EQ(cache.FindCachedListing("/pub/x"), nullptr);
    EXPECT_EQ(cache.FindCachedListing("/pub/ : a.txt"), nullptr);  // a text row is no listing
    // IsCached covers text rows as well, and it too ignores case.
    EXPECT_TRUE(cache.IsCached("/pub/ : A.TXT"));

    // A text drop does not touch a listing row under the same caption.
    EXPECT_FALSE(cache.DropCachedText("/pub"));
    EXPECT_TRUE(cache.DropCachedListing("/Pub"));
    EXPECT_EQ(cache.FindCachedListing("/pub"), nullptr);
    EXPECT_TRUE(cache.IsCached("/pub/ : a.txt"));
    ASSERT_EQ(cache.Rows().size(), 2u);
    EXPECT_TRUE(cache.DropCachedText("/pub/ : a.txt"));
    EXPECT_FALSE(cache.IsCached("/pub/ : a.txt"));
    EXPECT_EQ(*cache.FindCachedListing("/pub/*"), std::vector<std::string>{"star"});
}

TEST(ListingCacheView, CaseRule)
{
    // false makes caption comparison case-sensitive; SetIgnoreCase later switches the rule for
    // rows already stored.
    ListingCacheView cache(false);
    cache.AddListing("/Pub", {});
    EXPECT_EQ(cache.FindCachedListing("/pub"), nullptr);
    EXPECT_NE(cache.FindCachedListing("/Pub"), nullptr);
    cache.SetIgnoreCase(true);
    EXPECT_NE(cache.FindCachedListing("/pub"), nullptr);
}

TEST(ListingCacheView, RemoveRowsAndReplace)
{
    ListingCacheView cache;
    for (int i = 0; i < 5; ++i)
        cache.AddListing("/d" + std::to_string(i), {});
    // Index 99 is out of range and has no effect. Removing indexes 1 and 3 leaves /d0, /d2 and
    // /d4.
    cache.RemoveRows({1, 3, 99});
    ASSERT_EQ(cache.Rows().size(), 3u);
    EXPECT_EQ(cache.Rows()[1].Caption, "/d2");
    EXPECT_TRUE(cache.IsCached("/d4"));
    EXPECT_FALSE(cache.IsCached("/d3"));
    // SetRows replaces every row, so the earlier /d4 is gone.
    cache.SetRows({{ListingCacheView::Kind::Text, "/x/ : y", {"1"}}});
    EXPECT_FALSE(cache.IsCached("/d4"));
    EXPECT_TRUE(cache.IsCached("/x/ : y"));
    cache.Clear();
    EXPECT_TRUE(cache.Rows().empty());
}

}  // namespace
