#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// An initialisation file: [Section] lines and Key=Value lines. Sections and
// keys compare without letter case and are written as first given; order,
// comments and unknown lines survive a rewrite. Values are read up to 2,047 bytes.
class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;  // "Unable to write to <file>"
};

class IniFile {
public:
    // Loads the file if it exists; mode is used when the file is created.
    explicit IniFile(std::string fileName, unsigned mode = 0644);

    const std::string &FileName() const { return fileName_; }

    std::string ReadString(const std::string &section, const std::string &key, const std::string &def) const;
    int64_t ReadInteger(const std::string &section, const std::string &key, int64_t def) const;
    bool ReadBool(const std::string &section, const std::string &key, bool def) const;
    void WriteString(const std::string &section, const std::string &key, const std::string &value);
    void WriteInteger(const std::string &section, const std::string &key, int64_t value);
    void WriteBool(const std::string &section, const std::string &key, bool value);

    bool SectionExists(const std::string &section) const;
    bool ValueExists(const std::string &section, const std::string &key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(const std::string &section) const;  // key names
    void EraseSection(const std::string &section);
    void DeleteKey(const std::string &section, const std::string &key);

    // Writes the file atomically when it changed; throws IniWriteError.
    void UpdateFile();
    // Re-reads the file from disk, dropping unsaved changes.
    void Reload();

private:
    std::string fileName_;
    unsigned mode_;
    struct Line;
    std::vector<std::string> lines_;  // implementation detail, may change
    bool dirty_ = false;
};
