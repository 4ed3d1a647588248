/*
 * Carries out local file operations for the pane: copying files and folder trees, renaming,
 * deleting, creating folders, launching files and totalling a selection. A single file is copied
 * under a temporary name in the target folder and then renamed into place, so a failed copy never
 * leaves a half-written target. CopyTree walks a scan of the source and calls CopyFile for each
 * file, and CopySelection calls CopyTree for each selected row. Beeps and launching go through
 * AppServices.
 */
#include "client/local/local_ops.h"

#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/find.h"
#include "common/paths.h"
#include "common/platform/services.h"
#include "common/recursion_scan.h"
#include "common/texts.h"

namespace {

// Buffer size for the read-write fallback, 128 KiB.
constexpr size_t kBlock = 131072;

QString Text(const std::string &s)
{
    return QString::fromStdString(s);
}

// The real path of path, also when its last parts do not exist yet: the
// longest existing prefix is resolved and the rest appended.
std::string ResolvedPath(const std::string &path)
{
    // For "/a/b/new/x" where only "/a/b" exists, the loop strips "x", then "new", resolves "/a/b"
    // to its real path R, and returns R + "/new/x".
    std::string head = RemoveBackslash(AbsolutePath(path));
    std::string tail;
    while (true) {
        char buffer[PATH_MAX];
        if (::realpath(head.c_str(), buffer) != nullptr)
            return RemoveBackslash(AddBackslash(buffer) + tail);
        // Nothing resolved all the way up, so the plain absolute path is returned.
        if (IsDriveRoot(head) || head.empty())
            return RemoveBackslash(AbsolutePath(path));
        const std::string name = ExtractFileName(head);
        tail = tail.empty() ? name : name + "/" + tail;
        head = RemoveBackslash(ExtractFilePath(head));
    }
}

bool IsSameOrBelow(const std::string &path, const std::string &folder)
{
    // The trailing slash keeps "/a/bc" from counting as below "/a/b".
    return path == folder || path.starts_with(AddBackslash(folder));
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) { }
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    // Closes now so that a failing close (lost data) can be seen.
    bool Close()
    {
        // fd_ is cleared first so the destructor never closes the same descriptor twice.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop cannot spin forever.
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Copies everything that is left in `in` to `out`: first in the kernel where
// both files allow it, then block by block until a read returns 0, so short
// reads (pipes, network and FUSE file systems) never end the copy early.
bool CopyData(int in, int out, std::string &error)
{
    while (true) {
        // With null offsets the kernel uses and advances both file offsets, so the read loop below
        // resumes exactly where this stopped; each call copies at most 1 GiB.
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (copied > 0)
            continue;
        if (copied < 0 && errno == EINTR)
            continue;
        break;  // end of data, or not supported here: the loop below finishes
    }
    std::vector<char> buffer(kBlock);
    while (true) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = std::string("Cannot read file: ") + std::strerror(errno);
            return false;
        }
        if (!WriteAll(out, buffer.data(), static_cast<size_t>(got))) {
            error = std::string("Cannot write file: ") + std::strerror(errno);
            return false;
        }
    }
}

std::string TemporaryName(const std::string &dest)
{
    // The temporary is a hidden file in the target's own folder, so the later rename stays on one
    // file system; "/d/f.txt" in process 42 gives "/d/.f.txt.ambl-part-42".
    return ExtractFilePath(dest) + "." + ExtractFileName(dest) + ".ambl-part-" + std::to_string(::getpid());
}

// A name of one entry of a folder; unlike a peer's name, a local one may
// hold "\\".
bool IsEntryName(const std::string &name)
{
    // Empty, "." and ".." would name the folder itself or its parent, and a "/" would reach into
    // another folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
        name.find('\0') == std::string::npos;
}

void Beep()
{
    AppServices().Beep();
}

// Recreates the link at source as a link at dest, or the named pipe as a
// pipe; false when dest exists or cannot be made.
bool RecreateSpecial(const std::string &source, const struct stat &info, const std::string &dest)
{
    if (S_ISLNK(info.st_mode)) {
        // A link's st_size is the length of its target, with PATH_MAX used when it is zero. The
        // extra byte holds the terminator that readlink does not write.
        std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const ssize_t length = ::readlink(source.c_str(), target.data(), target.size() - 1);
        if (length < 0)
            return false;
        target[static_cast<size_t>(length)] = '\0';
        return ::symlink(target.data(), dest.c_str()) == 0;
    }
    if (S_ISFIFO(info.st_mode))
        return ::mkfifo(dest.c_str(), info.st_mode & 0777) == 0;
    return false;  // sockets and devices are not copied
}

}  // namespace

bool CopyFile(const std::string &source, const std::string &dest, std::string &error)
{
    std::string target = AbsolutePath(dest);
    struct stat targetInfo { };
    const bool targetExists = ::stat(target.c_str(), &targetInfo) == 0;
    // Copying onto an existing folder keeps the source's name: /s/a.txt onto folder /t gives
    // /t/a.txt.
    if (targetExists && S_ISDIR(targetInfo.st_mode)) {
        target = AddBackslash(target) + ExtractFileName(RemoveBackslash(source));
    }
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sourceInfo { };
    // fstat on the opened descriptor checks the very file that will be read.
    if (in.get() < 0 || ::fstat(in.get(), &sourceInfo) != 0 || S_ISDIR(sourceInfo.st_mode)) {
        error = "Cannot open file " + source;
        return false;
    }
    struct stat existing { };
    // The same device and inode means target and source are one file, whatever the two paths look
    // like.
    if (::stat(target.c_str(), &existing) == 0 && existing.st_dev == sourceInfo.st_dev &&
        existing.st_ino == sourceInfo.st_ino) {
        error = "Cannot copy a file onto itself: " + source;
        return false;
    }
    const std::string part = TemporaryName(target);
    // The temporary gets the source's permission bits.
    Fd out(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, sourceInfo.st_mode & 0777));
    if (out.get() < 0) {
        error = "Cannot create file " + target;
        return false;
    }
    const bool copied = CopyData(in.get(), out.get(), error);
    // Close is checked because a deferred write error may only show up there.
    const bool closed = out.Close();
    if (copied && !closed)
        error = std::string("Cannot write file: ") + std::strerror(errno);
    // Any failure removes the temporary. The first error message set is kept; the rename message
    // applies only when both copy and close succeeded.
    if (!copied || !closed || ::rename(part.c_str(), target.c_str()) != 0) {
        if (copied && closed)
            error = "Cannot create file " + target;
        ::unlink(part.c_str());
        return false;
    }
    return true;
}

CopyTreeResult CopyTree(const std::string &source, const std::string &target)
{
    struct stat sourceInfo { };
    const bool isFolder = ::stat(source.c_str(), &sourceInfo) == 0 && S_ISDIR(sourceInfo.st_mode);
    // A folder copied into itself or into one of its subfolders would keep finding its own new
    // copies. Both paths are resolved first, so links and targets that do not exist yet compare
    // correctly.
    if (isFolder && IsSameOrBelow(ResolvedPath(target), ResolvedPath(source))) {
        Beep();
        return CopyTreeResult::Refused;
    }
    const std::string root = AddBackslash(target);
    // When the target root cannot be made, nothing is copied.
    if (!EnsureDirectory(root)) {
        Beep();
        return CopyTreeResult::Refused;
    }
    // For a folder, its entries are scanned through a wildcard below it; a single file is its own
    // spec.
    const std::string spec = isFolder ? AddBackslash(source) + "*.*" : source;
    TRecursionScan scan;
    ScanTreeStart(spec, scan);
    scan.FollowLinks = false;  // inside the copied folder links stay links
    bool handled = false;
    std::string destination = root;
    std::string error;
    while (ScanTreeNext(scan)) {
        // Set for any scanned item, so Copied is reported even when every item failed and only
        // beeped.
        handled = true;
        const bool folderItem = (scan.Attr & faDirectory) != 0;
        struct stat info { };
        // Inside a copied folder, what is not a plain file or folder (links
        // above all) is recreated as it is instead of being read.
        if (isFolder && ::lstat(RemoveBackslash(scan.FullName).c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
            !S_ISDIR(info.st_mode)) {
            const std::string itemFolder = ExtractFilePath(RemoveBackslash(scan.RelName));
            if (!RecreateSpecial(RemoveBackslash(scan.FullName), info,
                                 root + itemFolder + ExtractFileName(RemoveBackslash(scan.RelName))))
                Beep();
            continue;
        }
        if (folderItem) {
            destination = root + AddBackslash(scan.RelName);
            if (!EnsureDirectory(destination))
                Beep();
        } else {
            // A file goes to its relative folder; when that folder exists, CopyFile appends the
            // file name.
            destination = root + ExtractFilePath(scan.RelName);
            if (!CopyFile(scan.FullName, destination, error))
                Beep();
        }
    }
    return handled ? CopyTreeResult::Copied : CopyTreeResult::Nothing;
}

bool CopySelection(const std::string &current, const std::vector<TLocalRow> &rows, const std::string &target,
                   bool sound, const CopyMessageSink &showMessage)
{
    showMessage(QStringLiteral("正在拷贝文件"));
    for (const TLocalRow &row : rows) {
        CopyTreeResult result;
        if (row.Folder) {
            showMessage(QStringLiteral("正在拷贝子目录 \"%1\" 内的所有文件").arg(Text(row.Name)));
            // A folder row is copied into target/name, and a file row into target itself, keeping
            // its name.
            result = CopyTree(current + row.Name, AddBackslash(target) + row.Name);
        } else {
            showMessage(QStringLiteral("正在拷文件 \"%1\"").arg(Text(row.Name)));
            result = CopyTree(current + row.Name, AddBackslash(target));
        }
        // Refused stops the rest of the selection; rows already copied stay in place.
        if (result == CopyTreeResult::Refused)
            return false;
        if (sound)
            Beep();
    }
    showMessage(QStringLiteral("拷贝完成！"));
    return true;
}

bool RenameLocalEntry(const std::string &folder, const std::string &oldName, const std::string &newName)
{
    if (!IsEntryName(newName) || !IsEntryName(oldName))
        return false;
    const std::string from = folder + oldName;
    const std::string to = folder + newName;
    // RENAME_NOREPLACE makes the kernel refuse an existing target in the same step as the rename.
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the flag or the call is unsupported; any other error is a real
    // failure.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot refuse an existing target itself.
    struct stat info { };
    // Any lstat outcome other than ENOENT, including an existing link, refuses the rename.
    if (::lstat(to.c_str(), &info) == 0 || errno != ENOENT)
        return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void DeleteRows(const std::string &folder, const std::vector<TLocalRow> &rows, bool sound)
{
    for (const TLocalRow &row : rows) {
        const std::string path = folder + row.Name;
        if (row.Folder) {
            struct stat info { };
            // A folder row that is a symlink is removed as a link, leaving its target untouched.
            if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
                ::unlink(path.c_str());
            else
                ::rmdir(path.c_str());  // only an empty folder goes; a full one stays, as intended
            continue;
        }
        DeleteFileSpec(path);
        // The sound plays once per deleted file; folder rows never beep.
        if (sound)
            Beep();
    }
}

bool CreateLocalFolder(const std::string &current, const std::string &typed)
{
    if (typed.empty())
        return false;
    // An absolute typed path is used as it is; otherwise it is joined to current, which is
    // expected to end with "/".
    return EnsureDirectory(typed[0] == '/' ? typed : current + typed);
}

bool HasAttr(const std::string &path, int32_t attr)
{
    int32_t found = 0;
    // Every bit of attr must be set, so attr 0 is true whenever the attributes can be read.
    return GetFileAttr(path, found) && (found & attr) == attr;
}

bool ExecuteFile(const std::string &file, const std::string &params, const std::string &dir)
{
    struct stat info { };
    // Only an executable regular file is started directly, with its split parameters and working
    // folder. Anything else opens with the desktop's program, and params and dir go unused.
    const bool program = ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(file.c_str(), X_OK) == 0;
    if (program)
        return AppServices().StartProgram(Text(file), QProcess::splitCommand(Text(params)), Text(dir));
    return AppServices().OpenWithDefaultProgram(Text(file));
}

bool OpenExplorer(const std::string &dir)
{
    return AppServices().OpenWithDefaultProgram(Text(dir));
}

TSelectionTotal SelectionTotal(const std::vector<TLocalRow> &rows)
{
    constexpr qsizetype kListLimit = 1024;
    TSelectionTotal total;
    QByteArray names;
    for (const TLocalRow &row : rows) {
        // Folders add neither size nor count.
        if (row.Folder)
            continue;
        total.Total += row.Size;
        ++total.Count;
        const QByteArray entry = "\"" + QByteArray::fromStdString(row.Name) + "\"; ";
        // Each entry is prepended, so later rows appear first. An entry that would push the list
        // past 1024 bytes, keeping two bytes spare, is left out, though a later shorter one may
        // still fit. At 1000 bytes, "\"a.txt\"; " (9 bytes) fits because 1011 ≤ 1024.
        if (names.size() + entry.size() + 2 <= kListLimit)
            names.prepend(entry);
    }
    total.Names = QString::fromUtf8(names);
    return total;
}

QString SelectionTotalText(const TSelectionTotal &total)
{
    // Count, size text and names, followed by two "..." lines, all separated by CR LF.
    return QStringLiteral("选中了:%1个，它们的总和是：%2\r\n%3\r\n...\r\n...")
        .arg(total.Count)
        .arg(Text(SizeText(total.Total)), total.Names);
}
