#pragma once
#include <QString>
#include <functional>
#include <string>
#include <vector>

// The top-level entries of the local directory tree: "/", the home folder
// and the mounted volumes that a file manager shows.
struct TVolume {
    enum Kind { Root, Home, Fixed, Removable, Network };
    std::string Path;  // with a trailing "/"
    QString Label;  // what the tree shows
    Kind Type = Fixed;
};

using VolumeSource = std::function<std::vector<TVolume>()>;

// One line of a mount table.
struct TMountEntry {
    std::string Device;
    std::string MountPoint;
    std::string FileSystem;
};

// Reads a mount table in the form of /proc/self/mounts; octal escapes
// ("\040" for a blank) are decoded. Nothing on the mounts is touched, so a
// dead network mount cannot block.
std::vector<TMountEntry> ReadMountTable(const std::string &file);
bool IsNetworkFileSystem(const std::string &type);
// The volumes of a mount table that a file manager shows: block devices and
// network file systems, without pseudo file systems, /boot or snaps, and
// without "/" and the home folder themselves. Later mounts on the same point
// hide earlier ones. labels maps a device to its volume label;
// removableDevice tells removable block devices.
std::vector<TVolume> VolumesOf(const std::vector<TMountEntry> &mounts, const std::string &home,
                               const std::function<QString(const std::string &device)> &labels,
                               const std::function<bool(const std::string &device)> &removableDevice);
// "/", the home folder and the volumes of this machine's mount table.
std::vector<TVolume> SystemVolumes();
