#include "server/engine/ftp_upload_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <QtGlobal>
#include <cerrno>
#include <cstring>

#include "server/engine/ftp_errors.h"

namespace {

[[noreturn]] void ThrowSystemError(int error)
{
    throw EFtpCtrlSocketException(std::strerror(error));
}

std::string RandomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix += letters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof letters - 1))];
    return suffix;
}

}  // namespace

TFtpUploadFile::TFtpUploadFile(std::string path, bool inPlace, int64_t offset, bool truncateAtOffset)
    : path_(std::move(path))
{
    if (inPlace)
        OpenInPlace(offset, truncateAtOffset);
    else
        OpenTemporary();
}

TFtpUploadFile::~TFtpUploadFile()
{
    if (fd_ < 0)
        return;
    try {
        Commit();
    } catch (const std::exception &e) {
        qWarning("Upload to %s not kept: %s", path_.c_str(), e.what());
    }
}

void TFtpUploadFile::OpenInPlace(int64_t offset, bool truncateAtOffset)
{
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0)
        ThrowSystemError(errno);
    struct stat st { };
    if (fstat(fd_, &st) != 0 || (truncateAtOffset && st.st_size > offset && ftruncate(fd_, offset) != 0) ||
        lseek(fd_, offset, SEEK_SET) < 0) {
        const int error = errno;
        CloseDescriptor();
        ThrowSystemError(error);
    }
}

void TFtpUploadFile::OpenTemporary()
{
    struct stat st { };
    const bool exists = stat(path_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        ThrowSystemError(EISDIR);
    if (exists && access(path_.c_str(), W_OK) != 0)
        ThrowSystemError(errno);
    const size_t slash = path_.find_last_of('/');
    const std::string folder = path_.substr(0, slash + 1);
    for (int attempt = 0; fd_ < 0; ++attempt) {
        tempPath_ = folder + ".upload-" + RandomSuffix() + ".part";
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt == 100))
            ThrowSystemError(errno);
    }
    if (exists)
        fchmod(fd_, st.st_mode & 07777);  // the new contents keep the old file's permissions
}

void TFtpUploadFile::Write(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowSystemError(errno);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void TFtpUploadFile::CloseDescriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void TFtpUploadFile::Commit()
{
    if (fd_ < 0)
        return;
    const int closed = ::close(fd_);
    const int closeError = errno;
    fd_ = -1;
    if (tempPath_.empty()) {
        if (closed != 0)
            ThrowSystemError(closeError);
        return;
    }
    if (closed != 0 || ::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        const int error = closed != 0 ? closeError : errno;
        ::unlink(tempPath_.c_str());
        ThrowSystemError(error);
    }
}

void TFtpUploadFile::Discard()
{
    if (fd_ < 0)
        return;
    CloseDescriptor();
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
}
