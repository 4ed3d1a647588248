#pragma once
#include <cstdint>
#include <string>

// Text helpers with the 1-based positions of the historical code.
std::string UpperAscii(const std::string &s);  // a..z -> A..Z, every other byte kept
inline char LowerAscii(char c)  // A..Z -> a..z, every other byte kept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string LowerAscii(std::string s);
std::string CopyRange(const std::string &s, int from, int to);  // positions from .. to-1
bool ContainsText(bool ignoreCase, const std::string &s, const std::string &part);
// Whole texts equal, ASCII letters folded when ignoreCase (no wildcards).
bool SameText(bool ignoreCase, const std::string &a, const std::string &b);

std::string FirstToken(const std::string &s, char sep);
std::string LastToken(const std::string &s, char sep);
std::string TokenRest(const std::string &s, char sep);
std::string DropLastToken(const std::string &s, char sep);
int TokenCount(const std::string &s, char sep);

bool IsNumberText(const std::string &s);
std::string PercentText(int64_t total, int64_t done);
std::string SizeText(int64_t bytes);
std::string SizeTextDetailed(int64_t bytes);
