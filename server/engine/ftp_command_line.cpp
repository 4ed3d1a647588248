/*
 * Byte-level helpers for FTP control lines. They strip Telnet IAC sequences, split a line into
 * keyword and parameters, trim, skip listing options and detect or mask control characters. They
 * also convert names between GBK and UTF-8, giving a result only when the conversion round-trips
 * exactly. Each function is a pure function of its string arguments.
 */
#include "server/engine/ftp_command_line.h"

#include "common/encoding.h"

#include <algorithm>

#include "common/texts.h"

namespace {

bool IsBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

bool IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Returns the first index at or after pos that is not a blank or tab; s.size() when the rest is
// blank.
size_t SkipBlanks(const std::string &s, size_t pos)
{
    while (pos < s.size() && IsBlankOrTab(s[pos]))
        ++pos;
    return pos;
}

}  // namespace

// Example: bytes 'A', 0xFF, 0xF4, 'B' give "AB", while 'A', 0xFF, 0xFF, 'B' give 'A', 0xFF, 'B'. A
// lone 0xFF at the end is dropped.
std::string RemoveTelnetCommands(const std::string &line)
{
    constexpr char iac = '\xff';
    std::string clean;
    clean.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != iac) {
            clean += line[i];
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == iac)
            clean += iac;
        // Together with the loop's own increment, this skips both the IAC and the byte after it.
        ++i;  // the command byte after IAC goes too
    }
    return clean;
}

// Example: "  retr  file.txt " gives Keyword "RETR" and Params "file.txt " (trailing blanks kept).
// A line starting with a symbol gives an empty keyword, and the whole rest becomes Params.
TFtpCommandLine ParseCommandLine(const std::string &line)
{
    TFtpCommandLine cmd;
    size_t pos = SkipBlanks(line, 0);
    const size_t start = pos;
    while (pos < line.size() && IsAsciiAlnum(line[pos]))
        ++pos;
    cmd.Keyword = UpperAscii(line.substr(start, pos - start));
    cmd.Params = line.substr(SkipBlanks(line, pos));
    return cmd;
}

std::string TrimBlanks(const std::string &text)
{
    size_t first = 0;
    size_t last = text.size();
    // Every byte up to 0x20 counts as blank, so CR, LF, tabs and other C0 controls are trimmed
    // too; bytes from 0x80 up stay.
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return text.substr(first, last - first);
}

// Example: "-la  /pub" gives "/pub" and "-l" alone gives "". "/pub -l" is returned unchanged,
// because only leading option words are skipped.
std::string ListingPathParameter(const std::string &params)
{
    size_t pos = SkipBlanks(params, 0);
    while (pos < params.size() && params[pos] == '-') {
        while (pos < params.size() && !IsBlankOrTab(params[pos]))
            ++pos;
        pos = SkipBlanks(params, pos);
    }
    return params.substr(pos);
}

namespace {

bool IsControlCharacter(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == '\x7f';
}

}  // namespace

bool HasControlCharacters(const std::string &text)
{
    return std::any_of(text.begin(), text.end(), IsControlCharacter);
}

std::string PrintableText(const std::string &text)
{
    std::string printable = text;
    std::replace_if(printable.begin(), printable.end(), IsControlCharacter, '?');
    return printable;
}

bool ListingShowsHidden(const std::string &params)
{
    size_t pos = SkipBlanks(params, 0);
    while (pos < params.size() && params[pos] == '-') {
        const size_t start = pos;
        while (pos < params.size() && !IsBlankOrTab(params[pos]))
            ++pos;
        // Any 'a' inside the current option word counts, so "-a", "-la" and "-al" all return true.
        // Options after a path are never looked at.
        if (params.find('a', start) < pos)
            return true;
        pos = SkipBlanks(params, pos);
    }
    return false;
}

namespace {

bool IsAscii(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// Pure ASCII passes through untouched. Otherwise the name is converted and converted back, and any
// difference from the input means the name cannot be represented.
std::optional<std::string> GbkNameToUtf8(const std::string &gbk)
{
    if (IsAscii(gbk))
        return gbk;
    std::string utf8 = GbkToUtf8(gbk);
    if (Utf8ToGbk(utf8) != gbk)
        return std::nullopt;
    return utf8;
}

std::optional<std::string> Utf8NameToGbk(const std::string &utf8)
{
    if (IsAscii(utf8))
        return utf8;
    std::string gbk = Utf8ToGbk(utf8);
    if (GbkToUtf8(gbk) != utf8)
        return std::nullopt;
    return gbk;
}
