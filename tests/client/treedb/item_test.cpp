// Items and their data streams.
#include <map>
#include <random>

#include "tests/client/treedb/treedb_fixture.h"

namespace treedb_test {
namespace {

// Adds nothing to TreeDbTest, so each test gets a fresh database file and the fixed clock.
class ItemTest : public TreeDbTest { };

TEST_F(ItemTest, HandleStatesAndNames)
{
    Create();
    TTMDBItemHandle handle, other;
    char byte = 0;
    // A default handle is not open. Read, write and seek therefore fail with tsItemNotOpen, while
    // close reports tsItemCloseError instead.
    EXPECT_FALSE(ItemRead(db, handle, 1, &byte));
    EXPECT_EQ(db.Status, tsItemNotOpen);
    EXPECT_FALSE(ItemWrite(db, handle, 1, &byte));
    EXPECT_EQ(db.Status, tsItemNotOpen);
    EXPECT_FALSE(ItemSeek(db, handle, 0));
    EXPECT_EQ(db.Status, tsItemNotOpen);
    EXPECT_FALSE(ItemClose(db, handle));
    EXPECT_EQ(db.Status, tsItemCloseError);
    // Each name holds a slash or a mask character, so create refuses it with tsItemNameError.
    for (const char *bad : {"a/b", "a*", "what?"}) {
        EXPECT_FALSE(ItemCreate(db, "/", bad, "", handle, 2)) << bad;
        EXPECT_EQ(db.Status, tsItemNameError);
    }
    // /f/ was never made beforehand, yet creating an item in it succeeds.
    ASSERT_TRUE(ItemCreate(db, "/f/", "x", "", handle, 2));
    // The handle is still open on x, so it can take no second item. Create reports tsItemExists
    // here, and open reports tsItemRepeatOpen.
    EXPECT_FALSE(ItemCreate(db, "/f/", "y", "", handle, 2));
    EXPECT_EQ(db.Status, tsItemExists);
    EXPECT_FALSE(ItemOpen(db, "/f/", "x", handle, 2));
    EXPECT_EQ(db.Status, tsItemRepeatOpen);
    ASSERT_TRUE(ItemClose(db, handle));
    // Names match without regard to letter case, so X clashes with the closed x, which has the
    // same tag.
    EXPECT_FALSE(ItemCreate(db, "/f/", "X", "", handle, 2));  // same name and tag
    EXPECT_EQ(db.Status, tsItemExists);
    ASSERT_TRUE(ItemCreate(db, "/f/", "x", "", handle, 0));  // another tag: both stay
    ASSERT_TRUE(ItemClose(db, handle));
    Reopen();
    // A wrong tag and a missing name fail the same way, with tsItemNotOpen rather than a not-found
    // status.
    EXPECT_FALSE(ItemOpen(db, "/f/", "x", handle, 7));
    EXPECT_EQ(db.Status, tsItemNotOpen);
    EXPECT_FALSE(ItemOpen(db, "/f/", "missing", handle, 2));
    EXPECT_EQ(db.Status, tsItemNotOpen);
    // Members filters by kind but not by tag, so the tag-2 and tag-0 items both appear.
    EXPECT_EQ(Members("/f/", midItem), (std::vector<std::string>{"x", "x"}));

    // Opening by a mask or in another letter case keeps the stored name.
    ASSERT_TRUE(ItemOpen(db, "/f/", "*", handle, 0));
    EXPECT_EQ(handle.ItemName, "x");
    ASSERT_TRUE(ItemClose(db, handle));
    // A name, message and tag set in the handle reach the file at close.
    ASSERT_TRUE(ItemOpen(db, "/f/", "X", handle, 0));
    // These fields stay in the handle until ItemClose writes them. Reopen then makes the searches
    // below read them from the file.
    handle.ItemName = "renamed";
    handle.ItemMessage = "note";
    handle.UserExterID = 5;
    handle.LastEditTime = kStamp + 7;
    ASSERT_TRUE(ItemClose(db, handle));
    Reopen();
    TTMDBSearchItem found;
    // After the close, a search under tag 5 finds the item, so the handle's UserExterID is the tag
    // that searches filter on.
    ASSERT_TRUE(ItemFindFirst(db, "/f/", "renamed", 5, found));
    EXPECT_EQ(found.Message, "note");
    TTMDBSearchModule module;
    // The clock always returns kStamp, so kStamp + 7 can only come from the handle's LastEditTime.
    ASSERT_TRUE(ModuleFindFirst(db, "/f/", "renamed", midItem, module));
    EXPECT_EQ(module.LastEditTime, kStamp + 7);
    Close();
}

TEST_F(ItemTest, OpeningByPositionChecksKindAndTag)
{
    Create();
    const TFilePos pos = AddItem("/f/", "x", "data");
    TField folder;
    ASSERT_TRUE(PathLocate(db, "/f/", folder));
    TTMDBItemHandle handle;
    // A folder's module is no item, and AddItem used tag 2, so tag 3 finds nothing. Both cases
    // fail with tsItemNotOpen.
    EXPECT_FALSE(ItemOpenAt(db, folder.Module.Position, handle, 2));
    EXPECT_EQ(db.Status, tsItemNotOpen);
    EXPECT_FALSE(ItemOpenAt(db, pos, handle, 3));
    EXPECT_EQ(db.Status, tsItemNotOpen);
    ASSERT_TRUE(ItemOpenAt(db, pos, handle, 2));
    EXPECT_EQ(handle.ItemName, "x");
    // Opened by position, the handle learns the item's name from its record but gets no path.
    EXPECT_EQ(handle.Path, "");
    ASSERT_TRUE(ItemClose(db, handle));

    // Created by folder position: no duplicate check, the message arrives at close.
    ASSERT_TRUE(ItemCreateAt(db, folder.Module.Position, "x", "late message", handle, 2));
    ASSERT_TRUE(ItemClose(db, handle));
    EXPECT_FALSE(ItemCreateAt(db, pos, "y", "", handle, 2));  // an item is no folder
    Reopen();
    TTMDBSearchItem found;
    // The x made by position sits after the first x, so FindNext reaches it and shows the message
    // written at close.
    ASSERT_TRUE(ItemFindFirst(db, "/f/", "x", 2, found));
    ASSERT_TRUE(ItemFindNext(db, found, 2));
    EXPECT_EQ(found.Message, "late message");
    Close();
}

TEST_F(ItemTest, StreamEdges)
{
    Create();
    TTMDBItemHandle handle;
    ASSERT_TRUE(ItemCreate(db, "/", "s", "", handle, 2));
    EXPECT_TRUE(ItemSeek(db, handle, 0));  // empty stream
    char buf[8] = {};
    // Reading any byte past the end, even one byte of an empty stream, fails with tsStreamOverrun.
    EXPECT_FALSE(ItemRead(db, handle, 1, buf));
    EXPECT_EQ(db.Status, tsStreamOverrun);
    ASSERT_TRUE(ItemWrite(db, handle, 3, "abc"));
    ASSERT_TRUE(ItemSeek(db, handle, 0));
    EXPECT_FALSE(ItemRead(db, handle, 4, buf));
    EXPECT_EQ(db.Status, tsStreamOverrun);
    // Seek accepts 0 through DataSize. Here 4 lies past the 3-byte stream and -1 lies below zero.
    EXPECT_FALSE(ItemSeek(db, handle, 4));
    EXPECT_EQ(db.Status, tsStreamOverrun);
    EXPECT_FALSE(ItemSeek(db, handle, -1));
    ASSERT_TRUE(ItemSeek(db, handle, 3));
    ASSERT_TRUE(ItemWrite(db, handle, 1, "d"));  // at the end: appends
    EXPECT_EQ(handle.Item.DataSize, 4);
    ASSERT_TRUE(ItemSeek(db, handle, 1));
    ASSERT_TRUE(ItemWrite(db, handle, 2, "XY"));  // inside: overwrites
    ASSERT_TRUE(ItemSeek(db, handle, 0));
    // Trace: writing abc, appending d at 3 and overwriting at 1 with XY gives aXYd, and those four
    // bytes still fit in one block.
    ASSERT_TRUE(ItemRead(db, handle, 4, buf));
    EXPECT_EQ(std::string(buf, 4), "aXYd");
    EXPECT_EQ(handle.Item.BlockCount, 1);
    ASSERT_TRUE(ItemClose(db, handle));
    Close();
}

TEST_F(ItemTest, CountedAndFixedTexts)
{
    Create();
    TTMDBItemHandle handle;
    ASSERT_TRUE(ItemCreate(db, "/", "t", "", handle, 2));
    const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文, 6 bytes
    const std::string longText(100000, 'L');
    ASSERT_TRUE(ItemWriteString(db, handle, ""));
    // A counted string is a 4-byte length followed by its bytes. The empty string therefore takes
    // 4 bytes and chinese takes 10.
    EXPECT_EQ(handle.Item.DataSize, 4);  // the length alone
    ASSERT_TRUE(ItemWriteString(db, handle, chinese));
    ASSERT_TRUE(ItemWriteString(db, handle, longText));
    ASSERT_TRUE(ItemWriteFixed(db, handle, chinese, 4));  // cut before the second character
    ASSERT_TRUE(ItemWriteFixed(db, handle, "ab", 10));
    ASSERT_TRUE(ItemWriteFixed(db, handle, "", 3));
    // Counted text in GBK, as older files hold it.
    ASSERT_TRUE(ItemWrite(db, handle, 8, "\x04\0\0\0\xD6\xD0\xCE\xC4"));
    // Each fixed field takes four bytes more than its width (8, 14 and 7). With 4 + 10 + 100004
    // for the counted texts and 8 for the raw write, the stream holds 100055 bytes.
    EXPECT_EQ(handle.Item.DataSize, 4 + 10 + 100004 + 8 + 14 + 7 + 8);
    ASSERT_TRUE(ItemSeek(db, handle, 0));
    std::string text;
    ASSERT_TRUE(ItemReadString(db, handle, text));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(ItemReadString(db, handle, text));
    EXPECT_EQ(text, chinese);
    ASSERT_TRUE(ItemReadString(db, handle, text));
    EXPECT_EQ(text, longText);
    // The fixed read gives back only the 3 bytes of the first whole character.
    ASSERT_TRUE(ItemReadFixed(db, handle, text, 4));
    EXPECT_EQ(text, chinese.substr(0, 3));
    ASSERT_TRUE(ItemReadFixed(db, handle, text, 10));
    EXPECT_EQ(text, "ab");
    ASSERT_TRUE(ItemReadFixed(db, handle, text, 3));
    EXPECT_EQ(text, "");
    // The GBK counted text written raw reads back equal to chinese, so counted reads convert such
    // bytes to UTF-8.
    ASSERT_TRUE(ItemReadString(db, handle, text));
    EXPECT_EQ(text, chinese);

    // Lengths in the stream are checked against what it still holds.
    ASSERT_TRUE(ItemWrite(db, handle, 6, "\xFF\xFF\xFF\x7Fzz"));
    // All reads reached the end, so the 6-byte write appended, and DataSize - 6 is where it
    // starts. Its length field claims more than the 2 bytes behind it.
    ASSERT_TRUE(ItemSeek(db, handle, handle.Item.DataSize - 6));
    EXPECT_FALSE(ItemReadString(db, handle, text));
    EXPECT_EQ(db.Status, tsStreamOverrun);
    ASSERT_TRUE(ItemSeek(db, handle, handle.Item.DataSize - 6));
    // A fixed width of 1000 is more than the 6 bytes left, so this read is also refused.
    EXPECT_FALSE(ItemReadFixed(db, handle, text, 1000));
    EXPECT_EQ(db.Status, tsStreamOverrun);
    ASSERT_TRUE(ItemClose(db, handle));
    Close();
}

// Several items open at once, written, overwritten and read at random
// places while other records are created in between, against a model.
TEST_F(ItemTest, InterleavedStreamsMatchAModel)
{
    Create();
    // A fixed seed makes every run take the same 3000 steps, so a failure repeats exactly.
    std::mt19937 random(7);
    constexpr int kItems = 5;
    std::vector<TTMDBItemHandle> handles(kItems);
    std::vector<std::string> model(kItems);
    // cursor mirrors each handle's stream position and must move exactly as the handle does.
    std::vector<int64_t> cursor(kItems, 0);
    for (int i = 0; i < kItems; ++i)
        ASSERT_TRUE(ItemCreate(db, "/m/", "item" + std::to_string(i), "", handles[i], 2));
    int extra = 0;
    for (int step = 0; step < 3000; ++step) {
        const int i = random() % kItems;
        TTMDBItemHandle &h = handles[i];
        const int action = random() % 10;
        // Actions 0-3 write, 4-5 seek, 6-7 read, 8 adds an unrelated item and 9 seeks to the end.
        if (action < 4) {
            std::string data(1 + random() % 300, '\0');
            for (char &c : data)
                c = 'a' + random() % 26;
            ASSERT_TRUE(ItemWrite(db, h, data.size(), data.data())) << db.Status;
            const size_t at = cursor[i];
            // A write past the model's end grows the model first so that replace can overwrite.
            // For example, 4 bytes at 3 in a 5-byte model grow it to 7 and overwrite bytes 3 to 6.
            model[i].resize(std::max(model[i].size(), at + data.size()));
            model[i].replace(at, data.size(), data);
            cursor[i] += data.size();
        } else if (action < 6) {
            // Targets lie in 0 through size, both inclusive. An empty model allows only 0.
            const int64_t to = model[i].empty() ? 0 : random() % (model[i].size() + 1);
            ASSERT_TRUE(ItemSeek(db, h, to)) << db.Status;
            cursor[i] = to;
        } else if (action < 8) {
            // The read is capped at what lies after the cursor, so it never overruns. It may ask
            // for 0 bytes.
            const int64_t n = std::min<int64_t>(random() % 500, model[i].size() - cursor[i]);
            std::string got(n, '\0');
            ASSERT_TRUE(ItemRead(db, h, n, got.data())) << db.Status;
            ASSERT_EQ(got, model[i].substr(cursor[i], n));
            cursor[i] += n;
        } else if (action < 9) {
            // Records created between writes make the open streams spread over several blocks,
            // which the BlockCount check after the loop expects.
            AddItem("/other/", "e" + std::to_string(extra++), "between");
        } else {
            ASSERT_TRUE(ItemSeek(db, h, model[i].size()));
            cursor[i] = model[i].size();
        }
        // After every step the handle's DataSize must equal the model's length.
        ASSERT_EQ(h.Item.DataSize, static_cast<int64_t>(model[i].size()));
    }
    std::vector<TFilePos> positions;
    for (auto &h : handles) {
        EXPECT_GT(h.Item.BlockCount, 1);
        positions.push_back(h.Item.Module.Position);
        ASSERT_TRUE(ItemClose(db, h));
    }
    Reopen();
    const std::string bytes = Bytes();
    for (int i = 0; i < kItems; ++i) {
        // Each stream is checked twice: straight from the file bytes at its module position, and
        // by name through ItemOpen and ItemRead.
        EXPECT_TRUE(ItemStream(bytes, positions[i]) == model[i]) << i;
        EXPECT_TRUE(ReadItem("/m/", "item" + std::to_string(i)) == model[i]) << i;
    }
    Close();
}

TEST_F(ItemTest, ClosingAfterSiblingsChangedKeepsTheRing)
{
    Create();
    TTMDBItemHandle open;
    ASSERT_TRUE(ItemCreate(db, "/f/", "open", "", open, 2));
    AddItem("/f/", "b", "b");
    AddItem("/f/", "c", "c");
    ASSERT_TRUE(PathEnsure(db, "/elsewhere/", ""));
    // Moving c relinks the ring around it while open is still held. After the close, /f/ must
    // still list open and b, and the file must pass the checker.
    ASSERT_TRUE(ModulesMove(db, "/f/", "c", "/elsewhere/", midItem));
    ASSERT_TRUE(ItemWrite(db, open, 4, "data"));
    ASSERT_TRUE(ItemClose(db, open));
    // After the move the checker runs with creationOrder off, on Reopen and at Close alike.
    Reopen({.creationOrder = false});
    EXPECT_EQ(Members("/f/", midItem), (std::vector<std::string>{"open", "b"}));
    EXPECT_EQ(ReadItem("/f/", "open"), "data");
    Close({.creationOrder = false});
}

}  // namespace
}  // namespace treedb_test
