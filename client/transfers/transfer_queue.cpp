/*
 * Reads and writes one transfer batch as a flat list of text lines: Build writes the header and
 * twelve lines per entry, and the accessors parse them back. Numbers are parsed strictly, with a
 * fallback when the text is not a number. Setters edit the lines of one entry in place.
 */
#include "client/transfers/transfer_queue.h"

#include <charconv>

namespace {

template <typename T> T Number(const std::string &text, T fallback)
{
    T value = fallback;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be the number: "21x" or "" gives the fallback.
    return ec == std::errc() && ptr == end ? value : fallback;
}

}  // namespace

void TransferQueue::Build(const std::string &kind, bool proxySession, const std::vector<TransferQueueEntry> &entries)
{
    Lines.clear();
    Lines.reserve(HeaderLines + entries.size() * EntryLines);
    Lines.push_back(kind);
    Lines.push_back(proxySession ? "1" : "0");
    Lines.push_back(std::to_string(entries.size()));
    for (const TransferQueueEntry &e : entries) {
        Lines.push_back(e.RemoteDir);
        Lines.push_back(e.RemoteName);
        Lines.push_back(std::to_string(e.Size));
        Lines.push_back(e.LocalPath);
        Lines.push_back(e.Host);
        Lines.push_back(std::to_string(e.Port));
        Lines.push_back(e.User);
        Lines.push_back(e.Password);
        Lines.push_back(std::to_string(e.TimeOut));
        Lines.push_back(e.ProxyHost);
        Lines.push_back(std::to_string(e.ProxyPort));
        Lines.push_back(e.Done ? "1" : "0");
    }
}

std::string TransferQueue::Kind() const
{
    return Lines.empty() ? std::string() : Lines[0];
}

bool TransferQueue::ProxySession() const
{
    return Lines.size() > 1 && Lines[1] == "1";
}

int TransferQueue::EntryCount() const
{
    if (Lines.size() < HeaderLines)
        return 0;
    const std::string &line = Lines[2];
    const size_t star = line.rfind('*');
    // "x*5" reads as 5, but with only 25 lines after the header, held is 2 and the count is 2; a
    // negative or unparsable count gives 0.
    const int count = Number<int>(star == std::string::npos ? line : line.substr(star + 1), 0);
    const int held = static_cast<int>((Lines.size() - HeaderLines) / EntryLines);
    return count < 0 ? 0 : (count < held ? count : held);
}

TransferQueueEntry TransferQueue::Entry(int index) const
{
    const auto at = [&](int offset) -> const std::string & {
        // Lines.at throws std::out_of_range for an index the lines do not hold, so callers should
        // keep index below EntryCount.
        return Lines.at(static_cast<size_t>(HeaderLines + index * EntryLines + offset));
    };
    TransferQueueEntry e;
    e.RemoteDir = at(0);
    e.RemoteName = at(1);
    e.Size = Number<int64_t>(at(2), 0);
    e.LocalPath = at(3);
    e.Host = at(4);
    // A port that is not a number falls back to 21, like the entry's default.
    e.Port = Number<int>(at(5), 21);
    e.User = at(6);
    e.Password = at(7);
    e.TimeOut = Number<int>(at(8), 0);
    e.ProxyHost = at(9);
    e.ProxyPort = Number<int>(at(10), 0);
    e.Done = at(11) == "1";
    return e;
}

std::string &TransferQueue::Line(int index, int offset)
{
    return Lines.at(static_cast<size_t>(HeaderLines + index * EntryLines + offset));
}

void TransferQueue::SetLocalPath(int index, const std::string &path)
{
    Line(index, 3) = path;
}

void TransferQueue::SetDone(int index, bool done)
{
    // Exactly "1" or "0", the only texts Entry and Build use for the status.
    Line(index, 11).assign(1, done ? '1' : '0');
}
