// Value tables: named, typed values kept in an item's stream.
#include <algorithm>

#include "client/treedb/treedb_internal.h"
#include "common/encoding.h"
#include "common/mask.h"

using namespace treedb;

namespace {

// Stores the failure code on both the item handle and the database and returns false, so callers
// can write either return ValueFail(...) or ok || ValueFail(...).
bool ValueFail(TTMDB &db, TTMDBItemHandle &handle, int32_t code)
{
    handle.Item.Status = code;
    return Fail(db, code);
}

// Stream offsets that the stream can hold a value record at.
bool DescriptionFits(const TItem &item, int64_t offset)
{
    // The lowest legal offset is ItemStructSize, just past the table header at offset 0, and a
    // record that would end past DataSize is refused.
    return offset >= ItemStructSize && offset + DescriptionSize <= item.DataSize;
}

// Writes the table header at stream offset 0: the name, then count, first and last record offsets
// and HeaderPos as little-endian 32-bit fields, in the same layout that ReadTableHeader reads.
bool WriteTableHeader(TTMDB &db, TTMDBItemHandle &handle, TTMDBItemStruct &table)
{
    unsigned char buf[ItemStructSize];
    PutRecStr(buf, table.Name);
    PutLE32(buf + 131, static_cast<uint32_t>(table.DescriptionCount));
    PutLE32(buf + 135, static_cast<uint32_t>(table.FirstDescPos));
    PutLE32(buf + 139, static_cast<uint32_t>(table.LastDescPos));
    PutLE32(buf + 143, static_cast<uint32_t>(table.HeaderPos));
    return ItemSeek(db, handle, 0) && ItemWrite(db, handle, ItemStructSize, buf);
}

bool ReadTableHeader(TTMDB &db, TTMDBItemHandle &handle, TTMDBItemStruct &table)
{
    unsigned char buf[ItemStructSize];
    if (!ItemSeek(db, handle, 0) || !ItemRead(db, handle, ItemStructSize, buf))
        return false;
    table.Name = GetRecStr(buf);
    table.DescriptionCount = static_cast<int32_t>(GetLE32(buf + 131));
    table.FirstDescPos = static_cast<int32_t>(GetLE32(buf + 135));
    table.LastDescPos = static_cast<int32_t>(GetLE32(buf + 139));
    table.HeaderPos = static_cast<int32_t>(GetLE32(buf + 143));
    const TItem &item = handle.Item;
    // The count may not exceed the number of whole records that DataSize could hold, which bounds
    // every walk of the ring.
    const bool counted = table.DescriptionCount >= 0 && table.DescriptionCount <= item.DataSize / DescriptionSize;
    // The end offsets are checked only when the table has records, because an empty table leaves
    // them unset.
    const bool ends = table.DescriptionCount == 0 ||
        (DescriptionFits(item, table.FirstDescPos) && DescriptionFits(item, table.LastDescPos));
    // A header that breaks either rule fails with tsStreamOverrun.
    return (counted && ends) || ValueFail(db, handle, tsStreamOverrun);
}

bool WriteDescription(TTMDB &db, TTMDBItemHandle &handle, const TTMDBDescriptionHandle &d)
{
    unsigned char buf[DescriptionSize];
    // Same record layout as ReadDescription reads; the record goes back to its own Position.
    PutLE32(buf, static_cast<uint32_t>(d.TypeID));
    PutRecStr(buf + 4, d.Name);
    PutLE32(buf + 135, static_cast<uint32_t>(d.NextPos));
    PutLE32(buf + 139, static_cast<uint32_t>(d.Position));
    PutLE32(buf + 143, static_cast<uint32_t>(d.ValuePos));
    PutLE32(buf + 147, static_cast<uint32_t>(d.ValueSize));
    PutLE32(buf + 151, static_cast<uint32_t>(d.Flags));
    return ItemSeek(db, handle, d.Position) && ItemWrite(db, handle, DescriptionSize, buf);
}

// Reads the value record at offset and checks it against the stream.
bool ReadDescription(TTMDB &db, TTMDBItemHandle &handle, int64_t offset, TTMDBDescriptionHandle &d)
{
    unsigned char buf[DescriptionSize];
    if (!ItemSeek(db, handle, offset) || !ItemRead(db, handle, DescriptionSize, buf))
        return false;
    d.TypeID = static_cast<int32_t>(GetLE32(buf));
    d.Name = GetRecStr(buf + 4);
    d.NextPos = static_cast<int32_t>(GetLE32(buf + 135));
    d.Position = static_cast<int32_t>(GetLE32(buf + 139));
    d.ValuePos = static_cast<int32_t>(GetLE32(buf + 143));
    d.ValueSize = static_cast<int32_t>(GetLE32(buf + 147));
    d.Flags = static_cast<int32_t>(GetLE32(buf + 151));
    const TItem &item = handle.Item;
    // A record counts as sound only if it names its own offset, its value starts right after it
    // and ends inside the stream, its flag lies in bfSingle..bfTail and its next link can hold a
    // whole record; a link into some other data fails the first test.
    const bool sound = d.Position == offset && d.ValuePos == offset + DescriptionSize && d.ValueSize >= 0 &&
        d.ValueSize <= item.DataSize - d.ValuePos && d.Flags >= bfSingle && d.Flags <= bfTail &&
        DescriptionFits(item, d.NextPos);
    return sound || ValueFail(db, handle, tsStreamOverrun);
}

// Finds the value of key and type; the walk follows the one-way ring for at
// most the table's count of records.
bool ValueFind(TTMDB &db, TTMDBItemHandle &handle, TTMDBItemStruct &table, const std::string &key, int32_t typeID)
{
    if (!handle.Opened)
        return ValueFail(db, handle, tsItemNotOpen);
    int64_t offset = table.FirstDescPos;
    // The count bounds the loop, so a damaged ring that never reaches a tail cannot cycle forever.
    for (int32_t i = 0; i < table.DescriptionCount; ++i) {
        TTMDBDescriptionHandle d;
        if (!ReadDescription(db, handle, offset, d))
            return false;
        // Type and name must both agree, with key matched against the stored name by MatchMask;
        // the hit becomes table.Current.
        if (d.TypeID == typeID && MatchMask(true, key, d.Name)) {
            table.Current = std::move(d);
            return true;
        }
        // A single or tail record closes the ring, so reaching one without a match means the key
        // is absent.
        if (d.Flags == bfSingle || d.Flags == bfTail)
            return ValueFail(db, handle, tsValueMissing);
        offset = d.NextPos;
    }
    // Passing count records without meeting a tail means count and links disagree
    // (tsStreamOverrun); a table with no records simply lacks the value.
    return ValueFail(db, handle, table.DescriptionCount == 0 ? tsValueMissing : tsStreamOverrun);
}

// Adds a value record at the end of the stream, its value right after it.
bool ValueAdd(TTMDB &db, TTMDBItemHandle &handle, TTMDBItemStruct &table, const std::string &key, int32_t typeID,
              int64_t size)
{
    // The new record goes at the current end of the stream and its value slot of size bytes
    // follows it; only the record is written here, and the caller writes the value bytes.
    const int64_t offset = handle.Item.DataSize;
    TTMDBDescriptionHandle d;
    // A first record links to itself and is flagged single; a negative count is treated as empty,
    // here and by the max below.
    if (table.DescriptionCount <= 0) {
        table.FirstDescPos = offset;
        d.NextPos = offset;
        d.Flags = bfSingle;
    } else {
        TTMDBDescriptionHandle previous;
        // With one record the old tail is the head and becomes bfHead; otherwise the tail at
        // LastDescPos becomes bfMiddle. Example: records at F and L, new one at N: L.next becomes
        // N, N.next is F, N is bfTail, and the count goes from 2 to 3.
        const int64_t previousPos = table.DescriptionCount == 1 ? table.FirstDescPos : table.LastDescPos;
        if (!ReadDescription(db, handle, previousPos, previous))
            return false;
        previous.Flags = table.DescriptionCount == 1 ? bfHead : bfMiddle;
        previous.NextPos = offset;
        if (!WriteDescription(db, handle, previous))
            return false;
        // The new tail points back to the head, which keeps the one-way ring closed.
        d.NextPos = table.FirstDescPos;
        d.Flags = bfTail;
    }
    table.LastDescPos = offset;
    table.DescriptionCount = std::max(table.DescriptionCount, 0) + 1;
    d.TypeID = typeID;
    d.Name = key;
    d.Position = offset;
    d.ValuePos = offset + DescriptionSize;
    d.ValueSize = size;
    table.Current = d;
    // The header is rewritten at once, so the stream's count and ends match the ring before
    // StructClose writes it again.
    return WriteTableHeader(db, handle, table) && WriteDescription(db, handle, d);
}

// Finds the value, or adds it when it is missing (added tells which), and
// places the cursor on it; the value's slot must hold at least minSize bytes.
bool ValueLocate(TTMDB &db, TTMDBItemHandle &handle, TTMDBItemStruct &table, const std::string &key, int32_t typeID,
                 int64_t size, int64_t minSize, bool &added)
{
    added = false;
    if (!ValueFind(db, handle, table, key, typeID)) {
        // Only a missing value leads to adding one; any other failure of the search, such as an
        // unopened item or a damaged stream, is passed on with its status.
        if (db.Status != tsValueMissing || !ValueAdd(db, handle, table, key, typeID, size))
            return false;
        added = true;
    }
    // An existing value whose slot is smaller than its type needs is refused, for example a string
    // slot under 4 bytes.
    if (table.Current.ValueSize < minSize)
        return ValueFail(db, handle, tsStreamOverrun);
    // Leaves the item's cursor on the value's first byte, where the caller reads or writes next.
    return ItemSeek(db, handle, table.Current.ValuePos);
}

bool CloseAfterFailure(TTMDB &db, TTMDBItemHandle &handle)
{
    // The status is saved first because ItemClose sets its own, and the caller must see the
    // original failure.
    const int32_t status = db.Status;
    ItemClose(db, handle);
    return Fail(db, status);
}

bool ReadTable(TTMDB &db, TTMDBItemHandle &handle, TTMDBItemStruct &table)
{
    // Clearing the table first means no field from an earlier table survives a partial read.
    table = TTMDBItemStruct{};
    if (!ReadTableHeader(db, handle, table))
        return CloseAfterFailure(db, handle);
    // table.Current starts on the first record when there is one; a damaged header or first record
    // closes the item.
    if (table.DescriptionCount > 0 && !ReadDescription(db, handle, table.FirstDescPos, table.Current))
        return CloseAfterFailure(db, handle);
    return Succeed(db);
}

bool CapacityFits(int32_t capacity)
{
    // Keeps capacity + 4, the slot size that the string calls ask for, within int32; for example
    // INT32_MAX - 4 gives exactly INT32_MAX.
    return capacity >= 0 && capacity <= INT32_MAX - 4;
}

}  // namespace

bool StructCreate(TTMDB &db, const std::string &path, const std::string &name, const std::string &message,
                  TTMDBItemHandle &handle, TTMDBItemStruct &table, int32_t tag)
{
    if (!ItemCreate(db, path, name, message, handle, tag))
        return false;
    table = TTMDBItemStruct{};
    // A new table has no records and carries message as its name.
    table.Name = message;
    // Succeed sets db.Status back to tsPackOk after the header write.
    return WriteTableHeader(db, handle, table) && Succeed(db);
}

bool StructOpen(TTMDB &db, const std::string &path, const std::string &name, int32_t tag, TTMDBItemHandle &handle,
                TTMDBItemStruct &table)
{
    return ItemOpen(db, path, name, handle, tag) && ReadTable(db, handle, table);
}

bool StructOpenAt(TTMDB &db, TFilePos modulePos, int32_t tag, TTMDBItemHandle &handle, TTMDBItemStruct &table)
{
    return ItemOpenAt(db, modulePos, handle, tag) && ReadTable(db, handle, table);
}

bool StructClose(TTMDB &db, TTMDBItemStruct &table, TTMDBItemHandle &handle)
{
    if (!handle.Opened)
        return Fail(db, tsItemCloseError);
    // The header is written back before closing so changes held in table reach the stream; if that
    // write fails the item is still closed and the write's status is kept.
    if (!WriteTableHeader(db, handle, table))
        return CloseAfterFailure(db, handle);
    return ItemClose(db, handle);
}

bool ValueSetInteger(TTMDB &db, const std::string &key, int32_t value, TTMDBItemHandle &handle, TTMDBItemStruct &table)
{
    bool added;
    unsigned char bytes[4];
    PutLE32(bytes, static_cast<uint32_t>(value));
    // A missing integer gets a 4-byte slot, and the slot, new or found, is then overwritten with
    // the value.
    return ValueLocate(db, handle, table, key, dtInteger, 4, 4, added) && ItemWrite(db, handle, 4, bytes);
}

bool ValueSetByte(TTMDB &db, const std::string &key, uint8_t value, TTMDBItemHandle &handle, TTMDBItemStruct &table)
{
    bool added;
    return ValueLocate(db, handle, table, key, dtByte, 1, 1, added) && ItemWrite(db, handle, 1, &value);
}

bool ValueSetString(TTMDB &db, const std::string &key, const std::string &text, int32_t capacity,
                    TTMDBItemHandle &handle, TTMDBItemStruct &table)
{
    if (!CapacityFits(capacity))
        return ValueFail(db, handle, tsStreamWriteError);
    bool added;
    // A new string gets a slot of capacity + 4 bytes; an existing one is accepted whenever its
    // slot has at least 4.
    if (!ValueLocate(db, handle, table, key, dtString, capacity + 4, 4, added))
        return false;
    // Never past the value's slot, whatever capacity the caller gives now.
    const int64_t slot = table.Current.ValueSize - 4;
    return ItemWriteFixed(db, handle, text, static_cast<int32_t>(std::min<int64_t>(capacity, slot)));
}

bool ValueGetInteger(TTMDB &db, const std::string &key, int32_t &out, int32_t defaultValue, TTMDBItemHandle &handle,
                     TTMDBItemStruct &table)
{
    bool added;
    if (!ValueLocate(db, handle, table, key, dtInteger, 4, 4, added))
        return false;
    unsigned char bytes[4];
    // A value that was just added holds no bytes yet, so the default is written into its slot and
    // returned.
    if (added) {
        PutLE32(bytes, static_cast<uint32_t>(defaultValue));
        if (!ItemWrite(db, handle, 4, bytes))
            return false;
        out = defaultValue;
        return true;
    }
    if (!ItemRead(db, handle, 4, bytes))
        return false;
    out = static_cast<int32_t>(GetLE32(bytes));
    return true;
}

bool ValueGetByte(TTMDB &db, const std::string &key, uint8_t &out, uint8_t defaultValue, TTMDBItemHandle &handle,
                  TTMDBItemStruct &table)
{
    bool added;
    if (!ValueLocate(db, handle, table, key, dtByte, 1, 1, added))
        return false;
    if (added) {
        if (!ItemWrite(db, handle, 1, &defaultValue))
            return false;
        out = defaultValue;
        return true;
    }
    // An existing byte value is read from the cursor that ValueLocate placed.
    return ItemRead(db, handle, 1, &out);
}

bool ValueGetString(TTMDB &db, const std::string &key, std::string &out, int32_t capacity, TTMDBItemHandle &handle,
                    TTMDBItemStruct &table, const std::string &defaultValue)
{
    if (!CapacityFits(capacity))
        return ValueFail(db, handle, tsStreamOverrun);
    bool added;
    if (!ValueLocate(db, handle, table, key, dtString, capacity + 4, 4, added))
        return false;
    // The text part of the slot is ValueSize less 4 bytes.
    const int64_t slot = table.Current.ValueSize - 4;
    if (added) {
        // The default is written no wider than the new slot allows.
        if (!ItemWriteFixed(db, handle, defaultValue, static_cast<int32_t>(std::min<int64_t>(capacity, slot))))
            return false;
        out = defaultValue;
        return true;
    }
    std::string stored;
    // An existing string is read across its whole stored slot, which may be wider than capacity,
    // and only then cut to capacity by CutUtf8.
    if (!ItemReadFixed(db, handle, stored, static_cast<int32_t>(slot)))
        return false;
    out = CutUtf8(stored, capacity);
    return true;
}
