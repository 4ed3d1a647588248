/*
 * Steps a caller-held TRecursionScan through a folder tree, one item per call, with one search
 * record per depth in Levels. Each call continues or starts the current level's file search. When
 * that runs dry, the same record is reused for the level's subfolder search, and a subfolder found
 * is reported and entered by raising Depth. A level with no subfolders left is closed and the
 * parent's subfolder search resumes, until level 0 runs out. The Next functions return false until
 * a start has set State to running.
 */
#include "common/recursion_scan.h"

#include <sys/stat.h>

#include "common/paths.h"

namespace {

// These match State and Phase in the header: Phase 11 means the current folder's files are still
// to be searched, and 10 means a file search is under way.
constexpr int32_t kRunning = -900;
constexpr int32_t kFinished = -901;
constexpr int32_t kPhaseFile = 10;
constexpr int32_t kPhaseDirectory = 11;
constexpr int32_t kPhaseDone = 0;
constexpr int32_t kLevels = 256;
const std::string kEveryName = "*.*";

enum class Walk { Selection, Search };

// Closing every level first lets a scan be restarted while an earlier walk is still open. The
// start folder's device and inode are kept so that a link back to it can be recognised; both stay
// 0 when stat fails.
void StartWalk(const std::string &spec, TRecursionScan &scan)
{
    for (TSearchRec &level : scan.Levels)
        FindClose(level);
    scan.Root = ExtractFilePath(spec);
    scan.Mask = ExtractFileName(spec);
    scan.CurDir.clear();
    scan.FullName.clear();
    scan.RelName.clear();
    scan.Time = 0;
    scan.Attr = 0;
    scan.Size = 0;
    scan.Depth = 0;
    scan.Entered = false;
    scan.LinkItem = false;
    scan.Phase = kPhaseDirectory;
    scan.State = kRunning;
    struct stat info { };
    const bool known = ::stat(scan.Root.empty() ? "." : scan.Root.c_str(), &info) == 0;
    scan.RootDevice = known ? static_cast<uint64_t>(info.st_dev) : 0;
    scan.RootInode = known ? static_cast<uint64_t>(info.st_ino) : 0;
}

std::string CurrentFolder(const TRecursionScan &scan)
{
    return scan.Root + scan.CurDir;
}

bool StartFileSearch(TRecursionScan &scan, Walk walk)
{
    TSearchRec &level = scan.Levels[scan.Depth];
    if (walk == Walk::Selection)
        return FindFirstFileOnly(CurrentFolder(scan) + scan.Mask, level);
    return FindFirstMatching(CurrentFolder(scan), scan.Mask, FindKind::Files, FindMatch::Pattern, level);
}

bool StartSubdirSearch(TRecursionScan &scan, Walk walk)
{
    // In a search walk every subfolder is entered, whatever the mask. In a selection walk the mask
    // picks folders only at the top level, because ReportDirectory switches it to every name on
    // entering one.
    const std::string &mask = walk == Walk::Selection ? scan.Mask : kEveryName;
    return FindFirstSubdir(CurrentFolder(scan) + mask, scan.Levels[scan.Depth]);
}

// True when the folder in the level's record is the start folder or one of
// the folders entered on the way down to this level.
bool IsBeingWalked(const TRecursionScan &scan, const TSearchRec &found)
{
    if (found.Device == scan.RootDevice && found.Inode == scan.RootInode)
        return true;
    // Each record below Depth still holds the folder entered from it, so together with the root
    // they form the path from the start folder down.
    for (int32_t level = 0; level < scan.Depth; ++level) {
        const TSearchRec &entered = scan.Levels[level];
        if (found.Device == entered.Device && found.Inode == entered.Inode)
            return true;
    }
    return false;
}

bool IsLink(const TRecursionScan &scan, const TSearchRec &found)
{
    struct stat info { };
    return ::lstat((CurrentFolder(scan) + found.Name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool SkipFoldersBeingWalked(TRecursionScan &scan, bool found)
{
    TSearchRec &level = scan.Levels[scan.Depth];
    // With FollowLinks cleared, a link is never passed over here, even one leading back up;
    // ReportDirectory then reports it without entering it.
    while (found && IsBeingWalked(scan, level) && (scan.FollowLinks || !IsLink(scan, level)))
        found = FindNextSubdir(level);
    return found;
}

void ReportFile(TRecursionScan &scan)
{
    const TSearchRec &found = scan.Levels[scan.Depth];
    scan.RelName = scan.CurDir + found.Name;
    scan.FullName = scan.Root + scan.RelName;
    scan.Attr = found.Attr;
    scan.Time = found.Time;
    scan.Size = found.Size;
    scan.Entered = false;
    scan.Phase = kPhaseFile;
}

void ReportDirectory(TRecursionScan &scan, Walk walk)
{
    const TSearchRec &found = scan.Levels[scan.Depth];
    scan.RelName = scan.CurDir + found.Name + "/";
    scan.FullName = scan.Root + scan.RelName;
    scan.Attr = found.Attr;
    scan.Time = found.Time;
    scan.Size = 0;
    scan.Phase = kPhaseDirectory;
    scan.LinkItem = !scan.FollowLinks && IsLink(scan, found);
    scan.Entered = !scan.LinkItem;
    // A link item keeps Depth and CurDir, and the next Step resumes this level's folder search
    // after it.
    if (scan.LinkItem)
        return;  // reported, never walked into
    scan.CurDir = scan.RelName;
    ++scan.Depth;
    if (walk == Walk::Selection)
        scan.Mask = kEveryName;
}

bool Finish(TRecursionScan &scan)
{
    FindClose(scan.Levels[0]);
    scan.Phase = kPhaseDone;
    scan.State = kFinished;
    return false;
}

// Reports the next folder of this level or, when it has none left, of the
// nearest level above that has one. `found` tells whether the level's
// search already holds a folder to report.
bool ReportFoundOrAbove(TRecursionScan &scan, Walk walk, bool found)
{
    // Each level climbed closes its search and cuts CurDir back to the parent, whose folder search
    // resumes after the folder just finished.
    while (!found && scan.Depth > 0) {
        FindClose(scan.Levels[scan.Depth]);
        --scan.Depth;
        scan.CurDir = ExtractFilePath(RemoveBackslash(scan.CurDir));
        found = SkipFoldersBeingWalked(scan, FindNextSubdir(scan.Levels[scan.Depth]));
    }
    if (!found)
        return Finish(scan);
    ReportDirectory(scan, walk);
    return true;
}

bool ReportNextDirectory(TRecursionScan &scan, Walk walk)
{
    // Depth runs from 0 to 255 over the 256 records. At 255 no folder search starts, so files
    // there are reported but subfolders are not, and the level is left at once.
    const bool mayDescend = scan.Depth < kLevels - 1;
    return ReportFoundOrAbove(scan, walk, mayDescend && SkipFoldersBeingWalked(scan, StartSubdirSearch(scan, walk)));
}

bool Step(TRecursionScan &scan, Walk walk)
{
    if (scan.State != kRunning)
        return false;
    if (scan.LinkItem) {
        scan.LinkItem = false;
        return ReportFoundOrAbove(scan, walk, SkipFoldersBeingWalked(scan, FindNextSubdir(scan.Levels[scan.Depth])));
    }
    bool found = false;
    // Phase 10 continues the running file search. Phase 11, set by the start or by entering a
    // folder, starts one in the current folder.
    if (scan.Phase == kPhaseFile)
        found = FindNextFileOnly(scan.Levels[scan.Depth]);
    else if (scan.Phase == kPhaseDirectory)
        found = StartFileSearch(scan, walk);
    else
        return Finish(scan);
    if (found) {
        ReportFile(scan);
        return true;
    }
    return ReportNextDirectory(scan, walk);
}

}  // namespace

void ScanTreeStart(const std::string &spec, TRecursionScan &scan)
{
    StartWalk(spec, scan);
}

bool ScanTreeNext(TRecursionScan &scan)
{
    return Step(scan, Walk::Selection);
}

void SearchTreeStart(const std::string &spec, TRecursionScan &scan)
{
    StartWalk(spec, scan);
}

bool SearchTreeNext(TRecursionScan &scan)
{
    return Step(scan, Walk::Search);
}
