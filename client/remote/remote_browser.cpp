/*
 * Drives the remote pane over a synchronous FTP engine. It lists the current directory from the
 * cache or the server, turns raw lines into rows, changes and creates directories, and collects or
 * deletes selections. Public commands take the session's CommandBusy guard and call their *Held
 * variant, and *Held methods call one another freely. Server refusals arrive as EFtpError
 * exceptions, which the commands catch before trying to return to the directory they started from.
 * Recursive walks reuse Rows as their work area: each directory entered is listed into Rows, and a
 * stack of row positions lets the walk resume in the parent.
 */
#include "client/remote/remote_browser.h"

#include <cstdio>

#include "client/core/session_state.h"
#include "client/ftp/ftp_engine.h"
#include "client/remote/cache_key.h"
#include "client/remote/listing_cache_view.h"
#include "client/remote/remote_paths.h"
#include "common/mask.h"
#include "common/paths.h"
#include "common/texts.h"

namespace {

// Deepest directory level a walk enters; a link loop ends there.
constexpr int kMaxWalkDepth = 1024;

}  // namespace

std::string RemoteRow::DateText() const
{
    // A zero year marks an entry without a date, so such rows get empty text.
    if (DateTime.Year == 0)
        return {};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", DateTime.Year, DateTime.Month, DateTime.Day);
    return text;
}

std::string RemotePathToLocal(const std::string &path)
{
    std::string result;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        if (end > pos)
            result += (result.empty() ? "" : "/") + path.substr(pos, end - pos);
        // pos skips past the slash. At the end it becomes size()+1, which also ends the loop.
        pos = end + 1;
    }
    return result;
}

RemoteBrowser::RemoteBrowser(TFtpEngine &engine, SessionState &session, ListingCacheView &cache)
    : engine_(engine), session_(session), cache_(cache)
{ }

void RemoteBrowser::Say(int kind, const std::string &text)
{
    if (Log)
        Log(kind, text);
}

int RemoteBrowser::SelectedCount() const
{
    int count = 0;
    for (const RemoteRow &row : Rows)
        count += row.Selected ? 1 : 0;
    return count;
}

void RemoteBrowser::AddListingLine(const std::string &line)
{
    // Lines that arrive outside a LIST this browser started, or that AcceptListingLine rejects,
    // are dropped.
    if (listing_ && AcceptListingLine(line))
        raw_.push_back(line);
}

void RemoteBrowser::Clear()
{
    Rows.clear();
    raw_.clear();
    counts_ = {};
    if (RowsChanged)
        RowsChanged();
}

int RemoteBrowser::ListCurrentRemoteDir()
{
    // When another command holds CommandBusy, the guard tests false and the method reports failure
    // without touching the pane.
    BusyGuard hold(session_.CommandBusy);
    if (!hold)
        return 1;
    return ListCurrentRemoteDirHeld();
}

int RemoteBrowser::ListCurrentRemoteDirHeld()
{
    const std::string dir = session_.CurrentRemoteDir;
    // Rows are emptied and announced first, so the pane never shows the previous directory's rows
    // while a LIST runs.
    Rows.clear();
    if (RowsChanged)
        RowsChanged();
    if (const std::vector<std::string> *lines = cache_.FindCachedListing(dir)) {
        Say(0, "Begin Loading Cache ...........");
        // The cached lines are copied into raw_, and the cache entry stays for later visits.
        raw_ = *lines;
        FillRemoteList();
        Say(0, "End Loading Cache .............");
        return 0;
    }
    Say(0, "Current Dir \"" + dir + "\" Wait List Command .....");
    raw_.clear();
    // listing_ lets AddListingLine accept lines only while this List runs.
    listing_ = true;
    if (ListRunning)
        ListRunning(true);
    try {
        engine_.List();
    } catch (const EFtpError &) {
        // After a refusal the partial lines are discarded and nothing is cached, so a retry asks
        // the server again.
        listing_ = false;
        raw_.clear();
        if (ListRunning)
            ListRunning(false);
        return 1;
    }
    listing_ = false;
    if (ListRunning)
        ListRunning(false);
    FillRemoteList();
    // Only a complete listing is cached, under the directory copied when the listing began.
    cache_.AddListing(dir, raw_);
    return 0;
}

void RemoteBrowser::FillRemoteList()
{
    const std::string &dir = session_.CurrentRemoteDir;
    Rows.clear();
    counts_ = {};
    std::vector<std::string> directoryNames;
    if (!raw_.empty()) {
        // max is the position of the last line and serves as the upper bound passed to Progress.
        const int max = static_cast<int>(raw_.size()) - 1;
        int position = 0;
        Say(0, "Resolved \"" + dir + "\" Directory List Struct ..");
        const TListingDate today = TodayListingDate();
        TFTP_FileData entry;
        // Directories first, then the files that fit the list mask; links show no row.
        for (const std::string &line : raw_) {
            // The cheap line test runs before full parsing, and the parsed Kind then decides, so a
            // line that passes the test but parses as something else is skipped.
            if (!IsDirectoryLine(line))
                continue;
            ParseListingLine(line, entry, today);
            if (entry.Kind != kEntryDirectory)
                continue;
            // Counts and size include entries whose names fail IsValidRemoteName, so the summary
            // reports what the listing held, not what is shown.
            ++counts_.Directories;
            counts_.TotalSize += entry.Size;
            // Progress fires every 1024 entries across both passes, since (++position & 1023) == 0
            // holds at 1024, 2048 and so on.
            if (Progress && (++position & 1023) == 0)
                Progress(position, max);
            if (IsValidRemoteName(entry.Name)) {
                Rows.push_back({entry.Name, true, entry.Size, entry.Attributes, entry.DateTime});
                directoryNames.push_back(entry.Name);
            }
        }
        for (const std::string &line : raw_) {
            if (!IsFileLine(line))
                continue;
            ParseListingLine(line, entry, today);
            if (entry.Kind != kEntryFile)
                continue;
            ++counts_.Files;
            counts_.TotalSize += entry.Size;
            if (Progress && (++position & 1023) == 0)
                Progress(position, max);
            // The mask applies only to files; every directory with a valid name is shown.
            if (MatchMask(true, ListMask, entry.Name) && IsValidRemoteName(entry.Name))
                Rows.push_back({entry.Name, false, entry.Size, entry.Attributes, entry.DateTime});
        }
        MarkCachedRows();
        // Progress(0, 0) tells the receiver that the analysis has ended.
        if (Progress)
            Progress(0, 0);
        Say(0,
            "Dir Count:" + std::to_string(counts_.Directories) + " File Count:" + std::to_string(counts_.Files) +
                " Total Size:" + std::to_string(counts_.TotalSize) + " System Size:" + SizeText(counts_.TotalSize));
        Say(0, "Resolved Directory Done With ..");
    }
    // Listed and RowsChanged fire even for an empty listing.
    if (Listed)
        Listed(dir, directoryNames);
    if (RowsChanged)
        RowsChanged();
}

void RemoteBrowser::MarkCachedRows()
{
    const std::string &dir = session_.CurrentRemoteDir;
    // At the root, a directory may be cached with or without a trailing slash, so both spellings
    // are checked. Elsewhere a slash is added only when dir lacks one, so "/pub" and "x" give
    // "/pub/x".
    const bool atRoot = dir == "/";
    for (RemoteRow &row : Rows) {
        if (!row.IsDirectory)
            row.Cached = cache_.IsCached(CacheKey(dir, row.Name));
        else if (atRoot)
            row.Cached = cache_.IsCached("/" + row.Name + "/") || cache_.IsCached("/" + row.Name);
        else
            row.Cached = cache_.IsCached(dir + (dir.back() == '/' ? "" : "/") + row.Name);
    }
}

void RemoteBrowser::ChangeDirTracked(const std::string &path)
{
    engine_.ChangeDir(path);
    // The server's PWD answer becomes the tracked directory, not the requested path, so relative
    // targets such as ".." end up as real paths.
    std::string now = engine_.CurrentDir();
    session_.CurrentRemoteDir = NormalizeRemotePath(now);
}

bool RemoteBrowser::GoRemoteDir(const std::string &target, bool refresh, bool dropCache)
{
    BusyGuard hold(session_.CommandBusy);
    if (!hold)
        return false;
    return GoRemoteDirHeld(target, refresh, dropCache);
}

bool RemoteBrowser::GoRemoteDirHeld(const std::string &target, bool refresh, bool dropCache)
{
    // Staying in place sends no CWD. The listing is redone only when dropCache is set as well,
    // since without dropping the entry the shown rows would come back from the cache.
    if (SameRemoteDir(target, session_.CurrentRemoteDir)) {
        if (dropCache) {
            cache_.DropCachedListing(session_.CurrentRemoteDir);
            if (refresh)
                return ListCurrentRemoteDirHeld() == 0;
        }
        return true;
    }
    const std::string old = session_.CurrentRemoteDir;
    try {
        ChangeDirTracked(target);
    } catch (const EFtpError &) {
        // After a failed CWD the server is steered back to old, so the tracked directory and the
        // server agree again.
        try {
            ChangeDirTracked(old);
        } catch (const EFtpError &) {
            // Reported by the engine's failure event; the server stays where it is.
        }
        return false;
    }
    if (dropCache)
        cache_.DropCachedListing(session_.CurrentRemoteDir);
    // If listing the new directory fails, the browser moves back to old and relists it so the pane
    // is not left empty, but the result is still false.
    if (refresh && ListCurrentRemoteDirHeld() != 0) {
        try {
            ChangeDirTracked(old);
            ListCurrentRemoteDirHeld();
        } catch (const EFtpError &) {
            // Reported by the engine's failure event.
        }
        return false;
    }
    return true;
}

bool RemoteBrowser::MakeRemotePath(const std::string &path)
{
    BusyGuard hold(session_.CommandBusy);
    if (!hold)
        return false;
    return MakeRemotePathHeld(path);
}

bool RemoteBrowser::MakeRemotePathHeld(const std::string &path)
{
    // With a single component, one MKD is sent relative to the current directory, and no CWD is
    // needed.
    const int count = TokenCount(path, '/');
    if (count == 0)
        return false;
    if (count == 1) {
        try {
            engine_.MakeDir(path);
            return true;
        } catch (const EFtpError &) {
            return false;
        }
    }
    std::string start;
    try {
        // The starting directory is recorded so that every exit path can return the server to it.
        start = engine_.CurrentDir();
        // An absolute path is built from the root, and a relative one from the current directory.
        if (path[0] == '/')
            ChangeDirTracked("/");
    } catch (const EFtpError &) {
        return false;
    }
    std::string rest = path;
    for (int i = 0; i < count; ++i) {
        const std::string component = FirstToken(rest, '/');
        rest = TokenRest(rest, '/');
        try {
            try {
                // Each component is first entered, and is made only when that CWD fails, so
                // existing parts of the path are reused.
                ChangeDirTracked(component);
            } catch (const EFtpError &) {
                engine_.MakeDir(component);
                ChangeDirTracked(component);
            }
        } catch (const EFtpError &) {
            try {
                ChangeDirTracked(start);
            } catch (const EFtpError &) {
                // Reported by the engine's failure event.
            }
            return false;
        }
    }
    try {
        // Success also needs the return to start to succeed.
        ChangeDirTracked(start);
        return true;
    } catch (const EFtpError &) {
        return false;
    }
}

bool RemoteBrowser::IsCompletedRemoteDir(const RemoteWalkLists &lists) const
{
    // SameText applies the IgnoreCase setting, so "/A" and "/a" match when it is set.
    for (const std::string &dir : lists.Completed)
        if (SameText(IgnoreCase, dir, session_.CurrentRemoteDir))
            return true;
    return false;
}

void RemoteBrowser::TakeFile(const RemoteRow &row, const std::string &subpath, RemoteWalkLists &lists) const
{
    // Each of the five file lists gains exactly one entry, which keeps entry i aligned across
    // them.
    lists.Names.push_back(row.Name);
    lists.RemoteDirectories.push_back(session_.CurrentRemoteDir);
    lists.Sizes.push_back(row.SizeText());
    lists.Dates.push_back(row.DateText());
    lists.LocalSubpaths.push_back(subpath);
}

bool RemoteBrowser::WalkRemoteDirHeld(const std::string &name, RemoteWalkLists &lists)
{
    const std::string home = session_.CurrentRemoteDir;
    // The walk starts inside name, listed, so Rows holds name's entries.
    if (!GoRemoteDirHeld(name, true, false))
        return false;
    // fail returns the server and the pane to home, relisting it, and yields false.
    auto fail = [&] {
        GoRemoteDirHeld(home, true, false);
        return false;
    };
    // stack[d] remembers which row of the directory at depth d was entered, so the walk resumes at
    // that row after coming back up.
    std::vector<size_t> stack(1, 0);  // at each level: the row of the directory being walked
    std::string relative;
    auto leave = [&] {
        // leave drops the last component: "a/b" becomes "a", and "a" becomes empty.
        relative = relative.find('/') == std::string::npos ? std::string() : DropLastToken(relative, '/');
    };
    size_t depth = 0;
    size_t i = 0;
    for (;;) {
        if (i < Rows.size()) {
            // The row is copied because entering a directory below relists and replaces Rows.
            const RemoteRow row = Rows[i];
            if (!row.IsDirectory) {
                std::string local = RemotePathToLocal(relative);
                // Files directly in name get subpath name, and deeper files get name/local, for
                // example "docs/a/b".
                TakeFile(row, name + (local.empty() ? "" : "/" + local), lists);
                ++i;
                continue;
            }
            // depth counts levels below name, so a link loop fails here instead of descending
            // without end.
            if (depth >= kMaxWalkDepth) {
                Say(0,
                    "Directory tree deeper than " + std::to_string(kMaxWalkDepth) + " levels: \"" +
                        session_.CurrentRemoteDir + "\"");
                return fail();
            }
            // The directory is entered without listing, so the completed check costs no LIST.
            if (!GoRemoteDirHeld(row.Name, false, false))
                return fail();
            stack[depth] = i;
            relative = relative.empty() ? row.Name : relative + "/" + row.Name;
            // A directory finished earlier is left again at once. This is how the walk moves past
            // a subdirectory after coming back, since it resumes on that same row.
            if (IsCompletedRemoteDir(lists)) {
                if (!GoRemoteDirHeld("..", false, false))
                    return fail();
                leave();
                ++i;
                continue;
            }
            lists.LocalDirectories.push_back(name + "/" + RemotePathToLocal(relative));
            if (ListCurrentRemoteDirHeld() != 0)
                return fail();
            ++depth;
            stack.resize(depth + 1);
            // The new level starts at its first row.
            stack[depth] = 0;
            i = 0;
            continue;
        }
        // Past the last row: this directory is finished.
        lists.Visited.push_back(session_.CurrentRemoteDir);
        if (depth == 0) {
            // Going back to home relists it, so Rows ends as the starting pane.
            GoRemoteDirHeld(home, true, false);
            return true;
        }
        lists.Completed.push_back(session_.CurrentRemoteDir);
        // Going up relists the parent, normally from the cache entry made on the way down, so Rows
        // again holds the parent's rows.
        if (!GoRemoteDirHeld("..", true, false))
            return fail();
        leave();
        --depth;
        i = stack[depth];  // the directory's own row, now found completed
    }
}

bool RemoteBrowser::CollectRemoteSelection(RemoteWalkLists &lists)
{
    BusyGuard hold(session_.CommandBusy);
    if (!hold)
        return false;
    return CollectRemoteSelectionHeld(lists);
}

bool RemoteBrowser::CollectRemoteSelectionHeld(RemoteWalkLists &lists)
{
    // With no rows or no selection there is nothing to collect, and the lists stay untouched.
    if (Rows.empty() || SelectedCount() == 0)
        return false;
    std::vector<std::string> directories;
    for (const RemoteRow &row : Rows) {
        if (!row.Selected)
            continue;
        if (row.IsDirectory)
            directories.push_back(row.Name);
        else
            TakeFile(row, {}, lists);
    }
    if (directories.empty())
        return !lists.Names.empty();
    for (const std::string &name : directories) {
        // The top directory's local path is recorded here, because the walk adds only the
        // directories below it.
        lists.LocalDirectories.push_back(name);
        bool walked = WalkRemoteDirHeld(name, lists);
        // Completed is cleared after each walk, so it only holds directories of the walk in
        // progress.
        lists.Completed.clear();
        if (!walked)
            return false;
    }
    return true;
}

bool RemoteBrowser::DeleteRemoteSelection()
{
    BusyGuard hold(session_.CommandBusy);
    if (!hold)
        return false;
    const std::string home = session_.CurrentRemoteDir;
    // A refusal on the retried delete, or on an RMD, escapes DeleteSelectionHeld. It is caught
    // here, and home is relisted with its cache dropped.
    try {
        return DeleteSelectionHeld();
    } catch (const EFtpError &) {
        // The refusal is reported by the engine's failure event; show what is left.
        try {
            GoRemoteDirHeld(home, true, true);
        } catch (const EFtpError &) {
            // The connection is gone; its disconnect handling clears the pane.
        }
        return false;
    }
}

bool RemoteBrowser::DeleteSelectionHeld()
{
    const std::string home = session_.CurrentRemoteDir;
    RemoteWalkLists lists;
    if (!CollectRemoteSelectionHeld(lists))
        return false;
    // goHome relists home with its cache entry dropped, so the pane shows what a partial delete
    // left.
    auto goHome = [&] {
        GoRemoteDirHeld(home, true, true);
        return false;
    };
    for (size_t i = 0; i < lists.Names.size(); ++i) {
        const std::string &name = lists.Names[i];
        const std::string &dir = lists.RemoteDirectories[i];
        // Each file is deleted from its own directory, and a CWD is sent only when that directory
        // differs from the current one.
        if (!SameRemoteDir(dir, session_.CurrentRemoteDir) && !GoRemoteDirHeld(dir, false, false))
            return goHome();
        try {
            engine_.Delete(name);
        } catch (const EFtpError &) {
            // Some servers refuse once after a directory change; ask again from a fresh CWD.
            if (!GoRemoteDirHeld(dir, false, false)) {
                return goHome();
            }
            // A second refusal propagates to DeleteRemoteSelection.
            engine_.Delete(name);
        }
        // Both the file's cached text and its directory's cached listing become stale.
        cache_.DropCachedText(CacheKey(dir, name));
        cache_.DropCachedListing(dir);
    }
    // Directories are removed from above them, so no server has to remove its own working directory.
    if (!lists.Visited.empty() && !GoRemoteDirHeld(home, false, false))
        return goHome();
    // Visited holds children before parents, so each RMD meets a directory whose contents were
    // already removed.
    for (const std::string &dir : lists.Visited) {
        const std::string path = RemoveTrailingSlash(dir);
        try {
            engine_.RemoveDir(path);
        } catch (const EFtpError &) {
            // The cached listing is dropped even after a refusal, because files inside the
            // directory may already be gone.
            cache_.DropCachedListing(dir);
            throw;
        }
        cache_.DropCachedListing(dir);
        if (DirectoryRemoved)
            DirectoryRemoved(dir);
    }
    // The result does not depend on whether the final relisting of home succeeds.
    GoRemoteDirHeld(home, true, true);
    return true;
}
