/*
 * Small string helpers for ASCII case, 1-based ranges, tokens split at a separator character, and
 * the texts shown for percentages and byte sizes. FirstToken, LastToken, TokenRest and
 * DropLastToken treat a run of separators as one break and skip separators at both ends. They hand
 * back a text of one byte or less as it is, or empty, without searching it.
 */
#include "common/texts.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kGiB = 1024 * 1024 * 1024;

// Where the last token of a text lies, trailing separators skipped; not
// found when the text holds only separators.
struct LastTokenSpan {
    size_t begin = 0;
    size_t end = 0;  // one past the last byte
    bool found = false;
};

LastTokenSpan FindLastToken(const std::string &s, char sep)
{
    LastTokenSpan span;
    size_t end = s.find_last_not_of(sep);
    if (end == std::string::npos)
        return span;
    // For example, "ab,cd,," with ',': end is 4 and the separator before it is at 2, so the span
    // is 3 to 5, giving "cd".
    size_t before = s.find_last_of(sep, end);
    span.begin = before == std::string::npos ? 0 : before + 1;
    span.end = end + 1;
    span.found = true;
    return span;
}

}  // namespace

std::string LowerAscii(std::string s)
{
    for (char &c : s)
        c = LowerAscii(c);
    return s;
}

std::string UpperAscii(const std::string &s)
{
    std::string result = s;
    for (char &c : result) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

// Positions are 1-based, from inclusive and to exclusive, both clamped to the text:
// CopyRange("hello", 2, 4) gives "el", and a to past the end stops at the last byte.
std::string CopyRange(const std::string &s, int from, int to)
{
    if (from < 1)
        from = 1;
    const int length = static_cast<int>(s.size());
    if (to > length + 1)
        to = length + 1;
    if (from >= to)
        return {};
    return s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from));
}

bool ContainsText(bool ignoreCase, const std::string &s, const std::string &part)
{
    if (ignoreCase)
        return UpperAscii(s).find(UpperAscii(part)) != std::string::npos;
    return s.find(part) != std::string::npos;
}

bool SameText(bool ignoreCase, const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    if (!ignoreCase)
        return a == b;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

std::string FirstToken(const std::string &s, char sep)
{
    if (s.size() <= 1)
        return s;
    size_t begin = s.find_first_not_of(sep);
    // A text of only separators comes back unchanged, not empty: ",,ab,cd" gives "ab", but ",,"
    // gives ",,".
    if (begin == std::string::npos)
        return s;
    size_t end = s.find(sep, begin);
    return s.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string LastToken(const std::string &s, char sep)
{
    if (s.size() <= 1)
        return s;
    LastTokenSpan span = FindLastToken(s, sep);
    if (!span.found)
        return s;
    return s.substr(span.begin, span.end - span.begin);
}

// Returns the text after the first token, with its leading separators skipped and trailing ones
// kept: "ab,,cd," gives "cd,".
std::string TokenRest(const std::string &s, char sep)
{
    if (s.size() <= 1)
        return {};
    size_t begin = s.find_first_not_of(sep);
    if (begin == std::string::npos)
        return {};
    size_t end = s.find(sep, begin);
    if (end == std::string::npos)
        return {};
    size_t rest = s.find_first_not_of(sep, end);
    return rest == std::string::npos ? std::string() : s.substr(rest);
}

std::string DropLastToken(const std::string &s, char sep)
{
    if (s.size() <= 1)
        return {};
    LastTokenSpan span = FindLastToken(s, sep);
    if (!span.found || span.begin == 0)
        return {};
    // What is kept ends at the last non-separator before the last token: "ab,cd,," gives "ab". A
    // single token, even one after leading separators, leaves an empty result.
    size_t keep = s.find_last_not_of(sep, span.begin - 1);
    return keep == std::string::npos ? std::string() : s.substr(0, keep + 1);
}

// Counts runs of non-separator bytes, so "a,,b," gives 2 and an empty text gives 0.
int TokenCount(const std::string &s, char sep)
{
    int count = 0;
    bool inToken = false;
    for (char c : s) {
        if (c == sep) {
            inToken = false;
        } else if (!inToken) {
            inToken = true;
            ++count;
        }
    }
    return count;
}

bool IsNumberText(const std::string &s)
{
    // Only the characters are checked, not their order, so "1-2" and "E" both pass.
    return !s.empty() && s.find_first_not_of("+-.0123456789Ee") == std::string::npos;
}

std::string PercentText(int64_t total, int64_t done)
{
    if (total == 0)
        return "0%";
    // Truncated toward zero: 1 done of 3 gives 33.33, shown as "33%".
    double percent = std::trunc(static_cast<double>(done) * 100.0 / static_cast<double>(total));
    if (percent == 0)
        percent = 0;  // no "-0%" for a small negative share
    char text[64];
    std::snprintf(text, sizeof text, "%.0f%%", percent);
    return text;
}

std::string SizeText(int64_t bytes)
{
    // Whole units, truncated: 1536 bytes read "1KB" and 1023 read "1023Byte". Negative sizes fall
    // through to the Byte branch.
    if (bytes >= kGiB)
        return std::to_string(bytes / kGiB) + "GB";
    if (bytes >= kMiB)
        return std::to_string(bytes / kMiB) + "MB";
    if (bytes < kKiB)
        return std::to_string(bytes) + "Byte";
    return std::to_string(bytes / kKiB) + "KB";
}

std::string SizeTextDetailed(int64_t bytes)
{
    if (bytes < kKiB)
        return std::to_string(bytes) + "Byte";
    // The unit is the largest that fits, and gigabytes are written "G" here. For 3670016 bytes,
    // whole is 3 and remainder is 524288, so hundredths is 50 and the text is "3.50MB".
    int64_t step = kKiB;
    const char *unit = "KB";
    if (bytes >= kGiB) {
        step = kGiB;
        unit = "G";
    } else if (bytes >= kMiB) {
        step = kMiB;
        unit = "MB";
    }
    const int64_t whole = bytes / step;
    const int64_t remainder = bytes % step;
    if (remainder == 0)
        return std::to_string(whole) + unit;
    // The fraction shows hundredths of the unit, truncated, always two
    // digits: 1536 bytes read "1.50KB", 1025 bytes "1.00KB".
    const int64_t hundredths = remainder * 100 / step;
    const std::string fraction{static_cast<char>('0' + hundredths / 10), static_cast<char>('0' + hundredths % 10)};
    return std::to_string(whole) + "." + fraction + unit;
}
