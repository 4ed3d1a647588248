/*
 * Two wildcard matchers over byte strings, where "*" stands for any run and "?" for one character.
 * MatchMask folds ASCII case on request, settles empty, equal, wildcard-free and one-character
 * texts itself, and passes the rest to WalkMask, a single forward pass without backtracking.
 * MatchFindSpec compares exactly, lets "*.*" select every name, and otherwise uses MatchWildcard,
 * which keeps one backtrack point at the latest "*".
 */
#include "common/mask.h"

#include "common/texts.h"

namespace {

bool IsWildcard(char c)
{
    return c == '*' || c == '?';
}

bool EndsWith(const std::string &name, const std::string &tail)
{
    return tail.size() <= name.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// The walk of the historical matcher over two non-trivial texts. It is
// greedy on purpose: the first occurrence of a literal run after "*" is
// taken and never revisited, and the names and masks stored by users rely
// on exactly these answers.
bool WalkMask(const std::string &mask, const std::string &name)
{
    const size_t m = mask.size();
    const size_t n = name.size();
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        const char c = mask[i];
        if (c == '?') {
            // A "?" that ends the mask matches only when the name is at its last character too.
            if (i == m - 1)
                return j == n - 1;
            if (j == n - 1)
                return i + 1 == m - 1 && IsWildcard(mask[i + 1]);
            ++i;
            ++j;
            continue;
        }
        if (c != '*') {
            if (c != name[j])
                return false;
            if (i == m - 1)
                return j == n - 1;
            if (j == n - 1)
                return false;
            ++i;
            ++j;
            continue;
        }
        if (i == m - 1)
            return true;
        size_t restBegin = i + 1;
        while (restBegin < m && IsWildcard(mask[restBegin]))
            ++restBegin;
        if (restBegin == m)
            return true;
        size_t literalEnd = restBegin;
        while (literalEnd < m && !IsWildcard(mask[literalEnd]))
            ++literalEnd;
        const std::string literal = mask.substr(restBegin, literalEnd - restBegin);
        // A literal run that ends the mask is checked against the name's tail only, so "*.txt"
        // matches "a.txt".
        if (literalEnd == m)
            return EndsWith(name, literal);
        const size_t found = name.find(literal, j);
        if (found == std::string::npos)
            return false;
        const size_t lastInName = found + literal.size() - 1;
        // A run found at the very end of the name leaves nothing for the mask that follows it, so
        // the match fails; a later occurrence is never tried.
        if (lastInName == n - 1)
            return false;
        i = literalEnd;
        j = lastInName + 1;
    }
}

// Classic wildcard match with one backtrack point: linear for the usual
// masks, never exponential.
bool MatchWildcard(const std::string &pattern, const std::string &name)
{
    size_t p = 0;
    size_t s = 0;
    size_t starP = std::string::npos;
    size_t starS = 0;
    while (s < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starS = s;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[s])) {
            ++p;
            ++s;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            s = ++starS;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

bool MatchMask(bool ignoreCase, const std::string &mask, const std::string &name)
{
    if (mask.empty())
        return true;
    if (name.empty())
        return false;
    const std::string m = ignoreCase ? UpperAscii(mask) : mask;
    const std::string n = ignoreCase ? UpperAscii(name) : name;
    if (m == n)
        return true;
    if (m.find_first_of("*?") == std::string::npos)
        return false;
    // A one-character name matches only a one-character mask, which here is "*" or "?"; "a*" does
    // not match "a".
    if (n.size() == 1)
        return m.size() == 1;
    if (m.size() == 1)
        return m == "*";
    return WalkMask(m, n);
}

bool MatchFindSpec(const std::string &spec, const std::string &name)
{
    if (spec == name)
        return true;
    if (spec == "*.*")
        return true;
    return MatchWildcard(spec, name);
}
