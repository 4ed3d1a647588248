#include "client/treedb/format_checker.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace treedb {

namespace {

constexpr int64_t kHeader = 433;
constexpr int64_t kModule = 167;
constexpr int64_t kField = 147;
constexpr int64_t kItem = 151;
constexpr int64_t kBlock = 24;
const std::string kSignature = "[KT Vode Riruvoz Database 32Bit.......(Version 1.0)]\r\n\n";
// Deeper folders are reported rather than followed, so that the walk's own
// stack stays bounded; the engine's subtree search stops far above this.
constexpr int kMaxDepth = 4096;

class Checker {
public:
    Checker(const std::string &bytes, CheckOptions options) : b_(bytes), options_(options) { }

    std::vector<std::string> Run()
    {
        if (b_.size() < kHeader) {
            Problem("file shorter than the header");
            return problems_;
        }
        if (Str(0) != kSignature)
            Problem("signature differs");
        const int32_t rootCount = GetI32(b_, 409);
        const int32_t defaultPos = GetI32(b_, 413), first = GetI32(b_, 417), last = GetI32(b_, 421);
        if (rootCount != 1 || defaultPos != kHeader || first != kHeader || last != kHeader)
            Problem("root chain is not the one folder at 433");
        if (!Fits(kHeader, kModule + kField))
            return problems_;
        if (Str(kHeader + 36) != "Default Field" || Str(kHeader + kModule + 4) != "Default Field")
            Problem("root folder is not \"Default Field\"");
        Ring(first, rootCount, last, -1, "root chain", 0);
        return problems_;
    }

    int64_t Items() const { return items_; }

private:
    const std::string &b_;
    CheckOptions options_;
    std::vector<std::string> problems_;
    std::set<int64_t> seen_;
    int64_t items_ = 0;

    template <typename... T> void Problem(const T &...parts)
    {
        std::ostringstream text;
        (text << ... << parts);
        problems_.push_back(text.str());
    }

    bool Fits(int64_t pos, int64_t size) const
    {
        return pos >= kHeader && pos + size <= static_cast<int64_t>(b_.size());
    }

    std::string Str(int64_t pos) const
    {
        const int32_t length = GetI32(b_, pos);
        return b_.substr(pos + 4, length < 0 ? 0 : std::min(length, 127));
    }

    // A ring of `count` modules from head to tail; each folder's members in
    // turn. parent is the module position of the folder the ring belongs to.
    void Ring(int64_t head, int32_t count, int64_t tail, int64_t parent, const std::string &where, int depth)
    {
        if (count < 0) {
            Problem(where, ": negative count");
            return;
        }
        if (depth > kMaxDepth) {
            Problem(where, ": folders nested deeper than ", kMaxDepth);
            return;
        }
        int64_t pos = head, previous = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (!Fits(pos, kModule + kField)) {
                Problem(where, ": member ", i, " at ", pos, " lies outside the file");
                return;
            }
            if (!seen_.insert(pos).second) {
                Problem(where, ": module ", pos, " is reached twice");
                return;
            }
            const int32_t flags = GetI32(b_, pos + 28);
            const int32_t expected = count == 1 ? 114 : i == 0 ? 111 : i == count - 1 ? 113 : 112;
            if (GetI32(b_, pos) != pos)
                Problem(where, ": module ", pos, " holds Position ", GetI32(b_, pos));
            if (GetI32(b_, pos + 12) != pos + kModule)
                Problem(where, ": module ", pos, " has a wrong PublicRecordPos");
            if (flags != expected)
                Problem(where, ": module ", pos, " has flags ", flags, ", expected ", expected);
            if (i > 0 && GetI32(b_, pos + 8) != previous)
                Problem(where, ": module ", pos, " PrevPos ", GetI32(b_, pos + 8), " is not ", previous);
            if (options_.creationOrder && i > 0 && pos <= previous)
                Problem(where, ": module ", pos, " lies before its predecessor");
            Member(pos, parent, where + "/" + Str(pos + 36), depth);
            previous = pos;
            pos = GetI32(b_, pos + 4);
        }
        if (count == 0)
            return;
        if (pos != head)
            Problem(where, ": the tail's NextPos ", pos, " is not the head ", head);
        if (previous != tail)
            Problem(where, ": the tail is ", previous, ", the count says ", tail);
        if (GetI32(b_, head + 8) != previous)
            Problem(where, ": the head's PrevPos is not the tail");
    }

    void Member(int64_t pos, int64_t parent, const std::string &where, int depth)
    {
        const int32_t id = GetI32(b_, pos + 24);
        const int64_t record = pos + kModule;
        if (id == 121) {
            if (GetI32(b_, record) != parent)
                Problem(where, ": HeaderFieldPos ", GetI32(b_, record), " is not the parent ", parent);
            const int32_t count = GetI32(b_, record + 135);
            Ring(GetI32(b_, record + 139), count, GetI32(b_, record + 143), pos, where, depth + 1);
        } else if (id == 122) {
            ++items_;
            if (!Fits(record, kItem))
                Problem(where, ": item record outside the file");
            else
                Blocks(record, where);
        } else {
            Problem(where, ": ModuleID ", id);
        }
    }

    void Blocks(int64_t item, const std::string &where)
    {
        const int64_t first = GetI32(b_, item + 135), last = GetI32(b_, item + 139);
        const int64_t size = GetI32(b_, item + 143);
        const int32_t count = GetI32(b_, item + 147);
        if (count == 0) {
            if (first != 0 || last != 0 || size != 0)
                Problem(where, ": an item without blocks holds ", first, "/", last, "/", size);
            return;
        }
        // Blocks lie in file order, so no more of them fit than the file holds.
        if (count < 0 || count > static_cast<int64_t>(b_.size()) / kBlock) {
            Problem(where, ": block count ", count, " does not fit the file");
            return;
        }
        int64_t pos = first, previous = -1, total = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (!Fits(pos, kBlock)) {
                Problem(where, ": block ", i, " at ", pos, " lies outside the file");
                return;
            }
            const int32_t flags = GetI32(b_, pos);
            const int32_t expected = count == 1 ? 233 : i == 0 ? 234 : i == count - 1 ? 236 : 235;
            const int64_t dataSize = GetI32(b_, pos + 20);
            if (flags != expected)
                Problem(where, ": block ", pos, " has flags ", flags, ", expected ", expected);
            if (GetI32(b_, pos + 4) != pos || GetI32(b_, pos + 16) != pos + kBlock)
                Problem(where, ": block ", pos, " has wrong positions");
            if (i > 0 && GetI32(b_, pos + 12) != previous)
                Problem(where, ": block ", pos, " PrevPos is not ", previous);
            if (i > 0 && pos <= previous) {
                Problem(where, ": block ", pos, " lies before its predecessor");
                return;
            }
            if (dataSize < 0 || !Fits(pos, kBlock + dataSize))
                Problem(where, ": block ", pos, " data outside the file");
            total += dataSize;
            previous = pos;
            pos = GetI32(b_, pos + 8);
        }
        if (pos != first || previous != last || GetI32(b_, first + 12) != last)
            Problem(where, ": block ring does not close at its ends");
        if (total != size)
            Problem(where, ": blocks hold ", total, " bytes, the item says ", size);
    }
};

}  // namespace

int32_t GetI32(const std::string &bytes, int64_t pos)
{
    if (pos < 0 || pos + 4 > static_cast<int64_t>(bytes.size()))
        return INT32_MIN;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + pos);
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void SetI32(std::string &bytes, int64_t pos, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[pos + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

std::vector<std::string> CheckFormat(const std::string &bytes, CheckOptions options, int64_t *items)
{
    Checker checker(bytes, options);
    std::vector<std::string> problems = checker.Run();
    if (items)
        *items = checker.Items();
    return problems;
}

std::vector<std::string> CheckFile(const std::string &path, CheckOptions options, int64_t *items)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return {"cannot open " + path};
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return {"cannot read " + path};
    return CheckFormat(bytes, options, items);
}

std::string ItemStream(const std::string &bytes, int64_t modulePos)
{
    const int64_t item = modulePos + kModule;
    std::string out;
    const int64_t size = static_cast<int64_t>(bytes.size());
    int64_t pos = GetI32(bytes, item + 135);
    const int32_t count = GetI32(bytes, item + 147);
    for (int32_t i = 0; i < count && pos >= kHeader && pos + kBlock <= size; ++i) {
        const int64_t length = std::clamp<int64_t>(GetI32(bytes, pos + 20), 0, size - pos - kBlock);
        out += bytes.substr(pos + kBlock, length);
        const int64_t next = GetI32(bytes, pos + 8);
        if (next <= pos)
            break;
        pos = next;
    }
    return out;
}

std::vector<std::string> CheckValueTable(const std::string &stream)
{
    std::vector<std::string> problems;
    if (stream.size() < 147)
        return {"stream shorter than the table header"};
    const int32_t count = GetI32(stream, 131), first = GetI32(stream, 135), last = GetI32(stream, 139);
    if (GetI32(stream, 143) != 0)
        problems.push_back("HeaderPos is not 0");
    int64_t pos = first, previous = -1;
    for (int32_t i = 0; i < count; ++i) {
        const std::string at = "value record at " + std::to_string(pos);
        if (pos < 147 || pos + 155 > static_cast<int64_t>(stream.size()))
            return problems.push_back(at + " lies outside the stream"), problems;
        const int32_t flags = GetI32(stream, pos + 151);
        const int32_t expected = count == 1 ? 233 : i == 0 ? 234 : i == count - 1 ? 236 : 235;
        if (flags != expected)
            problems.push_back(at + " has flags " + std::to_string(flags));
        if (GetI32(stream, pos + 139) != pos || GetI32(stream, pos + 143) != pos + 155)
            problems.push_back(at + " has wrong positions");
        if (pos + 155 + GetI32(stream, pos + 147) > static_cast<int64_t>(stream.size()))
            problems.push_back(at + " has a value beyond the stream");
        if (pos <= previous)
            problems.push_back(at + " lies before its predecessor");
        previous = pos;
        pos = GetI32(stream, pos + 135);
    }
    if (count > 0 && (pos != first || previous != last))
        problems.push_back("value ring does not close at its ends");
    return problems;
}

std::string JoinProblems(const std::vector<std::string> &problems)
{
    std::string out;
    for (const std::string &p : problems)
        out += p + "\n";
    return out;
}

}  // namespace treedb
