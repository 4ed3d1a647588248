#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>

// A session's view of the local disk: its home folder is the root "/" of
// every path the client sends or sees, like a chroot.
//
// Virtual paths use "/" ("\" from a client is read as "/" too), start at
// the root and never rise above it. They are resolved beneath an open
// descriptor of the home folder at the moment a command uses them, one
// folder descriptor after the other: renaming folders meanwhile can never
// lead a session outside its home. A symbolic link whose target lies
// outside the home folder is not followed: such a path raises
// EFtpCtrlSocketException "No permission". The server's own upload
// temporaries cannot be named at all.

// The virtual path that a parameter names from the directory `current`
// (itself a virtual directory): absolute parameters start at the root,
// relative ones at `current`; "." parts are dropped and ".." goes up but
// never above the root. The result has no "/" at the end, except "/".
// Pure text work, no file system access.
std::string NormalizeVirtualPath(const std::string &current, const std::string &param);

// The directory that CWD moves to from `current`: exactly ".." is the
// parent; "." or ".." in front of a further part is refused with
// "Cannot accept relative path using dot notation". The result starts and
// ends with "/".
std::string NewDirectoryFor(const std::string &current, const std::string &param);

// "/a/b" -> "/a/b/"; "/" stays.
std::string VirtualDirectory(const std::string &virtualPath);
// "/a/b" -> "/a"; "/a" -> "/"; "/" stays.
std::string VirtualParent(const std::string &virtualPath);
// "/a/b" -> "b"; "/" -> "".
std::string VirtualName(const std::string &virtualPath);

// Names of the server's upload temporaries (".upload-*.part"), which no
// command may reach and no listing shows.
bool IsUploadTemporaryName(const std::string &name);

// An open descriptor that closes itself.
class TFtpFd {
public:
    TFtpFd() = default;
    explicit TFtpFd(int fd) : fd_(fd) { }
    ~TFtpFd();
    TFtpFd(TFtpFd &&other) noexcept : fd_(other.Release()) { }
    TFtpFd &operator=(TFtpFd &&other) noexcept;
    TFtpFd(const TFtpFd &) = delete;
    TFtpFd &operator=(const TFtpFd &) = delete;
    int Get() const { return fd_; }
    int Release();
    bool Valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Where a virtual path leads: an open folder and the entry's name in it.
struct TFtpEntryRef {
    TFtpFd Folder;  // the folder holding the entry; invalid when Error is set
    std::string Name;  // empty: the folder itself (the home folder as "/")
    int Error = 0;  // errno when a folder on the way is missing or no folder

    // lstat of the entry; false with errno set.
    bool Stat(struct stat &st) const;
    // openat of the entry with O_NOFOLLOW | O_CLOEXEC added: a link put in
    // its place meanwhile is refused. -1 with errno set.
    int Open(int flags, mode_t mode = 0) const;
};

// Resolves `virtualPath` beneath the folder `homeFd`. `homePath` is the
// canonical local path of that folder, used only to read absolute link
// targets that point into it. With followLast, a last part that is a
// symbolic link is followed; otherwise it is the entry itself. A missing
// last part is no error (a file to create). Throws EFtpCtrlSocketException
// "No permission" for any way outside the home folder.
TFtpEntryRef ResolveBeneath(int homeFd, const std::string &homePath, const std::string &virtualPath, bool followLast);

class TFtpFileView {
public:
    // A view that resolves nothing (before login).
    TFtpFileView() = default;
    // A view of the home folder; Valid() is false when it cannot be opened.
    static TFtpFileView Open(const std::string &homeDirectory);

    bool Valid() const { return home_ != nullptr; }
    // The canonical local path of the home folder ("" when not valid).
    const std::string &Root() const { return root_; }
    // The local path of a virtual path as text, for the application's
    // events and log; the engine itself never opens it.
    std::string LocalPath(const std::string &virtualPath) const;

    // The entry a virtual path leads to, links followed (each must stay inside).
    TFtpEntryRef Target(const std::string &virtualPath) const;
    // The entry itself: links in the folders above it are followed, the last
    // part is not (DELE, RNFR, RNTO, MKD, RMD act on a link itself). The
    // root cannot be named as an entry.
    TFtpEntryRef Entry(const std::string &virtualPath) const;
    // An open folder (for reading its entries); -1 with errno set.
    TFtpFd OpenFolder(const std::string &virtualPath) const;

private:
    std::shared_ptr<const TFtpFd> home_;
    std::string root_;
};
