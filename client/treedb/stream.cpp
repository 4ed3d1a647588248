// The data stream of an open item: a ring of blocks read and written at a cursor.
#include <algorithm>
#include <cstring>
#include <vector>

#include "client/treedb/treedb_internal.h"
#include "common/encoding.h"

using namespace treedb;

namespace {

// The code is kept both in the item and in the database handle.
bool ItemFail(TTMDB &db, TItem &item, int32_t code)
{
    item.Status = code;
    return Fail(db, code);
}

// Recomputes the file position of the cursor. For example, DataPos 1000 and BlockOffset 10 give
// 1010.
bool ItemSucceed(TTMDB &db, TItem &item)
{
    item.CursorFilePos = item.CurrentBlock.DataPos + item.BlockOffset;
    item.Status = tsItemOk;
    return Succeed(db, tsItemOk);
}

bool IsLastBlock(const TDeformityBlock &block)
{
    return block.Flags == bfSingle || block.Flags == bfTail;
}

// Moves the cursor to the start of the next block. The blocks of an item lie
// in the file in ring order, so a next block that does not lie further on, or
// one past the count, is a broken ring.
bool NextBlock(TTMDB &db, TItem &item)
{
    const TDeformityBlock &current = item.CurrentBlock;
    // For example, with BlockCount 3 the block at index 2 has no next block. A NextPos at or
    // before the current position would be the wrap back to the head of the ring.
    if (item.BlockIndex + 1 >= item.BlockCount || current.NextPos <= current.Position)
        return ItemFail(db, item, tsStreamOverrun);
    TDeformityBlock next;
    if (!BlockRead(db.RecFile, current.NextPos, next))
        return ItemFail(db, item, next.Status);
    item.CurrentBlock = next;
    ++item.BlockIndex;
    item.BlockOffset = 0;
    return true;
}

// Appends a block holding `data` at the end of the file and links it at the
// tail of the item's ring; the cursor moves to its end.
bool AppendBlock(TTMDB &db, TItem &item, int64_t n, const unsigned char *data)
{
    // The new block is placed at the end of the file. Its 24-byte header plus n data bytes must
    // end by MaxFilePos. For example, pos 0x7FFFFF00 with n 300 is refused.
    const TFilePos pos = db.RecFile.RecFileSize();
    if (pos < HeaderSize || pos + BlockHeaderSize + n > MaxFilePos)
        return ItemFail(db, item, tsItemSeekError);
    TDeformityBlock block;
    block.Position = pos;
    block.DataPos = pos + BlockHeaderSize;
    block.DataSize = n;
    // A lone block is flagged single and links to itself both ways.
    if (item.BlockCount <= 0) {
        block.Flags = bfSingle;
        block.NextPos = block.PrevPos = pos;
        item.FirstBlockPos = pos;
    } else {
        TDeformityBlock first;
        if (!BlockRead(db.RecFile, item.FirstBlockPos, first))
            return ItemFail(db, item, first.Status);
        block.Flags = bfTail;
        block.NextPos = first.Position;
        block.PrevPos = item.LastBlockPos;
        // With one block before, that block becomes the head and both its links point to the new
        // tail. The tail's PrevPos is LastBlockPos, which equals FirstBlockPos here.
        if (item.BlockCount == 1) {
            first.Flags = bfHead;
            first.NextPos = first.PrevPos = pos;
            if (!BlockWrite(db.RecFile, first))
                return ItemFail(db, item, first.Status);
        } else {
            // With two or more blocks, the head's back link and the old tail's forward link are
            // rewritten to point at the new block. The old tail becomes a middle block.
            first.PrevPos = pos;
            TDeformityBlock last;
            if (!BlockWrite(db.RecFile, first))
                return ItemFail(db, item, first.Status);
            if (!BlockRead(db.RecFile, item.LastBlockPos, last))
                return ItemFail(db, item, last.Status);
            last.Flags = bfMiddle;
            last.NextPos = pos;
            if (!BlockWrite(db.RecFile, last))
                return ItemFail(db, item, last.Status);
        }
    }
    // The data is written with no seek of its own, right after the header write.
    if (!BlockWrite(db.RecFile, block))
        return ItemFail(db, item, block.Status);
    if (!db.RecFile.RecFileWrite(n, data))
        return ItemFail(db, item, tsStreamWriteError);
    // The cursor now sits at the end of the new block, which is the last one in the ring.
    ++item.BlockCount;
    item.LastBlockPos = pos;
    item.CurrentBlock = block;
    item.BlockIndex = item.BlockCount - 1;
    item.BlockOffset = n;
    return true;
}

// Adds n bytes at the end of the stream. A write that began in the last
// block, when that block's data still ends the file, extends the block in
// place; otherwise a new block takes the bytes.
bool GrowStream(TTMDB &db, TItem &item, int64_t n, const unsigned char *data, bool beganInLastBlock)
{
    // Only a write that started in the last block may extend it in place.
    bool extended = false;
    if (beganInLastBlock && item.BlockCount > 0) {
        TDeformityBlock last;
        if (!BlockRead(db.RecFile, item.LastBlockPos, last))
            return ItemFail(db, item, last.Status);
        const int64_t end = last.DataPos + last.DataSize;
        // The block can grow only when its data ends exactly at the file's end. Otherwise the new
        // bytes would overwrite whatever record follows it.
        if (end == db.RecFile.Size) {
            if (end + n > MaxFilePos)
                return ItemFail(db, item, tsStreamWriteError);
            if (!db.RecFile.RecFileSeek(end) || !db.RecFile.RecFileWrite(n, data))
                return ItemFail(db, item, tsStreamWriteError);
            last.DataSize += n;
            if (!BlockWrite(db.RecFile, last))
                return ItemFail(db, item, last.Status);
            item.CurrentBlock = last;
            item.BlockIndex = item.BlockCount - 1;
            item.BlockOffset = last.DataSize;
            extended = true;
        }
    }
    if (!extended && !AppendBlock(db, item, n, data))
        return false;
    // After growth, the cursor is at the stream's end. The item record is rewritten so the new
    // DataSize and block links reach the file.
    item.DataSize += n;
    item.StreamOffset = item.DataSize;
    if (!ItemRecordWrite(db.RecFile, item.Module.PublicRecordPos, item))
        return ItemFail(db, item, item.Status);
    return ItemSucceed(db, item);
}

// This is the number of bytes from the cursor to the stream's end.
int64_t Remaining(const TItem &item)
{
    return item.DataSize - item.StreamOffset;
}

// Moves n bytes between the stream at the cursor and `bytes`, block by block,
// with move(filePos, count, bytes). At the end of the last block with bytes
// still to go, atEnd(rest, bytes) finishes the request.
template <typename Byte, typename Move, typename AtEnd>
bool TransferAtCursor(TTMDB &db, TItem &item, int64_t n, Byte *bytes, Move move, AtEnd atEnd)
{
    // A cursor past its block's data is refused before anything moves.
    if (item.BlockOffset > item.CurrentBlock.DataSize)
        return ItemFail(db, item, tsCursorBeyondBlock);
    while (n > 0) {
        const TDeformityBlock &block = item.CurrentBlock;
        // At a block's end the transfer moves on to the next block. At the last block's end it
        // hands the rest to atEnd.
        if (item.BlockOffset == block.DataSize) {
            if (IsLastBlock(block))
                return atEnd(n, bytes);
            if (!NextBlock(db, item))
                return false;
            continue;
        }
        // For example, with block DataSize 100, offset 90 and n 25, this moves 10 bytes, steps to
        // the next block and moves 15 there.
        const int64_t take = std::min(block.DataSize - item.BlockOffset, n);
        if (!move(block.DataPos + item.BlockOffset, take, bytes))
            return false;
        item.BlockOffset += take;
        item.StreamOffset += take;
        bytes += take;
        n -= take;
    }
    return ItemSucceed(db, item);
}

}  // namespace

bool ItemRead(TTMDB &db, TTMDBItemHandle &handle, int64_t n, void *buffer)
{
    TItem &item = handle.Item;
    if (!handle.Opened)
        return ItemFail(db, item, tsItemNotOpen);
    // A zero-length read succeeds even on an item with no blocks.
    if (n == 0)
        return ItemSucceed(db, item);
    // These checks run before any byte moves, so a read that is too long moves nothing. atEnd
    // fires only if the blocks hold fewer bytes than DataSize.
    if (n < 0 || item.BlockCount == 0 || Remaining(item) < n)
        return ItemFail(db, item, tsStreamOverrun);
    TRecFile &file = db.RecFile;
    return TransferAtCursor(
        db, item, n, static_cast<unsigned char *>(buffer),
        [&](TFilePos pos, int64_t count, unsigned char *out) {
            return (file.RecFileSeek(pos) && file.RecFileRead(count, out)) || ItemFail(db, item, tsStreamReadError);
        },
        [&](int64_t, unsigned char *) { return ItemFail(db, item, tsStreamOverrun); });
}

bool ItemWrite(TTMDB &db, TTMDBItemHandle &handle, int64_t n, const void *buffer)
{
    TItem &item = handle.Item;
    if (!handle.Opened)
        return ItemFail(db, item, tsItemNotOpen);
    if (n == 0)
        return ItemSucceed(db, item);
    if (n < 0)
        return ItemFail(db, item, tsStreamWriteError);
    const auto *in = static_cast<const unsigned char *>(buffer);
    // These are taken before any change, because GrowStream needs them as they were when the write
    // began.
    const bool startsInLastBlock = item.BlockCount > 0 && item.CurrentBlock.Position == item.LastBlockPos;
    const TDeformityBlock &start = item.CurrentBlock;
    // Writing at the end, or into an empty stream, only grows it. Otherwise bytes are overwritten
    // in place and atEnd grows the stream by the rest. For example, a 100-byte stream with the
    // cursor at 80 and a write of 50 overwrites 20 bytes and grows by 30.
    if (item.BlockCount == 0 || item.DataSize == 0 || (IsLastBlock(start) && item.BlockOffset == start.DataSize))
        return GrowStream(db, item, n, in, startsInLastBlock);
    TRecFile &file = db.RecFile;
    return TransferAtCursor(
        db, item, n, in,
        [&](TFilePos pos, int64_t count, const unsigned char *bytes) {
            return (file.RecFileSeek(pos) && file.RecFileWrite(count, bytes)) || ItemFail(db, item, tsStreamWriteError);
        },
        [&](int64_t rest, const unsigned char *bytes) { return GrowStream(db, item, rest, bytes, startsInLastBlock); });
}

bool ItemSeek(TTMDB &db, TTMDBItemHandle &handle, int64_t offset)
{
    TItem &item = handle.Item;
    if (!handle.Opened)
        return ItemFail(db, item, tsItemNotOpen);
    // Offset 0 on an empty stream succeeds even when the item has no block.
    if (offset == 0 && item.DataSize == 0)
        return ItemSucceed(db, item);
    if (offset < 0 || offset > item.DataSize || item.BlockCount == 0)
        return ItemFail(db, item, tsStreamOverrun);
    // Walking on from the current block lands where a walk from the first
    // block would, as long as the target lies beyond the current block's start.
    const int64_t blockStart = item.StreamOffset - item.BlockOffset;
    int64_t rest = offset - blockStart;
    // The walk restarts from the first block when there is no current block or the target lies at
    // or before the current block's start.
    if (item.CurrentBlock.Position == 0 || offset <= blockStart) {
        if (!CursorToStart(db, item))
            return ItemFail(db, item, db.Status);
        rest = offset;
    }
    // The test is >, not >=, so an offset on a block boundary lands at the end of the earlier
    // block. For example, with blocks of 100 and 50, offset 100 gives offset 100 in the first
    // block, and TransferAtCursor then steps on.
    while (rest > item.CurrentBlock.DataSize) {
        rest -= item.CurrentBlock.DataSize;
        if (IsLastBlock(item.CurrentBlock))
            return ItemFail(db, item, tsStreamOverrun);
        if (!NextBlock(db, item))
            return false;
    }
    item.BlockOffset = rest;
    item.StreamOffset = offset;
    return ItemSucceed(db, item);
}

namespace {

// The length is 4 little-endian bytes read through ItemRead, so the cursor moves past them.
bool ReadLength(TTMDB &db, TTMDBItemHandle &handle, int32_t &length)
{
    unsigned char bytes[4];
    if (!ItemRead(db, handle, 4, bytes))
        return false;
    length = static_cast<int32_t>(GetLE32(bytes));
    return true;
}

bool WriteLength(TTMDB &db, TTMDBItemHandle &handle, size_t length)
{
    // The length field is read back as a signed 32-bit value, so larger lengths are refused.
    if (length > INT32_MAX)
        return ItemFail(db, handle.Item, tsStreamWriteError);
    unsigned char bytes[4];
    PutLE32(bytes, static_cast<uint32_t>(length));
    return ItemWrite(db, handle, 4, bytes);
}

}  // namespace

bool ItemWriteString(TTMDB &db, TTMDBItemHandle &handle, const std::string &text)
{
    // The length prefix comes first, then the bytes as they are, with no padding.
    return WriteLength(db, handle, text.size()) && ItemWrite(db, handle, text.size(), text.data());
}

bool ItemReadString(TTMDB &db, TTMDBItemHandle &handle, std::string &text)
{
    int32_t length;
    if (!ReadLength(db, handle, length))
        return false;
    // A zero or negative length yields an empty string, and only the 4 length bytes are consumed.
    if (length <= 0) {
        text.clear();
        return true;
    }
    // The length comes from the file: it must fit in what the stream still holds.
    if (length > Remaining(handle.Item))
        return ItemFail(db, handle.Item, tsStreamOverrun);
    std::string bytes(length, '\0');
    if (!ItemRead(db, handle, length, bytes.data()))
        return false;
    // The bytes are written raw but decoded with DecodeLegacyText on reading.
    text = DecodeLegacyText(bytes);
    return true;
}

bool ItemWriteFixed(TTMDB &db, TTMDBItemHandle &handle, const std::string &text, int32_t capacity)
{
    if (capacity < 0)
        return ItemFail(db, handle.Item, tsStreamWriteError);
    // The write always takes 4 + capacity bytes. For example, "abc" with capacity 8 writes length
    // 3, then a, b, c and five zero bytes, 12 bytes in all.
    const std::string cut = CutUtf8(text, capacity);
    std::vector<unsigned char> slot(capacity, 0);
    std::memcpy(slot.data(), cut.data(), cut.size());
    return WriteLength(db, handle, cut.size()) && ItemWrite(db, handle, capacity, slot.data());
}

bool ItemReadFixed(TTMDB &db, TTMDBItemHandle &handle, std::string &text, int32_t capacity)
{
    if (capacity < 0)
        return ItemFail(db, handle.Item, tsStreamOverrun);
    int32_t length;
    if (!ReadLength(db, handle, length))
        return false;
    // The whole slot is read whatever the stored length is, so the cursor ends after the slot.
    if (capacity > Remaining(handle.Item))
        return ItemFail(db, handle.Item, tsStreamOverrun);
    std::string slot(capacity, '\0');
    if (!ItemRead(db, handle, capacity, slot.data()))
        return false;
    // The stored length is clamped to 0..capacity, so a damaged length can never select bytes
    // outside the slot.
    slot.resize(std::clamp(length, 0, capacity));
    text = DecodeLegacyText(slot);
    return true;
}
