// Damaged files: every walk ends with a status, never a crash, a hang or a
// wild allocation.
#include <cstdio>
#include <random>

#include "tests/client/treedb/treedb_fixture.h"

namespace treedb_test {
namespace {

constexpr int kStepLimit = 100000;  // far more than any sample file justifies

class DamagedFileTest : public TreeDbTest {
protected:
    // A database with nested folders, items of several blocks, a value table
    // and a moved member.
    std::string BuildSample()
    {
        Create();
        TTMDBItemHandle a, b;
        // Writes to a alternate with creating b and c, so a's data lands in several blocks
        // separated by other records.
        EXPECT_TRUE(ItemCreate(db, "/Cache/", "a", "", a, 2));
        EXPECT_TRUE(ItemWriteString(db, a, "caption"));
        AddItem("/Cache/", "b", "bbbb");
        EXPECT_TRUE(ItemWriteString(db, a, "second line"));
        AddItem("/Cache/sub/", "c", "ccc");
        EXPECT_TRUE(ItemWrite(db, a, 5, "tail!"));
        EXPECT_TRUE(ItemClose(db, a));
        TTMDBItemStruct table;
        EXPECT_TRUE(StructCreate(db, "/sites/", "home", "site", b, table, 0));
        EXPECT_TRUE(ValueSetString(db, "Host", "example.org", 255, b, table));
        EXPECT_TRUE(ValueSetInteger(db, "Port", 21, b, table));
        EXPECT_TRUE(StructClose(db, table, b));
        // Moving b into /sites/ gives the sample a member that was unlinked from one ring and
        // relinked at the tail of another.
        EXPECT_TRUE(ModulesMove(db, "/Cache/", "b", "/sites/", midItem));
        Close({.creationOrder = false});
        return Bytes();
    }

    // Opens the file at `name` and uses everything in it: walks, reads,
    // writes, moves. Returns the steps the walks took.
    static int UseEverything(const std::string &name)
    {
        int steps = 0;
        TTMDB damaged;
        damaged.Clock = [] { return kStamp; };
        // A file too short or too garbled to open must fail with a status, and the handle is still
        // closed.
        if (!PackOpen(damaged, name)) {
            EXPECT_NE(damaged.Status, tsPackOk);
            PackClose(damaged);
            return steps;
        }
        TTMDBRecursionSearch walk;
        // The tree walk counts one step per result and stops at kStepLimit even if damage makes a
        // ring endless.
        for (bool hit = TreeSearchFirst(damaged, "/", "*", walk); hit && steps < kStepLimit;
             hit = TreeSearchNext(damaged, walk), ++steps) {
            if (walk.Result.ModuleID == midItem)
                steps += UseItem(damaged, walk.Result.Position);
        }
        // Whether the walk ran out of members or met damage, it must end with a status other than
        // tsPackOk.
        EXPECT_NE(damaged.Status, tsPackOk);
        // Item searches over each sample folder add to the same step count, so a looping search
        // also shows in the return value.
        for (const char *path : {"/Cache/", "/sites/", "/Cache/sub/"}) {
            TTMDBSearchItem items;
            for (bool hit = ItemFindFirst(damaged, path, "*", 2, items); hit && steps < kStepLimit;
                 hit = ItemFindNext(damaged, items, 2))
                ++steps;
        }
        // Writes and moves are attempted on the damaged file. Their results are ignored; the test
        // only needs them to return.
        PathEnsure(damaged, "/new/", "");
        TTMDBItemHandle handle;
        if (ItemCreate(damaged, "/Cache/", "fresh", "", handle, 2)) {
            ItemWrite(damaged, handle, 3, "new");
            ItemClose(damaged, handle);
        }
        ModulesMove(damaged, "/Cache/", "*", "/sites/", midItem);
        ModulesMove(damaged, "/", "sites", "/Cache/sub/", midField);
        FieldUpdate(damaged, "/", "sites", "renamed", "");
        PackClose(damaged);
        return steps;
    }

    // Reads, writes and reopens as a value table the item whose module lies at pos. Returns the
    // steps its string loop took, or 0 when the module or the item cannot be opened.
    static int UseItem(TTMDB &damaged, TFilePos pos)
    {
        TItem item;
        if (!ItemModuleRead(damaged.RecFile, pos, item))
            return 0;
        TTMDBItemHandle handle;
        if (!ItemOpenAt(damaged, pos, handle, item.UserExterID))
            return 0;
        std::string data(handle.Item.DataSize, '\0');  // bounded by the file's size
        ItemRead(damaged, handle, data.size(), data.data());
        std::string text;
        int steps = 0;
        // Reads counted strings from the start until one fails, capped by kStepLimit.
        for (ItemSeek(damaged, handle, 0); ItemReadString(damaged, handle, text) && steps < kStepLimit;)
            ++steps;
        // A write at the middle overwrites existing blocks, and a write at the end grows the item.
        ItemSeek(damaged, handle, handle.Item.DataSize / 2);
        ItemWrite(damaged, handle, 2, "zz");
        ItemSeek(damaged, handle, handle.Item.DataSize);
        ItemWrite(damaged, handle, 2, "zz");
        ItemClose(damaged, handle);
        TTMDBItemStruct table;
        // The same position is reopened as a value table. On a plain item this may fail, and the
        // value calls are then skipped.
        if (StructOpenAt(damaged, pos, item.UserExterID, handle, table)) {
            ValueGetString(damaged, "Host", text, 255, handle, table, "none");
            ValueSetInteger(damaged, "Port", 2121, handle, table);
            StructClose(damaged, table, handle);
        }
        return steps;
    }

    // Puts a damaged image in place. A new file rather than a truncated one:
    // the file system flushes truncated files to disk on close.
    void Plant(const std::string &bytes)
    {
        std::remove(name.c_str());
        amb::test::writeFile(name, bytes);
    }

    // Where things lie in the sample.
    TFilePos ModuleOf(const std::string &path, const std::string &member, int32_t moduleID)
    {
        // Returns the position of the module header. Offsets into the sample are taken from it,
        // such as +4 for NextPos and +28 for the position flags, matching the layout Image::Module
        // writes.
        TTMDBSearchModule cursor;
        EXPECT_TRUE(ModuleFindFirst(db, path, member, moduleID, cursor)) << path << member;
        return cursor.Position;
    }
};

TEST_F(DamagedFileTest, TruncatedAnywhere)
{
    const std::string sound = BuildSample();
    // Lengths 0, 5, 10 and on up to just under the full size, so the empty file and cuts inside
    // every record are tried.
    for (size_t length = 0; length < sound.size(); length += 5) {
        Plant(sound.substr(0, length));
        EXPECT_LT(UseEverything(name), kStepLimit) << length;
    }
}

TEST_F(DamagedFileTest, RandomFieldsOverwritten)
{
    const std::string sound = BuildSample();
    // A fixed seed makes a failing round reproducible from the round number in the message.
    std::mt19937 random(12345);
    // Boundary values mixed with numbers that occur as positions and flags in sound files.
    const int32_t special[] = {0, -1, 1, 433, 600, 0x7FFFFFFF, INT32_MIN, 111, 113, 114, 234, 236};
    for (int round = 0; round < 5000; ++round) {
        std::string bytes = sound;
        const int fields = 1 + random() % 4;
        for (int f = 0; f < fields; ++f) {
            // The offset leaves room for the four bytes SetI32 writes.
            const size_t at = random() % (bytes.size() - 4);
            // Half the values are special ones. The rest are offsets inside the file, so damaged
            // pointers often land on real bytes.
            const int32_t value =
                random() % 2 ? special[random() % std::size(special)] : static_cast<int32_t>(random() % bytes.size());
            SetI32(bytes, at, value);
        }
        Plant(bytes);
        EXPECT_LT(UseEverything(name), kStepLimit) << "round " << round;
    }
}

TEST_F(DamagedFileTest, BrokenRingsEndWithAStatus)
{
    const std::string sound = BuildSample();
    // Positions are taken from the sound file before any case damages a copy.
    ASSERT_TRUE(PackOpen(db, name));
    const TFilePos cacheFolder = ModuleOf("/", "Cache", midField);
    const TFilePos sitesFolder = ModuleOf("/", "sites", midField);
    const TFilePos a = ModuleOf("/Cache/", "a", midItem);
    const TFilePos home = ModuleOf("/sites/", "home", midItem);
    const TFilePos b = ModuleOf("/sites/", "b", midItem);
    ASSERT_TRUE(PackClose(db));

    struct Case {
        const char *what;
        TFilePos at;
        int32_t value;
        int32_t status;  // of a search over /sites/
    };
    const Case cases[] = {
        // home's NextPos back to itself: the ring never reaches its tail.
        {"ring without tail", home + 4, static_cast<int32_t>(home), tsRingWithoutTail},
        // b, the tail, flagged middle: no tail among the two members counted.
        {"no tail flag", b + 28, mfMiddle, tsRingWithoutTail},
        {"next into the header", home + 4, 12, -322},
        {"next beyond the file", home + 4, 0x7FFFFFF0, -322},
        {"next into a record", home + 4, static_cast<int32_t>(b + 20), -321},
        {"wild module count", 0, 0x7FFFFFFF, -112},
    };
    TField sites;
    for (const Case &c : cases) {
        std::string bytes = sound;
        TFilePos at = c.at;
        // The module count lives in /sites/'s field record, whose position is known only after
        // locating it. +135 is the count slot, as Image::Field writes it.
        if (std::string(c.what) == "wild module count") {
            ASSERT_TRUE(PackOpen(db, name));
            ASSERT_TRUE(PathLocate(db, "/sites/", sites));
            ASSERT_TRUE(PackClose(db));
            at = sites.Module.PublicRecordPos + 135;
        }
        SetI32(bytes, at, c.value);
        Plant(bytes);
        ASSERT_TRUE(PackOpen(db, name));
        std::vector<std::string> names;
        TTMDBSearchModule cursor;
        // At most ten steps: /sites/ holds two members, so a search over a sound ring ends well
        // before that.
        bool hit = ModuleFindFirst(db, "/sites/", "*", midItem, cursor);
        for (int steps = 0; hit && steps < 10; ++steps)
            hit = ModuleFindNext(db, cursor);
        EXPECT_FALSE(hit) << c.what;
        EXPECT_EQ(db.Status, c.status) << c.what;
        ASSERT_TRUE(PackClose(db));
    }

    // A block ring that runs backwards, and a folder that contains its own parent.
    std::string bytes = sound;
    // a + 167 is a's item record, and +135 holds its first block position, per Image::Item. In a
    // block, +8 is the next pointer, which is now made to point back at the block itself.
    const TFilePos firstBlock = GetI32(sound, a + 167 + 135);
    SetI32(bytes, firstBlock + 8, static_cast<int32_t>(firstBlock));
    Plant(bytes);
    ASSERT_TRUE(PackOpen(db, name));
    TTMDBItemHandle handle;
    ASSERT_TRUE(ItemOpenAt(db, a, handle, 2));
    std::string data(handle.Item.DataSize, '\0');
    // Reading DataSize bytes cannot be completed by going round one block, so the read stops with
    // tsStreamOverrun.
    EXPECT_FALSE(ItemRead(db, handle, data.size(), data.data()));
    EXPECT_EQ(db.Status, tsStreamOverrun);
    ASSERT_TRUE(ItemClose(db, handle));
    ASSERT_TRUE(PackClose(db));

    bytes = sound;
    TField cache;
    ASSERT_TRUE(PackOpen(db, name));
    ASSERT_TRUE(PathLocate(db, "/Cache/sub/", cache));
    ASSERT_TRUE(PackClose(db));
    // /Cache/sub/ gets the root folder's ring as its members: a cycle in the tree.
    SetI32(bytes, cache.Module.PublicRecordPos + 135, 2);
    SetI32(bytes, cache.Module.PublicRecordPos + 139, static_cast<int32_t>(cacheFolder));
    SetI32(bytes, cache.Module.PublicRecordPos + 143, static_cast<int32_t>(sitesFolder));
    Plant(bytes);
    ASSERT_TRUE(PackOpen(db, name));
    int results = 0;
    TTMDBRecursionSearch walk;
    // This walk has no step cap, because ending on its own through the depth limit is what the
    // test checks.
    for (bool hit = TreeSearchFirst(db, "/", "*", walk); hit; hit = TreeSearchNext(db, walk))
        ++results;
    EXPECT_EQ(db.Status, tsPathError);  // stopped at the depth limit
    EXPECT_LT(results, 1000);
    // Moving /Cache/ into /Cache/sub/ would place a folder below itself, and the move is refused
    // with tsPathError.
    EXPECT_FALSE(ModulesMove(db, "/", "Cache", "/Cache/sub/", midField));
    EXPECT_EQ(db.Status, tsPathError);
    ASSERT_TRUE(PackClose(db));
}

TEST_F(DamagedFileTest, WildLengthsAreRefused)
{
    const std::string sound = BuildSample();
    ASSERT_TRUE(PackOpen(db, name));
    const TFilePos a = ModuleOf("/Cache/", "a", midItem);
    const TFilePos home = ModuleOf("/sites/", "home", midItem);
    ASSERT_TRUE(PackClose(db));
    // First block of each item, read from offset +135 of its item record in the sound bytes.
    const TFilePos aBlock = GetI32(sound, a + 167 + 135);
    const TFilePos homeBlock = GetI32(sound, home + 167 + 135);

    struct Case {
        const char *what;
        TFilePos at;
        int32_t value;
    };
    // The offsets used are: in a's block, +20 for the data size and +24 for the start of data,
    // where a's first counted string begins with its length; in a's item record, +143 for the data
    // size and +147 for the block count; and a's name length at +36. The value-table offsets
    // inside home's block are used as the sample places them.
    const Case cases[] = {
        {"counted text longer than the stream", aBlock + 24, 0x7FFFFFF0},
        {"negative counted text", aBlock + 24, -5},
        {"item data size beyond the file", a + 167 + 143, 0x7FFFFFF0},
        {"block count beyond the file", a + 167 + 147, 0x7FFFFFF0},
        {"block data beyond the file", aBlock + 20, 0x7FFFFFF0},
        {"module name length", a + 36, 0x7FFFFFFF},
        {"value size beyond the stream", homeBlock + 24 + 147 + 147, 0x7FFFFFF0},
        {"value count beyond the stream", homeBlock + 24 + 131, 0x7FFFFFF0},
        {"value ring without its last", homeBlock + 24 + 147 + 151, 235},
    };
    for (const Case &c : cases) {
        std::string bytes = sound;
        SetI32(bytes, c.at, c.value);
        Plant(bytes);
        EXPECT_LT(UseEverything(name), kStepLimit) << c.what;
    }

    std::string bytes = sound;
    // A counted length near 2^31 must make ItemReadString fail rather than allocate that much.
    SetI32(bytes, aBlock + 24, 0x7FFFFFF0);
    Plant(bytes);
    ASSERT_TRUE(PackOpen(db, name));
    TTMDBItemHandle handle;
    ASSERT_TRUE(ItemOpenAt(db, a, handle, 2));
    std::string text;
    EXPECT_FALSE(ItemReadString(db, handle, text));
    EXPECT_EQ(db.Status, tsStreamOverrun);
    ASSERT_TRUE(ItemClose(db, handle));
    ASSERT_TRUE(PackClose(db));
}

}  // namespace
}  // namespace treedb_test
