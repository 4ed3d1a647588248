#pragma once
#include <cstdint>
#include <string>

// Lines of a LIST reply: which are kept, how they are classified, and how
// one is split into an entry. Two formats are understood: the long format
// of Unix ls ("-rw-r--r-- 1 ann staff 48213 Mar  7 14:05 notes.txt") and the
// MS-DOS / Windows format ("01-05-99  10:30AM  <DIR>  pictures"), each with
// the many date and size forms that real servers write; a line that could
// be read in two ways yields no entry rather than a wrong size. MLSD lines
// have a parser of their own. All functions are pure and may run on any
// thread.

struct TListingDate {
    int Year = 0;
    int Month = 0;
    int Day = 0;
};

// A calendar date and time to the minute; all zero for no date.
struct TListingTime {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    bool operator==(const TListingTime &) const = default;
};

inline constexpr uint8_t kEntryNone = 0;
inline constexpr uint8_t kEntryDirectory = 1;
inline constexpr uint8_t kEntryFile = 2;
inline constexpr uint8_t kEntryLink = 3;

// One parsed entry. A line that does not parse yields the empty entry
// (Kind kEntryNone, everything else zero or empty), never a partial one.
struct TFTP_FileData {
    uint8_t Kind = kEntryNone;
    int64_t Size = 0;
    std::string Name;  // a Unix link keeps its " -> target" part
    std::string Attributes;  // Unix: the permission column; MS-DOS: "<DIR>" or "<FILE>"
    TListingTime DateTime;
    bool operator==(const TFTP_FileData &) const = default;
};

// The local date of today, the reference for listing dates without a year.
TListingDate TodayListingDate();

// Whether a line that came from the engine is kept among a listing's lines.
bool AcceptListingLine(const std::string &line);
bool IsDirectoryLine(const std::string &line);
bool IsFileLine(const std::string &line);
bool IsLinkLine(const std::string &line);

// Fills entry from the line; dates without a year take today's year.
void ParseListingLine(const std::string &line, TFTP_FileData &entry, const TListingDate &today);
void ParseListingLine(const std::string &line, TFTP_FileData &entry);

// One line of an MLSD reply: "fact=value;fact=value; name". Returns false
// for a line that is not of this form. The entries of the listed folder
// itself and of its parent ("type=cdir", "type=pdir") and of types that are
// neither files, folders nor links come back as the empty entry. The name
// is everything after the first blank; "modify" is UTC and becomes local
// time; Attributes are a permission column in the manner of ls.
bool ParseMlsdLine(const std::string &line, TFTP_FileData &entry);

// The entry as a line of a Unix listing that ParseListingLine reads back
// into the same entry ("-rw-r--r-- 1 - - 48213 2005-06-07 21:22 notes.txt").
std::string UnixListingLineOf(const TFTP_FileData &entry);

// Whether the remote pane shows an entry of this name.
bool IsValidRemoteName(const std::string &name);
