#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "common/dostime.h"

// Entries of one folder in name order (byte order), as the historical
// find-first/find-next reported them. A find pattern is a folder plus a
// find mask ("/tmp/*.*", "/tmp/a.txt"); see MatchFindSpec. "." and ".." are
// never reported. A folder is read once when a search starts.
constexpr int32_t faReadOnly = 0x01;  // not writable by this process
constexpr int32_t faHidden = 0x02;  // name begins with "."
constexpr int32_t faDirectory = 0x10;  // also a link to a folder
constexpr int32_t faArchive = 0x20;  // every entry that is not a folder

struct TSearchRec {
    std::string Name;
    int64_t Size = 0;  // 0 for a folder
    int32_t Attr = 0;
    DosDateTime Time = 0;
    // Identity of the entry (of its target for a link): device and inode.
    uint64_t Device = 0;
    uint64_t Inode = 0;
    std::shared_ptr<struct FindState> State;  // the open search
};

enum class FindKind { Files, Subdirs };

// How a mask is applied. ExistingNameFirst: when the mask is the exact name of
// an entry of the folder, only that entry is selected, so a file called "a*"
// is found as itself and not with its look-alikes; otherwise the mask is a
// pattern. Pattern: always a pattern.
enum class FindMatch { Pattern, ExistingNameFirst };

// Starts a search of folder ("" is the current folder; otherwise it ends
// with "/") and places its first entry in rec; false when there is none.
bool FindFirstMatching(const std::string &folder, const std::string &mask, FindKind kind, FindMatch match,
                       TSearchRec &rec);
bool FindNextMatching(TSearchRec &rec);

// Listing by find pattern. The masks "*" and "*.*" select every entry;
// any other mask that names an existing entry selects exactly that entry.
bool FindFirstFileOnly(const std::string &spec, TSearchRec &rec);
bool FindNextFileOnly(TSearchRec &rec);
bool FindFirstSubdir(const std::string &spec, TSearchRec &rec);
bool FindNextSubdir(TSearchRec &rec);
void FindClose(TSearchRec &rec);
// The attributes that a search would report for the entry at path (a
// trailing "/" is ignored); false when there is no such entry.
bool GetFileAttr(const std::string &path, int32_t &attr);

// Operations on the files that a find pattern names. A name part that is
// the exact name of an existing entry always selects only that entry, even
// "*.*", so a file with "*" or "?" in its name is never taken as a pattern.
bool FileSpecExists(const std::string &spec);
int64_t FileSpecSize(const std::string &spec);  // -1 when nothing is found
// Deletes every file found, in name order; false at the first one that
// cannot be deleted, which stays with the rest.
bool DeleteFileSpec(const std::string &spec);
