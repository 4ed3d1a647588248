/*
 * Keeps the address list in memory, filled from the file by Load and written back by Save; Add
 * only edits the list, so nothing reaches the file until Save is called.
 */
#include "client/windows/url_history.h"

#include <sys/stat.h>

#include <algorithm>

#include "common/text_lines.h"

bool UrlHistory::Load()
{
    entries_.clear();
    struct stat st { };
    if (stat(fileName_.c_str(), &st) != 0)
        return true;
    std::vector<std::string> lines;
    if (!ReadTextLines(fileName_, lines))
        return false;
    for (std::string &line : lines) {
        if (entries_.size() >= kMaxEntries)
            break;
        // Trailing blanks are trimmed so "a " and "a" count as one address, and the first, newest
        // copy is the one kept.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty() && std::find(entries_.begin(), entries_.end(), line) == entries_.end())
            entries_.push_back(std::move(line));
    }
    return true;
}

bool UrlHistory::Save() const
{
    return WriteTextLines(fileName_, entries_);
}

void UrlHistory::Add(const std::string &url)
{
    if (url.empty())
        return;
    // Removing every older copy first keeps each address once.
    std::erase(entries_, url);
    entries_.insert(entries_.begin(), url);
    if (entries_.size() > kMaxEntries)
        entries_.resize(kMaxEntries);
}
