#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "common/find.h"

// Caller-owned depth-first walker over a local folder tree.
struct TRecursionScan {
    int32_t State = -901;  // -900 running, -901 finished
    DosDateTime Time = 0;
    int32_t Attr = 0;
    int64_t Size = 0;
    int32_t Phase = 0;     // 11 directory, 10 file, 0 finished
    std::string FullName;
    std::string RelName;   // a directory item ends with "/"
    int32_t Depth = 0;
    bool Entered = false;
    std::string Root;
    std::string Mask;
    std::string CurDir;
    std::array<TSearchRec, 256> Levels;
};

void ScanTreeStart(const std::string &spec, TRecursionScan &scan);
bool ScanTreeNext(TRecursionScan &scan);
void SearchTreeStart(const std::string &spec, TRecursionScan &scan);
bool SearchTreeNext(TRecursionScan &scan);
