// The bytes on disk: the worked example of the format and the small files.
#include <unistd.h>

#include <filesystem>

#include "tests/client/treedb/treedb_fixture.h"

namespace treedb_test {
namespace {

// A file image written field by field, independently of the engine.
class Image {
public:
    // Bytes start as zeros, so any slot a test does not set is expected to be zero in the file.
    explicit Image(size_t size) : bytes(size, '\0') { }
    void I32(int64_t pos, int32_t v) { SetI32(bytes, pos, v); }
    // A string is a 32-bit length followed by its bytes. The rest of the slot keeps its earlier
    // bytes.
    void Str(int64_t pos, const std::string &text)
    {
        I32(pos, static_cast<int32_t>(text.size()));
        bytes.replace(pos + 4, text.size(), text);
    }
    void Raw(int64_t pos, const std::string &data) { bytes.replace(pos, data.size(), data); }
    // A module header is nine 32-bit values from pos: its own position, next, previous, the
    // position of its record 167 bytes on, two stamps, id, flags and a zero. The name follows at
    // pos + 36.
    void Module(int64_t pos, int64_t next, int64_t prev, int32_t id, int32_t flags, const std::string &name)
    {
        for (int32_t v : {int32_t(pos), int32_t(next), int32_t(prev), int32_t(pos + 167), int32_t(kStamp),
                          int32_t(kStamp), id, flags, 0})
            I32(pos, v), pos += 4;
        Str(pos, name);
    }
    // A field record holds the parent position, the message at +4, the member count at +135, and
    // the first and last members at +139 and +143: 147 bytes in all.
    void Field(int64_t pos, int32_t parent, const std::string &message, int32_t count, int32_t first, int32_t last)
    {
        I32(pos, parent);
        Str(pos + 4, message);
        I32(pos + 135, count);
        I32(pos + 139, first);
        I32(pos + 143, last);
    }
    // An item record holds a string at +0, then tag, first block, last block, data size and block
    // count from +131: 151 bytes in all.
    void Item(int64_t pos, int32_t tag, int32_t first, int32_t last, int32_t size, int32_t count)
    {
        Str(pos, "");
        for (int32_t v : {tag, first, last, size, count})
            I32(pos + 131, v), pos += 4;
    }
    // A block holds flags, its own position, next, previous, the position of its data 24 bytes on,
    // and the data size, followed by the data.
    void Block(int64_t pos, int32_t flags, int32_t next, int32_t prev, const std::string &data)
    {
        for (int32_t v : {flags, int32_t(pos), next, prev, int32_t(pos + 24), int32_t(data.size())})
            I32(pos, v), pos += 4;
        Raw(pos, data);
    }
    std::string bytes;
};

// Signature at 0, pack name at 131 and message at 262, eight raw bytes at 393, then the values
// from 401, and the Default Field's module at 433 as a ring of one.
Image Header(size_t fileSize, const std::string &packName, const std::string &message)
{
    Image image(fileSize);
    image.Str(0, PackSignature);
    image.Str(131, packName);
    image.Str(262, message);
    image.Raw(393, std::string("\x01\0\0\0\0\0\xC0\x53", 8));
    int64_t pos = 401;
    for (int32_t v : {int32_t(kStamp), int32_t(kStamp), 1, 433, 433, 433, 433, 0})
        image.I32(pos, v), pos += 4;
    image.Module(433, 433, 433, 121, 114, "Default Field");
    return image;
}

// Runs a test inside the temporary folder, so that relative names stay short.
class InFolder {
public:
    explicit InFolder(const std::string &folder)
    {
        // getcwd with a null buffer allocates the string, and the destructor frees it after
        // changing back.
        old_ = getcwd(nullptr, 0);
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~InFolder()
    {
        EXPECT_EQ(chdir(old_), 0);
        free(old_);
    }

private:
    char *old_;
};

class FormatTest : public TreeDbTest { };

TEST_F(FormatTest, TheWorkedExampleGivesTheSameBytes)
{
    // A relative name is stored as the pack name, so the expected bytes do not depend on the
    // temporary folder's path.
    InFolder here(dir.path());
    ASSERT_TRUE(PackCreate(db, "demo.db", "demo"));
    ASSERT_TRUE(PackClose(db));
    ASSERT_TRUE(PackOpen(db, "demo.db"));
    EXPECT_FALSE(db.Modified);
    ASSERT_TRUE(PathEnsure(db, "/Cache/", ""));
    TTMDBItemHandle a, b;
    ASSERT_TRUE(ItemCreate(db, "/Cache/", "A", "", a, 2));
    ASSERT_TRUE(ItemWrite(db, a, 5, "hello"));
    ASSERT_TRUE(ItemCreate(db, "/Cache/", "B", "", b, 2));
    ASSERT_TRUE(ItemClose(db, b));
    ASSERT_TRUE(ItemWrite(db, a, 3, "abc"));
    ASSERT_TRUE(ItemClose(db, a));  // must not undo B's links into A's module
    ASSERT_TRUE(PackClose(db));

    // Each offset follows from the record sizes. Cache's module at 747 comes right after the
    // root's field record (600 + 147), its field at 914, and A's module at 1061 = 914 + 147. A's
    // item is at 1228 and its first block at 1379 = 1228 + 151; with 24 + 5 bytes that block ends
    // at 1408, where B's module starts. B's item ends at 1726, where A's second block of 24 + 3
    // bytes brings the file to 1753.
    Image want = Header(1753, "demo.db", "demo");
    want.Field(600, -1, "Default Field", 1, 747, 747);
    want.Module(747, 747, 747, 121, 114, "Cache");
    want.Field(914, 433, "", 2, 1061, 1408);
    want.Module(1061, 1408, 1408, 122, 111, "A");
    want.Item(1228, 2, 1379, 1726, 8, 2);
    // "abc" went into a second block because B's records lie right after the first one.
    want.Block(1379, 234, 1726, 1726, "hello");
    want.Module(1408, 1061, 1061, 122, 113, "B");
    want.Item(1575, 2, 0, 0, 0, 0);
    want.Block(1726, 236, 1379, 1379, "abc");
    const std::string got = amb::test::readFile(dir.path() + "demo.db");
    ASSERT_EQ(got.size(), 1753u);
    // Compared byte by byte, so a failure reports the first offset that differs.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want.bytes[i]) << "first difference at byte " << i;
    EXPECT_TRUE(CheckFormat(got).empty()) << JoinProblems(CheckFormat(got));
}

TEST_F(FormatTest, WritesWithNothingBetweenExtendOneBlock)
{
    InFolder here(dir.path());
    ASSERT_TRUE(PackCreate(db, "demo.db", "demo"));
    ASSERT_TRUE(PathEnsure(db, "/Cache/", ""));
    TTMDBItemHandle a, b;
    ASSERT_TRUE(ItemCreate(db, "/Cache/", "A", "", a, 2));
    ASSERT_TRUE(ItemWrite(db, a, 5, "hello"));
    ASSERT_TRUE(ItemWrite(db, a, 3, "abc"));
    ASSERT_TRUE(ItemCreate(db, "/Cache/", "B", "", b, 2));
    ASSERT_TRUE(ItemClose(db, b));
    ASSERT_TRUE(ItemClose(db, a));
    ASSERT_TRUE(PackClose(db));
    const std::string got = amb::test::readFile(dir.path() + "demo.db");
    // With no record written between the two writes, "helloabc" stays in A's one block ending at
    // 1379 + 24 + 8 = 1411, where B's module begins. B's item record of 151 bytes ends the file.
    ASSERT_EQ(got.size(), 1411u + 167 + 151);
    EXPECT_EQ(GetI32(got, 1379), 233);
    EXPECT_EQ(GetI32(got, 1379 + 20), 8);
    EXPECT_EQ(got.substr(1403, 8), "helloabc");
    EXPECT_EQ(GetI32(got, 1228 + 147), 1);  // BlockCount
    EXPECT_EQ(GetI32(got, 1411), 1411);  // B's module
    EXPECT_TRUE(CheckFormat(got).empty()) << JoinProblems(CheckFormat(got));
}

TEST_F(FormatTest, ADatabaseCreatedAndClosedAtOnceIs747Bytes)
{
    InFolder here(dir.path());
    ASSERT_TRUE(PackCreate(db, "demo.db", "demo"));
    ASSERT_TRUE(PackClose(db));
    // 747 bytes: the header up to 433, the root's module of 167 bytes and its empty field record
    // of 147.
    Image want = Header(747, "demo.db", "demo");
    want.Field(600, -1, "Default Field", 0, 0, 0);
    EXPECT_EQ(amb::test::readFile(dir.path() + "demo.db"), want.bytes);
}

TEST_F(FormatTest, NamesAreCutTo127BytesOnDisk)
{
    Create();
    const std::string longName(200, 'x');
    ASSERT_TRUE(PathEnsure(db, "/" + longName + "/", ""));
    Reopen();
    // 127 bytes is what fits after the 4-byte length in a name slot that runs from +36 to the
    // record at +167.
    EXPECT_EQ(Members("/", midField), std::vector<std::string>{longName.substr(0, 127)});
    // The cut name is what the folder is known by now.
    TField field;
    EXPECT_TRUE(PathLocate(db, longName.substr(0, 127), field));
    EXPECT_EQ(field.Module.Name.size(), 127u);
    Close();
}

TEST_F(FormatTest, ANewItemRecordHoldsNoBlocks)
{
    Create();
    TTMDBItemHandle handle;
    // The message "note" goes into the item record's string slot, and the tag 0 goes to +131.
    ASSERT_TRUE(ItemCreate(db, "/", "empty", "note", handle, 0));
    ASSERT_TRUE(ItemClose(db, handle));
    Close();
    const std::string bytes = Bytes();
    // The item record starts 167 bytes after its module header.
    const int64_t item = handle.Item.Module.Position + 167;
    for (int offset : {135, 139, 143, 147})
        EXPECT_EQ(GetI32(bytes, item + offset), 0) << offset;
    EXPECT_EQ(GetI32(bytes, item + 131), 0);
    EXPECT_EQ(bytes.substr(item + 4, 4), "note");
}

TEST_F(FormatTest, NamesStoredInGbkByOlderVersionsAreFound)
{
    Create();
    AddItem("/ABCD/", "item", "data");
    Close();
    // The folder's name as an older version stored it: the GBK bytes of 中文.
    std::string bytes = Bytes();
    // Replacing four bytes with four bytes keeps every length and position in the file the same.
    const size_t at = bytes.find("ABCD");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 4, "\xD6\xD0\xCE\xC4");
    amb::test::writeFile(name, bytes);
    ASSERT_TRUE(PackOpen(db, name));
    // The UTF-8 bytes of the same two characters; the folder is listed and found under this name.
    const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87";
    EXPECT_EQ(Members("/", midField), std::vector<std::string>{chinese});
    EXPECT_EQ(ReadItem("/" + chinese + "/", "item"), "data");
    Close();
}

TEST_F(FormatTest, TheFileNeverPassesTwoGibibytes)
{
    Create();
    TTMDBItemHandle handle;
    ASSERT_TRUE(ItemCreate(db, "/", "big", "", handle, 2));
    ASSERT_TRUE(ItemClose(db, handle));
    Close();
    // Positions are 32-bit: a file this long has no room for another folder.
    ASSERT_EQ(truncate(name.c_str(), MaxFilePos - 200), 0);
    ASSERT_TRUE(PackOpen(db, name));
    EXPECT_FALSE(PathEnsure(db, "/more/", ""));
    EXPECT_EQ(db.Status, tsModuleSeekError);
    ASSERT_TRUE(ItemOpen(db, "/", "big", handle, 2));
    const std::string chunk(300, 'x');
    EXPECT_FALSE(ItemWrite(db, handle, chunk.size(), chunk.data()));
    EXPECT_EQ(db.Status, tsItemSeekError);
    ASSERT_TRUE(ItemClose(db, handle));
    ASSERT_TRUE(PackClose(db));
    // The refused writes leave the size unchanged.
    EXPECT_EQ(std::filesystem::file_size(name), static_cast<uintmax_t>(MaxFilePos - 200));
}

}  // namespace
}  // namespace treedb_test
