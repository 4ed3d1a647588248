// Searches: along the chain of one folder, and depth first over a subtree.
#include <unordered_set>
#include <vector>

#include "client/treedb/treedb_internal.h"
#include "common/mask.h"

namespace treedb {

namespace {

// Marks the search inactive, so a later FieldSearchNext stops with tsSearchNotActive. It also
// keeps the code in search.Status, where FolderWithin, BackUp and SubfolderStep tell a normal end
// (tsNotFound) from a read error. Returns whatever Fail returns.
bool EndSearch(TTMDB &db, TFieldSearch &search, int32_t code)
{
    search.Active = false;
    search.Status = code;
    return Fail(db, code);
}

// A member flagged mfTail or mfSingle is the last one of its folder's chain.
bool ChainEnded(int32_t flags)
{
    return flags == mfTail || flags == mfSingle;
}

// Walks on from search.NextPos to the next member of the searched kind whose
// name fits the mask. The walk ends at the chain's tail, and never visits
// more members than the folder counts.
bool FieldSearchWalk(TTMDB &db, TFieldSearch &search)
{
    // Remaining bounds the reads. For example, a folder that counts 3 members but whose chain
    // never reaches a tail stops after 3 reads with tsRingWithoutTail instead of cycling.
    for (;;) {
        if (search.Remaining <= 0)
            return EndSearch(db, search, tsRingWithoutTail);
        TModule module;
        // ModuleRead leaves its own failure code in module.Status.
        if (!ModuleRead(db.RecFile, search.NextPos, module))
            return EndSearch(db, search, module.Status);
        // The walk advances before testing the match, so a later FieldSearchNext resumes after the
        // hit. LastFlags records whether the hit was the tail.
        --search.Remaining;
        search.NextPos = module.NextPos;
        search.LastFlags = module.PositionFlags;
        // A member is a hit only if both its kind and its name fit.
        if (module.ModuleID == search.ModuleID && MatchMask(true, search.Mask, module.Name)) {
            search.Active = true;
            search.Module = std::move(module);
            search.Status = tsModuleOk;
            return Succeed(db, tsModuleOk);
        }
        // A tail that does not match ends the walk. A tail that matches is returned above, and the
        // next call stops at FieldSearchNext's own tail check without reading again.
        if (ChainEnded(search.LastFlags))
            return EndSearch(db, search, tsNotFound);
    }
}

// Goes on from the current hit until an item of the tag is found.
bool ItemSearchFilter(TTMDB &db, int32_t tag, bool hit, TFieldSearch &search, TItem &item)
{
    // hit is the result of the folder search. Each hit's item record is read at its
    // PublicRecordPos, and items with another tag are skipped by searching on. When the search
    // ends, the result is false and search.Status holds the reason.
    while (hit) {
        if (!ItemRecordRead(db.RecFile, search.Module.PublicRecordPos, item))
            return EndSearch(db, search, item.Status);
        if (item.UserExterID == tag) {
            // ItemRecordRead fills only the item record, so the module part is taken from the
            // search hit.
            item.Module = search.Module;
            return Succeed(db, tsModuleOk);
        }
        hit = FieldSearchNext(db, search);
    }
    return false;
}

}  // namespace

// Reads the folder's module and field. An empty folder ends with tsNotFound without reading any
// member. LastFlags is reset so that a previous search's tail does not stop this one.
bool FieldSearchStart(TTMDB &db, const std::string &mask, int32_t moduleID, TFilePos folderPos, TFieldSearch &search)
{
    search.Active = false;
    TField folder;
    if (!FieldModuleRead(db.RecFile, folderPos, folder))
        return EndSearch(db, search, folder.Status);
    if (folder.ModuleCount == 0)
        return EndSearch(db, search, tsNotFound);
    search.NextPos = folder.FirstModulePos;
    search.LastPos = folder.LastModulePos;
    search.Remaining = folder.ModuleCount;
    search.Mask = mask;
    search.ModuleID = moduleID;
    search.LastFlags = 0;
    return FieldSearchWalk(db, search);
}

bool FieldSearchNext(TTMDB &db, TFieldSearch &search)
{
    if (!search.Active)
        return EndSearch(db, search, tsSearchNotActive);
    if (ChainEnded(search.LastFlags))
        return EndSearch(db, search, tsNotFound);
    return FieldSearchWalk(db, search);
}

bool ItemSearchStart(TTMDB &db, const std::string &mask, int32_t tag, TFilePos folderPos, TFieldSearch &search,
                     TItem &item)
{
    // Item searches always look for members of kind midItem.
    return ItemSearchFilter(db, tag, FieldSearchStart(db, mask, midItem, folderPos, search), search, item);
}

bool ItemSearchNext(TTMDB &db, int32_t tag, TFieldSearch &search, TItem &item)
{
    return ItemSearchFilter(db, tag, FieldSearchNext(db, search), search, item);
}

// Depth-first over subfolders, starting at root. It returns false only if a folder search fails
// with a code other than tsNotFound. Otherwise it returns true, and within tells whether target is
// root or one of its descendant folders.
bool FolderWithin(TTMDB &db, TFilePos root, TFilePos target, bool &within)
{
    within = root == target;
    std::vector<TFilePos> pending{root};
    std::unordered_set<TFilePos> seen{root};  // a damaged tree may hold cycles
    while (!within && !pending.empty()) {
        const TFilePos folder = pending.back();
        pending.pop_back();
        TFieldSearch search;
        // The empty mask fits every name, the empty one too.
        for (bool hit = FieldSearchStart(db, "", midField, folder, search); hit; hit = FieldSearchNext(db, search)) {
            if (search.Module.Position == target) {
                within = true;
                break;
            }
            // Each folder is queued at most once, even when damaged chains reach it twice.
            if (seen.insert(search.Module.Position).second)
                pending.push_back(search.Module.Position);
        }
        // A search broken off at the target leaves tsModuleOk in search.Status, hence the !within
        // test. A chain that ran out normally leaves tsNotFound.
        if (!within && search.Status != tsNotFound)
            return false;
    }
    return true;
}

}  // namespace treedb

using namespace treedb;

namespace {

// Count counts the hits reported since the FindFirst call reset it to 0.
void FillCursor(TTMDBSearchModule &cursor)
{
    const TModule &hit = cursor.Search.Module;
    cursor.Name = hit.Name;
    cursor.ModuleID = hit.ModuleID;
    cursor.CreateTime = hit.CreateTime;
    cursor.LastEditTime = hit.LastEditTime;
    cursor.Position = hit.Position;
    ++cursor.Count;
}

void FillCursor(TTMDBSearchItem &cursor, const TItem &item)
{
    cursor.Name = item.Module.Name;
    cursor.Message = item.Message;
    cursor.UserExterID = item.UserExterID;
    cursor.DataSize = item.DataSize;
    cursor.Position = item.Module.Position;
    ++cursor.Count;
}

}  // namespace

// The path is resolved to a folder first. cursor.Search then keeps the walk's state for
// ModuleFindNext.
bool ModuleFindFirst(TTMDB &db, const std::string &path, const std::string &mask, int32_t moduleID,
                     TTMDBSearchModule &cursor)
{
    cursor.Count = 0;
    TField folder;
    if (!PathLocate(db, path, folder) || !FieldSearchStart(db, mask, moduleID, folder.Module.Position, cursor.Search))
        return false;
    FillCursor(cursor);
    return true;
}

bool ModuleFindNext(TTMDB &db, TTMDBSearchModule &cursor)
{
    if (!FieldSearchNext(db, cursor.Search))
        return false;
    FillCursor(cursor);
    return true;
}

bool ItemFindFirst(TTMDB &db, const std::string &path, const std::string &mask, int32_t tag, TTMDBSearchItem &cursor)
{
    cursor.Count = 0;
    TField folder;
    TItem item;
    if (!PathLocate(db, path, folder) || !ItemSearchStart(db, mask, tag, folder.Module.Position, cursor.Search, item))
        return false;
    FillCursor(cursor, item);
    return true;
}

// Each call filters by the tag it is given.
bool ItemFindNext(TTMDB &db, TTMDBSearchItem &cursor, int32_t tag)
{
    TItem item;
    if (!ItemSearchNext(db, tag, cursor.Search, item))
        return false;
    FillCursor(cursor, item);
    return true;
}

// The subtree walk keeps one folder search per depth: at depth d, first the
// items of the folder being walked, then its subfolders, each entered as it
// is found.
namespace {

// A Result with ModuleID 0 makes every later TreeSearchNext fail with tsTreeSearchEnd.
bool EndWalk(TTMDB &db, TTMDBRecursionSearch &walk, int32_t code)
{
    walk.Result.ModuleID = 0;  // an ended walk stays ended
    return Fail(db, code);
}

// Enters the folder just found by the folder search of slot.
bool EnterFolder(TTMDB &db, TTMDBRecursionSearch &walk, int slot)
{
    // The new depth slot + 1 must index Levels. A deeper tree ends the walk with tsPathError.
    if (slot + 1 >= TreeSearchMaxDepth)
        return EndWalk(db, walk, tsPathError);
    const TModule &folder = walk.Levels[slot].Module;
    // walk.Field becomes the entered folder. TreeSearchNext then starts that folder's item search
    // from walk.Field.Module.Position.
    if (!FieldModuleRead(db.RecFile, folder.Position, walk.Field))
        return EndWalk(db, walk, walk.Field.Status);
    // Entered folders are reported as results too, whatever the mask. A Result of kind midField
    // tells TreeSearchNext to start the items of the new depth.
    walk.Result = folder;
    walk.Depth = slot + 1;
    return Succeed(db);
}

bool ReportHit(TTMDB &db, TTMDBRecursionSearch &walk)
{
    // The hit is an item, so the next call continues the same level's search.
    walk.Result = walk.Levels[walk.Depth].Module;
    return Succeed(db);
}

// Climbs back to the next sibling folder of an ancestor, or ends the walk.
bool BackUp(TTMDB &db, TTMDBRecursionSearch &walk)
{
    while (walk.Depth > 0) {
        --walk.Depth;
        TFieldSearch &level = walk.Levels[walk.Depth];
        // Levels[Depth] of an ancestor holds its subfolder search, so FieldSearchNext gives the
        // next sibling folder.
        if (FieldSearchNext(db, level))
            return EnterFolder(db, walk, walk.Depth);
        if (level.Status != tsNotFound)
            return EndWalk(db, walk, level.Status);
    }
    return EndWalk(db, walk, tsTreeSearchEnd);
}

// After the items of the current folder: its first subfolder, or back up.
bool SubfolderStep(TTMDB &db, TTMDBRecursionSearch &walk)
{
    TFieldSearch &level = walk.Levels[walk.Depth];
    // The finished item search in this slot is replaced by a search of all subfolders with "*".
    // The walk's mask filters only items, never which folders are entered.
    if (FieldSearchStart(db, "*", midField, walk.Field.Module.Position, level))
        return EnterFolder(db, walk, walk.Depth);
    if (level.Status != tsNotFound)
        return EndWalk(db, walk, level.Status);
    return BackUp(db, walk);
}

}  // namespace

// The start folder itself is never reported. If PathLocate fails, Result keeps ModuleID 0, so
// TreeSearchNext ends.
bool TreeSearchFirst(TTMDB &db, const std::string &path, const std::string &mask, TTMDBRecursionSearch &walk)
{
    walk.Result = {};
    walk.Depth = 0;
    walk.Path = path;
    walk.Mask = mask;
    if (!PathLocate(db, path, walk.Field))
        return false;
    TFieldSearch &level = walk.Levels[0];
    if (FieldSearchStart(db, mask, midItem, walk.Field.Module.Position, level))
        return ReportHit(db, walk);
    if (level.Status == tsNotFound && FieldSearchStart(db, "*", midField, walk.Field.Module.Position, level))
        return EnterFolder(db, walk, 0);
    // A start folder with neither a matching item nor a subfolder ends with tsNotFound, not
    // tsTreeSearchEnd.
    return EndWalk(db, walk, level.Status);
}

// Trace for root R holding item a and subfolder S, where S holds item b. First gives a. Next gives
// S at depth 1. Next gives b. Next finds no more items and no subfolders in S, backs up to depth
// 0, finds no further sibling, and ends with tsTreeSearchEnd.
bool TreeSearchNext(TTMDB &db, TTMDBRecursionSearch &walk)
{
    TFieldSearch &level = walk.Levels[walk.Depth];
    bool hit;
    if (walk.Result.ModuleID == midField)
        hit = FieldSearchStart(db, walk.Mask, midItem, walk.Field.Module.Position, level);
    else if (walk.Result.ModuleID == midItem)
        hit = FieldSearchNext(db, level);
    else
        return Fail(db, tsTreeSearchEnd);
    if (hit)
        return ReportHit(db, walk);
    if (level.Status != tsNotFound)
        return EndWalk(db, walk, level.Status);
    return SubfolderStep(db, walk);
}
