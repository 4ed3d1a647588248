#include "common/text_lines.h"

#include "common/atomic_file.h"
#include "common/encoding.h"

bool ReadTextLines(const std::string &fileName, std::vector<std::string> &lines)
{
    std::string bytes;
    if (!ReadWholeFile(fileName, bytes))
        return false;
    const std::string text = DecodeLegacyText(bytes);
    lines.clear();
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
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
