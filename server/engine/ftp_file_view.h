#pragma once
#include <string>

// A session's view of the local disk: its home folder is the root "/" of
// every path the client sends or sees, like a chroot.
//
// Virtual paths use "/" ("\" from a client is read as "/" too), start at
// the root and never rise above it. They are mapped to local paths below
// the home folder, and a symbolic link whose target lies outside the home
// folder is not followed: such a path raises EFtpCtrlSocketException
// "No permission".

// The virtual path that a parameter names from the directory `current`
// (itself a virtual directory): absolute parameters start at the root,
// relative ones at `current`; "." parts are dropped and ".." goes up but
// never above the root. The result has no "/" at the end, except "/".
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

class TFtpFileView {
public:
    // `root`: the canonical (symbolic-link free) local path of the home folder.
    explicit TFtpFileView(std::string root);

    // The canonical local path of a home folder; empty when it cannot be resolved.
    static std::string CanonicalRoot(const std::string &homeDirectory);

    const std::string &Root() const { return root_; }
    // Whether a canonical local path is the root or below it.
    bool Contains(const std::string &canonicalPath) const;

    // The local path that a virtual path leads to, symbolic links followed
    // (each must stay inside). A missing last part is allowed (a file to create).
    std::string TargetPath(const std::string &virtualPath) const;
    // The local path of the entry itself: links in the folders above it are
    // followed, the last part is not (DELE, RNFR, RNTO, MKD, RMD act on a link
    // itself). The root cannot be named as an entry.
    std::string EntryPath(const std::string &virtualPath) const;

private:
    std::string root_;
    std::string LocalPath(const std::string &virtualPath) const;
    std::string CanonicalParentJoin(const std::string &local) const;
};
