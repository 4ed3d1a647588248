#include "common/text_lines.h"

#include "common/atomic_file.h"
#include "common/encoding.h"

bool ReadTextLines(const std::string &fileName, std::vector<std::string> &lines)
{
    std::string bytes;
    if (!ReadWholeFile(fileName, bytes))
        return false;
    lines = DecodeTextLines(bytes);
    return true;
}

bool WriteTextLines(const std::string &fileName, const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) {
        text += line;
        text += "\r\n";
    }
    return WriteFileAtomically(fileName, text);
}

std::vector<std::string> DecodeTextLines(const std::string &bytes)
{
    // CR and LF never occur inside a GBK character, so splitting the raw
    // bytes is safe for both encodings. A file that is UTF-8 throughout (the
    // usual case) is checked once instead of line by line.
    const bool allUtf8 = IsValidUtf8(bytes);
    std::vector<std::string> lines;
    const auto add = [&](size_t start, size_t end) {
        std::string line = bytes.substr(start, end - start);
        lines.push_back(allUtf8 ? std::move(line) : DecodeLegacyText(line));
    };
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            add(start, bytes.size());
            break;
        }
        add(start, end);
        start = end + 1;
        if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n')
            ++start;
    }
    return lines;
}
