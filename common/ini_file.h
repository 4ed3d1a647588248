#pragma once
#include <cstdint>
#include <list>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

// An initialisation file: [Section] lines and Key=Value lines. Sections and
// keys compare without letter case (ASCII letters) and are written as first
// given; order, comments and unknown lines survive a rewrite. Values are read
// up to 2,047 bytes. The file is UTF-8 with CR LF line ends; a line that is
// not valid UTF-8 is read as GBK. Not for use from several threads at once.
//
// Several processes may share one file: each remembers the changes it made
// (written values, deleted keys, erased sections), and UpdateFile re-reads
// the file under a lock and applies only those over what is there, so the
// keys that another process saved meanwhile survive.
class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;  // "Unable to write to <file>"
};

class IniFile {
public:
    // Loads the file if it exists; mode is used when the file is created
    // (0600 for files that hold passwords).
    explicit IniFile(std::string fileName, unsigned mode = 0644);
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;
    IniFile(IniFile &&) = default;
    IniFile &operator=(IniFile &&) = default;

    const std::string &FileName() const { return fileName_; }
    // errno of a failed load; 0 when the file was read or does not exist.
    // A file that exists but could not be read is never overwritten:
    // UpdateFile then throws instead of replacing it with what little is known.
    int LoadError() const { return loadError_; }

    std::string ReadString(const std::string &section, const std::string &key, const std::string &def) const;
    // Decimal (with an optional "-") or hexadecimal with "0x"; anything else gives def.
    int64_t ReadInteger(const std::string &section, const std::string &key, int64_t def) const;
    bool ReadBool(const std::string &section, const std::string &key, bool def) const;
    // A line break inside a value would end the line in the file, so each
    // CR LF, CR or LF in a value is written as one blank. Keys that the file
    // cannot hold (empty, with "=" or a line break, or starting with ";" or
    // "[") and section names with a line break throw std::invalid_argument.
    void WriteString(const std::string &section, const std::string &key, const std::string &value);
    void WriteInteger(const std::string &section, const std::string &key, int64_t value);
    void WriteBool(const std::string &section, const std::string &key, bool value);

    bool SectionExists(const std::string &section) const;
    bool ValueExists(const std::string &section, const std::string &key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(const std::string &section) const;  // key names
    void EraseSection(const std::string &section);
    void DeleteKey(const std::string &section, const std::string &key);

    // When something changed: re-reads the file under a lock, applies this
    // object's changes over it and replaces it atomically (its mode kept).
    // Afterwards the object holds the merged file. Throws IniWriteError; the
    // object and its unsaved changes are then as before.
    void UpdateFile();
    // Re-reads the file from disk, dropping unsaved changes.
    void Reload();

private:
    // One line of a section: a key with its value, or any other line
    // (comment, blank, unknown), kept as it was read.
    struct Entry {
        bool isKey = false;
        bool duplicate = false;  // a later line with a key already present; never read
        bool rewritten = false;  // value written since the last load or save: the line is built anew
        std::string key;
        std::string value;
        std::string line;  // the line as read
    };
    using Entries = std::list<Entry>;
    struct Section {
        std::string name;
        std::string header;  // the header line as read; empty for a new section
        Entries entries;
        std::unordered_map<std::string, Entries::iterator> keys;  // folded key -> its line
        bool hasDuplicates = false;
    };
    using Sections = std::list<Section>;

    void Load();
    void Parse(std::vector<std::string> lines);
    // Applies this object's changes since its last load or save to another
    // reading of the file: first what it removed, then the values it wrote
    // (the entries marked `rewritten`), so each key ends as this object has it.
    void ApplyChangesTo(IniFile &target) const;
    // After a save: what was written is the file's own text now.
    void Saved();
    const Entry *FindEntry(const std::string &section, const std::string &key) const;
    Section *FindSection(const std::string &section);
    Section &SectionForWrite(const std::string &section);
    std::string Serialize() const;

    std::string fileName_;
    unsigned mode_;
    int loadError_ = 0;
    // The file on disk as this object last read or wrote it; when it is still
    // the same at the next save, no other process has saved in between.
    struct FileStamp {
        bool exists = false;
        uint64_t device = 0, inode = 0;
        int64_t size = 0, modified = 0, changed = 0;  // times in nanoseconds
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp StampOf(const std::string &fileName);
    FileStamp stamp_;
    std::vector<std::string> preamble_;  // lines before the first section
    Sections sections_;
    std::unordered_map<std::string, Sections::iterator> sectionIndex_;  // folded name -> section
    bool dirty_ = false;
    // Keys deleted and sections erased (empty key) since the last load or save.
    struct Removal {
        std::string section;
        std::string key;
    };
    std::vector<Removal> removals_;
};
