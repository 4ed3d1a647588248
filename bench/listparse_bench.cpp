// Speed of the listing parser: listings of 100,000 Unix lines, MS-DOS
// lines and lines of the many forms of real servers, kept and parsed as the
// remote pane does, and 100,000 MLSD lines. Prints one line per figure.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "client/ftp/listing_parser.h"

namespace {

// The number of lines in each generated listing.
constexpr int kLines = 100000;

// Every 10th line is a directory. Every 3rd line shows a year where the others show a time: i=3
// gives " 1998", and i=4 gives "04:04".
std::vector<std::string> UnixListing()
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<std::string> lines;
    char line[200];
    for (int i = 0; i < kLines; ++i) {
        const bool directory = i % 10 == 0;
        const bool withYear = i % 3 == 0;
        char when[16];
        if (withYear)
            std::snprintf(when, sizeof when, " %d", 1995 + i % 30);
        else
            std::snprintf(when, sizeof when, "%02d:%02d", i % 24, i % 60);
        std::snprintf(line, sizeof line, "%s   1 user%-4d staff %10d %s %2d %5s %s_%06d.%s",
                      directory ? "drwxr-xr-x" : "-rw-r--r--", i % 100, i * 37, months[i % 12], 1 + i % 28, when,
                      directory ? "folder" : "file", i, directory ? "d" : "txt");
        lines.emplace_back(line);
    }
    return lines;
}

// Dates are MM-DD-YY, with the year as i%100. The hour is 1 + i%12, and AM or PM alternates with
// the parity of i. Every 10th line is a <DIR> entry with no size.
std::vector<std::string> DosListing()
{
    std::vector<std::string> lines;
    char line[200];
    for (int i = 0; i < kLines; ++i) {
        if (i % 10 == 0)
            std::snprintf(line, sizeof line, "%02d-%02d-%02d  %02d:%02d%s       <DIR>          folder_%06d", 1 + i % 12,
                          1 + i % 28, i % 100, 1 + i % 12, i % 60, i % 2 ? "PM" : "AM", i);
        else
            std::snprintf(line, sizeof line, "%02d-%02d-%02d  %02d:%02d%s %20d file_%06d.txt", 1 + i % 12, 1 + i % 28,
                          i % 100, 1 + i % 12, i % 60, i % 2 ? "PM" : "AM", i * 37, i);
        lines.emplace_back(line);
    }
    return lines;
}

// The forms of real servers, one after the other.
std::vector<std::string> MixedListing()
{
    // Each form takes a size and then an index. The last form is a symlink that ends in " ->
    // archive".
    static const char *const forms[] = {
        "-rw-r--r--   1 user     staff   %8d Mar 7 14:05 one blank %d",
        "-rw-r--r--   1 root     other   %8d 3 29 03:26 numeric %d",
        "drwxr-xr-x   8 root     root    %8d 2005-06-07 21:22 iso dir %d",
        "-rw-r--r--   1 root     root    %8d 24-04-2003 day first %d",
        "-rw-r--r--   1 root     root    %8d 12. Mär 14:05 german %d",
        "-rw-r--r--   1 root     root    %8d 3月 15 09:12 中文 %d",
        "-rw-r--r--   1 root     root    %8d 2005년 1월 6일 korean %d",
        "-rw-r--r--   1 owner    Domain Users %8d Oct 08, 2002 09:47 comma %d",
        "2002-09-02  19:06            %8d DOS file %d",
        "lrwxrwxrwx   1 ann      staff   %8d Jan 15 09:30 latest %d -> archive",
    };
    std::vector<std::string> lines;
    char line[200];
    for (int i = 0; i < kLines; ++i) {
        // i%10 cycles through all ten forms in order, so each form makes up a tenth of the
        // listing.
        std::snprintf(line, sizeof line, forms[i % 10], i * 37, i);
        lines.emplace_back(line);
    }
    return lines;
}

void MeasureMlsd()
{
    std::vector<std::string> lines;
    char line[200];
    for (int i = 0; i < kLines; ++i) {
        // The modify field is year 2005, then month, day, hour 21, minute and second 33. For i=13
        // that is 20050214211333.
        std::snprintf(line, sizeof line, "type=%s;size=%d;modify=2005%02d%02d21%02d33;perm=rw;unique=%dU1; file %06d",
                      i % 10 == 0 ? "dir" : "file", i * 37, 1 + i % 12, 1 + i % 28, i % 60, i, i);
        lines.emplace_back(line);
    }
    const auto start = std::chrono::steady_clock::now();
    size_t parsed = 0;
    TFTP_FileData entry;
    for (const std::string &text : lines) {
        // Only lines that parse to an entry other than kEntryNone are turned back into Unix
        // listing text, and that conversion is inside the timed loop.
        if (ParseMlsdLine(text, entry) && entry.Kind != kEntryNone)
            parsed += !UnixListingLineOf(entry).empty();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("listparse mlsd %zu lines (%zu entries) %.3f s %.0f lines/s\n", lines.size(), parsed, seconds,
                static_cast<double>(lines.size()) / seconds);
}

void Measure(const char *name, const std::vector<std::string> &lines)
{
    // Read once, outside the timed loop, and passed to every parse.
    const TListingDate today = TodayListingDate();
    const auto start = std::chrono::steady_clock::now();
    size_t parsed = 0;
    TFTP_FileData entry;
    for (const std::string &line : lines) {
        // Lines that AcceptListingLine rejects are skipped, but they still count in lines/s,
        // because the rate divides by every line.
        if (!AcceptListingLine(line))
            continue;
        ParseListingLine(line, entry, today);
        parsed += entry.Kind != kEntryNone;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("listparse %s %zu lines (%zu entries) %.3f s %.0f lines/s\n", name, lines.size(), parsed, seconds,
                static_cast<double>(lines.size()) / seconds);
}

}  // namespace

// Each listing is built as an argument before Measure starts its clock, so building it is not
// timed.
int main()
{
    Measure("unix", UnixListing());
    Measure("dos", DosListing());
    Measure("mixed", MixedListing());
    MeasureMlsd();
    return 0;
}
