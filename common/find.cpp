/*
 * Lists the entries of a folder that match a wildcard mask, one entry per call, through a
 * TSearchRec. FindFirstMatching reads the whole folder once into a FindState held by rec.State.
 * FindNextMatching then stats each stored name in turn, skips names that are gone or of the wrong
 * kind, and fills the record. When the list runs out, the state is released. The spec-based
 * helpers split a path into a folder prefix and a mask, and the size and delete helpers walk one
 * such search.
 */
#include "common/find.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/mask.h"
#include "common/paths.h"

// Holds one search. next indexes the name that the following FindNextMatching call examines, and
// folder is used directly as a path prefix.
struct FindState {
    std::string folder;
    std::vector<std::string> names;  // candidates in name order
    size_t next = 0;
    FindKind kind = FindKind::Files;
};

namespace {

bool IsWholeFolderMask(const std::string &mask)
{
    return mask == "*" || mask == "*.*";
}

// A type that readdir already knows to be wrong for the search saves the
// stat call; unknown types and links are decided later by stat.
bool CanSkipByType(unsigned char type, FindKind kind)
{
    if (kind == FindKind::Files)
        return type == DT_DIR;
    return type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN;
}

bool ReadCandidates(const std::string &folder, const std::string &mask, FindMatch match, FindState &state)
{
    DIR *dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return false;
    bool exactNameSeen = false;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // This check comes before the type and pattern tests, so an entry named exactly like the
        // mask is noted even when those tests would drop it.
        if (name == mask)
            exactNameSeen = true;
        if (CanSkipByType(entry->d_type, state.kind) || !MatchFindSpec(mask, name))
            continue;
        state.names.push_back(name);
    }
    ::closedir(dir);
    // Under ExistingNameFirst, an entry named exactly like the mask replaces every pattern match,
    // so a file literally called "a*.txt" is the only result for that mask. Its kind is checked
    // later by stat.
    if (exactNameSeen && match == FindMatch::ExistingNameFirst)
        state.names.assign(1, mask);
    else
        std::sort(state.names.begin(), state.names.end());
    return true;
}

bool StatEntry(const std::string &path, struct stat &info)
{
    // A link whose target is gone is still an entry: it is shown and can be
    // deleted like a file.
    return ::stat(path.c_str(), &info) == 0 || ::lstat(path.c_str(), &info) == 0;
}

void FillRecord(const std::string &path, const std::string &name, const struct stat &info, TSearchRec &rec)
{
    const bool isDir = S_ISDIR(info.st_mode);
    int32_t attr = isDir ? faDirectory : faArchive;
    if (name[0] == '.')
        attr |= faHidden;
    // AT_EACCESS tests the effective user, so faReadOnly means that this process cannot write the
    // entry.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        attr |= faReadOnly;
    rec.Name = name;
    rec.Size = isDir ? 0 : static_cast<int64_t>(info.st_size);
    rec.Attr = attr;
    rec.Time = DosDateTimeFromTime(info.st_mtime);
    rec.Device = static_cast<uint64_t>(info.st_dev);
    rec.Inode = static_cast<uint64_t>(info.st_ino);
}

struct SpecParts {
    std::string folder;
    std::string mask;
};

SpecParts SplitSpec(const std::string &spec)
{
    return SpecParts{ExtractFilePath(spec), ExtractFileName(spec)};
}

bool FindFirstBySpec(const std::string &spec, FindKind kind, TSearchRec &rec)
{
    const SpecParts parts = SplitSpec(spec);
    // "*" and "*.*" always act as patterns; any other mask prefers an entry with exactly that
    // name.
    const FindMatch match = IsWholeFolderMask(parts.mask) ? FindMatch::Pattern : FindMatch::ExistingNameFirst;
    return FindFirstMatching(parts.folder, parts.mask, kind, match, rec);
}

bool FindFirstNamedFile(const std::string &spec, TSearchRec &rec)
{
    const SpecParts parts = SplitSpec(spec);
    return FindFirstMatching(parts.folder, parts.mask, FindKind::Files, FindMatch::ExistingNameFirst, rec);
}

}  // namespace

bool FindFirstMatching(const std::string &folder, const std::string &mask, FindKind kind, FindMatch match,
                       TSearchRec &rec)
{
    // Any earlier search held by rec is released first. On failure, rec.State stays empty, so a
    // following FindNextMatching call returns false.
    FindClose(rec);
    auto state = std::make_shared<FindState>();
    state->folder = folder;
    state->kind = kind;
    // An empty mask finds nothing, and so does a folder that cannot be opened.
    if (mask.empty() || !ReadCandidates(folder, mask, match, *state))
        return false;
    rec.State = std::move(state);
    return FindNextMatching(rec);
}

bool FindNextMatching(TSearchRec &rec)
{
    FindState *state = rec.State.get();
    if (state == nullptr)
        return false;
    while (state->next < state->names.size()) {
        const std::string &name = state->names[state->next++];
        const std::string path = state->folder + name;
        struct stat info { };
        if (!StatEntry(path, info))
            continue;  // removed since the folder was read
        const bool isDir = S_ISDIR(info.st_mode);
        // stat follows links, so a link to a directory counts as a subdirectory. A dangling link
        // falls back to lstat, is not a directory and so counts as a file.
        if (isDir != (state->kind == FindKind::Subdirs))
            continue;
        FillRecord(path, name, info, rec);
        return true;
    }
    // Dropping the state at the end leaves rec ready for a new search.
    FindClose(rec);
    return false;
}

bool FindFirstFileOnly(const std::string &spec, TSearchRec &rec)
{
    return FindFirstBySpec(spec, FindKind::Files, rec);
}

bool FindNextFileOnly(TSearchRec &rec)
{
    return FindNextMatching(rec);
}

bool FindFirstSubdir(const std::string &spec, TSearchRec &rec)
{
    return FindFirstBySpec(spec, FindKind::Subdirs, rec);
}

bool FindNextSubdir(TSearchRec &rec)
{
    return FindNextMatching(rec);
}

void FindClose(TSearchRec &rec)
{
    rec.State.reset();
}

bool GetFileAttr(const std::string &path, int32_t &attr)
{
    // The trailing separator is removed so that ExtractFileName yields the last path component.
    const std::string entry = RemoveBackslash(path);
    const std::string last = ExtractFileName(entry);
    const std::string &name = last.empty() ? entry : last;  // "/" has no name of its own
    struct stat info { };
    if (name.empty() || !StatEntry(entry, info))
        return false;
    TSearchRec rec;
    FillRecord(entry, name, info, rec);
    attr = rec.Attr;
    return true;
}

bool FileSpecExists(const std::string &spec)
{
    TSearchRec rec;
    return FindFirstNamedFile(spec, rec);
}

int64_t FileSpecSize(const std::string &spec)
{
    TSearchRec rec;
    // Returns -1 when nothing matches; otherwise returns the sum of the sizes, which may be 0 for
    // empty files.
    if (!FindFirstNamedFile(spec, rec))
        return -1;
    int64_t total = 0;
    do {
        total += rec.Size;
    } while (FindNextMatching(rec));
    return total;
}

bool DeleteFileSpec(const std::string &spec)
{
    // The folder is read once and each file found is deleted; searching
    // again after every deletion would read a large folder once per file.
    const std::string folder = ExtractFilePath(spec);
    TSearchRec rec;
    // The list of names was read before the first deletion, so unlinking does not disturb the
    // walk. The first failing unlink ends the loop and leaves the remaining files in place.
    for (bool found = FindFirstNamedFile(spec, rec); found; found = FindNextMatching(rec)) {
        if (::unlink((folder + rec.Name).c_str()) != 0)
            return false;
    }
    return true;
}
