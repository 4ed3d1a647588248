#pragma once
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "server/engine/ftp_file_view.h"

// One entry of a folder as a listing shows it.
struct TFtpDirEntry {
    std::string Name;
    bool Directory = false;
    bool ReadOnly = false;  // not writable by this process
    int64_t Size = 0;
    time_t Modified = 0;
    dev_t Device = 0;  // with Inode: the entry's unique fact
    ino_t Inode = 0;
};

// The entries of the folder `virtualFolder` of the view whose names fit the find
// pattern `spec` ("*.*", "*.txt", a plain name), sorted by name.
// "." and ".." are included except at the view's root; entries that are
// links leading outside the view (or nowhere) and upload temporaries are
// left out.
// Throws EFtpCtrlSocketException when the folder cannot be read.
std::vector<TFtpDirEntry> ReadFolderEntries(const TFtpFileView &view, const std::string &virtualFolder,
                                            const std::string &spec);

// Whether a find pattern holds wildcards ("*" or "?").
bool HasWildcards(const std::string &spec);

// One line of a detailed listing, with CR LF:
// "-rw-rw-rw-   1 ftp      ftp         1234 Mar 05 14:07 NAME".
// Entries of `currentYear` show the time of day, older ones the year.
std::string ListLine(const TFtpDirEntry &entry, int currentYear);

enum class TFtpListingStyle {
    Names,  // NLST: names only, without "." and ".."
    Lines,  // LIST: hidden entries (names beginning with ".") left out
    AllLines,  // LIST -a: hidden entries too
};

// The whole listing text; when nothing was written, the one line
// `pattern` + " not found". Control characters in names are shown as "?",
// so that no name can forge a line.
std::string BuildListing(const std::vector<TFtpDirEntry> &entries, TFtpListingStyle style, const std::string &pattern);

// YYYYMMDDhhmmss.mmm of a time in UTC (MDTM, and the modify fact of MLSD
// and MLST); empty when it cannot be formed.
std::string FtpTimeText(const struct timespec &time);

// One MLSD or MLST entry: "type=file;size=5;modify=...;perm=...;unique=...; name"
// (without the line end).
std::string MachineListLine(const TFtpDirEntry &entry);
