/*
 * Converts remote directory paths between the "\"-separated form some servers report and the
 * "/"-separated form the session keeps, and compares, tests and extends them. NormalizeRemotePath
 * is the entry point and falls back on BackslashToSlashPath; SameRemoteDir normalises both sides
 * before comparing. No function keeps state.
 */
#include "client/remote/remote_paths.h"

#include "common/texts.h"

namespace {

bool IsDriveRoot(const std::string &path)
{
    return path.size() == 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// Empty components are dropped, so leading, doubled and trailing separators vanish: "a\\b\" split
// on '\' gives "a/b".
std::string JoinTokens(const std::string &path, char sep, const char *joiner)
{
    std::string result;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = path.find(sep, pos);
        if (end == std::string::npos)
            end = path.size();
        if (end > pos) {
            if (!result.empty())
                result += joiner;
            result.append(path, pos, end - pos);
        }
        pos = end + 1;
    }
    return result;
}

}  // namespace

std::string NormalizeRemotePath(const std::string &path)
{
    // Any three-character text with ':' second counts as a bare drive here, whatever its third
    // character.
    if (path.empty() || (path.size() == 3 && path[1] == ':'))
        return "/";
    if (path[0] == '/')
        return path;
    std::string result = path;
    if (result.find(':') != std::string::npos)
        result = TokenRest(result, ':');
    if (result.find('\\') != std::string::npos)
        result = BackslashToSlashPath(result);
    return result;
}

std::string BackslashToSlashPath(const std::string &path)
{
    if (path.empty() || path == "\\" || IsDriveRoot(path))
        return "/";
    std::string rest = path;
    // Only the "X:\" prefix is stripped; "C:/x" keeps its drive. The result has no leading "/":
    // "C:\ftp\pub" gives "ftp/pub".
    if (rest.size() > 3 && rest[1] == ':' && rest[2] == '\\')
        rest = rest.substr(3);
    return JoinTokens(rest, '\\', "/");
}

std::string SlashToBackslashPath(const std::string &path)
{
    if (path.empty() || path == "\\")
        return {};
    if (path == "/")
        return path;
    return JoinTokens(path, '/', "\\");
}

bool SameRemoteDir(const std::string &a, const std::string &b)
{
    std::string x = NormalizeRemotePath(a);
    std::string y = NormalizeRemotePath(b);
    if (SameText(true, x, y))
        return true;
    // Gives both texts one final "/", turning a final "\" into it, so "/pub" and "/pub/" compare
    // equal.
    auto withSlash = [](std::string s) {
        if (!s.empty() && s.back() == '\\')
            s.back() = '/';
        else if (s.empty() || s.back() != '/')
            s += '/';
        return s;
    };
    return SameText(true, withSlash(x), withSlash(y));
}

bool IsRemoteRootPath(const std::string &dir)
{
    // Only the "\" form of a drive root counts, unlike IsDriveRoot, which also takes "C:/".
    return dir.empty() || dir == "/" || (dir.size() == 3 && dir[1] == ':' && dir[2] == '\\');
}

std::string RemoteEntryPath(const std::string &dir, const std::string &name)
{
    std::string path;
    if (dir == "/" || dir.empty())
        path = "/" + name;
    else if (dir.back() == '/')
        path = dir + name;
    else
        path = dir + "/" + name;
    // A dir without a leading "/" still yields an absolute path: dir "pub", name "a" gives
    // "pub/a", then "/pub/a".
    if (path[0] != '/')
        path = "/" + path;
    return path;
}
