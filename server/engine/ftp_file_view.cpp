/*
 * Turns the path text a client sends into virtual paths that never rise above "/", then resolves
 * them to an open folder descriptor plus an entry name beneath the session's home folder
 * descriptor. ResolveBeneath tries a fast path first: openat2 with RESOLVE_BENEATH opens the
 * parent folder and the last part is taken by name. It falls back to WalkBeneath when openat2
 * fails, when a last part must be followed as a link, or when a part looks like an upload
 * temporary. WalkBeneath keeps a stack of folder descriptors and a stack of pending parts, and
 * expands links itself. TFtpFileView::Open canonicalizes the home path and shares one O_PATH
 * descriptor per path across views through a process-wide map.
 */
#include "server/engine/ftp_file_view.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "server/engine/ftp_errors.h"

namespace {

const char *const kNoPermission = "No permission";

// Splits on every "/" and keeps empty parts, which callers skip: "/a//b/" gives "", "a", "", "b",
// "". Looping while start <= size is what yields the trailing empty part, and an empty path yields
// one empty part.
std::vector<std::string> SplitParts(const std::string &path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// An embedded NUL is refused because c_str() would hand the kernel a shorter name than the one
// checked here.
std::string SlashesOnly(const std::string &param)
{
    if (param.find('\0') != std::string::npos)
        throw EFtpCtrlSocketException("Invalid file name");
    std::string path = param;
    for (char &c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

}  // namespace

// Example: current "/a/b/" and param "../c" walk current to [a, b], then ".." pops b and c is
// pushed, giving "/a/c". "/../x" gives "/x" because ".." on an empty stack is ignored.
std::string NormalizeVirtualPath(const std::string &current, const std::string &param)
{
    const std::string path = SlashesOnly(param);
    std::vector<std::string> stack;
    auto walk = [&stack](const std::string &p) {
        for (std::string &part : SplitParts(p)) {
            if (part.empty() || part == ".")
                continue;
            if (part == "..") {
                if (!stack.empty())
                    stack.pop_back();
                continue;
            }
            stack.push_back(std::move(part));
        }
    };
    // An empty param is relative too, so it yields current itself in normalized form.
    if (path.empty() || path[0] != '/')
        walk(current);
    walk(path);
    std::string result;
    for (const std::string &part : stack)
        result += "/" + part;
    return result.empty() ? "/" : result;
}

// Every part except the last is checked, so "/../x" and "./x" are refused while "x/.." is accepted
// and normalizes back to current. A param equal to current is returned as it was given.
std::string NewDirectoryFor(const std::string &current, const std::string &param)
{
    const std::string path = SlashesOnly(param);
    if (path == current)
        return current;
    // Example: current "/a/b/" normalizes to "/a/b", its parent is "/a", and the result is "/a/".
    if (path == "..")
        return VirtualDirectory(VirtualParent(NormalizeVirtualPath(current, "")));
    const std::vector<std::string> parts = SplitParts(path);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == "." || parts[i] == "..")
            throw EFtpCtrlSocketException("Cannot accept relative path using dot notation");
    }
    return VirtualDirectory(NormalizeVirtualPath(current, path));
}

std::string VirtualDirectory(const std::string &virtualPath)
{
    if (!virtualPath.empty() && virtualPath.back() == '/')
        return virtualPath;
    return virtualPath + "/";
}

// A path without any slash also gives "/".
std::string VirtualParent(const std::string &virtualPath)
{
    const size_t slash = virtualPath.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return virtualPath.substr(0, slash);
}

std::string VirtualName(const std::string &virtualPath)
{
    const size_t slash = virtualPath.find_last_of('/');
    return slash == std::string::npos ? virtualPath : virtualPath.substr(slash + 1);
}

bool IsUploadTemporaryName(const std::string &name)
{
    static const std::string prefix = ".upload-";
    static const std::string suffix = ".part";
    // The size check keeps prefix and suffix from overlapping, so ".upload-.part" is the shortest
    // name that matches.
    return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TFtpFd::~TFtpFd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

TFtpFd &TFtpFd::operator=(TFtpFd &&other) noexcept
{
    // Without this check, self-assignment would close the descriptor and then keep its now-closed
    // number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

// Hands the descriptor to the caller, who must close it; this object then closes nothing.
int TFtpFd::Release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool TFtpEntryRef::Stat(struct stat &st) const
{
    // A resolution error is reported through errno without any system call.
    if (Error != 0) {
        errno = Error;
        return false;
    }
    if (Name.empty())
        return fstat(Folder.Get(), &st) == 0;
    return fstatat(Folder.Get(), Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int TFtpEntryRef::Open(int flags, mode_t mode) const
{
    if (Error != 0) {
        errno = Error;
        return -1;
    }
    // An empty Name opens "." relative to the folder, which reopens the folder with real access
    // flags in place of its O_PATH descriptor.
    return openat(Folder.Get(), Name.empty() ? "." : Name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

namespace {

// Caps the links expanded in one walk, so that link loops end in "No permission".
constexpr int kMaxLinks = 40;

// Open the folder part of a path with the kernel's own confinement; an
// invalid descriptor when the kernel lacks openat2(2) or refuses the way
// (an absolute link, a rename race), so that the walk below decides.
TFtpFd OpenFolderBeneath(int homeFd, const std::string &relative)
{
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    // RESOLVE_BENEATH makes the kernel refuse any step that leaves homeFd (a "..", an absolute
    // link), and RESOLVE_NO_MAGICLINKS refuses the /proc kind of links. `relative` carries no
    // leading slash.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, homeFd, relative.c_str(), &how, sizeof how);
    return TFtpFd(fd < 0 ? -1 : static_cast<int>(fd));
}

std::string ReadLinkAt(int fd)
{
    std::string target(PATH_MAX, '\0');
    // An empty name with an O_PATH descriptor of a link reads that link itself. A result that
    // fills the whole buffer may be cut short, so it is refused.
    const ssize_t n = readlinkat(fd, "", target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size())
        throw EFtpCtrlSocketException(kNoPermission);
    target.resize(static_cast<size_t>(n));
    return target;
}

// The folder-by-folder walk: every part is opened beneath the descriptor
// of the folder before it, links are read and resolved here (never by the
// kernel), and ".." pops back to a folder already held, so the walk cannot
// leave the home folder whatever happens to the tree meanwhile.
TFtpEntryRef WalkBeneath(int homeFd, const std::string &homePath, const std::string &virtualPath, bool followLast)
{
    std::vector<TFtpFd> folders;
    // The bottom of the stack is a duplicate of home that is never popped, so ".." while at home
    // stays at home.
    folders.emplace_back(fcntl(homeFd, F_DUPFD_CLOEXEC, 0));
    if (!folders.back().Valid())
        throw EFtpCtrlSocketException(std::strerror(errno));
    std::vector<std::string> pending;  // parts still to walk, the next one last
    auto push = [&pending](const std::string &path) {
        std::vector<std::string> parts = SplitParts(path);
        // Parts are pushed in reverse, so the next one to walk sits at the back. A link target
        // pushed later is walked before the rest of the path that led to it.
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
    };
    push(virtualPath);
    int links = 0;
    TFtpEntryRef result;
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (folders.size() > 1)
                folders.pop_back();
            continue;
        }
        if (IsUploadTemporaryName(part))
            throw EFtpCtrlSocketException(kNoPermission);
        // The current part counts as last when every remaining part is empty or "."; a pending
        // ".." keeps it from being last.
        const bool last =
            std::none_of(pending.begin(), pending.end(), [](const std::string &p) { return !p.empty() && p != "."; });
        if (last && !followLast) {
            result.Name = part;
            break;
        }
        // O_NOFOLLOW with O_PATH opens a link itself, so fstat below sees S_ISLNK rather than the
        // target.
        TFtpFd fd(openat(folders.back().Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st { };
        if (!fd.Valid() || fstat(fd.Get(), &st) != 0) {
            // A missing last part becomes a name to create. A missing folder on the way, or any
            // other failure, is stored as Error with the errno of openat or fstat.
            if (errno == ENOENT && last) {
                result.Name = part;
                break;
            }
            result.Error = errno;
            return result;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks)
                throw EFtpCtrlSocketException(kNoPermission);
            const std::string target = ReadLinkAt(fd.Get());
            if (!target.empty() && target[0] == '/') {
                // Absolute targets are followed only into the home folder.
                if (target != homePath && target.compare(0, homePath.size() + 1, homePath + "/") != 0)
                    throw EFtpCtrlSocketException(kNoPermission);
                // Example: with homePath "/srv/ftp", the target "/srv/ftp/pub/x" resets the stack
                // to home and walks "/pub/x". "/srv/ftpx" is refused because the compared prefix
                // includes the slash.
                folders.resize(1);
                push(target.substr(homePath.size()));
            } else {
                // A relative target is walked from the folder that holds the link, which is the
                // top of the stack.
                push(target);
            }
            continue;
        }
        if (last) {
            result.Name = part;
            break;
        }
        if (!S_ISDIR(st.st_mode)) {
            result.Error = ENOTDIR;
            return result;
        }
        folders.push_back(std::move(fd));
    }
    // Reached by a break with Name set, or when all parts are used up; the latter leaves Name
    // empty, meaning the folder itself (for example "/").
    result.Folder = std::move(folders.back());
    return result;
}

}  // namespace

TFtpEntryRef ResolveBeneath(int homeFd, const std::string &homePath, const std::string &virtualPath, bool followLast)
{
    // The path is normalized first, so ".." can reach the walk only through link targets.
    const std::string path = NormalizeVirtualPath("/", virtualPath);
    const std::string name = VirtualName(path);
    // Any part beginning with ".upload-" sends the path to the walk, which throws only for full
    // temporary names.
    if (!IsUploadTemporaryName(name) && path.find("/.upload-") == std::string::npos) {
        // The usual case in two calls: the folder part by the kernel, the
        // last part here, unless it is a link to follow.
        const std::string folder = VirtualParent(path);
        TFtpFd fd =
            folder == "/" ? TFtpFd(fcntl(homeFd, F_DUPFD_CLOEXEC, 0)) : OpenFolderBeneath(homeFd, folder.substr(1));
        struct stat st { };
        // The fast result is used when the folder opened and the last part is the root, is not to
        // be followed, cannot be stat'ed, or is not a link; a link to follow goes to the walk.
        if (fd.Valid() &&
            (name.empty() || !followLast || fstatat(fd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
             !S_ISLNK(st.st_mode))) {
            TFtpEntryRef result;
            result.Folder = std::move(fd);
            result.Name = name;
            return result;
        }
    }
    return WalkBeneath(homeFd, homePath, path, followLast);
}

namespace {

// The sessions of one home folder share one descriptor of it, as long as the
// path still names that folder: 10,000 sessions need 10,000 descriptors, not
// 20,000. Null when the folder cannot be opened.
std::shared_ptr<const TFtpFd> SharedFolderDescriptor(const std::string &path)
{
    static std::mutex mutex;
    // Holds weak pointers only, so the map keeps no descriptor alive; the last view that lets a
    // descriptor go closes it.
    static std::map<std::string, std::weak_ptr<const TFtpFd>> shared;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto it = shared.find(path);
    if (it != shared.end()) {
        if (std::shared_ptr<const TFtpFd> fd = it->second.lock()) {
            struct stat now { };
            struct stat held { };
            // A held descriptor is reused only while the path still gives its device and inode.
            // After a rename or replacement a new one is opened, and views that still hold the old
            // one keep it.
            if (stat(path.c_str(), &now) == 0 && fstat(fd->Get(), &held) == 0 && now.st_dev == held.st_dev &&
                now.st_ino == held.st_ino)
                return fd;
        }
    }
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto opened = std::make_shared<const TFtpFd>(fd);
    // Expired entries are pruned on every new open, so paths whose sessions are gone do not pile
    // up.
    std::erase_if(shared, [](const auto &entry) { return entry.second.expired(); });
    shared[path] = opened;
    return opened;
}

}  // namespace

TFtpFileView TFtpFileView::Open(const std::string &homeDirectory)
{
    TFtpFileView view;
    char resolved[PATH_MAX];
    // realpath gives one spelling per folder, so different spellings of the same home share a
    // descriptor.
    if (homeDirectory.empty() || !realpath(homeDirectory.c_str(), resolved))
        return view;
    view.home_ = SharedFolderDescriptor(resolved);
    // root_ is set only with a descriptor, so an invalid view has Root() "".
    if (view.home_)
        view.root_ = resolved;
    return view;
}

std::string TFtpFileView::LocalPath(const std::string &virtualPath) const
{
    if (virtualPath == "/")
        return root_;
    // A root of "/" would give a double slash: with root "/srv/ftp", "/pub" gives "/srv/ftp/pub",
    // and with root "/" it stays "/pub".
    return (root_ == "/" ? "" : root_) + virtualPath;
}

TFtpEntryRef TFtpFileView::Target(const std::string &virtualPath) const
{
    if (!home_)
        throw EFtpCtrlSocketException(kNoPermission);
    return ResolveBeneath(home_->Get(), root_, virtualPath, true);
}

TFtpEntryRef TFtpFileView::Entry(const std::string &virtualPath) const
{
    // Any spelling that normalizes to "/", such as "/.." or "", is refused.
    if (!home_ || NormalizeVirtualPath("/", virtualPath) == "/")
        throw EFtpCtrlSocketException(kNoPermission);
    return ResolveBeneath(home_->Get(), root_, virtualPath, false);
}

TFtpFd TFtpFileView::OpenFolder(const std::string &virtualPath) const
{
    const TFtpEntryRef ref = Target(virtualPath);
    // O_DIRECTORY makes a non-folder fail; a resolution Error surfaces as -1 with that errno.
    return TFtpFd(ref.Open(O_RDONLY | O_DIRECTORY));
}
