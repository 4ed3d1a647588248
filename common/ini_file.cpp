#include "common/ini_file.h"

#include "common/atomic_file.h"
#include "common/encoding.h"
#include "common/text_lines.h"
#include "common/texts.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxValueBytes = 2047;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string &s)
{
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// Names are looked up by this form: blanks around them are not part of a
// name in the file, and letter case does not count.
std::string Fold(const std::string &name)
{
    return UpperAscii(Trim(name));
}

bool IsQuoted(const std::string &s)
{
    return s.size() >= 2 && s.front() == '"' && s.back() == '"';
}

// A value as the file holds it: blanks around it do not count, and one pair
// of double quotes around it is taken off (that is how a value with blanks at
// its ends is written).
std::string DecodeValue(const std::string &text)
{
    std::string value = Trim(text);
    if (IsQuoted(value))
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string EncodeValue(const std::string &value)
{
    if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value)))
        return '"' + value + '"';
    return value;
}

std::string WithoutLineBreaks(const std::string &value)
{
    std::string result;
    result.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' || value[i] == '\n') {
            if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            result += ' ';
        } else {
            result += value[i];
        }
    }
    return result;
}

bool HasLineBreak(const std::string &s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

void CheckSectionName(const std::string &section)
{
    if (HasLineBreak(section))
        throw std::invalid_argument("a section name cannot hold a line break");
}

void CheckKeyName(const std::string &key)
{
    const std::string trimmed = Trim(key);
    if (trimmed.empty() || trimmed.find('=') != std::string::npos || HasLineBreak(trimmed) || trimmed.front() == ';' ||
        trimmed.front() == '[')
        throw std::invalid_argument("\"" + key + "\" cannot be a key of an initialisation file");
}

bool ParseInteger(const std::string &text, int64_t &value)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // Hexadecimal covers the whole 64-bit pattern, so "0xFFFFFFFFFFFFFFFF" is -1.
        uint64_t bits = 0;
        const auto [ptr, ec] = std::from_chars(begin + 2, end, bits, 16);
        if (ec != std::errc() || ptr != end)
            return false;
        value = static_cast<int64_t>(bits);
        return true;
    }
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr != begin && ptr == end;
}

// Saves of files in one folder take turns: the folder itself is locked, as
// the file is replaced by a rename and a lock on it would be left behind
// with the old copy. A folder that cannot be locked (some network file
// systems) is saved without the lock, which only narrows the merge.
class FolderLock {
public:
    explicit FolderLock(const std::string &fileName)
    {
        const size_t slash = fileName.rfind('/');
        const std::string folder =
            slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : fileName.substr(0, slash));
        fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int result = fd_ < 0 ? -1 : 0;
        while (fd_ >= 0 && (result = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) { }
        // A missing folder is reported by the write that follows.
        if (result != 0 && errno != ENOENT && errno != ENOTDIR)
            std::fprintf(stderr, "%s: saved without a lock on its folder: %s\n", fileName.c_str(),
                         std::strerror(errno));
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int fd_ = -1;
};

bool IsBlankLine(const std::string &line)
{
    return Trim(line).empty();
}

}  // namespace

IniFile::IniFile(std::string fileName, unsigned mode) : fileName_(std::move(fileName)), mode_(mode)
{
    Load();
}

void IniFile::Reload()
{
    preamble_.clear();
    sections_.clear();
    sectionIndex_.clear();
    dirty_ = false;
    removals_.clear();
    Load();
}

IniFile::FileStamp IniFile::StampOf(const std::string &fileName)
{
    struct stat st { };
    if (stat(fileName.c_str(), &st) != 0)
        return {};
    const auto nanoseconds = [](const timespec &t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {true,
            uint64_t(st.st_dev),
            uint64_t(st.st_ino),
            int64_t(st.st_size),
            nanoseconds(st.st_mtim),
            nanoseconds(st.st_ctim)};
}

void IniFile::Load()
{
    loadError_ = 0;
    // Taken before reading: a change in between makes the next save merge.
    stamp_ = StampOf(fileName_);
    std::string bytes;
    if (!ReadWholeFile(fileName_, bytes)) {
        if (errno != ENOENT && errno != ENOTDIR)
            loadError_ = errno;
        return;
    }
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    Parse(DecodeTextLines(bytes));
}

void IniFile::Parse(std::vector<std::string> lines)
{
    Section *current = nullptr;
    for (std::string &line : lines) {
        const std::string trimmed = Trim(line);
        const size_t close = trimmed.rfind(']');
        if (!trimmed.empty() && trimmed.front() == '[' && close != std::string::npos) {
            // A section named twice is one section: the lines of the repeat
            // join the first, so that none of them is lost or unreachable.
            const std::string name = Trim(trimmed.substr(1, close - 1));
            const std::string folded = Fold(name);
            auto found = sectionIndex_.find(folded);
            if (found == sectionIndex_.end()) {
                sections_.push_back(Section{name, line, {}, {}, false});
                found = sectionIndex_.emplace(folded, std::prev(sections_.end())).first;
            }
            current = &*found->second;
            continue;
        }
        if (!current) {
            preamble_.push_back(std::move(line));
            continue;
        }
        Entry entry;
        const size_t equals = trimmed.find('=');
        if (equals != std::string::npos && equals > 0 && trimmed.front() != ';') {
            entry.isKey = true;
            entry.key = Trim(trimmed.substr(0, equals));
            entry.value = DecodeValue(trimmed.substr(equals + 1));
        }
        entry.line = std::move(line);
        current->entries.push_back(std::move(entry));
        if (current->entries.back().isKey) {
            const auto last = std::prev(current->entries.end());
            if (!current->keys.emplace(Fold(last->key), last).second) {
                last->duplicate = true;
                current->hasDuplicates = true;
            }
        }
    }
}

const IniFile::Entry *IniFile::FindEntry(const std::string &section, const std::string &key) const
{
    const auto s = sectionIndex_.find(Fold(section));
    if (s == sectionIndex_.end())
        return nullptr;
    const auto k = s->second->keys.find(Fold(key));
    return k == s->second->keys.end() ? nullptr : &*k->second;
}

IniFile::Section *IniFile::FindSection(const std::string &section)
{
    const auto s = sectionIndex_.find(Fold(section));
    return s == sectionIndex_.end() ? nullptr : &*s->second;
}

IniFile::Section &IniFile::SectionForWrite(const std::string &section)
{
    if (Section *existing = FindSection(section))
        return *existing;
    // A blank line sets a new section apart from what comes before it.
    const bool hasContent = !sections_.empty() || !preamble_.empty();
    if (hasContent) {
        const bool endsBlank = sections_.empty()
            ? IsBlankLine(preamble_.back())
            : (!sections_.back().entries.empty() && !sections_.back().entries.back().isKey &&
               IsBlankLine(sections_.back().entries.back().line));
        if (!endsBlank) {
            if (sections_.empty())
                preamble_.emplace_back();
            else
                sections_.back().entries.push_back(Entry{});
        }
    }
    sections_.push_back(Section{Trim(section), {}, {}, {}, false});
    const auto it = std::prev(sections_.end());
    sectionIndex_.emplace(Fold(section), it);
    return *it;
}

std::string IniFile::ReadString(const std::string &section, const std::string &key, const std::string &def) const
{
    const Entry *entry = FindEntry(section, key);
    return entry ? CutUtf8(entry->value, kMaxValueBytes) : def;
}

int64_t IniFile::ReadInteger(const std::string &section, const std::string &key, int64_t def) const
{
    const Entry *entry = FindEntry(section, key);
    int64_t value = 0;
    return entry && ParseInteger(entry->value, value) ? value : def;
}

bool IniFile::ReadBool(const std::string &section, const std::string &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string &section, const std::string &key, const std::string &value)
{
    CheckSectionName(section);
    CheckKeyName(key);
    const std::string clean = WithoutLineBreaks(value);
    Section &target = SectionForWrite(section);
    const std::string folded = Fold(key);
    const auto found = target.keys.find(folded);
    if (found != target.keys.end()) {
        Entry &entry = *found->second;
        if (entry.value == clean)
            return;
        entry.value = clean;
        entry.rewritten = true;
        dirty_ = true;
        return;
    }
    // A new key goes after the last line of the section that is not blank,
    // so that blank lines keep separating it from the next section.
    auto position = target.entries.end();
    while (position != target.entries.begin()) {
        const Entry &before = *std::prev(position);
        if (before.isKey || !IsBlankLine(before.line))
            break;
        --position;
    }
    const auto inserted = target.entries.insert(position, Entry{true, false, true, Trim(key), clean, {}});
    target.keys.emplace(folded, inserted);
    dirty_ = true;
}

void IniFile::WriteInteger(const std::string &section, const std::string &key, int64_t value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string &section, const std::string &key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(const std::string &section) const
{
    return sectionIndex_.count(Fold(section)) != 0;
}

bool IniFile::ValueExists(const std::string &section, const std::string &key) const
{
    return FindEntry(section, key) != nullptr;
}

std::vector<std::string> IniFile::ReadSections() const
{
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const Section &section : sections_)
        names.push_back(section.name);
    return names;
}

std::vector<std::string> IniFile::ReadSection(const std::string &section) const
{
    std::vector<std::string> keys;
    const auto s = sectionIndex_.find(Fold(section));
    if (s == sectionIndex_.end())
        return keys;
    keys.reserve(s->second->keys.size());
    for (const Entry &entry : s->second->entries)
        if (entry.isKey && !entry.duplicate)
            keys.push_back(entry.key);
    return keys;
}

void IniFile::EraseSection(const std::string &section)
{
    const auto s = sectionIndex_.find(Fold(section));
    if (s == sectionIndex_.end())
        return;
    sections_.erase(s->second);
    sectionIndex_.erase(s);
    removals_.push_back({section, {}});
    dirty_ = true;
}

void IniFile::DeleteKey(const std::string &section, const std::string &key)
{
    Section *target = FindSection(section);
    if (!target)
        return;
    const std::string folded = Fold(key);
    const auto found = target->keys.find(folded);
    if (found == target->keys.end())
        return;
    target->entries.erase(found->second);
    target->keys.erase(found);
    // Lines that repeat the key would otherwise bring it back on the next load.
    if (target->hasDuplicates)
        target->entries.remove_if([&](const Entry &e) { return e.duplicate && Fold(e.key) == folded; });
    removals_.push_back({section, key});
    dirty_ = true;
}

void IniFile::ApplyChangesTo(IniFile &target) const
{
    for (const Removal &removal : removals_) {
        if (removal.key.empty())
            target.EraseSection(removal.section);
        else
            target.DeleteKey(removal.section, removal.key);
    }
    for (const Section &section : sections_)
        for (const Entry &entry : section.entries)
            if (entry.isKey && entry.rewritten)
                target.WriteString(section.name, entry.key, entry.value);
}

std::string IniFile::Serialize() const
{
    std::string text;
    const auto addLine = [&text](const std::string &line) {
        text += line;
        text += "\r\n";
    };
    for (const std::string &line : preamble_)
        addLine(line);
    for (const Section &section : sections_) {
        addLine(section.header.empty() ? "[" + section.name + "]" : section.header);
        for (const Entry &entry : section.entries)
            addLine(entry.rewritten ? entry.key + "=" + EncodeValue(entry.value) : entry.line);
    }
    return text;
}

void IniFile::UpdateFile()
{
    if (!dirty_)
        return;
    const FolderLock lock(fileName_);
    if (loadError_ == 0 && StampOf(fileName_) == stamp_) {
        // Nobody else saved since we read or wrote the file: ours is the whole truth.
        if (!WriteFileAtomically(fileName_, Serialize(), static_cast<mode_t>(mode_)))
            throw IniWriteError("Unable to write to " + fileName_);
        Saved();
        return;
    }
    // The file as it is now, saved by another process since we read it, with
    // our changes over it. A file that cannot be read is never replaced with
    // what little this process knows of it.
    IniFile merged(fileName_, mode_);
    if (merged.loadError_ != 0)
        throw IniWriteError("Unable to write to " + fileName_);
    ApplyChangesTo(merged);
    if (!WriteFileAtomically(fileName_, merged.Serialize(), static_cast<mode_t>(mode_)))
        throw IniWriteError("Unable to write to " + fileName_);
    // std::list keeps its elements on a move, so the indexes stay valid.
    preamble_ = std::move(merged.preamble_);
    sections_ = std::move(merged.sections_);
    sectionIndex_ = std::move(merged.sectionIndex_);
    Saved();
}

void IniFile::Saved()
{
    // What was written is now the file's own text: a later save must not
    // apply it again over another process's newer values.
    for (Section &section : sections_)
        for (Entry &entry : section.entries)
            if (entry.rewritten) {
                entry.line = entry.key + "=" + EncodeValue(entry.value);
                entry.rewritten = false;
            }
    loadError_ = 0;
    removals_.clear();
    dirty_ = false;
    stamp_ = StampOf(fileName_);
}
