/*
 * Helpers that read FTP control-connection replies: the reply code, where a multi-line reply opens
 * and closes, and the size, path or data port that some replies carry. The functions are
 * independent and read their line without changing it; each parser returns 0, an empty string or
 * false for text it cannot read.
 */
#include "client/ftp/ftp_reply.h"

#include "common/texts.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a decimal number of at most maxDigits digits at pos.
bool ReadNumber(const std::string &text, size_t &pos, size_t maxDigits, int64_t &value)
{
    const size_t start = pos;
    value = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        // Rejects a run longer than maxDigits: with maxDigits 3, "1234" fails once the fourth
        // digit is reached, which keeps the value in range.
        if (pos - start == maxDigits)
            return false;
        value = value * 10 + (text[pos++] - '0');
    }
    return pos > start;
}

}  // namespace

int ReplyCodeOf(const std::string &line)
{
    if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]))
        return 0;
    // A fourth digit means no reply code: "2201" gives 0.
    if (line.size() > 3 && IsDigit(line[3]))
        return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

bool OpensMultiLineReply(const std::string &line)
{
    return ReplyCodeOf(line) != 0 && line[3] == '-';
}

bool ClosesMultiLineReply(const std::string &line)
{
    if (ReplyCodeOf(line) == 0)
        return false;
    // A bare "220" also closes, since nothing follows the code.
    return line.size() == 3 || line[3] == ' ' || line[3] == '\r' || line[3] == '\n';
}

std::string WithoutLineEnd(const std::string &line)
{
    size_t length = line.size();
    if (length > 0 && line[length - 1] == '\n')
        --length;
    // Strips LF first, then CR, so "ok\r\n" and "ok\n" both give "ok".
    if (length > 0 && line[length - 1] == '\r')
        --length;
    return line.substr(0, length);
}

int64_t ParseSizeFromReply(const std::string &line)
{
    const size_t bytePos = UpperAscii(line).find("BYTE");
    if (bytePos == std::string::npos)
        return 0;
    // The reply code in front is no size.
    const size_t first = ReplyCodeOf(line) != 0 ? 3 : 0;
    size_t end = bytePos;
    // Walks back over non-digits to the nearest digit run: in "150 Opening a.zip (48213 bytes)" it
    // stops after "3", then start goes back to "4", giving 48213.
    while (end > first && !IsDigit(line[end - 1]))
        --end;
    size_t start = end;
    while (start > first && IsDigit(line[start - 1]))
        --start;
    if (start == end)
        return 0;
    size_t pos = start;
    int64_t size = 0;
    // A run of more than 18 digits would not fit int64_t and gives 0.
    if (!ReadNumber(line, pos, 18, size))
        return 0;
    return size;
}

std::string QuotedPathOfReply(const std::string &line)
{
    const size_t open = line.find('"');
    if (open == std::string::npos)
        return std::string();
    std::string path;
    for (size_t i = open + 1; i < line.size(); ++i) {
        if (line[i] != '"') {
            path += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
            path += '"';
            ++i;
        } else {
            return path;
        }
    }
    // A path without its closing quote gives an empty result.
    return std::string();
}

bool ParsePassiveReply(const std::string &line, int &port)
{
    size_t pos = 3;
    while (pos < line.size() && !IsDigit(line[pos]))
        ++pos;
    int64_t fields[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && (pos >= line.size() || line[pos++] != ','))
            return false;
        if (!ReadNumber(line, pos, 3, fields[i]) || fields[i] > 255)
            return false;
    }
    // "(10,0,0,1,195,80)" gives 195 * 256 + 80 = 50000; the host fields are only checked to be at
    // most 255.
    port = static_cast<int>(fields[4] * 256 + fields[5]);
    return port > 0;
}

bool ParseExtendedPassiveReply(const std::string &line, int &port)
{
    size_t pos = line.find('(');
    // Needs the delimiter three times and at least one character after them, as in "(|||50000|)".
    if (pos == std::string::npos || pos + 4 >= line.size())
        return false;
    const char delimiter = line[++pos];
    if (line[pos + 1] != delimiter || line[pos + 2] != delimiter)
        return false;
    pos += 3;
    int64_t value = 0;
    if (!ReadNumber(line, pos, 5, value) || pos >= line.size() || line[pos] != delimiter)
        return false;
    if (value < 1 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}
