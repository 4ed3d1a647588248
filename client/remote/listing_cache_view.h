#pragma once
#include <string>
#include <unordered_map>
#include <vector>

// The in-memory listing cache of one session: the raw lines of each remote
// directory listed, and the contents of remote text files fetched. Rows are
// found by their caption compared as text (ASCII case folded when
// ignoreCase), through an index, so marking the rows of a large listing
// costs one look-up per row.
class ListingCacheView {
public:
    enum class Kind { Listing, Text };
    struct Row {
        Kind RowKind = Kind::Listing;
        std::string Caption;  // a directory, or a text file's CacheKey
        std::vector<std::string> Lines;
    };

    explicit ListingCacheView(bool ignoreCase = true) : ignoreCase_(ignoreCase) { }

    void SetIgnoreCase(bool ignoreCase);

    // The first listing of dir; null when none is held.
    const std::vector<std::string> *FindCachedListing(const std::string &dir) const;
    // The lines of the first text row with this caption; null when none.
    const std::vector<std::string> *FindCachedText(const std::string &key) const;
    // Some row of either kind has this caption.
    bool IsCached(const std::string &key) const;
    // Remove every listing (text) row with this caption; true when one went.
    bool DropCachedListing(const std::string &dir);
    bool DropCachedText(const std::string &key);

    void AddListing(const std::string &dir, std::vector<std::string> lines);
    void AddText(const std::string &key, std::vector<std::string> lines);
    void RemoveRows(const std::vector<size_t> &indexes);
    void Clear();

    const std::vector<Row> &Rows() const { return rows_; }
    // Rows replaced at once (loading the host's cache file).
    void SetRows(std::vector<Row> rows);

private:
    std::string KeyOf(const std::string &caption) const;
    const std::vector<std::string> *FindFirst(Kind kind, const std::string &caption) const;
    bool Drop(Kind kind, const std::string &caption);
    void Reindex();

    bool ignoreCase_;
    std::vector<Row> rows_;
    std::unordered_multimap<std::string, size_t> index_;  // folded caption -> row
};
