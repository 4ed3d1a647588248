// Text downloads from anywhere: whatever the bytes and however they are cut
// into blocks, CR LF becomes LF and every other byte stays, both in a stream
// and in a received file rewritten on disk.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "client/transfers/line_ends.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

std::string Expected(const std::string &bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            out += bytes[i];
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const amb::fuzz::ScratchFolder scratch;
    amb::fuzz::FuzzInput input(data, size);
    // The first part gives the block sizes, a byte each (0 stands for 1).
    const std::string cuts = input.Next();
    const std::string bytes = input.Rest();
    const std::string expected = Expected(bytes);

    CrLfToLf converter;
    std::string out;
    size_t at = 0;
    for (size_t i = 0; at < bytes.size(); ++i) {
        const size_t block =
            cuts.empty() ? bytes.size() : std::max<size_t>(1, static_cast<uint8_t>(cuts[i % cuts.size()]));
        const size_t n = std::min(block, bytes.size() - at);
        converter.Feed(bytes.data() + at, n, out);
        at += n;
    }
    converter.Finish(out);
    AMB_FUZZ_CHECK(out == expected);

    const std::string file = scratch.File("received.txt");
    {
        std::ofstream stream(file, std::ios::binary | std::ios::trunc);
        stream << bytes;
    }
    std::string error;
    AMB_FUZZ_CHECK(ConvertReceivedText(file, error));
    std::ifstream back(file, std::ios::binary);
    std::ostringstream onDisk;
    onDisk << back.rdbuf();
    AMB_FUZZ_CHECK(onDisk.str() == expected);
    return 0;
}
