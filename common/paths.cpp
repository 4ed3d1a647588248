/*
 * Shapes and checks local "/"-separated paths: adding or dropping the trailing separator,
 * splitting a path into folder and name, making it absolute against the current folder, and
 * creating a folder with its missing parents. EnsureDirectory climbs through ExtractFilePath and
 * RemoveBackslash until it reaches an existing folder, then creates each level as the recursion
 * returns.
 */
#include "common/paths.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

bool IsDriveRoot(const std::string &path)
{
    return path == "/";
}

std::string AddBackslash(const std::string &path)
{
    if (path.empty() || path.back() == '/')
        return path;
    return path + "/";
}

std::string RemoveBackslash(const std::string &path)
{
    // "/" is kept whole, since stripping it would leave an empty path that names no folder.
    if (path.empty() || IsDriveRoot(path) || path.back() != '/')
        return path;
    return path.substr(0, path.size() - 1);
}

std::string RemoveTrailingSlash(const std::string &path)
{
    // Remote form: an empty path stands for the root, while "/" itself becomes "", and "/pub/"
    // becomes "/pub".
    if (path.empty())
        return "/";
    if (path.back() != '/')
        return path;
    return path.substr(0, path.size() - 1);
}

unsigned char DriveNumberOf(const std::string &)
{
    return 3;
}

bool DirectoryExistsAt(const std::string &path)
{
    struct stat info { };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool EnsureDirectory(const std::string &path)
{
    const std::string target = RemoveBackslash(path);
    if (target.empty())
        return false;
    if (DirectoryExistsAt(target))
        return true;
    // Example: "/a/b" gives parent "/a", and "/a" gives "/", which RemoveBackslash keeps and which
    // exists, so the recursion stops; a relative "b" gives an empty parent and no recursion.
    const std::string parent = RemoveBackslash(ExtractFilePath(target));
    if (!parent.empty() && !EnsureDirectory(parent))
        return false;
    // Another process may create the same folder at the same moment.
    if (::mkdir(target.c_str(), 0777) != 0 && errno != EEXIST)
        return false;
    // Checked again because an EEXIST from mkdir may come from a file that is not a folder holding
    // the name.
    return DirectoryExistsAt(target);
}

std::string ExtractFileName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsSafeLocalName(const std::string &name)
{
    // The set is built with length 3 so that the NUL belongs to it; the bare literal would end at
    // that character.
    return !name.empty() && name != "." && name != ".." &&
        name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string AbsolutePath(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char buffer[PATH_MAX];
    // When getcwd fails, the relative path is placed after "/".
    return (::getcwd(buffer, sizeof buffer) != nullptr ? AddBackslash(buffer) : std::string("/")) + path;
}
