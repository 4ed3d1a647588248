// Reply lines as a server sends them, read the way the engine reads a reply:
// a multi-line reply runs to its closing line, and every field that the
// engine takes from a reply is parsed out of each line.
#include <cstdint>
#include <sstream>
#include <string>

#include "client/ftp/ftp_reply.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

void ParseFields(const std::string &line)
{
    ParseSizeFromReply(line);
    QuotedPathOfReply(line);
    int port = -1;
    if (ParsePassiveReply(line, port))
        AMB_FUZZ_CHECK(port >= 0 && port <= 65535);
    port = -1;
    if (ParseExtendedPassiveReply(line, port))
        AMB_FUZZ_CHECK(port >= 0 && port <= 65535);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream lines(amb::fuzz::FuzzInput(data, size).Rest());
    std::string raw;
    bool open = false;  // inside a multi-line reply not yet closed
    while (std::getline(lines, raw)) {
        const std::string line = WithoutLineEnd(raw + "\n");
        const int code = ReplyCodeOf(line);
        AMB_FUZZ_CHECK(code >= 0 && code <= 999);
        if (open)
            open = !ClosesMultiLineReply(line);
        else
            open = OpensMultiLineReply(line);
        ParseFields(line);
    }
    return 0;
}
