#pragma once
#include <string>

namespace amb::test {

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes away. path() ends with "/".
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // Writes a file below the folder (creating parent folders) and returns its full path.
    std::string write(const std::string &relative, const std::string &contents) const;
    std::string read(const std::string &relative) const;
    std::string mkdir(const std::string &relative) const;

private:
    std::string path_;
};

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &contents);

}  // namespace amb::test
