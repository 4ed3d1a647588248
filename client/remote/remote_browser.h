#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/ftp/listing_parser.h"

class TFtpEngine;
class SessionState;
class ListingCacheView;

// One row of the remote pane.
struct RemoteRow {
    std::string Name;
    bool IsDirectory = false;
    int64_t Size = 0;
    std::string Attributes;
    TListingTime DateTime;
    bool Cached = false;  // the listing cache holds it (drawn dimmed)
    bool Selected = false;

    std::string SizeText() const { return std::to_string(Size); }
    std::string DateText() const;  // "2026-12-12", empty without a date
};

// What the last listing held, shown rows or not.
struct ListingCounts {
    int Directories = 0;
    int Files = 0;
    int64_t TotalSize = 0;
};

// The lists that a walk over remote directories fills, for deleting and for
// recursive transfers. Entry i of the five file lists describes one file.
struct RemoteWalkLists {
    std::vector<std::string> Visited;  // directories read to the end, children before parents
    std::vector<std::string> Completed;  // finished below the start level; not entered again
    std::vector<std::string> LocalDirectories;
    std::vector<std::string> Names;
    std::vector<std::string> RemoteDirectories;
    std::vector<std::string> Sizes;
    std::vector<std::string> Dates;
    std::vector<std::string> LocalSubpaths;
};

// The remote side of the window without its widgets: the current remote
// directory's rows, listing (from the server or the cache), moving between
// directories, creating and deleting. Each command holds the session's
// CommandBusy mark for its whole run and does nothing while another holds
// it; the *Held variants are for a caller that already holds the mark.
// Engine refusals are reported by the engine's own failure events; the
// commands turn them into a false result.
class RemoteBrowser {
public:
    RemoteBrowser(TFtpEngine &engine, SessionState &session, ListingCacheView &cache);

    bool IgnoreCase = true;  // names compare without regard to ASCII case
    std::string ListMask = "*";  // files shown in the pane
    std::function<void(int kind, const std::string &text)> Log;
    // The rows were replaced (a listing, or emptied before one).
    std::function<void()> RowsChanged;
    // A listing was shown for dir; directoryNames are its directory rows.
    std::function<void(const std::string &dir, const std::vector<std::string> &directoryNames)> Listed;
    // A directory was removed from the server (the navigator drops its node).
    std::function<void(const std::string &dir)> DirectoryRemoved;
    // A LIST to the server starts (true) or has ended (false).
    std::function<void(bool running)> ListRunning;
    // Progress of the row analysis: position of max; max 0 ends it.
    std::function<void(int position, int max)> Progress;

    // A line that the engine delivered while a listing runs.
    void AddListingLine(const std::string &line);

    int ListCurrentRemoteDir();  // 0 on success
    bool GoRemoteDir(const std::string &target, bool refresh, bool dropCache);
    bool MakeRemotePath(const std::string &path);
    // Deletes the selected rows, directories with everything below them.
    bool DeleteRemoteSelection();
    bool CollectRemoteSelection(RemoteWalkLists &lists);

    int ListCurrentRemoteDirHeld();
    bool GoRemoteDirHeld(const std::string &target, bool refresh, bool dropCache);
    bool MakeRemotePathHeld(const std::string &path);
    bool CollectRemoteSelectionHeld(RemoteWalkLists &lists);
    bool WalkRemoteDirHeld(const std::string &name, RemoteWalkLists &lists);
    // CWD, then PWD into CurrentRemoteDir; raises the engine's error.
    void ChangeDirTracked(const std::string &path);

    // Turns the raw lines into rows (no server traffic).
    void FillRemoteList();
    // Empties the pane and the raw lines (disconnected).
    void Clear();

    std::vector<RemoteRow> Rows;
    const std::vector<std::string> &RawLines() const { return raw_; }
    const ListingCounts &Counts() const { return counts_; }
    int SelectedCount() const;

private:
    void Say(int kind, const std::string &text);
    void MarkCachedRows();
    bool IsCompletedRemoteDir(const RemoteWalkLists &lists) const;
    void TakeFile(const RemoteRow &row, const std::string &subpath, RemoteWalkLists &lists) const;
    bool DeleteSelectionHeld();

    TFtpEngine &engine_;
    SessionState &session_;
    ListingCacheView &cache_;
    std::vector<std::string> raw_;
    bool listing_ = false;
    ListingCounts counts_;
};

// A remote path below a walk's start as a local relative path: the components
// without empty ones, joined with "/" ("/a//b/" gives "a/b").
std::string RemotePathToLocal(const std::string &path);
