#pragma once
#include <cctype>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace amb::test {

// The options that a usage text lists, one option line each ("  -h, --help
// ...", "  --port <N> ...", "  /About ..."): the names before the
// description, without their values.
inline std::vector<std::string> OptionsOfUsage(const std::string &usage)
{
    static const std::regex optionLine(R"(^  ([-/][^ ].*?)(  |$))");
    static const std::regex name(R"(--?[A-Za-z?][A-Za-z0-9-]*|/[A-Za-z]+)");
    std::vector<std::string> options;
    size_t start = 0;
    while (start < usage.size()) {
        size_t end = usage.find('\n', start);
        if (end == std::string::npos)
            end = usage.size();
        const std::string line = usage.substr(start, end - start);
        std::smatch match;
        if (std::regex_search(line, match, optionLine)) {
            static const std::regex value(R"(<[^>]*>)");
            const std::string names = std::regex_replace(match[1].str(), value, "");
            for (std::sregex_iterator it(names.begin(), names.end(), name), last; it != last; ++it)
                options.push_back(it->str());
        }
        start = end + 1;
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
    static const std::regex version(R"(project\(\w+ VERSION ([0-9.]+))");
    const std::string text = readFile(std::string(AMB_SOURCE_DIR) + "/CMakeLists.txt");
    std::smatch match;
    return std::regex_search(text, match, version) ? match[1].str() : std::string();
}

}  // namespace amb::test
