#pragma once
// Building blocks shared by the operations of the tree database.
#include "client/treedb/treedb.h"

namespace treedb {

inline bool Fail(TTMDB &db, int32_t code)
{
    db.Status = code;
    return false;
}

inline bool Succeed(TTMDB &db, int32_t code = tsPackOk)
{
    db.Status = code;
    return true;
}

// The count, head and tail of a chain: a folder's members or the root chain.
struct ChainEnds {
    int32_t &Count;
    TFilePos &First;
    TFilePos &Last;
};

inline ChainEnds MembersOf(TField &folder)
{
    return {folder.ModuleCount, folder.FirstModulePos, folder.LastModulePos};
}

// Prepares `module` (ModuleID and Name set by the caller) as a new member at
// the end of the file and links it at the chain's tail, writing the
// neighbours it changes. The caller writes the module and its record, whose
// size recordSize tells whether the file still has room.
bool AppendModule(TTMDB &db, ChainEnds chain, TModule &module, int32_t recordSize, DosDateTime now);

// Unlinks the member at memberPos from folder, then writes the folder.
bool UnlinkModule(TTMDB &db, TField &folder, TFilePos memberPos, DosDateTime now);

// Links an existing member, unlinked before, at the tail of destination and
// writes both. A folder that moves gets its new parent.
bool RelinkModule(TTMDB &db, TModule &member, TField &destination, DosDateTime now);

// Writes a folder whose member chain changed: its module is read afresh (its
// own links may have changed meanwhile), stamped with now, and written with
// the folder record held in memory.
bool FolderTouch(TTMDB &db, TField &folder, DosDateTime now);

// Folder search over one chain, bounded by the folder's count.
bool FieldSearchStart(TTMDB &db, const std::string &mask, int32_t moduleID, TFilePos folderPos, TFieldSearch &search);
bool FieldSearchNext(TTMDB &db, TFieldSearch &search);
// The same for items of one tag; item receives the hit's item record.
bool ItemSearchStart(TTMDB &db, const std::string &mask, int32_t tag, TFilePos folderPos, TFieldSearch &search,
                     TItem &item);
bool ItemSearchNext(TTMDB &db, int32_t tag, TFieldSearch &search, TItem &item);

// The subfolder of folder with that name (letter case aside); tsNotFound
// when there is none.
bool FindSubfolder(TTMDB &db, const TField &folder, const std::string &name, TFilePos &found);

// Follows a path from the default folder; with createMessage set, missing
// folders are created with that message.
bool WalkPath(TTMDB &db, const std::string &path, const std::string *createMessage, TField &folder);

bool FieldCreateIn(TTMDB &db, const std::string &name, TField &parent, const std::string &message, DosDateTime now,
                   TField &created);
bool ItemCreateIn(TTMDB &db, const std::string &name, int32_t tag, TField &folder, const std::string &message,
                  DosDateTime now, TItem &item);

// Places an item's cursor at the start of its stream.
bool CursorToStart(TTMDB &db, TItem &item);

// Whether target is the folder at root or lies anywhere below it.
bool FolderWithin(TTMDB &db, TFilePos root, TFilePos target, bool &within);

}  // namespace treedb
