/*
 * Converts the database's fixed-layout records (pack header, module, folder record, item record
 * and block header) between in-memory structs and little-endian bytes in a TRecFile. Each record
 * kind has a FieldSpec table of offsets, sizes and per-field error codes. LoadRecord and
 * StoreRecord move whole records, the Parse functions decode the bytes and check every link
 * against the file size, and the Put functions encode them, noting any value that does not fit in
 * 32 bits. ReadRecord and WriteRecord pair a table with its parse or put function, and
 * ReadWithModule and WriteWithModule handle a module followed directly by its record. Every
 * failure stores its code in the record's Status and returns false.
 */
#include "client/treedb/records.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/encoding.h"

// HeaderRead compares the stored signature with this text byte for byte, so any change to it makes
// existing files unreadable.
const char PackSignature[] = "[KT Vode Riruvoz Database 32Bit.......(Version 1.0)]\r\n\n";

namespace {

// Describes one field of a record. offset and size are in bytes from the record start. writeCode
// is reported when encoding or writing stops at this field, and readCode when loading or checking
// stops at it.
struct FieldSpec {
    int32_t offset;
    int32_t size;
    int32_t writeCode;
    int32_t readCode;
};

// Field tables in file order; a failed transfer reports the field it stopped at.
constexpr FieldSpec HeaderFields[] = {
    {0, RecStrSize, -460, -461}, {131, RecStrSize, -403, -414}, {262, RecStrSize, -404, -415}, {393, 4, -406, -416},
    {397, 4, -407, -417},        {401, 4, -408, -418},          {405, 4, -409, -419},          {409, 4, -410, -420},
    {413, 4, -411, -421},        {417, 4, -412, -422},          {421, 4, -413, -423},          {425, 4, -427, -429},
    {429, 4, -428, -430},
};
// Modules start with their own position and the positions of their neighbours, so ParseModule can
// check that a module was read where it claims to lie.
constexpr FieldSpec ModuleFields[] = {
    {0, 4, -303, -321},  {4, 4, -304, -322},  {8, 4, -305, -323},  {12, 4, -306, -324}, {16, 4, -309, -327},
    {20, 4, -310, -328}, {24, 4, -307, -325}, {28, 4, -311, -312}, {32, 4, -332, -331}, {36, RecStrSize, -308, -326},
};
// The leading 4-byte field is the parent folder's position, with -1 marking the root folder.
constexpr FieldSpec FieldRecordFields[] = {
    {0, 4, -103, -110}, {4, RecStrSize, -104, -111}, {135, 4, -106, -112}, {139, 4, -107, -113}, {143, 4, -108, -114},
};
constexpr FieldSpec ItemRecordFields[] = {
    {0, RecStrSize, -204, -214}, {131, 4, -205, -215}, {135, 4, -206, -216},
    {139, 4, -207, -217},        {143, 4, -208, -218}, {147, 4, -209, -219},
};
// A block header is 24 bytes (20 + 4), and ParseBlock requires its data to follow it immediately.
constexpr FieldSpec BlockFields[] = {
    {0, 4, -220, -230},  {4, 4, -221, -231},  {8, 4, -222, -232},
    {12, 4, -223, -233}, {16, 4, -224, -234}, {20, 4, -225, -235},
};

// Takes the end of the last field, for example 429 + 4 = 433 bytes for the header, so each table
// must list its fields in ascending offset order.
template <size_t N> constexpr int32_t RecordSize(const FieldSpec (&fields)[N])
{
    return fields[N - 1].offset + fields[N - 1].size;
}

// Reads a whole record into buf. Returns 0 when it was read; otherwise the
// seek code (a position that cannot be in a file) or the read code of the
// first field that the file does not hold completely.
template <size_t N>
int32_t LoadRecord(TRecFile &file, TFilePos pos, unsigned char *buf, const FieldSpec (&fields)[N], int32_t seekCode)
{
    // A seek or read error leaves buf partly filled; callers parse buf only when this returns 0.
    const int32_t size = RecordSize(fields);
    // Negative positions are refused before any seek is tried.
    if (pos < 0 || !file.RecFileSeek(pos))
        return seekCode;
    // Bytes of the record that the file actually holds. Example: a module read 10 bytes before end
    // of file gives 10, and the loop below reports the field at offset 8 (it ends at 12) with its
    // code -323.
    const int64_t available = std::clamp<int64_t>(file.Size - pos, 0, size);
    if (available == size && file.RecFileRead(size, buf))
        return 0;
    for (const FieldSpec &field : fields)
        if (field.offset + field.size > available)
            return field.readCode;
    // Reached only when the whole record lies inside the file but the read itself failed.
    return fields[0].readCode;
}

// A record string that an older version stored in GBK is read as longer
// UTF-8; written back unchanged, it keeps its stored bytes instead of being
// cut to 127 bytes of UTF-8. Records this holder wrote itself hold such
// strings only as it wrote them, so they need no look.
template <size_t N>
void KeepUnchangedStrings(TRecFile &file, TFilePos pos, unsigned char *buf, const FieldSpec (&fields)[N])
{
    // Sized like ReadRecord's buffer, which holds the largest record.
    unsigned char stored[HeaderSize];
    // Only records that lie inside what the file held when opened, and that can be read whole, are
    // compared. The -1 code only marks a failed load, and such a load skips the check.
    if (pos >= file.OpenedSize || pos + RecordSize(fields) > file.Size ||
        LoadRecord(file, pos, stored, fields, -1) != 0)
        return;
    for (const FieldSpec &field : fields) {
        if (field.size != RecStrSize)
            continue;
        const unsigned char *now = buf + field.offset, *before = stored + field.offset;
        // The new string as the put functions stored it: a 32-bit length followed by that many
        // bytes.
        const std::string text(reinterpret_cast<const char *>(now + 4), GetLE32(now));
        // The stored bytes come back only when they differ from the new bytes but decode and cut
        // to exactly the new text.
        if (std::memcmp(now, before, RecStrSize) != 0 && CutUtf8(GetRecStr(before), RecStrCapacity) == text)
            std::memcpy(buf + field.offset, before, RecStrSize);
    }
}

// Writes a whole record: the seek code for a position the format cannot hold,
// the first field's code when the file refuses the bytes.
template <size_t N>
int32_t StoreRecord(TRecFile &file, TFilePos pos, unsigned char *buf, const FieldSpec (&fields)[N], int32_t seekCode)
{
    const int32_t size = RecordSize(fields);
    // A record that would end beyond MaxFilePos is refused before the file is touched.
    if (pos < 0 || pos + size > MaxFilePos)
        return seekCode;
    // This must come before the seek below, because it reads the old record and so moves the file
    // position.
    KeepUnchangedStrings(file, pos, buf, fields);
    if (!file.RecFileSeek(pos))
        return seekCode;
    // A refused write is reported with the first field's write code, whatever field it stopped in.
    return file.RecFileWrite(size, buf) ? 0 : fields[0].writeCode;
}

bool Fits32(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

// Puts the 32-bit fields of a record; the first value that does not fit
// gives its field's write code.
class FieldPutter {
public:
    // buf must hold the whole record. The putter writes into it but never reads it.
    explicit FieldPutter(unsigned char *buf) : buf_(buf) { }
    void Put(const FieldSpec &field, int64_t value)
    {
        // Only the first value that is out of range is remembered. Later fields are still encoded,
        // so callers check Failure before writing anything to the file.
        if (!Fits32(value) && failure_ == 0)
            failure_ = field.writeCode;
        // Keeps the low 32 bits. Example: 2^32 + 5 is stored as 5, and failure_ is already set.
        PutLE32(buf_ + field.offset, static_cast<uint32_t>(value));
    }
    void PutStr(const FieldSpec &field, const std::string &text) { PutRecStr(buf_ + field.offset, text); }
    int32_t Failure() const { return failure_; }

private:
    unsigned char *buf_;
    int32_t failure_ = 0;
};

// Reads the field as signed, so a stored 0xFFFFFFFF comes back as -1, the root folder's parent
// marker.
int32_t I32(const unsigned char *buf, const FieldSpec &field)
{
    return static_cast<int32_t>(GetLE32(buf + field.offset));
}

// A position where a record of `size` bytes lies completely after the header.
bool RecordFits(const TRecFile &file, TFilePos pos, int64_t size)
{
    // A link into the header area, including 0, fails, as does any record that would run past the
    // end of the file.
    return pos >= HeaderSize && pos + size <= file.Size;
}

// Returns false so that callers can store the code and return in one statement.
bool Fail(int32_t &status, int32_t code)
{
    status = code;
    return false;
}

}  // namespace

bool HeaderRead(TRecFile &file, TPackHeader &header)
{
    unsigned char buf[HeaderSize];
    // The header always lies at position 0. Its seek code reports a file that cannot be positioned
    // at all.
    if (int32_t code = LoadRecord(file, 0, buf, HeaderFields, tsHeaderSeekError))
        return Fail(header.Status, code);
    const auto &f = HeaderFields;
    header.Signature = GetRecStr(buf + f[0].offset);
    // A foreign or damaged file is reported with the first field's read code, and no field after
    // the signature is taken.
    if (header.Signature != PackSignature)
        return Fail(header.Status, f[0].readCode);
    header.PackName = GetRecStr(buf + f[1].offset);
    header.PackMessage = GetRecStr(buf + f[2].offset);
    // Only 16 bits of each version field are read, so the repeated bytes that HeaderWrite puts at
    // 395 and 399 are skipped.
    header.MajorVersion = GetLE16(buf + f[3].offset);
    header.MinorVersion = GetLE16(buf + f[4].offset);
    header.CreateTime = GetLE32(buf + f[5].offset);
    header.LastEditTime = GetLE32(buf + f[6].offset);
    header.RootModuleCount = I32(buf, f[7]);
    header.DefaultFieldPos = I32(buf, f[8]);
    header.FirstFieldPos = I32(buf, f[9]);
    header.LastFieldPos = I32(buf, f[10]);
    header.CurrentPosition = I32(buf, f[11]);
    header.CurrentFieldLevel = I32(buf, f[12]);
    // Status is set to success only after every field has been taken.
    header.Status = tsPackOk;
    return true;
}

bool HeaderWrite(TRecFile &file, TPackHeader &header)
{
    unsigned char buf[HeaderSize];
    const auto &f = HeaderFields;
    FieldPutter put(buf);
    // The signature always comes from the constant, whatever header.Signature holds.
    put.PutStr(f[0], PackSignature);
    put.PutStr(f[1], header.PackName);
    put.PutStr(f[2], header.PackMessage);
    // The eight bytes at 393 hold the minor version twice and repeat the low
    // half of the creation time; readers ignore the repeats.
    PutLE16(buf + 393, header.MajorVersion);
    PutLE16(buf + 395, header.MinorVersion);
    PutLE16(buf + 397, header.MinorVersion);
    PutLE16(buf + 399, static_cast<uint16_t>(header.CreateTime));
    PutLE32(buf + f[5].offset, header.CreateTime);
    PutLE32(buf + f[6].offset, header.LastEditTime);
    put.Put(f[7], header.RootModuleCount);
    put.Put(f[8], header.DefaultFieldPos);
    put.Put(f[9], header.FirstFieldPos);
    put.Put(f[10], header.LastFieldPos);
    put.Put(f[11], header.CurrentPosition);
    put.Put(f[12], header.CurrentFieldLevel);
    // Checked before StoreRecord, so a count or position too large for 32 bits leaves the file as
    // it was.
    if (put.Failure())
        return Fail(header.Status, put.Failure());
    if (int32_t code = StoreRecord(file, 0, buf, HeaderFields, tsHeaderSeekError))
        return Fail(header.Status, code);
    header.Status = tsPackOk;
    return true;
}

namespace {

// Every field is decoded before any check, so a caller that gets false can still see what the
// record held.
bool ParseModule(const TRecFile &file, TFilePos pos, const unsigned char *buf, TModule &m)
{
    const auto &f = ModuleFields;
    m.Position = I32(buf, f[0]);
    m.NextPos = I32(buf, f[1]);
    m.PrevPos = I32(buf, f[2]);
    m.PublicRecordPos = I32(buf, f[3]);
    m.CreateTime = GetLE32(buf + f[4].offset);
    m.LastEditTime = GetLE32(buf + f[5].offset);
    m.ModuleID = I32(buf, f[6]);
    m.PositionFlags = I32(buf, f[7]);
    m.Property = I32(buf, f[8]);
    m.Name = GetRecStr(buf + f[9].offset);
    // The stored position must equal the position read from; a mismatch means pos does not point
    // at a module.
    if (m.Position != pos)
        return Fail(m.Status, f[0].readCode);
    // Both neighbour links must lead to a whole module after the header, whatever the module's
    // place in its chain.
    if (!RecordFits(file, m.NextPos, ModuleSize))
        return Fail(m.Status, f[1].readCode);
    if (!RecordFits(file, m.PrevPos, ModuleSize))
        return Fail(m.Status, f[2].readCode);
    // The record that belongs to the module must follow it directly; ReadWithModule relies on
    // this.
    if (m.PublicRecordPos != pos + ModuleSize)
        return Fail(m.Status, f[3].readCode);
    if (m.ModuleID != midField && m.ModuleID != midItem)
        return Fail(m.Status, f[6].readCode);
    // Accepts every flag value from mfHead to mfSingle, which assumes those constants are ordered
    // and contiguous.
    if (m.PositionFlags < mfHead || m.PositionFlags > mfSingle)
        return Fail(m.Status, f[7].readCode);
    m.Status = tsModuleOk;
    return true;
}

// Returns 0, or the write code of the first value that does not fit; buf is filled either way.
int32_t PutModule(unsigned char *buf, const TModule &m)
{
    const auto &f = ModuleFields;
    FieldPutter put(buf);
    put.Put(f[0], m.Position);
    put.Put(f[1], m.NextPos);
    put.Put(f[2], m.PrevPos);
    put.Put(f[3], m.PublicRecordPos);
    PutLE32(buf + f[4].offset, m.CreateTime);
    PutLE32(buf + f[5].offset, m.LastEditTime);
    put.Put(f[6], m.ModuleID);
    put.Put(f[7], m.PositionFlags);
    put.Put(f[8], m.Property);
    put.PutStr(f[9], m.Name);
    return put.Failure();
}

// Most members a folder can have: each one has a module and at least a
// folder record of its own.
int64_t MaxMembers(const TRecFile &file)
{
    // A file no larger than the header gives 0, so any folder there that claims members fails the
    // count check below.
    return std::max<int64_t>(0, file.Size - HeaderSize) / (ModuleSize + FieldRecordSize);
}

bool ParseFieldRecord(const TRecFile &file, TFilePos, const unsigned char *buf, TField &field)
{
    const auto &f = FieldRecordFields;
    field.HeaderFieldPos = I32(buf, f[0]);
    field.Message = GetRecStr(buf + f[1].offset);
    field.ModuleCount = I32(buf, f[2]);
    field.FirstModulePos = I32(buf, f[3]);
    field.LastModulePos = I32(buf, f[4]);
    // Any parent link other than -1, the root's marker, must lead to a module inside the file.
    if (field.HeaderFieldPos != -1 && !RecordFits(file, field.HeaderFieldPos, ModuleSize))
        return Fail(field.Status, f[0].readCode);
    if (field.ModuleCount < 0 || field.ModuleCount > MaxMembers(file))
        return Fail(field.Status, f[2].readCode);
    // The first and last links are checked only when there are members, so an empty folder may
    // hold any values in them.
    if (field.ModuleCount > 0 && !RecordFits(file, field.FirstModulePos, ModuleSize))
        return Fail(field.Status, f[3].readCode);
    if (field.ModuleCount > 0 && !RecordFits(file, field.LastModulePos, ModuleSize))
        return Fail(field.Status, f[4].readCode);
    field.Status = tsFieldOk;
    return true;
}

int32_t PutFieldRecord(unsigned char *buf, const TField &field)
{
    const auto &f = FieldRecordFields;
    FieldPutter put(buf);
    put.Put(f[0], field.HeaderFieldPos);
    put.PutStr(f[1], field.Message);
    put.Put(f[2], field.ModuleCount);
    put.Put(f[3], field.FirstModulePos);
    put.Put(f[4], field.LastModulePos);
    return put.Failure();
}

bool ParseItemRecord(const TRecFile &file, TFilePos, const unsigned char *buf, TItem &item)
{
    const auto &f = ItemRecordFields;
    item.Message = GetRecStr(buf + f[0].offset);
    item.UserExterID = I32(buf, f[1]);
    item.FirstBlockPos = I32(buf, f[2]);
    item.LastBlockPos = I32(buf, f[3]);
    item.DataSize = I32(buf, f[4]);
    item.BlockCount = I32(buf, f[5]);
    // An item without blocks must report zero data; one with blocks must have both block links
    // inside the file.
    const bool hasBlocks = item.BlockCount > 0;
    if (hasBlocks && !RecordFits(file, item.FirstBlockPos, BlockHeaderSize))
        return Fail(item.Status, f[2].readCode);
    if (hasBlocks && !RecordFits(file, item.LastBlockPos, BlockHeaderSize))
        return Fail(item.Status, f[3].readCode);
    if (item.DataSize < 0 || item.DataSize > file.Size - HeaderSize || (!hasBlocks && item.DataSize != 0))
        return Fail(item.Status, f[4].readCode);
    // The bound is the number of block headers that could fit after the header, so a damaged count
    // cannot send a chain walk past the file.
    if (item.BlockCount < 0 || item.BlockCount > std::max<int64_t>(0, file.Size - HeaderSize) / BlockHeaderSize)
        return Fail(item.Status, f[5].readCode);
    item.Status = tsItemOk;
    return true;
}

int32_t PutItemRecord(unsigned char *buf, const TItem &item)
{
    const auto &f = ItemRecordFields;
    FieldPutter put(buf);
    put.PutStr(f[0], item.Message);
    put.Put(f[1], item.UserExterID);
    put.Put(f[2], item.FirstBlockPos);
    put.Put(f[3], item.LastBlockPos);
    put.Put(f[4], item.DataSize);
    put.Put(f[5], item.BlockCount);
    return put.Failure();
}

bool ParseBlock(const TRecFile &file, TFilePos pos, const unsigned char *buf, TDeformityBlock &block)
{
    const auto &f = BlockFields;
    block.Flags = I32(buf, f[0]);
    block.Position = I32(buf, f[1]);
    block.NextPos = I32(buf, f[2]);
    block.PrevPos = I32(buf, f[3]);
    block.DataPos = I32(buf, f[4]);
    block.DataSize = I32(buf, f[5]);
    // Accepts flag values from bfSingle to bfTail, which assumes those constants are ordered and
    // contiguous.
    if (block.Flags < bfSingle || block.Flags > bfTail)
        return Fail(block.Status, f[0].readCode);
    if (block.Position != pos)
        return Fail(block.Status, f[1].readCode);
    if (!RecordFits(file, block.NextPos, BlockHeaderSize))
        return Fail(block.Status, f[2].readCode);
    if (!RecordFits(file, block.PrevPos, BlockHeaderSize))
        return Fail(block.Status, f[3].readCode);
    // Block data starts immediately after its header, and the next check keeps the data inside the
    // file.
    if (block.DataPos != pos + BlockHeaderSize)
        return Fail(block.Status, f[4].readCode);
    if (block.DataSize < 0 || block.DataPos + block.DataSize > file.Size)
        return Fail(block.Status, f[5].readCode);
    // Blocks report success with the item status code, as they do their seek errors in BlockRead.
    block.Status = tsItemOk;
    return true;
}

int32_t PutBlock(unsigned char *buf, const TDeformityBlock &block)
{
    const auto &f = BlockFields;
    FieldPutter put(buf);
    put.Put(f[0], block.Flags);
    put.Put(f[1], block.Position);
    put.Put(f[2], block.NextPos);
    put.Put(f[3], block.PrevPos);
    put.Put(f[4], block.DataPos);
    put.Put(f[5], block.DataSize);
    return put.Failure();
}

// The transfer of one record kind: its fields, the code of a position that
// no file can hold, how its bytes are parsed and put.
template <typename Record, size_t N>
bool ReadRecord(TRecFile &file, TFilePos pos, Record &record, const FieldSpec (&fields)[N], int32_t seekCode,
                bool (*parse)(const TRecFile &, TFilePos, const unsigned char *, Record &))
{
    // HeaderSize bytes are enough for each table here.
    unsigned char buf[HeaderSize];  // the largest record
    if (int32_t code = LoadRecord(file, pos, buf, fields, seekCode))
        return Fail(record.Status, code);
    return parse(file, pos, buf, record);
}

// A put failure stops before StoreRecord, so the file is never written with values that were cut
// to 32 bits.
template <typename Record, size_t N>
bool WriteRecord(TRecFile &file, TFilePos pos, Record &record, const FieldSpec (&fields)[N], int32_t seekCode,
                 int32_t (*put)(unsigned char *, const Record &), int32_t okCode)
{
    unsigned char buf[HeaderSize];
    int32_t code = put(buf, record);
    if (!code)
        code = StoreRecord(file, pos, buf, fields, seekCode);
    if (code)
        return Fail(record.Status, code);
    record.Status = okCode;
    return true;
}

// A folder or item: its module, of the expected kind, and the record after it.
template <typename Record>
bool ReadWithModule(TRecFile &file, TFilePos pos, Record &record, int32_t moduleID,
                    bool (*readRecord)(TRecFile &, TFilePos, Record &))
{
    if (!ModuleRead(file, pos, record.Module))
        return Fail(record.Status, record.Module.Status);
    // A module of the other kind is reported with the ModuleID field's read code, so a folder read
    // cannot return an item.
    if (record.Module.ModuleID != moduleID)
        return Fail(record.Status, ModuleFields[6].readCode);
    // ParseModule has already required PublicRecordPos to be Position + ModuleSize.
    return readRecord(file, record.Module.PublicRecordPos, record);
}

// The module is written first; if the record write then fails, the new module stays on disk while
// Status carries the record's error code.
template <typename Record>
bool WriteWithModule(TRecFile &file, Record &record, bool (*writeRecord)(TRecFile &, TFilePos, Record &))
{
    if (!ModuleWrite(file, record.Module))
        return Fail(record.Status, record.Module.Status);
    // The record position is computed from Position rather than taken from PublicRecordPos, so the
    // pair stays adjacent even when the module's own field is stale.
    return writeRecord(file, record.Module.Position + ModuleSize, record);
}

}  // namespace

bool ModuleRead(TRecFile &file, TFilePos pos, TModule &module)
{
    return ReadRecord(file, pos, module, ModuleFields, tsModuleSeekError, ParseModule);
}

bool ModuleWrite(TRecFile &file, TModule &module)
{
    return WriteRecord(file, module.Position, module, ModuleFields, tsModuleSeekError, PutModule, tsModuleOk);
}

bool FieldRecordRead(TRecFile &file, TFilePos pos, TField &field)
{
    return ReadRecord(file, pos, field, FieldRecordFields, tsFieldSeekError, ParseFieldRecord);
}

bool FieldRecordWrite(TRecFile &file, TFilePos pos, TField &field)
{
    return WriteRecord(file, pos, field, FieldRecordFields, tsFieldSeekError, PutFieldRecord, tsFieldOk);
}

bool FieldModuleRead(TRecFile &file, TFilePos pos, TField &field)
{
    return ReadWithModule(file, pos, field, midField, FieldRecordRead);
}

bool FieldModuleWrite(TRecFile &file, TField &field)
{
    return WriteWithModule(file, field, FieldRecordWrite);
}

bool ItemRecordRead(TRecFile &file, TFilePos pos, TItem &item)
{
    return ReadRecord(file, pos, item, ItemRecordFields, tsItemSeekError, ParseItemRecord);
}

bool ItemRecordWrite(TRecFile &file, TFilePos pos, TItem &item)
{
    return WriteRecord(file, pos, item, ItemRecordFields, tsItemSeekError, PutItemRecord, tsItemOk);
}

bool ItemModuleRead(TRecFile &file, TFilePos pos, TItem &item)
{
    return ReadWithModule(file, pos, item, midItem, ItemRecordRead);
}

bool ItemModuleWrite(TRecFile &file, TItem &item)
{
    return WriteWithModule(file, item, ItemRecordWrite);
}

bool BlockRead(TRecFile &file, TFilePos pos, TDeformityBlock &block)
{
    // Blocks share the item seek code, so a caller cannot tell a bad block position from a bad
    // item position by code alone.
    return ReadRecord(file, pos, block, BlockFields, tsItemSeekError, ParseBlock);
}

bool BlockWrite(TRecFile &file, TDeformityBlock &block)
{
    return WriteRecord(file, block.Position, block, BlockFields, tsItemSeekError, PutBlock, tsItemOk);
}
