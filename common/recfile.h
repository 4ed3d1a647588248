#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The record file: a binary file read and written at explicit positions.
//
// Reads and writes go through a bounded page cache: pages are read from disk
// once, changes stay in memory and reach the disk when a page is evicted or
// the file is closed, so a run of small record transfers costs few system
// calls. The file is locked exclusively (flock) for as long as it is open; a
// second holder is refused at once (RecFileLocked).
//
// Two ways to change a file:
// - Direct: changes go into the file itself (the server's log appends so).
// - Commit: for user data. The file is never changed in place: the first
//   write copies it to "<name>.new" beside it (a create starts that copy
//   empty), every change goes there, and closing flushes, syncs and renames
//   the copy over the file, then syncs the folder. A process that dies, or a
//   write that fails half way through an operation, leaves the file as it
//   was; a file that nothing was written to is closed untouched.
// In both, a write that needs more room on disk takes it at once, so a full
// disk fails that write and not a later one.
//
// Every operation sets Status: RecFileOk on success, one of the codes below
// on failure.

constexpr int32_t RecFileOk = -900;
constexpr int32_t RecFileMissing = -901;  // no plain file of that name
constexpr int32_t RecFileAlreadyOpen = -902;
constexpr int32_t RecFileCreateFailed = -903;
constexpr int32_t RecFileNotOpen = -904;
constexpr int32_t RecFileLocked = -905;  // another holder has the file; also: it cannot be opened
constexpr int32_t RecFileOpenFailed = RecFileLocked;
constexpr int32_t RecFileBadHandle = -907;
constexpr int32_t RecFileShortRead = -908;
constexpr int32_t RecFileShortWrite = -909;  // also: a commit failed, the file is as it was
constexpr int32_t RecFileSeekFailed = -910;

// A record string: int32 length L, then exactly 127 bytes, the text in the first L.
constexpr int32_t RecStrCapacity = 127;
constexpr int32_t RecStrSize = 4 + RecStrCapacity;

enum class TRecFileMode { Direct, Commit };

// Called before every system call that changes what is on disk (a write, a
// copy, a size change, a sync, the rename); tests end a child process there
// to act out a crash at each of them.
extern void (*RecFileDiskStepHook)();
void RecFileDiskStep();

class TRecFile {
public:
    TRecFile();
    ~TRecFile();  // closes the file: writes or commits what it still holds
    TRecFile(const TRecFile &) = delete;
    TRecFile &operator=(const TRecFile &) = delete;

    bool Opened = false;
    int Handle = -1;  // the descriptor read and written (the working copy once there is one)
    int64_t Size = 0;  // file length, including what is still cached
    int64_t Position = 0;  // where the next transfer starts
    int64_t OpenedSize = 0;  // the length at the open: bytes past it were written through this object
    std::string FileName;
    int32_t Status = RecFileBadHandle;

    // Creates the file (mode 0600) or truncates an existing one; in commit
    // mode the existing file stays as it is until the close.
    bool RecFileCreate(const std::string &name, TRecFileMode mode = TRecFileMode::Direct);
    bool RecFileOpen(const std::string &name, TRecFileMode mode = TRecFileMode::Direct);
    // Writes every changed page (direct) or commits (see above), and closes.
    // When that fails, the file is closed all the same and the result is
    // false (RecFileShortWrite).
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

    // Where commit mode keeps its working copy of `name`.
    static std::string WorkName(const std::string &name);

private:
    class PageCache;
    std::unique_ptr<PageCache> cache_;
    TRecFileMode mode_ = TRecFileMode::Direct;
    int original_ = -1;  // commit mode: the locked file being replaced
    bool working_ = false;  // commit mode: Handle is the working copy
    bool damaged_ = false;  // a write failed: the working copy is not committed
    int64_t reserved_ = 0;  // bytes the disk holds room for

    void Begin(int fd, const std::string &name, int64_t size, TRecFileMode mode);
    bool StartWorkingCopy();
    bool Unchanged(int64_t n, const void *buffer);
    bool Reserve(int64_t end);
    bool Commit();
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
