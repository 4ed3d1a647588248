/*
 * Builds the text of directory listings. ReadFolderEntries opens a virtual folder through the file
 * view and turns its filtered entries into TFtpDirEntry records sorted by name. BuildListing
 * renders them through ListLine as Unix-style lines or as bare names, and MachineListLine renders
 * one entry as a line of type, size, modify, perm and unique facts. A link is described by what it
 * points to, and is left out when that lies outside home or is missing. Write permission is
 * computed once per folder from the process credentials, not asked per entry.
 */
#include "server/engine/ftp_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/mask.h"
#include "common/texts.h"
#include "server/engine/ftp_command_line.h"
#include "server/engine/ftp_errors.h"

namespace {

// Owns the DIR and calls closedir when it goes out of scope, which also closes the descriptor that
// fdopendir took over.
class DirHandle {
public:
    explicit DirHandle(DIR *dir) : dir_(dir) { }
    ~DirHandle()
    {
        if (dir_)
            closedir(dir_);
    }
    DirHandle(const DirHandle &) = delete;
    DirHandle &operator=(const DirHandle &) = delete;
    DIR *get() const { return dir_; }

private:
    DIR *dir_;
};

// Whether this process may write an entry of one folder, told from the
// entry's mode as the kernel tells it (a read-only mount, root, owner, groups,
// others), without asking the kernel once per entry of a big folder.
class WriteAccess {
public:
    explicit WriteAccess(int dirFd) : uid_(geteuid()), gid_(getegid())
    {
        struct statvfs fs { };
        readOnlyMount_ = fstatvfs(dirFd, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
        // getgroups(0) asks only for the count; the second call may return fewer groups, or -1
        // (taken as 0), so the vector shrinks to what was filled.
        const int count = getgroups(0, nullptr);
        if (count > 0) {
            groups_.resize(static_cast<size_t>(count));
            groups_.resize(static_cast<size_t>(std::max(getgroups(count, groups_.data()), 0)));
        }
    }

    // The checks follow the kernel's order: a read-only mount refuses everyone, root may write
    // anything else, and an owner gets only the owner bits even when group bits would allow more.
    // Example: mode 0464 owned by this uid gives false.
    bool Writable(const struct stat &st) const
    {
        if (readOnlyMount_)
            return false;
        if (uid_ == 0)
            return true;
        if (st.st_uid == uid_)
            return (st.st_mode & S_IWUSR) != 0;
        if (st.st_gid == gid_ || std::find(groups_.begin(), groups_.end(), st.st_gid) != groups_.end())
            return (st.st_mode & S_IWGRP) != 0;
        return (st.st_mode & S_IWOTH) != 0;
    }

private:
    uid_t uid_;
    gid_t gid_;
    std::vector<gid_t> groups_;
    bool readOnlyMount_ = false;
};

// Fills `entry` from the folder entry `name`; false when it is to be left out.
bool DescribeEntry(const TFtpFileView &view, int dirFd, const WriteAccess &access, const std::string &virtualFolder,
                   const std::string &name, TFtpDirEntry &entry)
{
    struct stat st { };
    // lstat first; a link is then replaced by its target through view.Target, which enforces the
    // home confinement, and a dangling link is dropped because Stat fails.
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;  // vanished since it was read
    if (S_ISLNK(st.st_mode)) {
        try {
            if (!view.Target(VirtualDirectory(virtualFolder) + name).Stat(st))
                return false;
        } catch (const EFtpCtrlSocketException &) {
            return false;  // leads outside the home folder
        }
    }
    entry.Name = name;
    entry.Directory = S_ISDIR(st.st_mode);
    entry.ReadOnly = !access.Writable(st);
    entry.Size = entry.Directory ? 0 : static_cast<int64_t>(st.st_size);
    // Only whole seconds are kept.
    entry.Modified = st.st_mtim.tv_sec;
    entry.Device = st.st_dev;
    entry.Inode = st.st_ino;
    return true;
}

bool IsExecutableName(const std::string &name)
{
    // The extension starts at the last dot and is compared without case: "a.tar.Exe" matches, a
    // name "exe" without a dot does not.
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = UpperAscii(name.substr(dot));
    return ext == ".EXE" || ext == ".COM" || ext == ".BAT";
}

}  // namespace

bool HasWildcards(const std::string &spec)
{
    return spec.find_first_of("*?") != std::string::npos;
}

std::vector<TFtpDirEntry> ReadFolderEntries(const TFtpFileView &view, const std::string &virtualFolder,
                                            const std::string &spec)
{
    TFtpFd folder = view.OpenFolder(virtualFolder);
    if (!folder.Valid())
        throw EFtpCtrlSocketException(std::strerror(errno));
    DirHandle dir(fdopendir(folder.Get()));
    if (!dir.get())
        throw EFtpCtrlSocketException(std::strerror(errno));
    // Released only after fdopendir succeeded; on failure `folder` still closes the descriptor.
    folder.Release();  // closedir closes it
    const int dirFd = dirfd(dir.get());
    const WriteAccess access(dirFd);
    std::vector<TFtpDirEntry> entries;
    // Without wildcards the spec is one name looked up directly, without reading the folder; ".",
    // ".." and temporaries give an empty list.
    if (!HasWildcards(spec)) {
        TFtpDirEntry entry;
        if (spec != "." && spec != ".." && !IsUploadTemporaryName(spec) &&
            DescribeEntry(view, dirFd, access, virtualFolder, spec, entry))
            entries.push_back(std::move(entry));
        return entries;
    }
    const bool atRoot = virtualFolder == "/";
    // errno is reset before each readdir, so a nonzero value after the loop comes from readdir and
    // not from DescribeEntry.
    errno = 0;
    while (const dirent *d = readdir(dir.get())) {
        const std::string name = d->d_name;
        const bool dots = name == "." || name == "..";
        TFtpDirEntry entry;
        // "." and ".." are listed except at the root, where they would point above it.
        if ((!dots || !atRoot) && !IsUploadTemporaryName(name) && MatchFindSpec(spec, name) &&
            DescribeEntry(view, dirFd, access, virtualFolder, name, entry))
            entries.push_back(std::move(entry));
        errno = 0;
    }
    if (errno != 0)
        throw EFtpCtrlSocketException(std::strerror(errno));
    // readdir gives no particular order, so names are sorted by bytes.
    std::sort(entries.begin(), entries.end(),
              [](const TFtpDirEntry &a, const TFtpDirEntry &b) { return a.Name < b.Name; });
    return entries;
}

std::string ListLine(const TFtpDirEntry &entry, int currentYear)
{
    static constexpr std::array<const char *, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Each entry starts as rw for owner, group and others; read-only clears every w, and
    // executable names add every x, so a read-only folder "bin" shows "dr--r--r--".
    std::string mode = "-rw-rw-rw-";
    if (entry.Directory)
        mode[0] = 'd';
    if (entry.ReadOnly)
        mode[2] = mode[5] = mode[8] = '-';
    if (IsExecutableName(entry.Name))
        mode[3] = mode[6] = mode[9] = 'x';
    struct tm local { };
    localtime_r(&entry.Modified, &local);
    char fields[64];
    const int year = local.tm_year + 1900;
    int n = std::snprintf(fields, sizeof fields, "%11lld %s %02d ", static_cast<long long>(entry.Size),
                          months[static_cast<size_t>(local.tm_mon)], local.tm_mday);
    // A date in the current local year shows the time of day, otherwise the year in its place.
    if (year == currentYear)
        std::snprintf(fields + n, sizeof fields - static_cast<size_t>(n), "%02d:%02d ", local.tm_hour, local.tm_min);
    else
        std::snprintf(fields + n, sizeof fields - static_cast<size_t>(n), "%5d ", year);
    std::string line = mode + "   1 ftp      ftp  " + fields;
    return line + PrintableText(entry.Name) + "\r\n";
}

std::string BuildListing(const std::vector<TFtpDirEntry> &entries, TFtpListingStyle style, const std::string &pattern)
{
    const time_t now = time(nullptr);
    struct tm today { };
    localtime_r(&now, &today);
    const int currentYear = today.tm_year + 1900;
    std::string text;
    for (const TFtpDirEntry &entry : entries) {
        const bool dots = entry.Name == "." || entry.Name == "..";
        // Names leaves out "." and ".."; Lines leaves out every name that starts with ".";
        // AllLines keeps all.
        if (style == TFtpListingStyle::Names && !dots)
            text += PrintableText(entry.Name) + "\r\n";
        else if (style == TFtpListingStyle::AllLines || (style == TFtpListingStyle::Lines && entry.Name[0] != '.'))
            text += ListLine(entry, currentYear);
    }
    // An empty result still yields one "<pattern> not found" line, so the listing is never empty.
    if (text.empty())
        text = PrintableText(pattern) + " not found\r\n";
    return text;
}

std::string FtpTimeText(const struct timespec &time)
{
    struct tm utc { };
    if (!gmtime_r(&time.tv_sec, &utc))
        return {};
    char text[96];
    // UTC as YYYYMMDDHHMMSS.mmm, 18 characters; empty when gmtime_r cannot convert the seconds.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d.%03ld", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec, time.tv_nsec / 1000000);
    return text;
}

std::string MachineListLine(const TFtpDirEntry &entry)
{
    std::string line = entry.Directory ? "type=dir;" : "type=file;size=" + std::to_string(entry.Size) + ";";
    const std::string modified = FtpTimeText({entry.Modified, 0});
    if (!modified.empty())
        line += "modify=" + modified.substr(0, 14) + ";";
    // What the file system allows this server; an account's own rules may
    // refuse more.
    line += "perm=" + std::string(entry.Directory ? "el" : "r") +
        (entry.ReadOnly        ? ""
             : entry.Directory ? "cmpfd"
                               : "awfd") +
        ";";
    char unique[48];
    // Device and inode in hex joined by "U", so hard links to one file share the same value.
    std::snprintf(unique, sizeof unique, "%llxU%llx", static_cast<unsigned long long>(entry.Device),
                  static_cast<unsigned long long>(entry.Inode));
    return line + "unique=" + unique + "; " + PrintableText(entry.Name);
}
