#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "common/dostime.h"

// Entries of one folder in name order, as the historical find-first/find-next
// reported them. A specification is a folder plus a find mask
// ("/tmp/*.*", "/tmp/a.txt"); see MatchFindSpec.
constexpr int32_t faReadOnly = 0x01;   // not writable by this process
constexpr int32_t faHidden = 0x02;     // name begins with "."
constexpr int32_t faDirectory = 0x10;
constexpr int32_t faArchive = 0x20;    // every plain file

struct TSearchRec {
    std::string Name;
    int64_t Size = 0;
    int32_t Attr = 0;
    DosDateTime Time = 0;
    std::shared_ptr<struct FindState> State;  // the open search
};

bool FindFirstFileOnly(const std::string &spec, TSearchRec &rec);
bool FindNextFileOnly(TSearchRec &rec);
bool FindFirstSubdir(const std::string &spec, TSearchRec &rec);
bool FindNextSubdir(TSearchRec &rec);
void FindClose(TSearchRec &rec);

bool FileSpecExists(const std::string &spec);
int64_t FileSpecSize(const std::string &spec);  // -1 when nothing is found
bool DeleteFileSpec(const std::string &spec);
