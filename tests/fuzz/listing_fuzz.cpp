// Listing lines as a server sends them: every line is classified and parsed,
// as a LIST line and as an MLSD line.
#include <cstdint>
#include <sstream>
#include <string>

#include "client/ftp/listing_parser.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A fixed "today" keeps every run of an input the same.
    const TListingDate today{2026, 12, 12};
    std::istringstream lines(amb::fuzz::FuzzInput(data, size).Rest());
    std::string line;
    while (std::getline(lines, line)) {
        AcceptListingLine(line);
        IsDirectoryLine(line);
        IsFileLine(line);
        IsLinkLine(line);
        TFTP_FileData entry;
        ParseListingLine(line, entry, today);
        // A line that does not parse leaves no partial entry behind.
        AMB_FUZZ_CHECK(entry.Kind != kEntryNone || entry == TFTP_FileData{});
        IsValidRemoteName(entry.Name);
        // The same line as an MLSD entry: all or nothing as well.
        TFTP_FileData facts;
        if (!ParseMlsdLine(line, facts))
            AMB_FUZZ_CHECK(facts == TFTP_FileData{});
    }
    return 0;
}
