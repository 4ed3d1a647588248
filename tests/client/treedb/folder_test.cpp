// Databases, paths, folders and moves.
#include <filesystem>

#include "tests/client/treedb/treedb_fixture.h"

namespace treedb_test {
namespace {

// Adds nothing; each test uses TreeDbTest's db, name and helpers.
class FolderTest : public TreeDbTest { };

TEST_F(FolderTest, DatabaseLifecycleCodes)
{
    // This handle is never opened, so calls on it report tsPackNotOpen.
    TTMDB closed;
    TField field;
    EXPECT_FALSE(PathLocate(closed, "/", field));
    EXPECT_EQ(closed.Status, tsPackNotOpen);
    EXPECT_FALSE(PackClose(closed));
    EXPECT_EQ(closed.Status, tsPackNotOpen);
    EXPECT_FALSE(PackOpen(closed, dir.path() + "missing.db"));
    EXPECT_EQ(closed.Status, tsPackOpenError);
    // Missing parent folders are not created, so the create fails.
    EXPECT_FALSE(PackCreate(closed, dir.path() + "no/folder/x.db", ""));
    EXPECT_EQ(closed.Status, tsPackCreateError);

    // A 500-byte text file opens as a file but fails the database check, leaving tsNotADatabase.
    const std::string text = dir.write("text.txt", std::string(500, 'x'));
    EXPECT_FALSE(PackOpen(closed, text));
    EXPECT_EQ(closed.Status, tsNotADatabase);
    EXPECT_TRUE(PackClose(closed));  // a failed open leaves the file to close

    // On an open handle, a second create or open is refused.
    Create();
    EXPECT_FALSE(PackCreate(db, name, ""));
    EXPECT_EQ(db.Status, tsPackRepeatCreate);
    EXPECT_FALSE(PackOpen(db, name));
    EXPECT_EQ(db.Status, tsPackRepeatOpen);
    TTMDB second;
    EXPECT_FALSE(PackOpen(second, name));  // the file is held by the first handle
    EXPECT_EQ(second.Status, tsPackOpenError);
    Close();
    // PackInit resets a closed handle to status tsPackOk and an empty PackName.
    PackInit(db);
    EXPECT_EQ(db.Status, tsPackOk);
    EXPECT_EQ(db.PackName, "");
}

TEST_F(FolderTest, CreateOverAnExistingDatabaseStartsAfresh)
{
    Create();
    AddItem("/Cache/", "a", "data");
    Close();
    Create();
    Close();
    // 747 bytes is the size of an empty database: the header up to 433, the Default Field's module
    // of 167 bytes and its field record of 147. The earlier item is gone.
    EXPECT_EQ(Bytes().size(), 747u);
}

TEST_F(FolderTest, OpeningACopyUnderAnotherNameTakesTheNewName)
{
    Create();
    Close();
    const std::string copy = dir.path() + "copy.db";
    std::filesystem::copy_file(name, copy);
    // The clock is one later than the creation stamp, so the header shows which stamp the
    // reopening wrote.
    db.Clock = [] { return kStamp + 1; };
    ASSERT_TRUE(PackOpen(db, copy));
    // The stored name differs from the path the file was opened under, so opening marks the pack
    // modified.
    EXPECT_TRUE(db.Modified);
    ASSERT_TRUE(PackClose(db));
    const std::string bytes = amb::test::readFile(copy);
    // On close, the name slot at 131 holds the new name's length with the name after it. The stamp
    // at 405 takes the new clock, and the one at 401 keeps the creation time.
    EXPECT_EQ(bytes.substr(135, copy.size()), copy);
    EXPECT_EQ(GetI32(bytes, 131), static_cast<int32_t>(copy.size()));
    EXPECT_EQ(GetI32(bytes, 405), static_cast<int32_t>(kStamp + 1));
    EXPECT_EQ(GetI32(bytes, 401), static_cast<int32_t>(kStamp));
}

TEST_F(FolderTest, PathsNameFoldersIgnoringEmptyComponentsAndLetterCase)
{
    Create();
    ASSERT_TRUE(PathEnsure(db, "/Cache/", "cached"));
    Reopen();
    // Size after reopening, used to check that PathEnsure on existing folders writes nothing.
    const int64_t size = db.RecFile.Size;
    struct Case {
        const char *path;
        bool found;
        const char *folder;  // name of the folder found
        int32_t status;
    };
    // Empty components are skipped and names compare without regard to case. Wildcard characters
    // give a path error, while a missing folder gives tsNotFound.
    const Case cases[] = {
        {"", true, "Default Field", tsPackOk},    {"/", true, "Default Field", tsPackOk},
        {"///", true, "Default Field", tsPackOk}, {"/Cache/", true, "Cache", tsPackOk},
        {"Cache", true, "Cache", tsPackOk},       {"//CACHE", true, "Cache", tsPackOk},
        {"/Ca*he/", false, "", tsPathError},      {"/Ca?he", false, "", tsPathError},
        {"/Other/", false, "", tsNotFound},       {"/Cache/sub", false, "", tsNotFound},
    };
    for (const Case &c : cases) {
        TField field;
        EXPECT_EQ(PathLocate(db, c.path, field), c.found) << c.path;
        EXPECT_EQ(db.Status, c.status) << c.path;
        if (c.found) {
            EXPECT_EQ(field.Module.Name, c.folder) << c.path;
        }
    }
    // Both paths already exist, one under other letter case and the other as the root, so no
    // folder is added.
    EXPECT_TRUE(PathEnsure(db, "/cache/", "other"));
    EXPECT_TRUE(PathEnsure(db, "", "other"));
    EXPECT_EQ(db.RecFile.Size, size);  // nothing was created
    // A wildcard in a folder that is still to be created is refused.
    EXPECT_FALSE(PathEnsure(db, "/new/b*d/", ""));
    EXPECT_EQ(db.Status, tsPathError);
    Close();
}

TEST_F(FolderTest, EnsuringAPathCreatesEveryMissingFolderWithTheMessage)
{
    Create();
    ASSERT_TRUE(PathEnsure(db, "/a/b/c/", "made"));
    // /a/ already exists, so only x is created, with its own message.
    ASSERT_TRUE(PathEnsure(db, "/a/x/", "later"));
    TTMDBItemHandle handle;
    // Folders created by ItemCreate take the message "Default Field", as the check below shows.
    ASSERT_TRUE(ItemCreate(db, "/p/q/", "item", "", handle, 2));
    ASSERT_TRUE(ItemClose(db, handle));
    Reopen();
    TField field;
    ASSERT_TRUE(PathLocate(db, "/a/b/c", field));
    EXPECT_EQ(field.Message, "made");
    ASSERT_TRUE(PathLocate(db, "/a/x", field));
    EXPECT_EQ(field.Message, "later");
    ASSERT_TRUE(PathLocate(db, "/p/q/", field));
    EXPECT_EQ(field.Message, "Default Field");
    // Members are listed in ring order: b, created first, comes before x.
    EXPECT_EQ(Members("/a/", midField), (std::vector<std::string>{"b", "x"}));
    Close();
}

TEST_F(FolderTest, RenamingAFolderChecksTheNewName)
{
    Create();
    ASSERT_TRUE(PathEnsure(db, "/sites/", ""));
    ASSERT_TRUE(PathEnsure(db, "/other/", ""));
    // Renaming a folder to its own name in other letter case does not count as a collision with
    // itself.
    ASSERT_TRUE(FieldUpdate(db, "/", "SITES", "Sites", "all sites"));  // a change of letter case is fine
    Reopen();
    TField field;
    ASSERT_TRUE(PathLocate(db, "/Sites/", field));
    EXPECT_EQ(field.Module.Name, "Sites");
    EXPECT_EQ(field.Message, "all sites");
    // Refused names: a separator, wildcards, the empty name, and one matching the sibling "other"
    // except in case.
    for (const char *bad : {"a/b", "a*", "?", "", "OTHER"}) {
        EXPECT_FALSE(FieldUpdate(db, "/", "Sites", bad, "x")) << bad;
        EXPECT_EQ(db.Status, tsPathError) << bad;
    }
    EXPECT_FALSE(FieldUpdate(db, "/", "missing", "new", ""));
    EXPECT_EQ(db.Status, tsNotFound);
    EXPECT_EQ(Members("/", midField), (std::vector<std::string>{"Sites", "other"}));
    Close();
}

TEST_F(FolderTest, MovingMembersRelinksThemAtTheDestinationsTail)
{
    Create();
    for (const char *item : {"a1", "b1", "a2", "a3"})
        AddItem("/from/", item, item);
    AddItem("/to/", "t", "t");
    ASSERT_TRUE(PathEnsure(db, "/from/sub/", ""));
    // The mask a* picks a1, a2 and a3 in their ring order, and each is appended after the
    // destination's tail.
    ASSERT_TRUE(ModulesMove(db, "/from/", "a*", "/to/", midItem));
    Reopen({.creationOrder = false});
    EXPECT_EQ(Members("/to/", midItem), (std::vector<std::string>{"t", "a1", "a2", "a3"}));
    EXPECT_EQ(Members("/from/", midItem), std::vector<std::string>{"b1"});
    EXPECT_EQ(ReadItem("/to/", "a2"), "a2");

    // A folder moves with everything in it and knows its new parent (the checker verifies it).
    AddItem("/from/sub/", "deep", "deep");
    // The folder moves as one member, and its items go with it.
    ASSERT_TRUE(ModulesMove(db, "/from/", "sub", "/to/", midField));
    Reopen({.creationOrder = false});
    EXPECT_EQ(ReadItem("/to/sub/", "deep"), "deep");
    EXPECT_TRUE(Members("/from/", midField).empty());

    EXPECT_FALSE(ModulesMove(db, "/from/", "zzz*", "/to/", midItem));
    EXPECT_EQ(db.Status, tsNotFound);
    // /TO/ is /to/, so source and destination are the same folder.
    EXPECT_FALSE(ModulesMove(db, "/to/", "*", "/TO/", midItem));
    EXPECT_EQ(db.Status, tsPathError);
    Close({.creationOrder = false});
}

TEST_F(FolderTest, AFolderCannotMoveIntoItselfOrBelowItself)
{
    Create();
    ASSERT_TRUE(PathEnsure(db, "/a/b/c/", ""));
    AddItem("/a/b/c/", "x", "x");
    Reopen();
    // The file's bytes before the refused moves, for comparison after closing.
    const std::string before = Bytes();
    // These moves would put a into itself or into a folder below it.
    for (const char *to : {"/a/", "/a/b/", "/a/b/c/"}) {
        EXPECT_FALSE(ModulesMove(db, "/", "a", to, midField)) << to;
        EXPECT_EQ(db.Status, tsPathError) << to;
    }
    EXPECT_FALSE(ModulesMove(db, "/a/", "b", "/a/b/c/", midField));
    EXPECT_EQ(db.Status, tsPathError);
    Close();
    EXPECT_EQ(Bytes(), before);  // refused before anything was written
}

TEST_F(FolderTest, UnlinkingLeavesSoundRingsOfEverySize)
{
    // Moving members out one at a time, from the head, the middle and the
    // tail, walks the unlink through rings of four, three, two and one.
    Create();
    for (const char *item : {"m1", "m2", "m3", "m4"})
        AddItem("/src/", item, item);
    ASSERT_TRUE(PathEnsure(db, "/dst/", ""));
    // /src/ starts as m1 m2 m3 m4. m2 is unlinked from a ring of four, m4 from m1 m3 m4, and m1
    // from m1 m3, which leaves m3 alone.
    for (const char *mask : {"m2", "m4", "m1"}) {  // middle, tail, head
        ASSERT_TRUE(ModulesMove(db, "/src/", mask, "/dst/", midItem)) << mask;
        Reopen({.creationOrder = false});
    }
    EXPECT_EQ(Members("/src/", midItem), std::vector<std::string>{"m3"});
    ASSERT_TRUE(ModulesMove(db, "/src/", "m3", "/dst/", midItem));
    Reopen({.creationOrder = false});
    TField src;
    ASSERT_TRUE(PathLocate(db, "/src/", src));
    // An emptied folder has a zero count and zero first and last positions.
    EXPECT_EQ(src.ModuleCount, 0);
    EXPECT_EQ(src.FirstModulePos, 0);
    EXPECT_EQ(src.LastModulePos, 0);
    // Destination order follows the order of the moves, since each one appends at the tail.
    EXPECT_EQ(Members("/dst/", midItem), (std::vector<std::string>{"m2", "m4", "m1", "m3"}));

    // The head of a two-member folder: the tail is left alone, pointing to itself.
    ASSERT_TRUE(PathEnsure(db, "/two/", ""));
    AddItem("/two/", "h", "h");
    AddItem("/two/", "t", "t");
    ASSERT_TRUE(ModulesMove(db, "/two/", "h", "/src/", midItem));
    Reopen({.creationOrder = false});
    TTMDBSearchModule cursor;
    ASSERT_TRUE(ModuleFindFirst(db, "/two/", "*", midItem, cursor));
    // t remains as a ring of one: it carries the single flag, and its next and previous pointers
    // hold its own module's position.
    EXPECT_EQ(cursor.Search.Module.PositionFlags, mfSingle);
    EXPECT_EQ(cursor.Search.Module.NextPos, cursor.Position);
    EXPECT_EQ(cursor.Search.Module.PrevPos, cursor.Position);
    Close({.creationOrder = false});
}

TEST_F(FolderTest, ReplacingAnItemUnlinksTheOldOne)
{
    Create();
    AddItem("/", "x", "old");
    Reopen();
    EXPECT_FALSE(db.ReplaceExisting);  // every open clears it
    TTMDBItemHandle handle;
    // Names compare without letter case, so X collides with x while ReplaceExisting is off.
    EXPECT_FALSE(ItemCreate(db, "/", "X", "", handle, 2));
    EXPECT_EQ(db.Status, tsItemExists);
    db.ReplaceExisting = true;
    // With ReplaceExisting set, the new x takes the old one's place, and only one x is left in the
    // ring.
    AddItem("/", "x", "new");
    Reopen();
    EXPECT_EQ(ReadItem("/", "x"), "new");
    EXPECT_EQ(Members("/", midItem), std::vector<std::string>{"x"});
    Close();
}

// Folders with many subfolders are looked up by name without walking their
// chains again; renames, moves and new folders are seen at once.
TEST_F(FolderTest, PathsInLargeFoldersFollowEveryChange)
{
    Create();
    // Forty subfolders under the root. F17 finds f17 because names ignore letter case.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(PathEnsure(db, "/f" + std::to_string(i) + "/", "m"));
    TField folder;
    ASSERT_TRUE(PathLocate(db, "/F17/", folder));
    EXPECT_EQ(folder.Module.Name, "f17");
    auto expect = [&](const char *path, int32_t status) {
        EXPECT_EQ(PathLocate(db, path, folder), status == tsPackOk) << path;
        EXPECT_EQ(db.Status, status) << path;
    };
    // Each change is followed at once by lookups, without reopening, so the lookups must reflect
    // the rename, the move and the new folder.
    ASSERT_TRUE(FieldUpdate(db, "/", "f5", "g5", ""));
    expect("/f5/", tsNotFound);
    expect("/G5/", tsPackOk);
    ASSERT_TRUE(ModulesMove(db, "/", "f6", "/f7/", midField));
    expect("/f6/", tsNotFound);
    expect("/f7/F6/", tsPackOk);
    ASSERT_TRUE(PathEnsure(db, "/f40/", "m"));
    expect("/f40/", tsPackOk);
    // "item" exists as an item in /f8/ but not as a folder, so this path ends with tsNotFound.
    AddItem("/f8/", "item", "data");  // items are no subfolders
    expect("/f8/item/", tsNotFound);
    expect("/f39/", tsPackOk);
    // After reopening, the moved folder is found only under /f7/.
    Reopen({.creationOrder = false});
    EXPECT_TRUE(PathLocate(db, "/f7/f6/", folder));
    EXPECT_FALSE(PathLocate(db, "/f6/", folder));
    Close({.creationOrder = false});
}

TEST_F(FolderTest, StatusTexts)
{
    struct Case {
        int32_t code;
        const char *text;
    };
    // Texts are compared exactly as PackStatusText returns them, spelling and letter case
    // included. Codes with no text (-456, -900 and 0) give the empty string.
    const Case cases[] = {
        {-100, "Field Complete ok"},
        {-124, "Field Delete Module Error"},
        {-242, "Item Deformtiy Read Buffers Error"},
        {-224, "item write deformity data buffers position error"},
        {-312, "Module Read Position Flags Error"},
        {-332, "Module Write Module Property Error"},
        {-428, "pack Write Current Field Level Error"},
        {-461, "Pack Read Description String Error"},
        {-456, ""},
        {-900, ""},
        {0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PackStatusText(c.code), c.text) << c.code;
}

}  // namespace
}  // namespace treedb_test
