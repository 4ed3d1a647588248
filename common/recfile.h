#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "common/dostime.h"

// The record file: a binary file read and written at explicit positions.
//
// Reads and writes go through a bounded page cache: pages are read from disk
// once, changes stay in memory and reach the disk when a page is evicted or
// the file is closed, so a run of small record transfers costs few system
// calls. The file is locked exclusively (flock) for as long as it is open, so
// no other process sees it half-written.
//
// Every operation sets Status: RecFileOk on success, one of the codes below
// on failure.

constexpr int32_t RecFileOk = -900;
constexpr int32_t RecFileMissing = -901;  // no plain file of that name
constexpr int32_t RecFileAlreadyOpen = -902;
constexpr int32_t RecFileCreateFailed = -903;  // cannot create, or another holder has it
constexpr int32_t RecFileNotOpen = -904;
constexpr int32_t RecFileOpenFailed = -905;  // cannot open, or another holder has it
constexpr int32_t RecFileBadHandle = -907;
constexpr int32_t RecFileShortRead = -908;
constexpr int32_t RecFileShortWrite = -909;
constexpr int32_t RecFileSeekFailed = -910;

// A record string: int32 length L, then exactly 127 bytes, the text in the first L.
constexpr int32_t RecStrCapacity = 127;
constexpr int32_t RecStrSize = 4 + RecStrCapacity;

class TRecFile {
public:
    TRecFile();
    ~TRecFile();  // closes the file, writing what is still cached
    TRecFile(const TRecFile &) = delete;
    TRecFile &operator=(const TRecFile &) = delete;

    bool Opened = false;
    int Handle = -1;  // the operating-system file descriptor
    int64_t Size = 0;  // file length, including what is still cached
    int64_t Position = 0;  // where the next transfer starts
    std::string FileName;
    int32_t Status = RecFileBadHandle;

    // Creates the file (mode 0600) or truncates an existing one; truncation
    // happens only after the lock is held.
    bool RecFileCreate(const std::string &name);
    bool RecFileOpen(const std::string &name);
    // Writes every changed page and closes. When the disk refuses the pages,
    // the file is closed all the same and the result is false (RecFileShortWrite).
    bool RecFileClose();
    bool RecFileIsOpen();
    bool RecFileRead(int64_t n, void *buffer);
    bool RecFileWrite(int64_t n, const void *buffer);
    // One record string; the text is cut to 127 bytes without splitting a
    // UTF-8 sequence. Reading clamps the length to 0..127 and decodes text
    // that is not valid UTF-8 as GBK.
    bool RecFileWriteStr(const std::string &text);
    std::string RecFileReadStr();
    bool RecFileSeek(int64_t pos);
    int64_t RecFileSize();

private:
    class PageCache;
    std::unique_ptr<PageCache> cache_;

    void Release();
};

// Record strings inside a buffer: `slot` points at RecStrSize bytes.
void PutRecStr(unsigned char *slot, const std::string &text);
std::string GetRecStr(const unsigned char *slot);

// Little-endian fields inside a buffer.
inline void PutLE32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
inline void PutLE16(unsigned char *p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline uint32_t GetLE32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t GetLE16(const unsigned char *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// ---------------------------------------------------------------------------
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
