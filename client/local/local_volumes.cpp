/*
 * Builds the top-level entries of the local tree from the kernel mount table. ReadMountTable
 * splits each line into device, mount point and file system type; VolumesOf filters and classifies
 * those entries using label and removable lookups passed in by the caller. SystemVolumes puts "/"
 * and the home folder first and passes the real lookups, which read the udev label links under
 * /dev/disk/by-label and the removable flags under /sys/class/block. Octal escapes are decoded
 * while the table is read, so every later comparison works on plain paths.
 */
#include "client/local/local_volumes.h"

#include <QDir>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

#include "common/paths.h"

namespace {

// Decodes three-digit octal escapes, so "/mnt/my\040disk" becomes "/mnt/my disk"; a backslash not
// followed by three octal digits is copied as it is.
std::string Unescape(const std::string &field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 &&
                std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(static_cast<char>(std::strtol(digits.c_str(), nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

bool IsBelowOrAt(const std::string &path, const std::string &folder)
{
    // Matches the folder itself or anything under it, but not a sibling that shares the prefix:
    // "/sys" covers "/sys/kernel" but not "/system".
    return path == folder || path.starts_with(folder + "/");
}

bool IsHiddenMountPoint(const std::string &point)
{
    // These points and everything mounted below them are left out of the tree.
    static const char *const hidden[] = {"/boot", "/snap", "/var/snap", "/var/lib/snapd",
                                         "/proc", "/sys",  "/dev",      "/run/user"};
    for (const char *folder : hidden) {
        if (IsBelowOrAt(point, folder))
            return true;
    }
    return false;
}

// The volume label of each device, as the udev links in /dev/disk/by-label
// give it (the link names escape a blank as "\x20").
QString LabelOfDevice(const std::string &device)
{
    static const std::string folder = "/dev/disk/by-label/";
    char wanted[PATH_MAX];
    // Both the device and each link are resolved with realpath, so a device named through any link
    // still matches the link whose target is the same node.
    if (::realpath(device.c_str(), wanted) == nullptr)
        return {};
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return {};
    QString label;
    while (const dirent *entry = ::readdir(dir)) {
        char target[PATH_MAX];
        const std::string link = folder + entry->d_name;
        if (entry->d_name[0] == '.' || ::realpath(link.c_str(), target) == nullptr || std::string(target) != wanted)
            continue;
        std::string name = entry->d_name;
        // Each "\xHH" is replaced by the byte with hex value HH, so "My\x20Disk" becomes "My
        // Disk"; the search resumes one past the inserted byte.
        for (size_t at = name.find("\\x"); at != std::string::npos && at + 4 <= name.size();
             at = name.find("\\x", at + 1))
            name.replace(at, 4, 1, static_cast<char>(std::strtol(name.substr(at + 2, 2).c_str(), nullptr, 16)));
        label = QString::fromStdString(name);
        // The first matching link wins; an unreadable folder or no match gives an empty label,
        // which VolumesOf replaces with the folder name.
        break;
    }
    ::closedir(dir);
    return label;
}

bool IsRemovableDevice(const std::string &device)
{
    char real[PATH_MAX];
    if (!device.starts_with("/dev/") || ::realpath(device.c_str(), real) == nullptr)
        return false;
    const std::string name = ExtractFileName(real);
    // A partition's folder in /sys/class/block lies inside its disk's folder.
    for (const std::string &sys :
         {"/sys/class/block/" + name + "/removable", "/sys/class/block/" + name + "/../removable"}) {
        std::ifstream in(sys);
        char flag = '0';
        if (in >> flag)
            return flag == '1';
    }
    return false;
}

}  // namespace

std::vector<TMountEntry> ReadMountTable(const std::string &file)
{
    std::vector<TMountEntry> mounts;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        TMountEntry entry;
        // Lines with fewer than three fields are skipped; further fields, such as the mount
        // options, are ignored.
        if (fields >> entry.Device >> entry.MountPoint >> entry.FileSystem) {
            entry.Device = Unescape(entry.Device);
            entry.MountPoint = Unescape(entry.MountPoint);
            mounts.push_back(std::move(entry));
        }
    }
    return mounts;
}

bool IsNetworkFileSystem(const std::string &type)
{
    static const std::set<std::string> network = {
        "nfs",         "nfs4",        "cifs",           "smb3",           "smbfs",     "ncpfs",
        "afs",         "9p",          "ceph",           "glusterfs",      "davfs",     "fuse.sshfs",
        "fuse.davfs2", "fuse.rclone", "fuse.curlftpfs", "fuse.glusterfs", "fuse.s3fs", "lustre",
        "gfs2",        "ocfs2"};
    return network.contains(type);
}

std::vector<TVolume> VolumesOf(const std::vector<TMountEntry> &mounts, const std::string &home,
                               const std::function<QString(const std::string &)> &labels,
                               const std::function<bool(const std::string &)> &removableDevice)
{
    std::vector<TVolume> volumes;
    const std::string homeFolder = RemoveBackslash(home);
    for (const TMountEntry &mount : mounts) {
        const std::string point = RemoveBackslash(mount.MountPoint);
        const bool network = IsNetworkFileSystem(mount.FileSystem);
        // Loop devices count as neither block nor network, so they are dropped.
        const bool block = mount.Device.starts_with("/dev/") && !mount.Device.starts_with("/dev/loop");
        // Only absolute mount points that are block devices or network file systems go on.
        if (point.empty() || point[0] != '/' || (!network && !block))
            continue;
        // A later mount on the same point hides the earlier one.
        std::erase_if(volumes, [&](const TVolume &v) { return RemoveBackslash(v.Path) == point; });
        if (IsDriveRoot(point) || point == homeFolder || IsHiddenMountPoint(point))
            continue;
        TVolume volume;
        volume.Path = AddBackslash(point);
        // Network is tested first, so removableDevice is called only for block devices.
        volume.Type = network ? TVolume::Network : removableDevice(mount.Device) ? TVolume::Removable : TVolume::Fixed;
        // Network mounts get no label lookup; an empty label falls back to the mount point's last
        // name, so "/media/usb" is shown as "usb".
        volume.Label = network ? QString() : labels(mount.Device);
        if (volume.Label.isEmpty())
            volume.Label = QString::fromStdString(ExtractFileName(point));
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

std::vector<TVolume> SystemVolumes()
{
    std::vector<TVolume> volumes;
    // The home path keeps a trailing "/" to match the form of TVolume::Path.
    const std::string home = AddBackslash(QDir::homePath().toStdString());
    volumes.push_back({"/", QStringLiteral("/"), TVolume::Root});
    // When the home folder is "/" itself, only the root entry is added.
    if (!IsDriveRoot(home))
        volumes.push_back({home, QString::fromStdString(ExtractFileName(RemoveBackslash(home))), TVolume::Home});
    std::vector<TVolume> mounted =
        VolumesOf(ReadMountTable("/proc/self/mounts"), home, LabelOfDevice, IsRemovableDevice);
    // Files bound into a container show up as mounts too; a volume is a folder.
    std::erase_if(mounted, [](const TVolume &v) {
        if (v.Type != TVolume::Fixed)
            return false;  // never touched before the user opens them
        // A fixed entry that opendir cannot open, such as a bound file, is dropped; a handle that
        // does open is closed at once.
        DIR *dir = ::opendir(v.Path.c_str());
        if (dir != nullptr)
            ::closedir(dir);
        return dir == nullptr;
    });
    volumes.insert(volumes.end(), mounted.begin(), mounted.end());
    return volumes;
}
