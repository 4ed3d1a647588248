/*
 * Keeps a list of URLs with the newest first, without duplicates and capped at kMaxEntries. The
 * list is read from a legacy-encoded text file and written back atomically with CR LF line ends.
 */
#include "client/tools/url_history.h"

#include <sys/stat.h>

#include <algorithm>

#include "common/atomic_file.h"
#include "common/encoding.h"

bool UrlHistory::Load() {
    entries_.clear();
    struct stat st {};
    // A file that cannot be stat'ed, for example a missing one, gives an empty history and counts
    // as success.
    if (stat(fileName_.c_str(), &st) != 0)
        return true;
    std::string bytes;
    if (!ReadWholeFile(fileName_, bytes))
        return false;
    const std::string text = DecodeLegacyText(bytes);
    size_t start = 0;
    // Trailing CR, spaces and tabs are trimmed, and blank or repeated lines are skipped with the
    // first one kept. For example, "a\r\n\nb \na\n" loads as ["a", "b"]. Reading stops once
    // kMaxEntries lines are kept.
    while (start < text.size() && entries_.size() < kMaxEntries) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty() && std::find(entries_.begin(), entries_.end(), line) == entries_.end())
            entries_.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

bool UrlHistory::Save() const {
    std::string text;
    for (const auto &entry : entries_)
        text += entry + "\r\n";
    return WriteFileAtomically(fileName_, text);
}

void UrlHistory::Add(const std::string &url) {
    if (url.empty())
        return;
    // Adding a URL already in the list moves it to the front: [b, a] plus a gives [a, b]. The
    // oldest entries past the cap are cut off.
    std::erase(entries_, url);
    entries_.insert(entries_.begin(), url);
    if (entries_.size() > kMaxEntries)
        entries_.resize(kMaxEntries);
}
