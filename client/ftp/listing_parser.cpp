#include "client/ftp/listing_parser.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "common/texts.h"

namespace {

constexpr char kBlank = ' ';
constexpr size_t kMinimumLineLength = 16;
// A date stands within the first columns; later blanks belong to the name.
constexpr size_t kMostTokens = 40;

// Month names as ls writes them in the locales that FTP servers run in
// (English, German, French, Hungarian, Spanish, Italian, Dutch, Portuguese,
// Swedish, Polish, Russian), compared without ASCII letter case and without
// a trailing dot.
struct MonthName {
    std::string_view name;
    int number;
};
const MonthName kMonthNames[] = {
    {"jan", 1},  {"feb", 2},  {"mar", 3},  {"apr", 4},  {"may", 5}, {"jun", 6},  {"jul", 7},  {"aug", 8},   {"sep", 9},
    {"oct", 10}, {"nov", 11}, {"dec", 12}, {"mär", 3},  {"mrz", 3}, {"märz", 3}, {"mai", 5},  {"okt", 10},  {"dez", 12},
    {"janv", 1}, {"févr", 2}, {"fév", 2},  {"mars", 3}, {"avr", 4}, {"juin", 6}, {"juil", 7}, {"août", 8},  {"sept", 9},
    {"déc", 12}, {"febr", 2}, {"márc", 3}, {"ápr", 4},  {"máj", 5}, {"jún", 6},  {"júl", 7},  {"szept", 9}, {"ene", 1},
    {"abr", 4},  {"ago", 8},  {"dic", 12}, {"gen", 1},  {"mag", 5}, {"giu", 6},  {"lug", 7},  {"set", 9},   {"ott", 10},
    {"mrt", 3},  {"mei", 5},  {"fev", 2},  {"out", 10}, {"maj", 5}, {"june", 6}, {"july", 7}, {"sty", 1},   {"lut", 2},
    {"kwi", 4},  {"cze", 6},  {"lip", 7},  {"sie", 8},  {"wrz", 9}, {"paź", 10}, {"lis", 11}, {"gru", 12},  {"янв", 1},
    {"фев", 2},  {"мар", 3},  {"апр", 4},  {"мая", 5},  {"май", 5}, {"июн", 6},  {"июл", 7},  {"авг", 8},   {"сен", 9},
    {"окт", 10}, {"ноя", 11}, {"дек", 12},
};

// CJK date parts: a number followed by the sign for year, month or day.
using Signs = std::string_view[2];
constexpr Signs kYearSigns = {"年", "년"};
constexpr Signs kMonthSigns = {"月", "월"};
constexpr Signs kDaySigns = {"日", "일"};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether text is a whole number of minDigits..maxDigits digits.
bool ReadWhole(std::string_view text, size_t minDigits, size_t maxDigits, int &value)
{
    if (text.size() < minDigits || text.size() > maxDigits)
        return false;
    value = 0;
    for (const char c : text) {
        if (!IsDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A number followed by one of the signs ("3月", "2005년").
bool ReadSigned(std::string_view text, const Signs &signs, size_t maxDigits, int &value)
{
    // Every sign ends with a byte of a multi-byte character.
    if (text.empty() || static_cast<unsigned char>(text.back()) < 0x80)
        return false;
    for (const std::string_view sign : signs) {
        if (EndsWith(text, sign))
            return ReadWhole(text.substr(0, text.size() - sign.size()), 1, maxDigits, value);
    }
    return false;
}

// 1..12 for a month name in any letter case, with or without a trailing
// dot, else 0.
int MonthNumber(std::string_view token)
{
    if (!token.empty() && token.back() == '.')
        token.remove_suffix(1);
    if (token.size() < 3 || token.size() > 6 || IsDigit(token[0]))
        return 0;
    char lower[8];
    for (size_t i = 0; i < token.size(); ++i)
        lower[i] = LowerAscii(token[i]);
    const std::string_view key(lower, token.size());
    for (const MonthName &month : kMonthNames) {
        if (month.name.size() == key.size() && month.name[0] == key[0] && key == month.name)
            return month.number;
    }
    return 0;
}

// A month column: a name, or a number with a month sign ("3月").
int MonthOfToken(std::string_view token)
{
    int month = MonthNumber(token);
    if (month == 0 && !ReadSigned(token, kMonthSigns, 2, month))
        return 0;
    return month >= 1 && month <= 12 ? month : 0;
}

// A day column: "7", "07", "7.", "7,", "7日".
bool ReadDay(std::string_view token, int &day, bool *comma = nullptr)
{
    if (comma != nullptr)
        *comma = false;
    if (ReadSigned(token, kDaySigns, 2, day))
        return day >= 1 && day <= 31;
    if (!token.empty() && (token.back() == '.' || token.back() == ',')) {
        if (comma != nullptr)
            *comma = token.back() == ',';
        token.remove_suffix(1);
    }
    return ReadWhole(token, 1, 2, day) && day >= 1 && day <= 31;
}

// "14:05", "9:05", "14:05:33".
bool ReadClock(std::string_view token, int &hour, int &minute)
{
    const size_t colon = token.find(':');
    if (colon == std::string_view::npos || !ReadWhole(token.substr(0, colon), 1, 2, hour))
        return false;
    std::string_view rest = token.substr(colon + 1);
    if (rest.size() == 5 && rest[2] == ':') {
        int seconds = 0;
        if (!ReadWhole(rest.substr(3), 2, 2, seconds))
            return false;
        rest = rest.substr(0, 2);
    }
    return ReadWhole(rest, 2, 2, minute);
}

// "2005", "2005年", "2005년".
bool ReadYear(std::string_view token, int &year)
{
    return ReadWhole(token, 4, 4, year) || ReadSigned(token, kYearSigns, 4, year);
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

// Up to three numbers with one separator between them ("2005-06-07",
// "09-26", "24.04.2003"); the digits of each are counted.
struct NumericDate {
    int value[3] = {};
    size_t digits[3] = {};
    int count = 0;
    char separator = 0;
};

bool ReadNumericDate(std::string_view token, NumericDate &date)
{
    size_t pos = 0;
    while (date.count < 3) {
        const size_t start = pos;
        int value = 0;
        while (pos < token.size() && IsDigit(token[pos]) && pos - start < 4)
            value = value * 10 + (token[pos++] - '0');
        if (pos == start)
            return false;
        date.value[date.count] = value;
        date.digits[date.count++] = pos - start;
        if (pos == token.size())
            return date.count >= 2;
        const char c = token[pos++];
        if ((c != '-' && c != '/' && c != '.') || (date.separator != 0 && c != date.separator))
            return false;
        date.separator = c;
    }
    return false;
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

// Case-insensitive tests without the copies of the common text helpers:
// they run several times for every line of a listing.
bool StartsWithIgnoringCase(std::string_view text, std::string_view upperPrefix)
{
    if (text.size() < upperPrefix.size())
        return false;
    for (size_t i = 0; i < upperPrefix.size(); ++i) {
        const char c = text[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upperPrefix[i])
            return false;
    }
    return true;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view upperPart)
{
    for (size_t i = 0; i + upperPart.size() <= text.size(); ++i) {
        if (StartsWithIgnoringCase(text.substr(i), upperPart))
            return true;
    }
    return false;
}

// Lines of at least 16 characters that are no "total ..." line.
bool IsEligible(const std::string &line)
{
    return line.size() >= kMinimumLineLength && !StartsWithIgnoringCase(line, "TOTAL");
}

std::string DropTokens(std::string text, int count)
{
    for (int i = 0; i < count; ++i)
        text = TokenRest(text, kBlank);
    return text;
}

// ---- Unix long listings -------------------------------------------------

struct Token {
    size_t begin;
    size_t end;
};

struct Tokens {
    const std::string &line;
    Token at[kMostTokens];
    size_t count = 0;

    explicit Tokens(const std::string &text) : line(text)
    {
        size_t pos = 0;
        while (count < kMostTokens) {
            while (pos < line.size() && line[pos] == kBlank)
                ++pos;
            if (pos == line.size())
                break;
            const size_t begin = pos;
            while (pos < line.size() && line[pos] != kBlank)
                ++pos;
            at[count++] = {begin, pos};
        }
    }
    std::string_view operator[](size_t i) const
    {
        return i < count ? std::string_view(line).substr(at[i].begin, at[i].end - at[i].begin) : std::string_view();
    }
};

// A date column found at some token: how many tokens it takes and what it
// says. Year 0 means the current year (a date with a time instead).
struct DateColumn {
    size_t tokens = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
};

// The column after month and day: a time (this year) or a year.
bool ReadTimeOrYear(std::string_view token, DateColumn &date)
{
    if (ReadClock(token, date.hour, date.minute))
        return true;
    return ReadYear(token, date.year);
}

// Whether tokens i.. begin with a time that the name follows.
bool TakeClock(const Tokens &t, size_t i, DateColumn &date)
{
    if (i + 1 >= t.count || !ReadClock(t[i], date.hour, date.minute))
        return false;
    ++date.tokens;
    return true;
}

bool MatchDateAt(const Tokens &t, size_t i, const TListingDate &today, DateColumn &date)
{
    date = DateColumn();
    int value = 0;
    bool comma = false;
    // "Mar  7 14:05", "Mar 7  2005", "Oct 08, 2002 09:47", "3月 15 09:12",
    // "6月 3日 2003年".
    if ((date.month = MonthOfToken(t[i])) != 0) {
        if (!ReadDay(t[i + 1], date.day, &comma) || !ReadTimeOrYear(t[i + 2], date))
            return false;
        date.tokens = 3;
        if (comma && date.year != 0)
            TakeClock(t, i + 3, date);
        return true;
    }
    // "01 oct 2004", "12. Mär 14:05".
    if (ReadDay(t[i], date.day) && (date.month = MonthNumber(t[i + 1])) != 0) {
        if (!ReadTimeOrYear(t[i + 2], date))
            return false;
        date.tokens = 3;
        return true;
    }
    // "2005년 1월 6일", "2003年 6月 3日", "2003. okt. 24" with an optional time.
    std::string_view first = t[i];
    if (!first.empty() && first.back() == '.')
        first.remove_suffix(1);
    if ((ReadYear(first, date.year) && first.size() != t[i].size()) || ReadSigned(t[i], kYearSigns, 4, date.year)) {
        if ((date.month = MonthOfToken(t[i + 1])) == 0 || !ReadDay(t[i + 2], date.day))
            return false;
        date.tokens = 3;
        TakeClock(t, i + 3, date);
        return true;
    }
    // "3 29 03:26": month and day as numbers.
    int month = 0;
    if (ReadWhole(t[i], 1, 2, month) && month >= 1 && month <= 12 && ReadDay(t[i + 1], value) &&
        ReadTimeOrYear(t[i + 2], date)) {
        date.month = month;
        date.day = value;
        date.tokens = 3;
        return true;
    }
    // One token: "2005-06-07", "1999/10/12", "2004.07.15", "24-04-2003",
    // "01-jun-99", or "09-26" with a year or time after it.
    NumericDate numbers;
    if (ReadNumericDate(first.size() == t[i].size() ? t[i] : std::string_view(), numbers)) {
        date.tokens = 1;
        if (numbers.count == 2) {
            date.month = numbers.value[0];
            date.day = numbers.value[1];
            if (!ReadTimeOrYear(t[i + 1], date))
                return false;
            date.tokens = 2;
            return true;
        }
        if (numbers.digits[0] == 4) {
            date.year = numbers.value[0];
            date.month = numbers.value[1];
            date.day = numbers.value[2];
        } else if (numbers.digits[2] == 4 || numbers.digits[2] == 2) {
            // Day first, unless only the reverse makes a date.
            date.day = numbers.value[0];
            date.month = numbers.value[1];
            if (date.month > 12 && date.day <= 12)
                std::swap(date.day, date.month);
            date.year = numbers.digits[2] == 2 ? WindowedYear(numbers.value[2], today.Year) : numbers.value[2];
        } else {
            return false;
        }
        // An all-zero date is a listing's way of saying it knows none.
        if (date.year == 0 && date.month == 0 && date.day == 0)
            date.year = -1;
        TakeClock(t, i + 1, date);
        return true;
    }
    // "01-jun-99", "01-Jun-2004".
    const std::string_view token = t[i];
    const size_t dash1 = token.find('-');
    const size_t dash2 = dash1 == std::string_view::npos ? dash1 : token.find('-', dash1 + 1);
    if (dash2 != std::string_view::npos && ReadWhole(token.substr(0, dash1), 1, 2, date.day) &&
        (date.month = MonthNumber(token.substr(dash1 + 1, dash2 - dash1 - 1))) != 0) {
        const std::string_view yearText = token.substr(dash2 + 1);
        if (ReadWhole(yearText, 2, 2, value))
            date.year = WindowedYear(value, today.Year);
        else if (!ReadWhole(yearText, 4, 4, date.year))
            return false;
        date.tokens = 1;
        TakeClock(t, i + 1, date);
        return true;
    }
    return false;
}

// Sizes as servers write them: "48213", "33.5k", "2M"; 0 when the text is
// none of these.
bool ReadSize(std::string_view text, int64_t &size)
{
    if (text.empty() || text.size() > 18 || !IsDigit(text[0]))
        return false;
    size_t pos = 0;
    int64_t whole = 0;
    while (pos < text.size() && IsDigit(text[pos]))
        whole = whole * 10 + (text[pos++] - '0');
    if (pos == text.size()) {
        size = whole;
        return true;
    }
    // A short size with a unit suffix, as some servers abbreviate.
    int64_t fraction = 0;
    int64_t scale = 1;
    if (text[pos] == '.') {
        ++pos;
        if (pos == text.size() || !IsDigit(text[pos]))
            return false;
        while (pos < text.size() && IsDigit(text[pos]) && scale < 1000) {
            fraction = fraction * 10 + (text[pos++] - '0');
            scale *= 10;
        }
    }
    if (pos == text.size())
        return false;
    int shift = 0;
    switch (LowerAscii(text[pos++])) {
    case 'k': shift = 10; break;
    case 'm': shift = 20; break;
    case 'g': shift = 30; break;
    case 't': shift = 40; break;
    default: return false;
    }
    if (pos < text.size() && LowerAscii(text[pos]) == 'b')
        ++pos;
    if (pos != text.size() || whole >= (int64_t{1} << (62 - shift)))
        return false;
    size = (whole << shift) + ((fraction << shift) + scale / 2) / scale;
    return true;
}

bool IsDeviceType(char type)
{
    return type == 'b' || type == 'c';
}

// The size column ends just before the date at token i: a plain or
// abbreviated size, "major, minor" of a device, or digits run into a long
// group name ("longgroupname12345").
bool SizeBefore(const Tokens &t, size_t i, char type, int64_t &size)
{
    if (i < 2)
        return false;
    const std::string_view last = t[i - 1];
    if (IsDeviceType(type)) {
        int number = 0;
        const size_t comma = last.find(',');
        const bool joined = comma != std::string_view::npos && ReadWhole(last.substr(0, comma), 1, 4, number) &&
            ReadWhole(last.substr(comma + 1), 1, 8, number);
        const std::string_view major = t[i - 2];
        const bool apart = ReadWhole(last, 1, 8, number) && i >= 3 && major.size() >= 2 && major.back() == ',' &&
            ReadWhole(major.substr(0, major.size() - 1), 1, 4, number);
        if (joined || apart) {
            size = 0;
            return true;
        }
    }
    if (ReadSize(last, size))
        return true;
    size_t digits = 0;
    while (digits < last.size() && IsDigit(last[last.size() - 1 - digits]))
        ++digits;
    constexpr size_t kGroupColumnWidth = 8;
    const size_t group = last.size() - digits;
    if (digits == 0 || group < kGroupColumnWidth || digits > 18 || IsDigit(last[group - 1]) ||
        !((last[group - 1] >= 'a' && last[group - 1] <= 'z') || (last[group - 1] >= 'A' && last[group - 1] <= 'Z')))
        return false;
    return ReadSize(last.substr(group), size);
}

// The type letters of ls beyond file, directory and link: block and
// character devices, pipes, sockets, and a few of other systems.
bool IsOtherTypeLetter(char c)
{
    return c == 'b' || c == 'c' || c == 'p' || c == 's' || c == 'n' || c == '?';
}

// "rwxr-xr-x" after the type letter, with an optional ACL or context mark.
bool LooksLikePermissions(const std::string &line)
{
    if (line.size() < 11)
        return false;
    for (size_t i = 1; i < 10; ++i) {
        if (std::strchr("rwxsStTlL-", line[i]) == nullptr)
            return false;
    }
    return line[10] == kBlank || ((line[10] == '+' || line[10] == '@' || line[10] == '.') && line[11] == kBlank);
}

bool IsUnixTypeLetter(char c)
{
    return c == '-' || c == 'd' || c == 'D' || c == 'l' || c == 'L';
}

bool IsOtherTypeLine(const std::string &line)
{
    return IsOtherTypeLetter(line[0]) && LooksLikePermissions(line);
}

struct UnixParse {
    DateColumn date;
    int64_t size = 0;
    size_t nameStart = 0;
};

bool ParseUnixLine(const std::string &line, const TListingDate &today, TFTP_FileData &entry)
{
    const char first = line[0];
    entry.Kind = first == 'd' || first == 'D' ? kEntryDirectory
        : (first == 'l' || first == 'L')      ? kEntryLink
                                              : kEntryFile;
    entry.Attributes = FirstToken(line, kBlank);

    // The date is the first one that has a size column before it and a
    // name after it. A second such date inside that name makes the line
    // ambiguous (an owner "jan" and a group that reads as a day): it is
    // skipped rather than given a wrong size.
    const Tokens t(line);
    UnixParse found;
    bool haveFound = false;
    for (size_t i = 1; i + 1 < t.count; ++i) {
        UnixParse candidate;
        if (!MatchDateAt(t, i, today, candidate.date) || i + candidate.date.tokens >= t.count + 1)
            continue;
        const size_t last = i + candidate.date.tokens - 1;
        if (last + 1 >= t.count || !SizeBefore(t, i, first, candidate.size))
            continue;
        if (haveFound)
            return false;
        candidate.nameStart = t.at[last].end + 1;
        found = candidate;
        haveFound = true;
        // Only dates inside the name can make it ambiguous.
        i = last;
    }
    if (!haveFound || found.nameStart >= line.size())
        return false;
    entry.Name = line.substr(found.nameStart);
    entry.Size = found.size;
    const DateColumn &d = found.date;
    if (d.year < 0) {
        entry.DateTime = TListingTime();
        return true;
    }
    entry.DateTime = {d.year != 0 ? d.year : today.Year, d.month, d.day, d.hour, d.minute};
    return IsValidTime(entry.DateTime);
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

// "mm-dd[-yy[yy]]" or "yyyy-mm-dd" (also with "/" or "."), blanks, then
// "hh:mm" with an optional AM/PM marker before or after the numbers;
// whatever follows is ignored.
bool ParseDosDateTime(const std::string &line, const TListingDate &today, TListingTime &time)
{
    size_t pos = 0;
    int first = 0;
    int second = 0;
    size_t firstDigits = 0;
    if (!ReadDigits(line, pos, 4, first, &firstDigits) || pos >= line.size())
        return false;
    const char separator = line[pos++];
    if ((separator != '-' && separator != '/' && separator != '.') || !ReadDigits(line, pos, 4, second))
        return false;
    int year = today.Year;
    int month = first;
    int day = second;
    if (pos < line.size() && line[pos] == separator) {
        ++pos;
        int third = 0;
        size_t thirdDigits = 0;
        if (!ReadDigits(line, pos, 4, third, &thirdDigits))
            return false;
        if (firstDigits == 4) {
            year = first;
            month = second;
            day = third;
        } else {
            year = thirdDigits <= 2 ? WindowedYear(third, today.Year) : third;
            // European servers write the day first: with dots, or where the
            // first number cannot be a month.
            if (separator == '.' || (first > 12 && second <= 12))
                std::swap(month, day);
        }
    } else if (firstDigits == 4) {
        return false;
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

// "1024", or with thousands separators: "9,730", "1.234.567".
bool ReadDosSize(std::string_view text, int64_t &size)
{
    size = 0;
    size_t digits = 0;
    size_t group = 0;
    char separator = 0;
    for (const char c : text) {
        if (IsDigit(c)) {
            if (++digits > 18)
                return false;
            ++group;
            size = size * 10 + (c - '0');
        } else if ((c == ',' || c == '.') && group > 0 && (separator == 0 || c == separator) &&
                   (separator != 0 || group <= 3)) {
            if (separator != 0 && group != 3)
                return false;
            separator = c;
            group = 0;
        } else {
            return false;
        }
    }
    return digits > 0 && (separator == 0 || group == 3);
}

bool ParseDosLine(const std::string &line, const TListingDate &today, TFTP_FileData &entry)
{
    std::string rest = DropTokens(line, 2);
    std::string token = FirstToken(rest, kBlank);
    if (token.size() == 5 && StartsWithIgnoringCase(token, "<DIR>")) {
        entry.Kind = kEntryDirectory;
        entry.Attributes = "<DIR>";
    } else {
        entry.Kind = kEntryFile;
        entry.Attributes = "<FILE>";
        // A separate AM/PM column stands between the time and the size.
        while (!IsNumberText(token) && !ReadDosSize(token, entry.Size)) {
            if (TokenCount(rest, kBlank) < 2)
                return false;
            rest = TokenRest(rest, kBlank);
            token = FirstToken(rest, kBlank);
        }
        if (!ReadDosSize(token, entry.Size))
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
        return ContainsIgnoringCase(line, "<DIR>");
    return line[0] == 'd' || line[0] == 'D';
}

bool IsFileLine(const std::string &line)
{
    if (!IsEligible(line))
        return false;
    if (IsDigit(line[0]))
        return !ContainsIgnoringCase(line, "<DIR>");
    return line[0] == '-' || IsOtherTypeLine(line);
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
    if (IsUnixTypeLetter(first) || IsOtherTypeLine(line))
        ok = ParseUnixLine(line, today, parsed);
    else if (IsDigit(first))
        ok = ParseDosLine(line, today, parsed);
    if (ok)
        entry = std::move(parsed);
}

void ParseListingLine(const std::string &line, TFTP_FileData &entry)
{
    ParseListingLine(line, entry, TodayListingDate());
}

namespace {

// "20050607212233" or "20050607212233.123", UTC, as local time.
bool ReadMlsdTime(std::string_view text, TListingTime &time)
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (text.size() < 14 || (text.size() > 14 && text[14] != '.') || !ReadWhole(text.substr(0, 4), 4, 4, year) ||
        !ReadWhole(text.substr(4, 2), 2, 2, month) || !ReadWhole(text.substr(6, 2), 2, 2, day) ||
        !ReadWhole(text.substr(8, 2), 2, 2, hour) || !ReadWhole(text.substr(10, 2), 2, 2, minute) ||
        !ReadWhole(text.substr(12, 2), 2, 2, second))
        return false;
    const TListingTime utc{year, month, day, hour, minute};
    if (!IsValidTime(utc) || second > 60)
        return false;
    tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    const time_t moment = timegm(&fields);
    tm local{};
    if (localtime_r(&moment, &local) == nullptr)
        return false;
    time = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
    return true;
}

// The permission column of ls from "unix.mode" ("0644", "755").
bool ModeColumn(std::string_view mode, char type, std::string &column)
{
    if (mode.empty() || mode.size() > 5)
        return false;
    int bits = 0;
    for (const char c : mode) {
        if (c < '0' || c > '7')
            return false;
        bits = bits * 8 + (c - '0');
    }
    column.assign(1, type);
    for (int shift = 6; shift >= 0; shift -= 3) {
        column += (bits >> shift) & 4 ? 'r' : '-';
        column += (bits >> shift) & 2 ? 'w' : '-';
        column += (bits >> shift) & 1 ? 'x' : '-';
    }
    return true;
}

// Without "unix.mode", the owner's part of the column comes from "perm".
std::string PermColumn(std::string_view perm, char type)
{
    const auto has = [perm](const char *letters) {
        for (const char *c = letters; *c != 0; ++c) {
            if (perm.find(*c) != std::string_view::npos ||
                perm.find(static_cast<char>(*c - 'a' + 'A')) != std::string_view::npos)
                return true;
        }
        return false;
    };
    std::string column(1, type);
    if (type == 'd') {
        column += has("l") ? 'r' : '-';
        column += has("cmpf") ? 'w' : '-';
        column += has("e") ? 'x' : '-';
    } else {
        column += has("r") ? 'r' : '-';
        column += has("awfd") ? 'w' : '-';
        column += '-';
    }
    return column + "------";
}

std::string LowerText(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        c = LowerAscii(c);
    return lower;
}

}  // namespace

bool ParseMlsdLine(const std::string &line, TFTP_FileData &entry)
{
    entry = TFTP_FileData();
    const size_t blank = line.find(kBlank);
    // The facts may be missing altogether (" name"), else they end with ";".
    if (blank == std::string::npos || blank + 1 >= line.size() || (blank > 0 && line[blank - 1] != ';'))
        return false;
    std::string_view facts(line.data(), blank);
    std::string type;
    std::string_view typeValue;
    std::string_view size;
    std::string_view modify;
    std::string_view perm;
    std::string_view mode;
    bool sizeSeen = false;
    while (!facts.empty()) {
        const size_t end = facts.find(';');
        const std::string_view fact = facts.substr(0, end);
        facts.remove_prefix(end == std::string_view::npos ? facts.size() : end + 1);
        const size_t equals = fact.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return false;
        const std::string name = LowerText(fact.substr(0, equals));
        const std::string_view value = fact.substr(equals + 1);
        if (name == "type") {
            typeValue = value;
            type = LowerText(value);
        } else if (name == "size" || (name == "sizd" && !sizeSeen)) {
            size = value;
            sizeSeen = name == "size";
        } else if (name == "modify")
            modify = value;
        else if (name == "perm")
            perm = value;
        else if (name == "unix.mode")
            mode = value;
    }
    TFTP_FileData parsed;
    char typeLetter = '-';
    std::string target;
    if (type == "file" || typeValue.empty()) {
        parsed.Kind = kEntryFile;
    } else if (type == "dir") {
        parsed.Kind = kEntryDirectory;
        typeLetter = 'd';
    } else if (type.rfind("os.unix=slink", 0) == 0 || type.rfind("os.unix=symlink", 0) == 0) {
        parsed.Kind = kEntryLink;
        typeLetter = 'l';
        const size_t colon = typeValue.find(':');
        if (colon != std::string_view::npos)
            target = typeValue.substr(colon + 1);
    } else {
        // The folder itself, its parent, and what is not a file to show.
        return true;
    }
    for (const char c : size) {
        if (!IsDigit(c) || parsed.Size > (int64_t{1} << 58))
            return false;
        parsed.Size = parsed.Size * 10 + (c - '0');
    }
    if (!modify.empty() && !ReadMlsdTime(modify, parsed.DateTime))
        return false;
    if (!ModeColumn(mode, typeLetter, parsed.Attributes))
        parsed.Attributes = PermColumn(perm, typeLetter);
    parsed.Name = line.substr(blank + 1);
    if (!target.empty())
        parsed.Name += " -> " + target;
    entry = std::move(parsed);
    return true;
}

std::string UnixListingLineOf(const TFTP_FileData &entry)
{
    const TListingTime &t = entry.DateTime;
    char date[40];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute);
    return entry.Attributes + " 1 - - " + std::to_string(entry.Size) + " " + date + " " + entry.Name;
}

bool IsValidRemoteName(const std::string &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of("?*:\\/") == std::string::npos;
}
