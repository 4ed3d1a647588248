#pragma once
#include <cstdint>
#include <string>

// A local file that a transfer reads or writes; closed when the object goes.
class TLocalFile {
public:
    static TLocalFile OpenForReading(const std::string &path);  // a regular file only
    static TLocalFile Create(const std::string &path);  // an existing file is emptied
    static TLocalFile OpenForAppending(const std::string &path);  // must exist

    TLocalFile(TLocalFile &&other) noexcept;
    TLocalFile &operator=(TLocalFile &&other) noexcept;
    TLocalFile(const TLocalFile &) = delete;
    TLocalFile &operator=(const TLocalFile &) = delete;
    ~TLocalFile();

    int Fd() const { return fd_; }
    const std::string &Path() const { return path_; }
    int64_t Size() const;

private:
    TLocalFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) { }
    static TLocalFile Open(const std::string &path, int flags);

    int fd_ = -1;
    std::string path_;
};
