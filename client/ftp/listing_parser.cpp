#include "client/ftp/listing_parser.h"

#include <ctime>

#include "common/mask.h"
#include "common/texts.h"

namespace {

constexpr char kBlank = ' ';
constexpr size_t kMinimumLineLength = 16;
// The Unix date column, "Mmm dd hh:mm" or "Mmm dd  yyyy".
constexpr int kUnixDateWidth = 12;
// The Unix permission column and the blank after it.
constexpr int kUnixMiddleStart = 12;

const char *const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// 1..12 for a three-letter month name in any letter case, else 0.
int MonthNumber(const std::string &token)
{
    if (token.size() != 3)
        return 0;
    const std::string lower{LowerAscii(token[0]), LowerAscii(token[1]), LowerAscii(token[2])};
    for (int i = 0; i < 12; ++i) {
        if (lower == kMonths[i])
            return i + 1;
    }
    return 0;
}

// A whole number with optional leading blanks and nothing after the digits.
bool ToNumber(const std::string &text, int64_t &value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == kBlank)
        ++i;
    if (i == text.size() || text.size() - i > 18)
        return false;
    value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidTime(const TListingTime &t)
{
    return t.Year >= 1 && t.Year <= 9999 && t.Month >= 1 && t.Month <= 12 && t.Day >= 1 &&
        t.Day <= DaysInMonth(t.Year, t.Month) && t.Hour >= 0 && t.Hour <= 23 && t.Minute >= 0 && t.Minute <= 59;
}

bool IsEligible(const std::string &line)
{
    return line.size() >= kMinimumLineLength && !MatchMask(true, "total*", line);
}

std::string DropTokens(std::string text, int count)
{
    for (int i = 0; i < count; ++i)
        text = TokenRest(text, kBlank);
    return text;
}

// The name follows the fixed-width date column and one blank, which keeps
// the blanks a name begins with; a date column of another layout leaves the
// name to the fourth token from the month on.
std::string NameAfterDateColumn(const std::string &line, size_t monthPos)
{
    const size_t nameStart = monthPos + kUnixDateWidth + 1;
    if (line.size() > nameStart && line[monthPos + 3] == kBlank && line[monthPos + 6] == kBlank &&
        line[nameStart - 1] == kBlank)
        return line.substr(nameStart);
    return DropTokens(line.substr(monthPos), 3);
}

bool ParseUnixLine(const std::string &line, TFTP_FileData &entry)
{
    const char first = line[0];
    entry.Kind = first == '-' ? kEntryFile : (first == 'd' || first == 'D') ? kEntryDirectory : kEntryLink;
    entry.Attributes = FirstToken(line, kBlank);

    // Links, owner, group and size stand before the month column.
    std::string rest = TokenRest(line, kBlank);
    while (MonthNumber(FirstToken(rest, kBlank)) == 0) {
        if (TokenCount(rest, kBlank) <= 3)
            return false;
        rest = TokenRest(rest, kBlank);
    }
    entry.Name = NameAfterDateColumn(line, line.size() - rest.size());
    if (entry.Name.empty())
        return false;

    // The date column and the size are found by position: the date is the
    // 12 characters before the blank that precedes the name.
    const int lineLength = static_cast<int>(line.size());
    const int nameLength = static_cast<int>(entry.Name.size());
    std::string middle = CopyRange(line, kUnixMiddleStart, lineLength - nameLength);
    if (static_cast<int>(middle.size()) < kUnixDateWidth + 1)
        return false;
    const std::string date = middle.substr(middle.size() - kUnixDateWidth);

    TListingTime &time = entry.DateTime;
    int64_t day = 0;
    int64_t hour = 0;
    int64_t minute = 0;
    int64_t year = time.Year;
    if (date.find(':') != std::string::npos) {
        if (!ToNumber(date.substr(7, 2), hour) || !ToNumber(date.substr(10, 2), minute))
            return false;
    } else if (!ToNumber(date.substr(8, 4), year)) {
        return false;
    }
    std::string dayText = date.substr(4, 2);
    if (dayText.back() == kBlank)
        dayText.pop_back();
    if (!ToNumber(dayText, day))
        return false;
    const int month = MonthNumber(date.substr(0, 3));
    time = {static_cast<int>(year), month == 0 ? 1 : month, static_cast<int>(day), static_cast<int>(hour),
            static_cast<int>(minute)};

    middle.resize(middle.size() - (kUnixDateWidth + 1));
    const size_t lastBlank = middle.rfind(kBlank);
    const std::string sizeText = lastBlank == std::string::npos ? middle : middle.substr(lastBlank + 1);
    return ToNumber(sizeText, entry.Size) && IsValidTime(time);
}

// Reads up to maxDigits digits at pos.
bool ReadDigits(const std::string &text, size_t &pos, size_t maxDigits, int &value, size_t *count = nullptr)
{
    const size_t start = pos;
    value = 0;
    while (pos < text.size() && IsDigit(text[pos]) && pos - start < maxDigits)
        value = value * 10 + (text[pos++] - '0');
    if (count != nullptr)
        *count = pos - start;
    return pos > start;
}

void SkipBlanks(const std::string &text, size_t &pos)
{
    while (pos < text.size() && text[pos] == kBlank)
        ++pos;
}

// An AM/PM marker at pos (English in any letter case, or the Chinese
// forms): 0 for AM, 12 for PM, -1 when there is none.
int ReadDayHalf(const std::string &text, size_t &pos)
{
    static const struct {
        const char *text;
        int offset;
    } markers[] = {{"am", 0}, {"pm", 12}, {"上午", 0}, {"下午", 12}};
    for (const auto &marker : markers) {
        const std::string word = marker.text;
        if (text.size() - pos < word.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < word.size() && same; ++i)
            same = LowerAscii(text[pos + i]) == word[i];
        if (same) {
            pos += word.size();
            return marker.offset;
        }
    }
    return -1;
}

// A two-digit year lies in the hundred years that begin fifty years before
// the current year.
int WindowedYear(int year, int currentYear)
{
    const int windowStart = currentYear - 50;
    int result = windowStart - windowStart % 100 + year;
    if (result < windowStart)
        result += 100;
    return result;
}

// "mm-dd[-yy[yy]]", blanks, then "hh:mm" with an optional AM/PM marker
// before or after the numbers; whatever follows is ignored.
bool ParseDosDateTime(const std::string &line, const TListingDate &today, TListingTime &time)
{
    size_t pos = 0;
    int month = 0;
    int day = 0;
    if (!ReadDigits(line, pos, 4, month) || pos >= line.size() || line[pos++] != '-' || !ReadDigits(line, pos, 4, day))
        return false;
    int year = today.Year;
    if (pos < line.size() && line[pos] == '-') {
        ++pos;
        size_t yearDigits = 0;
        if (!ReadDigits(line, pos, 4, year, &yearDigits))
            return false;
        if (yearDigits <= 2)
            year = WindowedYear(year, today.Year);
    }
    const size_t dateEnd = pos;
    SkipBlanks(line, pos);
    if (pos == dateEnd)
        return false;

    int dayHalf = ReadDayHalf(line, pos);
    if (dayHalf >= 0)
        SkipBlanks(line, pos);
    int hour = 0;
    int minute = 0;
    if (!ReadDigits(line, pos, 2, hour) || pos >= line.size() || line[pos++] != ':' ||
        !ReadDigits(line, pos, 2, minute))
        return false;
    int seconds = 0;
    if (pos + 1 < line.size() && line[pos] == ':' && IsDigit(line[pos + 1])) {
        ++pos;
        ReadDigits(line, pos, 2, seconds);
    }
    if (dayHalf < 0) {
        SkipBlanks(line, pos);
        dayHalf = ReadDayHalf(line, pos);
    }
    if (dayHalf >= 0) {
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + dayHalf;
    }
    time = {year, month, day, hour, minute};
    return IsValidTime(time);
}

bool ParseDosLine(const std::string &line, const TListingDate &today, TFTP_FileData &entry)
{
    std::string rest = DropTokens(line, 2);
    std::string token = FirstToken(rest, kBlank);
    if (UpperAscii(token) == "<DIR>") {
        entry.Kind = kEntryDirectory;
        entry.Attributes = "<DIR>";
    } else {
        entry.Kind = kEntryFile;
        entry.Attributes = "<FILE>";
        // A separate AM/PM column stands between the time and the size.
        while (!IsNumberText(token)) {
            if (TokenCount(rest, kBlank) < 2)
                return false;
            rest = TokenRest(rest, kBlank);
            token = FirstToken(rest, kBlank);
        }
        if (!ToNumber(token, entry.Size))
            return false;
    }
    entry.Name = TokenRest(rest, kBlank);
    return !entry.Name.empty() && ParseDosDateTime(line, today, entry.DateTime);
}

}  // namespace

TListingDate TodayListingDate()
{
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

bool IsDirectoryLine(const std::string &line)
{
    if (!IsEligible(line))
        return false;
    if (IsDigit(line[0]))
        return ContainsText(true, line, "<DIR>");
    return line[0] == 'd' || line[0] == 'D';
}

bool IsFileLine(const std::string &line)
{
    if (!IsEligible(line))
        return false;
    if (IsDigit(line[0]))
        return !ContainsText(true, line, "<DIR>");
    return line[0] == '-';
}

bool IsLinkLine(const std::string &line)
{
    return IsEligible(line) && (line[0] == 'l' || line[0] == 'L');
}

bool AcceptListingLine(const std::string &line)
{
    if (line.size() < kMinimumLineLength)
        return false;
    for (const char c : line) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == 0 || byte == 1 || byte == '\n' || byte == '\r' || byte == 255)
            return false;
    }
    return IsDirectoryLine(line) || IsFileLine(line) || IsLinkLine(line);
}

void ParseListingLine(const std::string &line, TFTP_FileData &entry, const TListingDate &today)
{
    entry = TFTP_FileData();
    if (!IsEligible(line))
        return;
    TFTP_FileData parsed;
    parsed.DateTime = {today.Year, today.Month, today.Day, 0, 0};
    const char first = line[0];
    bool ok = false;
    if (first == '-' || first == 'd' || first == 'D' || first == 'l' || first == 'L')
        ok = ParseUnixLine(line, parsed);
    else if (IsDigit(first))
        ok = ParseDosLine(line, today, parsed);
    if (ok)
        entry = std::move(parsed);
}

void ParseListingLine(const std::string &line, TFTP_FileData &entry)
{
    ParseListingLine(line, entry, TodayListingDate());
}

bool IsValidRemoteName(const std::string &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of("?*:\\/") == std::string::npos;
}
