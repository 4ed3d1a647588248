/*
 * Holds cache rows in insertion order in a vector, plus an unordered multimap from folded caption
 * to row position. Look-ups and drops go through the multimap and then filter on the row kind. A
 * change that moves rows or alters the key rule (removal, replacement, a new case setting)
 * rebuilds the whole index, while an append adds one entry. Clear empties both structures
 * together.
 */
#include "client/remote/listing_cache_view.h"

#include <algorithm>

#include "common/texts.h"

void ListingCacheView::SetIgnoreCase(bool ignoreCase)
{
    ignoreCase_ = ignoreCase;
    // Keys depend on the case rule, so the old index would miss look-ups made with the new
    // folding.
    Reindex();
}

std::string ListingCacheView::KeyOf(const std::string &caption) const
{
    // With ignoreCase, "Pub" and "PUB" both key as "PUB".
    return ignoreCase_ ? UpperAscii(caption) : caption;
}

const std::vector<std::string> *ListingCacheView::FindFirst(Kind kind, const std::string &caption) const
{
    auto [first, last] = index_.equal_range(KeyOf(caption));
    const Row *found = nullptr;
    for (auto it = first; it != last; ++it) {
        const Row &row = rows_[it->second];
        // Row addresses follow vector order, so the lowest address is the earliest-added row. For
        // example, listings at rows 5 and 2 return row 2.
        if (row.RowKind == kind && (!found || &row < found))
            found = &row;
    }
    return found ? &found->Lines : nullptr;
}

const std::vector<std::string> *ListingCacheView::FindCachedListing(const std::string &dir) const
{
    return FindFirst(Kind::Listing, dir);
}

const std::vector<std::string> *ListingCacheView::FindCachedText(const std::string &key) const
{
    return FindFirst(Kind::Text, key);
}

bool ListingCacheView::IsCached(const std::string &key) const
{
    return index_.find(KeyOf(key)) != index_.end();
}

bool ListingCacheView::Drop(Kind kind, const std::string &caption)
{
    auto [first, last] = index_.equal_range(KeyOf(caption));
    // Positions are collected first because RemoveRows rebuilds the index, which would invalidate
    // the range being walked.
    std::vector<size_t> doomed;
    for (auto it = first; it != last; ++it)
        if (rows_[it->second].RowKind == kind)
            doomed.push_back(it->second);
    if (doomed.empty())
        return false;
    RemoveRows(doomed);
    return true;
}

bool ListingCacheView::DropCachedListing(const std::string &dir)
{
    return Drop(Kind::Listing, dir);
}

bool ListingCacheView::DropCachedText(const std::string &key)
{
    return Drop(Kind::Text, key);
}

void ListingCacheView::AddListing(const std::string &dir, std::vector<std::string> lines)
{
    // The index entry is made before push_back, while rows_.size() is still the new row's
    // position.
    index_.emplace(KeyOf(dir), rows_.size());
    rows_.push_back({Kind::Listing, dir, std::move(lines)});
}

void ListingCacheView::AddText(const std::string &key, std::vector<std::string> lines)
{
    index_.emplace(KeyOf(key), rows_.size());
    rows_.push_back({Kind::Text, key, std::move(lines)});
}

void ListingCacheView::RemoveRows(const std::vector<size_t> &indexes)
{
    // Positions out of range are skipped, and duplicate positions set the same flag, so neither
    // has any effect.
    std::vector<bool> doomed(rows_.size(), false);
    for (size_t i : indexes)
        if (i < rows_.size())
            doomed[i] = true;
    size_t kept = 0;
    // Compacts in place and keeps the order of the rows that stay. For example, rows 0..4 with 1
    // and 3 removed leave 0, 2 and 4 at positions 0, 1 and 2.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (!doomed[i])
            rows_[kept++] = std::move(rows_[i]);
    rows_.resize(kept);
    // Positions have shifted, so every index entry is rebuilt.
    Reindex();
}

void ListingCacheView::Clear()
{
    rows_.clear();
    index_.clear();
}

void ListingCacheView::SetRows(std::vector<Row> rows)
{
    rows_ = std::move(rows);
    Reindex();
}

void ListingCacheView::Reindex()
{
    index_.clear();
    index_.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
        index_.emplace(KeyOf(rows_[i].Caption), i);
}
