#pragma once
#include <string>
#include <vector>

// The web browser's address history ("URL.txt" in the program folder): one
// address a line, newest first, each address once.
class UrlHistory {
public:
    static constexpr const char *kFileName = "URL.txt";
    static constexpr size_t kMaxEntries = 200;

    explicit UrlHistory(std::string fileName) : fileName_(std::move(fileName)) { }

    // A missing file is an empty history. False when the file exists but
    // cannot be read.
    [[nodiscard]] bool Load();
    // Writes the file atomically, lines ended by CR LF; false (errno set)
    // when it cannot be written.
    [[nodiscard]] bool Save() const;

    // Puts the address first, dropping an older copy and the oldest entries
    // beyond the limit.
    void Add(const std::string &url);
    const std::vector<std::string> &Entries() const { return entries_; }

private:
    std::string fileName_;
    std::vector<std::string> entries_;
};
