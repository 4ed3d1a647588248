#pragma once
#include <cstdint>
#include <string>

#include "common/dostime.h"
#include "common/recfile.h"

// The records of the tree database, with one reader and one writer each.
//
// A record is transferred with one read or one write. A reader checks the
// record against the file (a damaged file gives the code of the first field
// that is wrong, never a wild value); a writer refuses values that do not fit
// the 32-bit fields of the format, and positions beyond 2 GiB - 1.

using TFilePos = int64_t;

constexpr int32_t midField = 121;
constexpr int32_t midItem = 122;
constexpr int32_t mfHead = 111;
constexpr int32_t mfMiddle = 112;
constexpr int32_t mfTail = 113;
constexpr int32_t mfSingle = 114;
constexpr int32_t bfSingle = 233;
constexpr int32_t bfHead = 234;
constexpr int32_t bfMiddle = 235;
constexpr int32_t bfTail = 236;

constexpr int32_t HeaderSize = 433;
constexpr int32_t ModuleSize = 167;
constexpr int32_t FieldRecordSize = 147;
constexpr int32_t ItemRecordSize = 151;
constexpr int32_t BlockHeaderSize = 24;
constexpr int64_t MaxFilePos = 0x7FFFFFFF;  // positions are signed 32-bit on disk

extern const char PackSignature[];  // the 55 bytes that identify a database

// Status codes of the record transfers.
constexpr int32_t tsFieldOk = -100;
constexpr int32_t tsItemOk = -200;
constexpr int32_t tsModuleOk = -300;
constexpr int32_t tsPackOk = -400;
// A record position that no file can hold.
constexpr int32_t tsFieldSeekError = -101;
constexpr int32_t tsItemSeekError = -201;
constexpr int32_t tsModuleSeekError = -301;
constexpr int32_t tsHeaderSeekError = -405;

struct TPackHeader {
    std::string Signature;
    std::string PackName;
    std::string PackMessage;
    uint16_t MajorVersion = 0;
    uint16_t MinorVersion = 0;
    DosDateTime CreateTime = 0;
    DosDateTime LastEditTime = 0;
    int32_t RootModuleCount = 0;
    TFilePos DefaultFieldPos = 0;
    TFilePos FirstFieldPos = 0;
    TFilePos LastFieldPos = 0;
    int32_t CurrentPosition = 0;  // stored and loaded, never interpreted
    int32_t CurrentFieldLevel = 0;  // stored and loaded, never interpreted
    int32_t Status = tsPackOk;
};

struct TModule {
    TFilePos Position = 0;
    TFilePos NextPos = 0;
    TFilePos PrevPos = 0;
    TFilePos PublicRecordPos = 0;
    DosDateTime CreateTime = 0;
    DosDateTime LastEditTime = 0;
    int32_t ModuleID = 0;
    int32_t PositionFlags = 0;
    int32_t Property = 0;
    std::string Name;
    int32_t Status = 0;
};

struct TField {
    TModule Module;
    TFilePos HeaderFieldPos = -1;
    std::string Message;
    int32_t ModuleCount = 0;
    TFilePos FirstModulePos = 0;
    TFilePos LastModulePos = 0;
    int32_t Status = 0;
};

struct TDeformityBlock {
    int32_t Flags = 0;
    TFilePos Position = 0;
    TFilePos NextPos = 0;
    TFilePos PrevPos = 0;
    TFilePos DataPos = 0;
    int64_t DataSize = 0;
    int32_t Status = 0;
};

struct TItem {
    TModule Module;
    std::string Message;
    int32_t UserExterID = 0;
    TFilePos FirstBlockPos = 0;
    TFilePos LastBlockPos = 0;
    int64_t DataSize = 0;
    int32_t BlockCount = 0;
    int32_t Status = 0;
    // The data cursor: CurrentBlock (Position 0 while the item has no block),
    // the offset inside it, and where that is in the file and in the stream.
    int64_t BlockOffset = 0;
    TFilePos CursorFilePos = 0;
    TDeformityBlock CurrentBlock;
    int64_t StreamOffset = 0;
    int32_t BlockIndex = 0;  // ring index of CurrentBlock, 0 for the first
};

bool HeaderRead(TRecFile &file, TPackHeader &header);
bool HeaderWrite(TRecFile &file, TPackHeader &header);

bool ModuleRead(TRecFile &file, TFilePos pos, TModule &module);
bool ModuleWrite(TRecFile &file, TModule &module);  // at module.Position

// A folder: its module at pos and its TField right after it.
bool FieldModuleRead(TRecFile &file, TFilePos pos, TField &field);
bool FieldModuleWrite(TRecFile &file, TField &field);
// Only the TField at pos (a module's PublicRecordPos).
bool FieldRecordRead(TRecFile &file, TFilePos pos, TField &field);
bool FieldRecordWrite(TRecFile &file, TFilePos pos, TField &field);

// An item: its module at pos and its TItem right after it.
bool ItemModuleRead(TRecFile &file, TFilePos pos, TItem &item);
bool ItemModuleWrite(TRecFile &file, TItem &item);
// Only the TItem at pos.
bool ItemRecordRead(TRecFile &file, TFilePos pos, TItem &item);
bool ItemRecordWrite(TRecFile &file, TFilePos pos, TItem &item);

bool BlockRead(TRecFile &file, TFilePos pos, TDeformityBlock &block);
bool BlockWrite(TRecFile &file, TDeformityBlock &block);  // at block.Position
