// The member chains: rings of modules linked both ways, joined at the tail.
#include "client/treedb/treedb_internal.h"

namespace treedb {

namespace {

bool ReadModule(TTMDB &db, TFilePos pos, TModule &module)
{
    return ModuleRead(db.RecFile, pos, module) || Fail(db, module.Status);
}

bool WriteModule(TTMDB &db, TModule &module)
{
    return ModuleWrite(db.RecFile, module) || Fail(db, module.Status);
}

// Links `module`, which lies (or will lie) at its own Position, after the
// chain's tail; writes the head and the old tail, not the module itself.
bool LinkAtTail(TTMDB &db, ChainEnds chain, TModule &module)
{
    const TFilePos pos = module.Position;
    if (chain.Count <= 0) {
        module.NextPos = module.PrevPos = pos;
        module.PositionFlags = mfSingle;
        chain.Count = 1;
        chain.First = chain.Last = pos;
        return true;
    }
    TModule head;
    if (!ReadModule(db, chain.First, head))
        return false;
    if (chain.Count == 1) {
        head.NextPos = head.PrevPos = pos;
        head.PositionFlags = mfHead;
        if (!WriteModule(db, head))
            return false;
        module.NextPos = module.PrevPos = head.Position;
    } else {
        head.PrevPos = pos;
        if (!WriteModule(db, head))
            return false;
        TModule tail;
        if (!ReadModule(db, chain.Last, tail))
            return false;
        tail.NextPos = pos;
        tail.PositionFlags = mfMiddle;
        if (!WriteModule(db, tail))
            return false;
        module.NextPos = chain.First;
        module.PrevPos = chain.Last;
    }
    module.PositionFlags = mfTail;
    ++chain.Count;
    chain.Last = pos;
    return true;
}

}  // namespace

bool AppendModule(TTMDB &db, ChainEnds chain, TModule &module, int32_t recordSize, DosDateTime now)
{
    const TFilePos pos = db.RecFile.RecFileSize();
    if (pos < HeaderSize || pos + ModuleSize + recordSize > MaxFilePos)
        return Fail(db, tsModuleSeekError);
    module.Position = pos;
    module.PublicRecordPos = pos + ModuleSize;
    module.CreateTime = module.LastEditTime = now;
    module.Property = 0;
    return LinkAtTail(db, chain, module);
}

bool FolderTouch(TTMDB &db, TField &folder, DosDateTime now)
{
    if (!ReadModule(db, folder.Module.Position, folder.Module))
        return false;
    folder.Module.LastEditTime = now;
    return FieldModuleWrite(db.RecFile, folder) || Fail(db, folder.Status);
}

bool UnlinkModule(TTMDB &db, TField &folder, TFilePos memberPos, DosDateTime now)
{
    db.FolderNames.clear();
    if (folder.ModuleCount <= 0)
        return Fail(db, tsUnlinkError);
    if (folder.ModuleCount == 1) {
        if (folder.FirstModulePos != memberPos)
            return Fail(db, tsUnlinkError);
        folder.FirstModulePos = folder.LastModulePos = 0;
    } else {
        TModule member;
        if (!ReadModule(db, memberPos, member))
            return false;
        const int32_t flags = member.PositionFlags;
        if (folder.ModuleCount == 2) {
            TFilePos rest;
            if (flags == mfHead)
                rest = folder.LastModulePos;
            else if (flags == mfTail)
                rest = folder.FirstModulePos;
            else
                return Fail(db, tsUnlinkError);
            TModule remaining;
            if (!ReadModule(db, rest, remaining))
                return false;
            remaining.NextPos = remaining.PrevPos = remaining.Position;
            remaining.PositionFlags = mfSingle;
            if (!WriteModule(db, remaining))
                return false;
            folder.FirstModulePos = folder.LastModulePos = remaining.Position;
        } else {
            if (flags != mfHead && flags != mfMiddle && flags != mfTail)
                return Fail(db, tsUnlinkError);
            TModule next, prev;
            if (!ReadModule(db, member.NextPos, next))
                return false;
            next.PrevPos = member.PrevPos;
            if (flags == mfHead) {
                next.PositionFlags = mfHead;
                folder.FirstModulePos = next.Position;
            }
            if (!WriteModule(db, next) || !ReadModule(db, member.PrevPos, prev))
                return false;
            prev.NextPos = member.NextPos;
            if (flags == mfTail) {
                prev.PositionFlags = mfTail;
                folder.LastModulePos = prev.Position;
            }
            if (!WriteModule(db, prev))
                return false;
        }
    }
    --folder.ModuleCount;
    if (!FolderTouch(db, folder, now))
        return false;
    return Succeed(db, tsFieldOk);
}

bool RelinkModule(TTMDB &db, TModule &member, TField &destination, DosDateTime now)
{
    db.FolderNames.clear();
    if (!LinkAtTail(db, MembersOf(destination), member) || !FolderTouch(db, destination, now) ||
        !WriteModule(db, member))
        return false;
    if (member.ModuleID == midField) {
        TField moved;
        if (!FieldRecordRead(db.RecFile, member.PublicRecordPos, moved))
            return Fail(db, moved.Status);
        moved.HeaderFieldPos = destination.Module.Position;
        if (!FieldRecordWrite(db.RecFile, member.PublicRecordPos, moved))
            return Fail(db, moved.Status);
    }
    return Succeed(db, tsFieldOk);
}

}  // namespace treedb
