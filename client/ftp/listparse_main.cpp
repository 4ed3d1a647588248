// listparse: reads listing lines on standard input and prints for each one
// accepted<TAB>kind<TAB>size<TAB>name<TAB>attributes<TAB>YYYY-MM-DD HH:MM
// With --mlsd the lines are those of an MLSD reply; a line is accepted when
// it yields an entry that a listing shows.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "client/ftp/listing_parser.h"

namespace {

bool ParseDate(const char *text, TListingDate &date)
{
    char extra = 0;
    return std::sscanf(text, "%4d-%2d-%2d%c", &date.Year, &date.Month, &date.Day, &extra) == 3 && date.Year >= 1 &&
        date.Month >= 1 && date.Month <= 12 && date.Day >= 1 && date.Day <= 31;
}

int Usage()
{
    std::cerr << "usage: listparse [--today YYYY-MM-DD] [--mlsd] < listing\n";
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    TListingDate today = TodayListingDate();
    bool mlsd = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--today") == 0 && i + 1 < argc) {
            if (!ParseDate(argv[++i], today))
                return Usage();
        } else if (std::strcmp(argv[i], "--mlsd") == 0) {
            mlsd = true;
        } else {
            return Usage();
        }
    }
    std::ios::sync_with_stdio(false);
    std::string line;
    TFTP_FileData entry;
    char date[32];
    while (std::getline(std::cin, line)) {
        // The engine hands lines over without their line end; do the same.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        bool accepted = false;
        if (mlsd) {
            accepted = ParseMlsdLine(line, entry) && entry.Kind != kEntryNone;
        } else {
            ParseListingLine(line, entry, today);
            accepted = AcceptListingLine(line);
        }
        const TListingTime &t = entry.DateTime;
        std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute);
        std::cout << (accepted ? '1' : '0') << '\t' << static_cast<int>(entry.Kind) << '\t' << entry.Size << '\t'
                  << entry.Name << '\t' << entry.Attributes << '\t' << date << '\n';
    }
    return 0;
}
