// Value tables kept in item streams.
#include "tests/client/treedb/treedb_fixture.h"

namespace treedb_test {
namespace {

class ValueTableTest : public TreeDbTest {
protected:
    // Takes the item's stream straight from the file bytes and runs the value-table check on it.
    // The tests call it only after Reopen has written the file.
    void ExpectSoundTable(TFilePos modulePos)
    {
        const std::vector<std::string> problems = CheckValueTable(ItemStream(Bytes(), modulePos));
        EXPECT_TRUE(problems.empty()) << JoinProblems(problems);
    }
};

TEST_F(ValueTableTest, ANewTableHoldsItsHeaderThenTheFirstValue)
{
    Create();
    TTMDBItemHandle handle;
    TTMDBItemStruct table;
    ASSERT_TRUE(StructCreate(db, "/sites/", "home", "my site", handle, table, 0));
    // A new table's stream holds only its header, ItemStructSize bytes.
    EXPECT_EQ(handle.Item.DataSize, ItemStructSize);
    ASSERT_TRUE(ValueSetString(db, "Host", "ftp.example.org", 255, handle, table));
    // The first description starts at 147 and its value at 302, 155 bytes later. A 255-byte string
    // slot takes 259 bytes, its capacity plus a 4-byte length, giving 147 + 155 + 259 bytes in
    // all.
    EXPECT_EQ(table.Current.Position, 147);
    EXPECT_EQ(table.Current.ValuePos, 302);
    EXPECT_EQ(table.Current.ValueSize, 259);
    ASSERT_TRUE(StructClose(db, table, handle));
    Reopen();
    const std::string stream = ItemStream(Bytes(), handle.Item.Module.Position);
    ASSERT_EQ(stream.size(), 147u + 155 + 259);
    EXPECT_EQ(GetI32(stream, 0), 7);  // the table's name is the item's message
    EXPECT_EQ(stream.substr(4, 7), "my site");
    EXPECT_EQ(GetI32(stream, 131), 1);
    // The description begins with its type, and the value slot begins with the string's length,
    // 15.
    EXPECT_EQ(GetI32(stream, 147), dtString);
    EXPECT_EQ(GetI32(stream, 302), 15);
    EXPECT_EQ(stream.substr(306, 15), "ftp.example.org");
    EXPECT_EQ(GetI32(Bytes(), handle.Item.FirstBlockPos), bfSingle);  // one block grew with the stream
    Close();
}

TEST_F(ValueTableTest, ValuesAreStoredFoundAndDefaulted)
{
    Create();
    TTMDBItemHandle handle;
    TTMDBItemStruct table;
    ASSERT_TRUE(StructCreate(db, "/sites/", "home", "", handle, table, 0));
    ASSERT_TRUE(ValueSetInteger(db, "Port", 21, handle, table));
    ASSERT_TRUE(ValueSetByte(db, "Passive", 1, handle, table));
    ASSERT_TRUE(ValueSetString(db, "User", "anonymous", 255, handle, table));
    ASSERT_TRUE(ValueSetInteger(db, "PORT", 2121, handle, table));  // keys ignore letter case
    ASSERT_TRUE(StructClose(db, table, handle));
    Reopen();
    ExpectSoundTable(handle.Item.Module.Position);

    ASSERT_TRUE(StructOpen(db, "/sites/", "home", 0, handle, table));
    // There are three values, not four, because PORT overwrote Port.
    EXPECT_EQ(table.DescriptionCount, 3);
    EXPECT_EQ(table.Current.Name, "Port");  // the first value is read at open
    int32_t port = 0;
    uint8_t passive = 0;
    std::string user;
    ASSERT_TRUE(ValueGetInteger(db, "port", port, 0, handle, table));
    EXPECT_EQ(port, 2121);
    ASSERT_TRUE(ValueGetByte(db, "Passive", passive, 0, handle, table));
    EXPECT_EQ(passive, 1);
    ASSERT_TRUE(ValueGetString(db, "User", user, 255, handle, table, ""));
    EXPECT_EQ(user, "anonymous");

    // A missing key is added with the default, which is returned; the second
    // call returns what was stored.
    int32_t retries = 0;
    ASSERT_TRUE(ValueGetInteger(db, "Retries", retries, 20, handle, table));
    EXPECT_EQ(retries, 20);
    ASSERT_TRUE(ValueSetInteger(db, "Retries", 5, handle, table));
    ASSERT_TRUE(ValueGetInteger(db, "Retries", retries, 20, handle, table));
    EXPECT_EQ(retries, 5);
    std::string folder;
    ASSERT_TRUE(ValueGetString(db, "Folder", folder, 255, handle, table, "/pub"));
    EXPECT_EQ(folder, "/pub");
    // The same key with another type is another value.
    std::string portText;
    ASSERT_TRUE(ValueGetString(db, "Port", portText, 255, handle, table, "none"));
    EXPECT_EQ(portText, "none");
    ASSERT_TRUE(StructClose(db, table, handle));
    Reopen();
    ExpectSoundTable(handle.Item.Module.Position);
    // Opening by module position reaches the same table.
    ASSERT_TRUE(StructOpenAt(db, handle.Item.Module.Position, 0, handle, table));
    // The six values are Port, Passive, User, Retries, Folder and the string Port.
    EXPECT_EQ(table.DescriptionCount, 6);
    ASSERT_TRUE(ValueGetString(db, "folder", folder, 255, handle, table, ""));
    EXPECT_EQ(folder, "/pub");
    ASSERT_TRUE(StructClose(db, table, handle));
    Close();
}

TEST_F(ValueTableTest, StringsNeverLeaveTheirSlot)
{
    Create();
    TTMDBItemHandle handle;
    TTMDBItemStruct table;
    ASSERT_TRUE(StructCreate(db, "/", "r", "", handle, table, 0));
    std::string chinese;
    for (int i = 0; i < 100; ++i)
        chinese += "\xE4\xB8\xAD";  // 300 bytes
    // The 300 bytes go into a 255-byte slot, so only the first 255 are kept.
    ASSERT_TRUE(ValueSetString(db, "Note", chinese, 255, handle, table));
    ASSERT_TRUE(ValueSetInteger(db, "After", 99, handle, table));
    // A larger capacity for an existing key writes only into its slot.
    ASSERT_TRUE(ValueSetString(db, "Note", std::string(1000, 'w'), 1000, handle, table));
    int32_t after = 0;
    ASSERT_TRUE(ValueGetInteger(db, "After", after, 0, handle, table));
    EXPECT_EQ(after, 99);
    std::string note;
    ASSERT_TRUE(ValueGetString(db, "Note", note, 255, handle, table, ""));
    // Capacity 1000 did not grow the existing 255-byte slot. Only 255 of the 1000 bytes were kept,
    // and After beside it is untouched.
    EXPECT_EQ(note, std::string(255, 'w'));
    ASSERT_TRUE(ValueSetString(db, "Note", chinese, 255, handle, table));
    ASSERT_TRUE(ValueGetString(db, "Note", note, 255, handle, table, ""));
    EXPECT_EQ(note, chinese.substr(0, 255));  // 85 whole characters
    ASSERT_TRUE(StructClose(db, table, handle));
    Reopen();
    ExpectSoundTable(handle.Item.Module.Position);
    Close();
}

TEST_F(ValueTableTest, OperationsNeedAnOpenItem)
{
    Create();
    TTMDBItemHandle handle;
    TTMDBItemStruct table;
    int32_t value = 0;
    // With a default handle and table, gets and sets fail with tsItemNotOpen and closing fails
    // with tsItemCloseError. An absent item cannot be opened as a table.
    EXPECT_FALSE(ValueGetInteger(db, "x", value, 1, handle, table));
    EXPECT_EQ(db.Status, tsItemNotOpen);
    EXPECT_FALSE(ValueSetInteger(db, "x", 1, handle, table));
    EXPECT_EQ(db.Status, tsItemNotOpen);
    EXPECT_FALSE(StructClose(db, table, handle));
    EXPECT_EQ(db.Status, tsItemCloseError);
    EXPECT_FALSE(StructOpen(db, "/", "missing", 0, handle, table));
    EXPECT_EQ(db.Status, tsItemNotOpen);
    Close();
}

}  // namespace
}  // namespace treedb_test
