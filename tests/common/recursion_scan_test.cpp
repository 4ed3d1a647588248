/*
 * Tests the two directory walks over trees built in a fresh temporary folder.
 * ScanTreeStart/ScanTreeNext is the selection walk and SearchTreeStart/SearchTreeNext is the
 * search walk. Both fill one TRecursionScan record, which describes the current item after each
 * call to Next that returns true. The helpers reduce each item to "D " or "F " plus RelName. The
 * tests pin down the item order, how each walk applies its mask, links, the depth limit,
 * unreadable folders and reuse of a record.
 */
#include "common/recursion_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/common/run_as_other_user.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::RunAsOtherUser;
using amb::test::TempDir;

// One reported item: "D " or "F " and its name relative to the root.
using Items = std::vector<std::string>;

// Phase 11 is printed as a folder ("D ") and any other phase as a file; folder names end in '/',
// so an item reads like "D b/".
std::string Describe(const TRecursionScan &scan)
{
    return (scan.Phase == 11 ? "D " : "F ") + scan.RelName;
}

// Start only prepares the record; every item, the first one included, comes from a call to Next,
// and the loop ends on the first false.
Items SelectionWalk(const std::string &spec)
{
    TRecursionScan scan;
    ScanTreeStart(spec, scan);
    Items items;
    while (ScanTreeNext(scan))
        items.push_back(Describe(scan));
    return items;
}

// Same loop as SelectionWalk on the search pair; the tests below show how the two walks apply a
// mask differently.
Items SearchWalk(const std::string &spec)
{
    TRecursionScan scan;
    SearchTreeStart(spec, scan);
    Items items;
    while (SearchTreeNext(scan))
        items.push_back(Describe(scan));
    return items;
}

class WalkTest : public ::testing::Test {
protected:
    TempDir temp;
    // Initialised from temp, so temp must stay declared first; the path is joined directly with
    // names like "A/", so it ends in a separator.
    std::string dir = temp.path();
};

TEST_F(WalkTest, SelectionWalkOfOneFolderStepByStep)
{
    temp.write("A/SUB/X", "12345");
    temp.write("A/SUB/SUB2/Y", "1");
    temp.write("A/OTHER", "not selected");
    const std::string root = dir + "A/";

    TRecursionScan scan;
    // Start splits the spec at its last '/': Root becomes ".../A/" and Mask "SUB", and nothing is
    // reported yet.
    ScanTreeStart(root + "SUB", scan);
    EXPECT_EQ(scan.State, -900);
    EXPECT_EQ(scan.Phase, 11);
    EXPECT_EQ(scan.Root, root);
    EXPECT_EQ(scan.Mask, "SUB");

    // The first item is the named folder itself at Depth 1, and the mask then widens to "*.*" so
    // that everything inside it is taken.
    ASSERT_TRUE(ScanTreeNext(scan));
    EXPECT_EQ(scan.Phase, 11);
    EXPECT_EQ(scan.RelName, "SUB/");
    EXPECT_EQ(scan.FullName, root + "SUB/");
    EXPECT_EQ(scan.Attr & 0x10, 0x10);
    EXPECT_EQ(scan.Size, 0);
    EXPECT_EQ(scan.Depth, 1);
    EXPECT_TRUE(scan.Entered);
    EXPECT_EQ(scan.Mask, "*.*");

    ASSERT_TRUE(ScanTreeNext(scan));
    EXPECT_EQ(scan.Phase, 10);
    EXPECT_EQ(scan.RelName, "SUB/X");
    EXPECT_EQ(scan.FullName, root + "SUB/X");
    EXPECT_EQ(scan.Size, 5);
    EXPECT_FALSE(scan.Entered);

    // The subfolder follows the file of SUB; CurDir holds its path relative to Root.
    ASSERT_TRUE(ScanTreeNext(scan));
    EXPECT_EQ(scan.Phase, 11);
    EXPECT_EQ(scan.FullName, root + "SUB/SUB2/");
    EXPECT_EQ(scan.CurDir, "SUB/SUB2/");
    EXPECT_EQ(scan.Depth, 2);

    ASSERT_TRUE(ScanTreeNext(scan));
    EXPECT_EQ(scan.Phase, 10);
    EXPECT_EQ(scan.FullName, root + "SUB/SUB2/Y");

    // After the last item Next returns false, Phase drops to 0, and any further call keeps
    // returning false.
    EXPECT_FALSE(ScanTreeNext(scan));
    EXPECT_EQ(scan.State, -901);
    EXPECT_EQ(scan.Phase, 0);
    EXPECT_FALSE(ScanTreeNext(scan));
}

TEST_F(WalkTest, SelectionWalkOfOneFileYieldsThatFile)
{
    temp.write("f.txt", "x");
    temp.write("f.txt2", "x");
    temp.write("sub/f.txt", "x");
    // Only the exact name matches: neither "f.txt2" nor "sub/f.txt" is picked, and a missing name
    // gives no items.
    EXPECT_EQ(SelectionWalk(dir + "f.txt"), (Items{"F f.txt"}));
    EXPECT_EQ(SelectionWalk(dir + "missing"), Items{});
}

TEST_F(WalkTest, SelectionWalkOfAWholeFolderReportsFilesFirstAtEveryLevel)
{
    temp.write("top/README", "x");
    temp.write("top/a.txt", "x");
    temp.write("top/b/inner", "x");
    temp.write("top/b/c/deep.txt", "x");
    temp.mkdir("top/b/empty");
    temp.write("top/d/x", "x");
    temp.write("top/z.txt", "x");
    // The three top-level files come first, then each folder followed by its own contents, files
    // before subfolders. The empty b/empty/ is still reported.
    EXPECT_EQ(SelectionWalk(dir + "top/*.*"),
              (Items{"F README", "F a.txt", "F z.txt", "D b/", "F b/inner", "D b/c/", "F b/c/deep.txt", "D b/empty/",
                     "D d/", "F d/x"}));
}

TEST_F(WalkTest, SelectionOfANameWithWildcardsWalksOnlyThatFolder)
{
    temp.write("p/a*/in", "x");
    temp.write("p/ab/in", "x");
    temp.write("p/a1", "x");
    // "a*" is taken as the literal folder name, so "ab" and "a1" are not reported.
    EXPECT_EQ(SelectionWalk(dir + "p/a*"), (Items{"D a*/", "F a*/in"}));
}

TEST_F(WalkTest, SearchWalkReportsEveryFolderAndTheFittingFiles)
{
    temp.write("A/one.txt", "x");
    temp.write("A/two.doc", "x");
    temp.write("A/B/three.txt", "x");
    temp.write("A/B/four.log", "x");
    temp.mkdir("A/B/C");
    temp.write("A/D.txt/five.txt", "x");
    temp.write("A/E/F/six.txt", "x");
    // The mask filters files only: every folder is reported, including the empty B/C/ and D.txt/,
    // while two.doc and four.log are left out.
    EXPECT_EQ(SearchWalk(dir + "A/*.txt"),
              (Items{"F one.txt", "D B/", "F B/three.txt", "D B/C/", "D D.txt/", "F D.txt/five.txt", "D E/", "D E/F/",
                     "F E/F/six.txt"}));
    // Eleven items: six files plus the five folders B, B/C, D.txt, E and E/F.
    EXPECT_EQ(SearchWalk(dir + "A/*.*").size(), 11u);
}

TEST_F(WalkTest, LinksBackIntoTheWalkedTreeDoNotLoop)
{
    temp.write("t/a/file", "x");
    temp.write("elsewhere/linked.txt", "x");
    const std::string root = dir + "t/";
    // to_root points at the walk root and to_self at its own folder; only "outside" leads out of
    // the tree.
    ASSERT_EQ(::symlink(root.c_str(), (root + "a/to_root").c_str()), 0);
    ASSERT_EQ(::symlink((root + "a").c_str(), (root + "a/to_self").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "elsewhere").c_str(), (root + "a/outside").c_str()), 0);
    // Both walks drop the two links into the tree entirely and enter only the link that leads out
    // of it.
    EXPECT_EQ(SearchWalk(root + "*"), (Items{"D a/", "F a/file", "D a/outside/", "F a/outside/linked.txt"}));
    EXPECT_EQ(SelectionWalk(root + "a"), (Items{"D a/", "F a/file", "D a/outside/", "F a/outside/linked.txt"}));
}

TEST_F(WalkTest, WalkStopsDescendingAtTheLevelLimit)
{
    std::string relative;
    temp.write("f", "x");
    // This builds 260 nested "d/" folders, each holding an "f", plus one "f" at the top.
    for (int level = 1; level <= 260; ++level) {
        relative += "d/";
        temp.write(relative + "f", "x");
    }
    TRecursionScan scan;
    SearchTreeStart(dir + "*", scan);
    int folders = 0;
    int files = 0;
    int deepest = 0;
    while (SearchTreeNext(scan)) {
        (scan.Phase == 11 ? folders : files) += 1;
        deepest = std::max(deepest, scan.Depth);
    }
    // Folders down to level 255 are reported and entered (255 files inside them plus the top one
    // make 256), while level 256 is neither reported nor entered.
    EXPECT_EQ(folders, 255);
    EXPECT_EQ(files, 256);
    EXPECT_EQ(deepest, 255);
}

TEST_F(WalkTest, UnreadableFolderYieldsNothingAndTheWalkGoesOn)
{
    temp.write("w/closed/secret", "x");
    temp.write("w/open/visible", "x");
    // The parent folders are opened to other users so that only "closed", with mode 0, is
    // unreadable.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir + "w").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir + "w/open").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir + "w/closed").c_str(), 0), 0);
    const std::string root = dir + "w/*";
    // The check runs as another user because root would read the closed folder anyway. "closed/"
    // is still reported with no contents, and the walk goes on into "open/".
    EXPECT_TRUE(RunAsOtherUser([root] { return SearchWalk(root) == Items{"D closed/", "D open/", "F open/visible"}; }));
}

TEST_F(WalkTest, StartingAgainResetsAUsedRecord)
{
    temp.write("r/x/1", "x");
    temp.write("r/y", "x");
    TRecursionScan scan;
    // The first step gives the top file "y" and the second gives "x/" at Depth 1.
    ScanTreeStart(dir + "r/*.*", scan);
    ASSERT_TRUE(ScanTreeNext(scan));
    ASSERT_TRUE(ScanTreeNext(scan));
    EXPECT_EQ(scan.Depth, 1);
    // Starting the search on the used record clears Depth and CurDir, and the walk that follows
    // gives the full list from the beginning.
    SearchTreeStart(dir + "r/*", scan);
    EXPECT_EQ(scan.Depth, 0);
    EXPECT_EQ(scan.CurDir, "");
    Items items;
    while (SearchTreeNext(scan))
        items.push_back(Describe(scan));
    EXPECT_EQ(items, (Items{"F y", "D x/", "F x/1"}));
}

}  // namespace

namespace {

TEST(RecursionScanLinks, LinksToFoldersAreReportedButNotEnteredWhenAsked)
{
    TempDir dir;
    dir.write("A/a/inner", "");
    dir.write("A/c/y", "");
    ASSERT_EQ(::symlink("a", (dir.path() + "A/b").c_str()), 0);
    ASSERT_EQ(::symlink("..", (dir.path() + "A/c/up").c_str()), 0);  // back to the start folder
    TRecursionScan scan;
    ScanTreeStart(dir.path() + "A/*.*", scan);
    // FollowLinks is set after Start and before the first Next; with it false, links to folders
    // are reported with LinkItem set but are not entered.
    scan.FollowLinks = false;
    Items items;
    std::vector<std::string> links;
    while (ScanTreeNext(scan)) {
        items.push_back(Describe(scan));
        if (scan.LinkItem)
            links.push_back(scan.RelName);
    }
    // "b/" appears without b/inner, and the link "c/up/" back to the start folder is listed but
    // not walked.
    EXPECT_EQ(items, (Items{"D a/", "F a/inner", "D b/", "D c/", "F c/y", "D c/up/"}));
    EXPECT_EQ(links, (std::vector<std::string>{"b/", "c/up/"}));

    // Followed, the link to a sibling is walked and the one back up is not.
    EXPECT_EQ(SelectionWalk(dir.path() + "A/*.*"), (Items{"D a/", "F a/inner", "D b/", "F b/inner", "D c/", "F c/y"}));
}

}  // namespace
