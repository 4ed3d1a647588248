#include "common/recfile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <vector>

#include "common/encoding.h"

// ---------------------------------------------------------------------------
// Page cache

namespace {

// The memory of a page cache: one mapping for all its pages, taken at the
// first page and touched only as pages come into use. Large pages are asked
// for, so that filling the cache costs a few faults instead of one per page.
class PageMemory {
public:
    PageMemory(size_t pageSize, size_t pages) : pageSize_(pageSize), bytes_(pageSize * pages) { }
    ~PageMemory()
    {
        if (base_)
            munmap(base_, bytes_);
    }
    PageMemory(const PageMemory &) = delete;
    PageMemory &operator=(const PageMemory &) = delete;

    // The memory of page i; null when no memory could be had.
    unsigned char *At(size_t i)
    {
        if (!base_) {
            void *mapped = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED)
                return nullptr;
            madvise(mapped, bytes_, MADV_HUGEPAGE);  // advice only: small pages work the same
            base_ = static_cast<unsigned char *>(mapped);
        }
        return base_ + i * pageSize_;
    }

private:
    size_t pageSize_;
    size_t bytes_;
    unsigned char *base_ = nullptr;
};

}  // namespace

class TRecFile::PageCache {
public:
    // Small pages keep many scattered records (the modules of a long chain)
    // in the cache at once; runs of pages are read and written together.
    static constexpr int64_t PageSize = 4096;
    static constexpr size_t MaxPages = 2048;  // 8 MiB per open file
    static constexpr int64_t MaxRun = 256;  // pages written with one call
    static constexpr int64_t MaxPageIndex = int64_t(1) << 30;  // 4 TiB
    static constexpr int64_t ReadAhead = 32;  // pages read with one call

    PageCache(int fd, int64_t diskSize, const int64_t &logicalSize)
        : fd_(fd), diskSize_(diskSize), logicalSize_(logicalSize), memory_(PageSize, MaxPages)
    {
        index_.resize(diskSize / PageSize + 1, nullptr);
    }

    bool Read(int64_t pos, int64_t n, unsigned char *out)
    {
        while (n > 0) {
            const int64_t offset = pos % PageSize;
            const int64_t take = std::min(PageSize - offset, n);
            Page *page = Fetch(pos / PageSize, true);
            if (!page)
                return false;
            std::memcpy(out, page->data + offset, take);
            pos += take;
            out += take;
            n -= take;
        }
        return true;
    }

    bool Write(int64_t pos, int64_t n, const unsigned char *in)
    {
        while (n > 0) {
            const int64_t offset = pos % PageSize;
            const int64_t take = std::min(PageSize - offset, n);
            const bool wholePage = take == PageSize;
            Page *page = Fetch(pos / PageSize, !wholePage);
            if (!page)
                return false;
            unsigned char *target = page->data + offset;
            // Bytes already on disk that do not change leave the page clean, so
            // reading a file never writes it back. A whole page is not read
            // first, so there is nothing to compare it with.
            const bool onDisk = pos + take <= diskSize_;
            if (wholePage || page->dirty || !onDisk || std::memcmp(target, in, take) != 0) {
                std::memcpy(target, in, take);
                page->dirty = true;
            }
            pos += take;
            in += take;
            n -= take;
        }
        return true;
    }

    // Reads and writes go to another descriptor from now on: a copy of the
    // same bytes.
    void SetFd(int fd) { fd_ = fd; }

    // Writes every changed page, in file order, joining neighbours into one call.
    bool Flush()
    {
        std::vector<Page *> dirty;
        for (Page &page : pages_)
            if (page.dirty)
                dirty.push_back(&page);
        std::sort(dirty.begin(), dirty.end(), [](Page *a, Page *b) { return a->index < b->index; });
        size_t i = 0;
        while (i < dirty.size()) {
            size_t end = i + 1;
            while (end < dirty.size() && end - i < IOV_MAX && dirty[end]->index == dirty[end - 1]->index + 1)
                ++end;
            if (!WritePages(dirty.data() + i, end - i))
                return false;
            i = end;
        }
        return true;
    }

private:
    struct Page {
        int64_t index = 0;
        unsigned char *data = nullptr;  // PageSize bytes of the cache's memory
        bool dirty = false;
        Page *older = nullptr;  // LRU list, newest at head_
        Page *newer = nullptr;
    };

    int fd_;
    int64_t diskSize_;  // bytes the file really holds on disk
    const int64_t &logicalSize_;  // bytes it holds counting the cached changes
    std::vector<Page *> index_;  // the cached pages by page index, null where none
    std::vector<Page> pages_;  // every page, cached or spare; never moved
    PageMemory memory_;
    std::vector<Page *> spare_;  // pages in neither the index nor the LRU list
    Page *head_ = nullptr;
    Page *tail_ = nullptr;
    int64_t lastMiss_ = -2;  // the page read from disk last

    Page *At(int64_t pageIndex) const
    {
        return pageIndex >= 0 && pageIndex < static_cast<int64_t>(index_.size()) ? index_[pageIndex] : nullptr;
    }

    Page *Fetch(int64_t pageIndex, bool needContents)
    {
        if (head_ && head_->index == pageIndex)
            return head_;
        if (Page *cached = At(pageIndex)) {
            Unlink(cached);
            PushNewest(cached);
            return cached;
        }
        if (pageIndex < 0 || pageIndex >= MaxPageIndex)
            return nullptr;
        const int64_t start = pageIndex * PageSize;
        const bool read = needContents && start < diskSize_;
        // A miss right after the previous one reads the pages that follow
        // too, so that a file walked front to back costs few calls.
        int64_t count = 1;
        if (read && pageIndex == lastMiss_ + 1)
            while (count < ReadAhead && start + count * PageSize < diskSize_ && !At(pageIndex + count))
                ++count;
        lastMiss_ = pageIndex;
        Page *run[ReadAhead];
        for (int64_t i = 0; i < count; ++i) {
            run[i] = FreePage();
            if (!run[i]) {
                spare_.insert(spare_.end(), run, run + i);
                return nullptr;
            }
        }
        int64_t have = 0;
        if (read) {
            const int64_t want = std::min(count * PageSize, diskSize_ - start);
            iovec iov[ReadAhead];
            for (int64_t i = 0; i < count; ++i)
                iov[i] = {run[i]->data, static_cast<size_t>(PageSize)};
            while (have < want) {
                const int64_t page = have / PageSize, offset = have % PageSize;
                iov[page].iov_base = run[page]->data + offset;
                iov[page].iov_len = static_cast<size_t>(PageSize - offset);
                const ssize_t got = preadv(fd_, iov + page, static_cast<int>(count - page), start + have);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                have += got;
            }
            if (have < std::min(PageSize, want)) {
                spare_.insert(spare_.end(), run, run + count);
                return nullptr;
            }
        }
        // The pages read ahead first, so that the one asked for is the newest.
        for (int64_t i = count - 1; i >= 0; --i) {
            Page *page = run[i];
            const int64_t got = std::clamp<int64_t>(have - i * PageSize, 0, PageSize);
            if (i > 0 && got < std::min(PageSize, diskSize_ - (start + i * PageSize))) {
                spare_.push_back(page);  // read short: not cached
                continue;
            }
            page->index = pageIndex + i;
            page->dirty = false;
            std::memset(page->data + got, 0, PageSize - got);
            if (page->index >= static_cast<int64_t>(index_.size()))
                index_.resize(std::max<size_t>(page->index + 1, index_.size() * 2), nullptr);
            index_[page->index] = page;
            PushNewest(page);
        }
        return run[0];
    }

    // A page to fill: a spare one, a new one while under the limit, else the
    // least recently used one, written out first when it holds changes. The
    // page returned is in neither the index nor the LRU list.
    Page *FreePage()
    {
        if (!spare_.empty()) {
            Page *page = spare_.back();
            spare_.pop_back();
            return page;
        }
        if (pages_.size() < MaxPages) {
            unsigned char *data = memory_.At(pages_.size());
            if (!data)
                return nullptr;
            if (pages_.capacity() == 0)
                pages_.reserve(MaxPages);
            pages_.push_back(Page{});
            pages_.back().data = data;
            return &pages_.back();
        }
        Page *victim = tail_;
        if (victim->dirty && !WriteRunAround(victim))
            return nullptr;
        Unlink(victim);
        index_[victim->index] = nullptr;
        return victim;
    }

    // Writes a changed page together with the changed pages next to it, so
    // that a file written front to back goes out in large pieces.
    bool WriteRunAround(Page *page)
    {
        int64_t first = page->index, last = page->index;
        auto dirtyAt = [this](int64_t index) {
            Page *page = At(index);
            return page && page->dirty ? page : nullptr;
        };
        while (last - first + 1 < MaxRun && dirtyAt(last + 1))
            ++last;
        while (last - first + 1 < MaxRun && dirtyAt(first - 1))
            --first;
        std::vector<Page *> run;
        for (int64_t index = first; index <= last; ++index)
            run.push_back(index == page->index ? page : dirtyAt(index));
        return WritePages(run.data(), run.size());
    }

    // Writes consecutive pages with one call; the last page only up to the
    // logical end of the file.
    bool WritePages(Page *const *run, size_t count)
    {
        const int64_t start = run[0]->index * PageSize;
        const int64_t end = std::min((run[count - 1]->index + 1) * PageSize, logicalSize_);
        if (end <= start) {
            for (size_t i = 0; i < count; ++i)
                run[i]->dirty = false;
            return true;
        }
        std::vector<iovec> iov(count);
        for (size_t i = 0; i < count; ++i)
            iov[i] = {run[i]->data, static_cast<size_t>(PageSize)};
        iov[count - 1].iov_len = static_cast<size_t>(end - run[count - 1]->index * PageSize);
        size_t first = 0;
        int64_t at = start;
        while (first < count) {
            RecFileDiskStep();
            const ssize_t done = pwritev(fd_, iov.data() + first, static_cast<int>(count - first), at);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return false;
            at += done;
            size_t left = static_cast<size_t>(done);
            while (first < count && left >= iov[first].iov_len)
                left -= iov[first++].iov_len;
            if (first < count) {
                iov[first].iov_base = static_cast<unsigned char *>(iov[first].iov_base) + left;
                iov[first].iov_len -= left;
            }
        }
        diskSize_ = std::max(diskSize_, end);
        for (size_t i = 0; i < count; ++i)
            run[i]->dirty = false;
        return true;
    }

    void Unlink(Page *page)
    {
        (page->older ? page->older->newer : tail_) = page->newer;
        (page->newer ? page->newer->older : head_) = page->older;
        page->older = page->newer = nullptr;
    }

    void PushNewest(Page *page)
    {
        page->older = head_;
        page->newer = nullptr;
        if (head_)
            head_->newer = page;
        head_ = page;
        if (!tail_)
            tail_ = page;
    }
};

// ---------------------------------------------------------------------------
// Files, locks and commits

void (*RecFileDiskStepHook)() = nullptr;

void RecFileDiskStep()
{
    if (RecFileDiskStepHook)
        RecFileDiskStepHook();
}

namespace {

// Opens path and takes its exclusive lock without waiting. The lock counts
// only while the file still has that name: one that was renamed or replaced
// meanwhile is let go and the name opened again. busy tells that another
// holder has the lock.
int OpenLocked(const std::string &path, int flags, bool &busy)
{
    busy = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            busy = errno == EWOULDBLOCK;
            close(fd);
            return -1;
        }
        struct stat held {
        }, named{};
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return fd;
        close(fd);
    }
    return -1;
}

// Copies the bytes from..from+n at the same offsets.
bool CopyRange(int from, int to, int64_t start, int64_t n)
{
    loff_t in = start, out = start;
    const int64_t end = start + n;
    while (in < end) {
        RecFileDiskStep();
        const ssize_t done = copy_file_range(from, &in, to, &out, static_cast<size_t>(end - in), 0);
        if (done < 0 && errno == EINTR)
            continue;
        if (done > 0)
            continue;
        if (done == 0 || (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL))
            return false;
        // No copy in the kernel between these two: through a buffer.
        std::vector<unsigned char> buffer(1 << 20);
        while (in < end) {
            const ssize_t got = pread(from, buffer.data(), std::min<int64_t>(buffer.size(), end - in), in);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            for (ssize_t put = 0; put < got;) {
                RecFileDiskStep();
                const ssize_t done = pwrite(to, buffer.data() + put, got - put, out);
                if (done < 0 && errno == EINTR)
                    continue;
                if (done <= 0)
                    return false;
                put += done;
                out += done;
            }
            in += got;
        }
    }
    return true;
}

// Copies a whole file of `size` bytes; holes stay holes.
bool CopyFile(int from, int to, int64_t size)
{
    RecFileDiskStep();
    if (ftruncate(to, size) != 0)
        return false;
    for (int64_t at = 0; at < size;) {
        int64_t data = lseek(from, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;  // only a hole is left
        int64_t hole = data < 0 ? size : lseek(from, data, SEEK_HOLE);
        if (data < 0 || hole < 0) {
            data = at;  // no hole map here: all of it
            hole = size;
        }
        hole = std::min(hole, size);
        if (hole > data && !CopyRange(from, to, data, hole - data))
            return false;
        at = hole;
    }
    return true;
}

// A working copy beside a file whose lock we hold was left by a holder that
// died: nobody writes it any more. It goes now rather than at the first
// write, so that a file that is only read leaves nothing behind either. One
// that someone still locks is left alone. Failing to remove it costs
// nothing: the next working copy starts by emptying it.
void RemoveStaleWorkingCopy(const std::string &name)
{
    bool busy = false;
    const std::string work = TRecFile::WorkName(name);
    const int fd = OpenLocked(work, O_RDONLY, busy);
    if (fd < 0)
        return;
    unlink(work.c_str());
    close(fd);
}

bool SyncFolderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    RecFileDiskStep();
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

}  // namespace

// ---------------------------------------------------------------------------
// TRecFile

TRecFile::TRecFile() = default;

TRecFile::~TRecFile()
{
    const std::string name = FileName;
    if (Opened && !RecFileClose())
        std::cerr << "record file " << name << ": changes could not be written\n";
}

std::string TRecFile::WorkName(const std::string &name)
{
    return name + ".new";
}

void TRecFile::Begin(int fd, const std::string &name, int64_t size, TRecFileMode mode)
{
    Handle = fd;
    Opened = true;
    FileName = name;
    Size = size;
    OpenedSize = size;
    Position = 0;
    mode_ = mode;
    reserved_ = size;
    damaged_ = false;
    cache_ = std::make_unique<PageCache>(fd, size, Size);
    Status = RecFileOk;
}

void TRecFile::Release()
{
    cache_.reset();
    for (int *fd : {&Handle, &original_})
        if (*fd >= 0)
            close(*fd);
    Handle = original_ = -1;
    working_ = false;
    Opened = false;
    FileName.clear();
}

bool TRecFile::RecFileCreate(const std::string &name, TRecFileMode mode)
{
    if (Opened) {
        Status = RecFileAlreadyOpen;
        return false;
    }
    bool busy = false;
    int original = -1;
    struct stat st { };
    if (mode == TRecFileMode::Commit && stat(name.c_str(), &st) == 0) {
        // The file being replaced stays locked until the new one is in place.
        original = S_ISREG(st.st_mode) ? OpenLocked(name, O_RDONLY, busy) : -1;
        if (original < 0) {
            Status = busy ? RecFileLocked : RecFileCreateFailed;
            return false;
        }
    }
    const std::string target = mode == TRecFileMode::Commit ? WorkName(name) : name;
    const int fd = OpenLocked(target, O_RDWR | O_CREAT, busy);
    if (fd >= 0)
        RecFileDiskStep();
    if (fd < 0 || ftruncate(fd, 0) != 0) {
        if (fd >= 0)
            close(fd);
        if (original >= 0)
            close(original);
        Status = busy ? RecFileLocked : RecFileCreateFailed;
        return false;
    }
    Begin(fd, name, 0, mode);
    original_ = original;
    working_ = mode == TRecFileMode::Commit;
    return true;
}

bool TRecFile::RecFileOpen(const std::string &name, TRecFileMode mode)
{
    if (Opened) {
        Status = RecFileAlreadyOpen;
        return false;
    }
    struct stat st { };
    if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Status = RecFileMissing;
        return false;
    }
    bool busy = false;
    const int fd = OpenLocked(name, mode == TRecFileMode::Commit ? O_RDONLY : O_RDWR, busy);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            close(fd);
        Status = busy ? RecFileLocked : RecFileOpenFailed;
        return false;
    }
    Begin(fd, name, st.st_size, mode);
    if (mode == TRecFileMode::Commit)
        RemoveStaleWorkingCopy(name);
    return true;
}

bool TRecFile::StartWorkingCopy()
{
    bool busy = false;
    const std::string work = WorkName(FileName);
    const int fd = OpenLocked(work, O_RDWR | O_CREAT, busy);
    if (fd < 0)
        return false;
    struct stat st { };
    RecFileDiskStep();
    bool copied = ftruncate(fd, 0) == 0 && CopyFile(Handle, fd, Size);
    if (copied && fstat(Handle, &st) == 0)
        copied = fchmod(fd, st.st_mode & 07777) == 0;
    if (!copied) {
        unlink(work.c_str());
        close(fd);
        return false;
    }
    original_ = Handle;
    Handle = fd;
    cache_->SetFd(fd);
    working_ = true;
    return true;
}

// Whether the bytes at Position already are these: then a file that is
// only read and rewritten the same needs no working copy.
bool TRecFile::Unchanged(int64_t n, const void *buffer)
{
    if (n == 0)
        return true;
    std::vector<unsigned char> stored(n);
    return cache_->Read(Position, n, stored.data()) && std::memcmp(stored.data(), buffer, n) == 0;
}

bool TRecFile::Reserve(int64_t end)
{
    if (end <= reserved_)
        return true;
    // A working copy takes room in steps, so that a file written front to
    // back asks for it seldom; near a limit, exactly what is needed is
    // tried. A file changed in place takes no more than it needs: a crash
    // must not leave zeros at its end.
    const int64_t step = mode_ == TRecFileMode::Commit ? std::clamp<int64_t>(reserved_ / 4, 1 << 20, 64 << 20) : 0;
    for (const int64_t want : {std::max(end, reserved_ + step), end}) {
        RecFileDiskStep();
        int result = fallocate(Handle, 0, reserved_, want - reserved_);
        if (result != 0 && (errno == EOPNOTSUPP || errno == ENOSYS))
            result = ftruncate(Handle, want);
        if (result == 0) {
            reserved_ = want;
            return true;
        }
    }
    return false;
}

bool TRecFile::Commit()
{
    const std::string work = WorkName(FileName);
    bool done = cache_->Flush();
    if (done) {
        RecFileDiskStep();
        done = ftruncate(Handle, Size) == 0;
    }
    if (done) {
        RecFileDiskStep();
        done = fsync(Handle) == 0;
    }
    if (done) {
        RecFileDiskStep();
        done = rename(work.c_str(), FileName.c_str()) == 0;
    }
    if (!done) {
        unlink(work.c_str());
        return false;
    }
    return SyncFolderOf(FileName);
}

bool TRecFile::RecFileClose()
{
    if (!Opened) {
        Status = RecFileNotOpen;
        return false;
    }
    if (Handle < 0) {
        Status = RecFileBadHandle;
        return false;
    }
    bool done = true;
    if (mode_ == TRecFileMode::Direct) {
        done = cache_->Flush();
        if (done && reserved_ > Size) {
            RecFileDiskStep();
            done = ftruncate(Handle, Size) == 0;
        }
    } else if (working_ && damaged_) {
        // A write failed half way through an operation: what the copy holds
        // may be inconsistent, so the file keeps what it held before.
        unlink(WorkName(FileName).c_str());
        done = false;
    } else if (working_) {
        done = Commit();
    }
    const int fd = Handle;
    Handle = -1;
    done = close(fd) == 0 && done;
    Release();
    Status = done ? RecFileOk : RecFileShortWrite;
    return done;
}

bool TRecFile::RecFileIsOpen()
{
    Status = Opened ? RecFileOk : RecFileBadHandle;
    return Opened;
}

bool TRecFile::RecFileRead(int64_t n, void *buffer)
{
    if (!Opened) {
        Status = RecFileBadHandle;
        return false;
    }
    if (n < 0 || Position + n > Size || !cache_->Read(Position, n, static_cast<unsigned char *>(buffer))) {
        Status = RecFileShortRead;
        return false;
    }
    Position += n;
    Status = RecFileOk;
    return true;
}

bool TRecFile::RecFileWrite(int64_t n, const void *buffer)
{
    if (!Opened) {
        Status = RecFileBadHandle;
        return false;
    }
    // A write the disk refuses fails here, with nothing of it cached. From
    // then on the operation that asked for it is incomplete, and a working
    // copy is no longer committed.
    const int64_t end = Position + n;
    if (n >= 0 && mode_ == TRecFileMode::Commit && !working_ && end <= Size && Unchanged(n, buffer)) {
        Position = end;
        Status = RecFileOk;
        return true;
    }
    if (n < 0 || (mode_ == TRecFileMode::Commit && !working_ && !StartWorkingCopy()) || !Reserve(end)) {
        damaged_ = damaged_ || working_;
        Status = RecFileShortWrite;
        return false;
    }
    // The size first: pages evicted during this write are written up to it.
    Size = std::max(Size, end);
    if (!cache_->Write(Position, n, static_cast<const unsigned char *>(buffer))) {
        damaged_ = true;
        Status = RecFileShortWrite;
        return false;
    }
    Position = end;
    Status = RecFileOk;
    return true;
}

bool TRecFile::RecFileWriteStr(const std::string &text)
{
    unsigned char slot[RecStrSize];
    PutRecStr(slot, text);
    return RecFileWrite(RecStrSize, slot);
}

std::string TRecFile::RecFileReadStr()
{
    unsigned char slot[RecStrSize];
    if (!RecFileRead(RecStrSize, slot))
        return {};
    return GetRecStr(slot);
}

bool TRecFile::RecFileSeek(int64_t pos)
{
    if (!Opened) {
        Status = RecFileBadHandle;
        return false;
    }
    if (pos < 0) {
        Status = RecFileSeekFailed;
        return false;
    }
    Position = pos;
    Status = RecFileOk;
    return true;
}

int64_t TRecFile::RecFileSize()
{
    if (!Opened) {
        Status = RecFileBadHandle;
        return RecFileBadHandle;
    }
    Status = RecFileOk;
    return Size;
}

void PutRecStr(unsigned char *slot, const std::string &text)
{
    const std::string cut = CutUtf8(text, RecStrCapacity);
    PutLE32(slot, static_cast<uint32_t>(cut.size()));
    std::memcpy(slot + 4, cut.data(), cut.size());
    std::memset(slot + 4 + cut.size(), 0, RecStrCapacity - cut.size());
}

std::string GetRecStr(const unsigned char *slot)
{
    const int32_t length = std::clamp(static_cast<int32_t>(GetLE32(slot)), 0, RecStrCapacity);
    std::string text(reinterpret_cast<const char *>(slot + 4), length);
    return IsValidUtf8(text) ? text : DecodeLegacyText(text);
}
