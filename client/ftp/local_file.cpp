/*
 * Wraps a POSIX file descriptor for transfers. The three public openers all go through Open, which
 * adds close-on-exec, rejects folders and turns any failure into EFileError with the strerror
 * text. The object closes its descriptor when it is destroyed or when a move overwrites it, and a
 * moved-from object holds -1 and closes nothing.
 */
#include "client/ftp/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "client/ftp/ftp_errors.h"

namespace {

[[noreturn]] void RaiseFileError(const std::string &path, int error)
{
    throw EFileError("Cannot open \"" + path + "\": " + std::strerror(error));
}

}  // namespace

TLocalFile TLocalFile::Open(const std::string &path, int flags)
{
    // The mode 0666 only matters when O_CREAT creates the file, and the process umask narrows it.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        RaiseFileError(path, errno);
    // The object is built before the checks so that a throw from fstat or from the folder test
    // closes the descriptor through the destructor.
    TLocalFile file(fd, path);
    struct stat info { };
    if (fstat(fd, &info) != 0)
        RaiseFileError(path, errno);
    if (S_ISDIR(info.st_mode))
        RaiseFileError(path, EISDIR);
    return file;
}

// Only a regular file has an end and a size to announce: a device would be
// read for ever, and opening a pipe would wait for a writer.
TLocalFile TLocalFile::OpenForReading(const std::string &path)
{
    TLocalFile file = Open(path, O_RDONLY | O_NONBLOCK);
    struct stat info { };
    if (fstat(file.fd_, &info) != 0)
        RaiseFileError(path, errno);
    if (!S_ISREG(info.st_mode))
        throw EFileError("Cannot send \"" + path + "\": not a regular file");
    // Back to blocking I/O once the file is known to be regular.
    fcntl(file.fd_, F_SETFL, fcntl(file.fd_, F_GETFL) & ~O_NONBLOCK);
    return file;
}

TLocalFile TLocalFile::Create(const std::string &path)
{
    return Open(path, O_WRONLY | O_CREAT | O_TRUNC);
}

TLocalFile TLocalFile::OpenForAppending(const std::string &path)
{
    return Open(path, O_WRONLY | O_APPEND);
}

TLocalFile::TLocalFile(TLocalFile &&other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_))
{ }

TLocalFile &TLocalFile::operator=(TLocalFile &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

TLocalFile::~TLocalFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int64_t TLocalFile::Size() const
{
    struct stat info { };
    if (fstat(fd_, &info) != 0)
        return 0;
    return static_cast<int64_t>(info.st_size);
}
