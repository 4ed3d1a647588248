#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "client/treedb/records.h"
#include "common/dostime.h"

// The tree database: a file of folders and items (see records.h for the
// records). Every operation returns true or false and leaves its status
// code in the database handle (and, for item operations, in the item);
// PackStatusText gives the code's text.

// Status codes of the operations (the record transfers add their own).
constexpr int32_t tsSearchNotActive = -121;
constexpr int32_t tsUnlinkError = -124;
constexpr int32_t tsCursorBeyondBlock = -240;
constexpr int32_t tsStreamOverrun = -241;  // past the end of a stream, or a broken block or value chain
constexpr int32_t tsStreamReadError = -242;
constexpr int32_t tsStreamWriteError = -243;
constexpr int32_t tsRingWithoutTail = -312;  // a member chain does not end within its count
constexpr int32_t tsNotFound = -320;
constexpr int32_t tsPackRepeatOpen = -401;
constexpr int32_t tsPackCreateError = -402;
constexpr int32_t tsPackRepeatCreate = -424;
constexpr int32_t tsPackOpenError = -425;
constexpr int32_t tsPackNotOpen = -426;  // also: closing failed
constexpr int32_t tsPathError = -440;
constexpr int32_t tsItemExists = -450;  // also: create on an open item handle
constexpr int32_t tsItemNotOpen = -451;  // also: the item to open is missing
constexpr int32_t tsItemNameError = -452;
constexpr int32_t tsItemRepeatOpen = -453;
constexpr int32_t tsItemCloseError = -454;
constexpr int32_t tsValueMissing = -455;
constexpr int32_t tsTreeSearchEnd = -456;
constexpr int32_t tsNotADatabase = -461;

// Value types of a value table.
constexpr int32_t dtInteger = 1;
constexpr int32_t dtByte = 7;
constexpr int32_t dtString = 8;

constexpr int32_t ItemStructSize = 147;
constexpr int32_t DescriptionSize = 155;
constexpr int TreeSearchMaxDepth = 256;

struct TTMDB : TPackHeader {
    TRecFile RecFile;
    bool ReplaceExisting = false;
    bool Modified = false;
    // Subfolders by name (letters A..Z folded) of the folders that paths
    // went through, so that a path is followed without walking long chains
    // again. New folders are added; any other change of a chain drops it.
    std::unordered_map<TFilePos, std::unordered_map<std::string, TFilePos>> FolderNames;
    // Where time stamps come from; tests fix it.
    std::function<DosDateTime()> Clock = NowFileDate;
};

struct TTMDBItemHandle {
    TItem Item;
    std::string Path;
    std::string ItemName;
    std::string ItemMessage;
    DosDateTime CreateTime = 0;
    DosDateTime LastEditTime = 0;
    int32_t UserExterID = 0;
    bool Opened = false;
};

struct TFieldSearch {
    bool Active = false;
    TFilePos NextPos = 0;
    TFilePos LastPos = 0;
    std::string Mask;
    int32_t ModuleID = 0;
    int32_t LastFlags = 0;
    TModule Module;
    int32_t Status = 0;
    int32_t Remaining = 0;  // members not yet visited; bounds the walk
};

struct TTMDBSearchModule {
    TFieldSearch Search;
    int32_t Count = 0;
    std::string Name;
    int32_t ModuleID = 0;
    DosDateTime CreateTime = 0;
    DosDateTime LastEditTime = 0;
    TFilePos Position = 0;
};

struct TTMDBSearchItem {
    TFieldSearch Search;
    int32_t Count = 0;
    std::string Name;
    std::string Message;
    int32_t UserExterID = 0;
    int64_t DataSize = 0;
    TFilePos Position = 0;
};

struct TTMDBRecursionSearch {
    TModule Result;
    TField Field;
    std::string Path;
    std::string Mask;
    int32_t Depth = 0;
    std::array<TFieldSearch, TreeSearchMaxDepth> Levels;
};

struct TTMDBDescriptionHandle {
    int32_t TypeID = 0;
    std::string Name;
    int64_t NextPos = 0;
    int64_t Position = 0;
    int64_t ValuePos = 0;
    int64_t ValueSize = 0;
    int32_t Flags = 0;
};

struct TTMDBItemStruct {
    std::string Name;
    int32_t DescriptionCount = 0;
    int64_t FirstDescPos = 0;
    int64_t LastDescPos = 0;
    int64_t HeaderPos = 0;
    TTMDBDescriptionHandle Current;
};

// A name for a new folder, path component or item: no "?", "*" or "/".
bool IsValidName(const std::string &name);

// Databases. An open database is locked against other processes and its
// file changes only when PackClose commits: until then every change goes to
// a working copy beside it (TRecFileMode::Commit), so a crash, a full disk or
// a failed operation leaves the file as it was. A failed commit is reported
// by PackClose (the file keeps its old content).
void PackInit(TTMDB &db);
bool PackCreate(TTMDB &db, const std::string &fileName, const std::string &message);
bool PackOpen(TTMDB &db, const std::string &fileName);
bool PackClose(TTMDB &db);
// After a failed PackCreate or PackOpen: another process has the file open.
inline bool PackIsLocked(const TTMDB &db)
{
    return db.RecFile.Status == RecFileLocked;
}
std::string PackStatusText(int32_t code);

// Folders. A path is made of components separated by "/" and starts at the
// default folder; empty components are ignored.
bool PathLocate(TTMDB &db, const std::string &path, TField &field);
bool PathEnsure(TTMDB &db, const std::string &path, const std::string &message);
bool FieldUpdate(TTMDB &db, const std::string &path, const std::string &childMask, const std::string &newName,
                 const std::string &newMessage);
bool ModulesMove(TTMDB &db, const std::string &fromPath, const std::string &mask, const std::string &toPath,
                 int32_t moduleID);

// Items
bool ItemCreate(TTMDB &db, const std::string &path, const std::string &name, const std::string &message,
                TTMDBItemHandle &handle, int32_t tag);
bool ItemCreateAt(TTMDB &db, TFilePos folderPos, const std::string &name, const std::string &message,
                  TTMDBItemHandle &handle, int32_t tag);
bool ItemOpen(TTMDB &db, const std::string &path, const std::string &name, TTMDBItemHandle &handle, int32_t tag);
bool ItemOpenAt(TTMDB &db, TFilePos modulePos, TTMDBItemHandle &handle, int32_t tag);
bool ItemClose(TTMDB &db, TTMDBItemHandle &handle);
bool ItemRead(TTMDB &db, TTMDBItemHandle &handle, int64_t n, void *buffer);
bool ItemWrite(TTMDB &db, TTMDBItemHandle &handle, int64_t n, const void *buffer);
bool ItemSeek(TTMDB &db, TTMDBItemHandle &handle, int64_t offset);
bool ItemReadString(TTMDB &db, TTMDBItemHandle &handle, std::string &text);
bool ItemWriteString(TTMDB &db, TTMDBItemHandle &handle, const std::string &text);
bool ItemReadFixed(TTMDB &db, TTMDBItemHandle &handle, std::string &text, int32_t capacity);
bool ItemWriteFixed(TTMDB &db, TTMDBItemHandle &handle, const std::string &text, int32_t capacity);

// Value tables
bool StructCreate(TTMDB &db, const std::string &path, const std::string &name, const std::string &message,
                  TTMDBItemHandle &handle, TTMDBItemStruct &table, int32_t tag);
bool StructOpen(TTMDB &db, const std::string &path, const std::string &name, int32_t tag, TTMDBItemHandle &handle,
                TTMDBItemStruct &table);
bool StructOpenAt(TTMDB &db, TFilePos modulePos, int32_t tag, TTMDBItemHandle &handle, TTMDBItemStruct &table);
bool StructClose(TTMDB &db, TTMDBItemStruct &table, TTMDBItemHandle &handle);
bool ValueSetInteger(TTMDB &db, const std::string &key, int32_t value, TTMDBItemHandle &handle, TTMDBItemStruct &table);
bool ValueSetByte(TTMDB &db, const std::string &key, uint8_t value, TTMDBItemHandle &handle, TTMDBItemStruct &table);
bool ValueSetString(TTMDB &db, const std::string &key, const std::string &text, int32_t capacity,
                    TTMDBItemHandle &handle, TTMDBItemStruct &table);
bool ValueGetInteger(TTMDB &db, const std::string &key, int32_t &out, int32_t defaultValue, TTMDBItemHandle &handle,
                     TTMDBItemStruct &table);
bool ValueGetByte(TTMDB &db, const std::string &key, uint8_t &out, uint8_t defaultValue, TTMDBItemHandle &handle,
                  TTMDBItemStruct &table);
bool ValueGetString(TTMDB &db, const std::string &key, std::string &out, int32_t capacity, TTMDBItemHandle &handle,
                    TTMDBItemStruct &table, const std::string &defaultValue);

// Searches
bool ModuleFindFirst(TTMDB &db, const std::string &path, const std::string &mask, int32_t moduleID,
                     TTMDBSearchModule &cursor);
bool ModuleFindNext(TTMDB &db, TTMDBSearchModule &cursor);
bool ItemFindFirst(TTMDB &db, const std::string &path, const std::string &mask, int32_t tag, TTMDBSearchItem &cursor);
bool ItemFindNext(TTMDB &db, TTMDBSearchItem &cursor, int32_t tag);
bool TreeSearchFirst(TTMDB &db, const std::string &path, const std::string &mask, TTMDBRecursionSearch &walk);
bool TreeSearchNext(TTMDB &db, TTMDBRecursionSearch &walk);
