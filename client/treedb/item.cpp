// Items: creating, opening and closing them.
#include "client/treedb/treedb_internal.h"

using namespace treedb;

namespace treedb {

bool ItemCreateIn(TTMDB &db, const std::string &name, int32_t tag, TField &folder, const std::string &message,
                  DosDateTime now, TItem &item)
{
    item = TItem{};
    item.Module.ModuleID = midItem;
    item.Module.Name = name;
    if (!AppendModule(db, MembersOf(folder), item.Module, ItemRecordSize, now) || !FolderTouch(db, folder, now))
        return false;
    item.Message = message;
    item.UserExterID = tag;
    return ItemModuleWrite(db.RecFile, item) || Fail(db, item.Status);
}

bool CursorToStart(TTMDB &db, TItem &item)
{
    item.CurrentBlock = TDeformityBlock{};
    item.BlockOffset = item.StreamOffset = 0;
    item.BlockIndex = 0;
    item.CursorFilePos = 0;
    if (item.BlockCount > 0) {
        if (!BlockRead(db.RecFile, item.FirstBlockPos, item.CurrentBlock))
            return Fail(db, item.CurrentBlock.Status);
        item.CursorFilePos = item.CurrentBlock.DataPos;
    }
    return true;
}

}  // namespace treedb

namespace {

bool OpenHandle(TTMDB &db, TTMDBItemHandle &handle, TItem &item, const std::string &path, const std::string &name,
                const std::string &message, int32_t tag)
{
    if (!CursorToStart(db, item))
        return false;
    handle.Item = std::move(item);
    handle.Item.Status = tsItemOk;
    handle.Path = path;
    handle.ItemName = name;
    handle.ItemMessage = message;
    handle.CreateTime = handle.Item.Module.CreateTime;
    handle.LastEditTime = handle.Item.Module.LastEditTime;
    handle.UserExterID = tag;
    handle.Opened = true;
    return Succeed(db);
}

}  // namespace

bool ItemCreate(TTMDB &db, const std::string &path, const std::string &name, const std::string &message,
                TTMDBItemHandle &handle, int32_t tag)
{
    if (handle.Opened)
        return Fail(db, tsItemExists);
    if (!db.RecFile.Opened)
        return Fail(db, tsPackNotOpen);
    if (!IsValidName(name))
        return Fail(db, tsItemNameError);
    const std::string folderMessage = "Default Field";
    TField folder;
    if (!WalkPath(db, path, &folderMessage, folder))
        return false;
    const DosDateTime now = db.Clock();
    TFieldSearch search;
    TItem item;
    if (ItemSearchStart(db, name, tag, folder.Module.Position, search, item)) {
        if (!db.ReplaceExisting)
            return Fail(db, tsItemExists);
        if (!UnlinkModule(db, folder, item.Module.Position, now))
            return false;
    } else if (search.Status != tsNotFound) {
        return false;
    }
    if (!ItemCreateIn(db, name, tag, folder, message, now, item))
        return false;
    db.Modified = true;
    return OpenHandle(db, handle, item, path, name, message, tag);
}

bool ItemCreateAt(TTMDB &db, TFilePos folderPos, const std::string &name, const std::string &message,
                  TTMDBItemHandle &handle, int32_t tag)
{
    if (handle.Opened)
        return Fail(db, tsItemExists);
    if (!db.RecFile.Opened)
        return Fail(db, tsPackNotOpen);
    TField folder;
    if (!FieldModuleRead(db.RecFile, folderPos, folder))
        return Fail(db, folder.Status);
    // The message reaches the file when the item is closed.
    TItem item;
    if (!ItemCreateIn(db, name, tag, folder, "", db.Clock(), item))
        return false;
    return OpenHandle(db, handle, item, "", name, message, tag);
}

bool ItemOpen(TTMDB &db, const std::string &path, const std::string &name, TTMDBItemHandle &handle, int32_t tag)
{
    if (handle.Opened)
        return Fail(db, tsItemRepeatOpen);
    TField folder;
    if (!PathLocate(db, path, folder))
        return db.Status == tsNotFound ? Fail(db, tsItemNotOpen) : false;
    TFieldSearch search;
    TItem item;
    if (!ItemSearchStart(db, name, tag, folder.Module.Position, search, item))
        return search.Status == tsNotFound ? Fail(db, tsItemNotOpen) : false;
    db.Modified = true;
    // The stored name, not the one asked for: a mask or another letter case
    // must not rename the item when it is closed.
    const std::string storedName = item.Module.Name;
    const std::string message = item.Message;
    return OpenHandle(db, handle, item, path, storedName, message, tag);
}

bool ItemOpenAt(TTMDB &db, TFilePos modulePos, TTMDBItemHandle &handle, int32_t tag)
{
    if (handle.Opened)
        return Fail(db, tsItemRepeatOpen);
    if (!db.RecFile.Opened)
        return Fail(db, tsPackNotOpen);
    TItem item;
    if (!ModuleRead(db.RecFile, modulePos, item.Module))
        return Fail(db, item.Module.Status);
    if (item.Module.ModuleID != midItem)
        return Fail(db, tsItemNotOpen);
    if (!ItemRecordRead(db.RecFile, item.Module.PublicRecordPos, item))
        return Fail(db, item.Status);
    if (item.UserExterID != tag)
        return Fail(db, tsItemNotOpen);
    const std::string name = item.Module.Name;
    const std::string message = item.Message;
    return OpenHandle(db, handle, item, "", name, message, tag);
}

bool ItemClose(TTMDB &db, TTMDBItemHandle &handle)
{
    if (!handle.Opened)
        return Fail(db, tsItemCloseError);
    handle.Opened = false;
    TItem &item = handle.Item;
    // Nothing of what the handle owns changed since the open: nothing to write.
    if (handle.ItemName == item.Module.Name && handle.CreateTime == item.Module.CreateTime &&
        handle.LastEditTime == item.Module.LastEditTime && handle.ItemMessage == item.Message &&
        handle.UserExterID == item.UserExterID) {
        item.Status = tsItemOk;
        return Succeed(db, tsItemOk);
    }
    // Read afresh: members appended beside the item while it was open have
    // changed its module's links, and its stream fields are on disk already.
    // Only what the handle owns changes.
    TModule module;
    TItem record;
    if (!ModuleRead(db.RecFile, item.Module.Position, module))
        return Fail(db, item.Status = module.Status);
    if (!ItemRecordRead(db.RecFile, module.PublicRecordPos, record))
        return Fail(db, item.Status = record.Status);
    // A record that did not change is not written again.
    if (module.Name != handle.ItemName || module.CreateTime != handle.CreateTime ||
        module.LastEditTime != handle.LastEditTime) {
        module.Name = handle.ItemName;
        module.CreateTime = handle.CreateTime;
        module.LastEditTime = handle.LastEditTime;
        if (!ModuleWrite(db.RecFile, module))
            return Fail(db, item.Status = module.Status);
    }
    if (record.Message != handle.ItemMessage || record.UserExterID != handle.UserExterID) {
        record.Message = handle.ItemMessage;
        record.UserExterID = handle.UserExterID;
        if (!ItemRecordWrite(db.RecFile, module.PublicRecordPos, record))
            return Fail(db, item.Status = record.Status);
    }
    item.Module = module;
    item.Message = record.Message;
    item.UserExterID = record.UserExterID;
    item.Status = tsItemOk;
    return Succeed(db, tsItemOk);
}
