#include "server/engine/ftp_file_view.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "server/engine/ftp_errors.h"

namespace {

const char *const kNoPermission = "No permission";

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

// realpath(3) as a string; empty when the path does not resolve.
std::string RealPath(const std::string &path)
{
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return {};
    return resolved;
}

}  // namespace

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
    if (path.empty() || path[0] != '/')
        walk(current);
    walk(path);
    std::string result;
    for (const std::string &part : stack)
        result += "/" + part;
    return result.empty() ? "/" : result;
}

std::string NewDirectoryFor(const std::string &current, const std::string &param)
{
    const std::string path = SlashesOnly(param);
    if (path == current)
        return current;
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

TFtpFileView::TFtpFileView(std::string root) : root_(std::move(root))
{ }

std::string TFtpFileView::CanonicalRoot(const std::string &homeDirectory)
{
    const std::string root = RealPath(homeDirectory);
    struct stat st { };
    if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return root;
}

bool TFtpFileView::Contains(const std::string &canonicalPath) const
{
    if (root_ == "/")
        return !canonicalPath.empty() && canonicalPath[0] == '/';
    return canonicalPath == root_ ||
        (canonicalPath.size() > root_.size() && canonicalPath.compare(0, root_.size(), root_) == 0 &&
         canonicalPath[root_.size()] == '/');
}

std::string TFtpFileView::LocalPath(const std::string &virtualPath) const
{
    if (virtualPath == "/")
        return root_;
    return (root_ == "/" ? "" : root_) + virtualPath;
}

std::string TFtpFileView::CanonicalParentJoin(const std::string &local) const
{
    const size_t slash = local.find_last_of('/');
    const std::string parent = slash == 0 ? "/" : local.substr(0, slash);
    const std::string canonicalParent = RealPath(parent);
    if (canonicalParent.empty())
        return local;  // a missing folder: whatever acts on the path fails by itself
    if (!Contains(canonicalParent))
        throw EFtpCtrlSocketException(kNoPermission);
    return (canonicalParent == "/" ? "" : canonicalParent) + local.substr(slash);
}

std::string TFtpFileView::TargetPath(const std::string &virtualPath) const
{
    const std::string local = LocalPath(virtualPath);
    const std::string canonical = RealPath(local);
    if (!canonical.empty()) {
        if (!Contains(canonical))
            throw EFtpCtrlSocketException(kNoPermission);
        return canonical;
    }
    struct stat st { };
    if (lstat(local.c_str(), &st) == 0)
        throw EFtpCtrlSocketException(kNoPermission);  // a link that leads nowhere
    return CanonicalParentJoin(local);
}

std::string TFtpFileView::EntryPath(const std::string &virtualPath) const
{
    if (virtualPath == "/")
        throw EFtpCtrlSocketException(kNoPermission);
    return CanonicalParentJoin(LocalPath(virtualPath));
}
