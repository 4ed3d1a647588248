// Bytes in any encoding: decoding always gives valid UTF-8, encoding and
// cutting never split a character, and GBK text decoded and encoded again
// decodes to the same text.
#include <cstdint>
#include <string>

#include "common/encoding.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const bool valid = IsValidUtf8(bytes);
    const std::string decoded = GbkToUtf8(bytes);
    AMB_FUZZ_CHECK(IsValidUtf8(decoded));
    const std::string legacy = DecodeLegacyText(bytes);
    AMB_FUZZ_CHECK(IsValidUtf8(legacy));
    AMB_FUZZ_CHECK(!valid || legacy == bytes);
    Utf8ToGbk(bytes);
    // A name read from a GBK server goes back as bytes that name the same file.
    if (decoded.find("\xEF\xBF\xBD") == std::string::npos && bytes.find('?') == std::string::npos &&
        Utf8ToGbk(decoded).find('?') == std::string::npos)
        AMB_FUZZ_CHECK(GbkToUtf8(Utf8ToGbk(decoded)) == decoded);
    for (const size_t limit : {size / 2, size / 3, size_t{1}}) {
        const std::string cut = CutUtf8(bytes, limit);
        AMB_FUZZ_CHECK(cut.size() <= limit && bytes.compare(0, cut.size(), cut) == 0);
        AMB_FUZZ_CHECK(!valid || IsValidUtf8(cut));
    }
    return 0;
}
