#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "common/find.h"

// Caller-owned depth-first walker over a local folder tree. Each level first
// reports its files, then each subfolder just before that subfolder's
// contents. At most 256 levels are read: folders at the deepest level are
// not reported. A folder reached through a link is walked like any other,
// except one that is already being walked further up (a link back to an
// ancestor), which is passed over so that the walk always ends.
struct TRecursionScan {
    int32_t State = -901;  // -900 running, -901 finished
    DosDateTime Time = 0;
    int32_t Attr = 0;
    int64_t Size = 0;
    int32_t Phase = 0;  // 11 directory, 10 file, 0 finished
    std::string FullName;  // Root + RelName
    std::string RelName;  // a directory item ends with "/"
    int32_t Depth = 0;
    bool Entered = false;
    std::string Root;  // folder part of the start pattern, ends with "/"
    std::string Mask;  // name part of the start pattern
    std::string CurDir;  // folder being read, relative to Root, ends with "/"
    std::array<TSearchRec, 256> Levels;
    // Identity of the start folder, for telling links back into it.
    uint64_t RootDevice = 0;
    uint64_t RootInode = 0;
    // Cleared by the caller (after the start): a link to a folder is
    // reported as a folder item with LinkItem set and never walked into,
    // also when it leads back to a folder being walked.
    bool FollowLinks = true;
    bool LinkItem = false;
};

// Selection walk: what the start pattern selects at the top level (files
// and folders alike), and everything inside each selected folder.
void ScanTreeStart(const std::string &spec, TRecursionScan &scan);
bool ScanTreeNext(TRecursionScan &scan);
// Search walk: every folder of the tree, and in each the files that fit the
// start pattern's mask.
void SearchTreeStart(const std::string &spec, TRecursionScan &scan);
bool SearchTreeNext(TRecursionScan &scan);
