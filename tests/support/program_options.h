#pragma once
#include <cctype>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace amb::test {

// The options that a usage text lists, one option line each ("  -h, --help
// ...", "  --port <N> ...", "  /About ..."): the names before the
// description (which follows two blanks), without their values.
inline std::vector<std::string> OptionsOfUsage(const std::string &usage)
{
    auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    auto nameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-'; };
    std::vector<std::string> options;
    size_t start = 0;
    while (start < usage.size()) {
        size_t end = usage.find('\n', start);
        if (end == std::string::npos)
            end = usage.size();
        const std::string line = usage.substr(start, end - start);
        start = end + 1;
        if (line.size() < 4 || line.compare(0, 2, "  ") != 0 || (line[2] != '-' && line[2] != '/') || line[3] == ' ')
            continue;
        const size_t described = line.find("  ", 4);
        const std::string spec = line.substr(2, described == std::string::npos ? std::string::npos : described - 2);
        std::string names;  // the spec without its values ("<N>")
        for (size_t i = 0; i < spec.size(); ++i) {
            const size_t close = spec[i] == '<' ? spec.find('>', i) : std::string::npos;
            if (close != std::string::npos)
                i = close;
            else
                names += spec[i];
        }
        for (size_t i = 0; i < names.size();) {
            size_t first = i + 1;  // the first letter of the name
            if (names[i] == '-' && first < names.size() && names[first] == '-')
                ++first;
            size_t past = first;
            if (names[i] == '-' && first < names.size() && (letter(names[first]) || names[first] == '?')) {
                past = first + 1;
                while (past < names.size() && nameChar(names[past]))
                    ++past;
            } else if (names[i] == '/') {
                while (past < names.size() && letter(names[past]))
                    ++past;
            }
            if (past > first) {
                options.push_back(names.substr(i, past - i));
                i = past;
            } else {
                ++i;
            }
        }
    }
    return options;
}

// The source of a man page as a reader sees its words: roff's "\-" is "-".
inline std::string ManPageText(const std::string &page)
{
    std::string text = readFile(std::string(AMB_SOURCE_DIR) + "/packaging/man/" + page + ".1.in");
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-')
            continue;
        plain += text[i];
    }
    return plain;
}

// Whether text names the option as a word of its own ("--tls" is not named
// by "--tls-cert").
inline bool MentionsOption(const std::string &text, const std::string &option)
{
    auto partOfName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
        const size_t after = at + option.size();
        if ((at == 0 || !partOfName(text[at - 1])) && (after == text.size() || !partOfName(text[after])))
            return true;
    }
    return false;
}

// The version of project(... VERSION) in the top CMakeLists.txt.
inline std::string ProjectVersion()
{
    const std::string text = readFile(std::string(AMB_SOURCE_DIR) + "/CMakeLists.txt");
    const size_t project = text.find("project(");
    const std::string word = " VERSION ";
    const size_t at = project == std::string::npos ? project : text.find(word, project);
    if (at == std::string::npos)
        return {};
    const size_t first = at + word.size();
    const size_t past = text.find_first_not_of("0123456789.", first);
    return text.substr(first, past == std::string::npos ? std::string::npos : past - first);
}

}  // namespace amb::test
