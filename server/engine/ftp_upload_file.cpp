/*
 * Writes an uploaded file either into a temporary sibling that is renamed over the target on
 * commit, or straight into the target for resume and append. The constructor checks the resolved
 * entry and picks OpenTemporary or OpenInPlace by mode. Write then loops until every byte is out,
 * and Commit or Discard ends the upload, with the destructor calling Discard as a fallback. fd_
 * and tempName_ are the shared state: fd_ is -1 once closed, and a non-empty tempName_ marks a
 * temporary file still to be renamed or unlinked. Every failure is raised as
 * EFtpCtrlSocketException carrying strerror's text.
 */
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

// Marked noreturn so callers can throw from a check with no return after it. Callers must pass an
// errno value captured before any later system call can change it.
[[noreturn]] void ThrowSystemError(int error)
{
    throw EFtpCtrlSocketException(std::strerror(error));
}

std::string RandomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    // bounded(36) yields 0..35, which indexes the 36 letters and digits and skips the terminating
    // NUL that sizeof counts. Eight picks give 36^8 possible names.
    for (int i = 0; i < 8; ++i)
        suffix += letters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof letters - 1))];
    return suffix;
}

}  // namespace

TFtpUploadFile::TFtpUploadFile(TFtpEntryRef target, TMode mode, int64_t offset) : target_(std::move(target))
{
    // An error recorded when the entry was resolved is raised before any file is touched. An empty
    // Name is refused with EISDIR.
    if (target_.Error != 0)
        ThrowSystemError(target_.Error);
    if (target_.Name.empty())
        ThrowSystemError(EISDIR);
    if (mode == TMode::Fresh)
        OpenTemporary();
    else
        OpenInPlace(mode, offset);
}

TFtpUploadFile::~TFtpUploadFile()
{
    Discard();
}

void TFtpUploadFile::OpenInPlace(TMode mode, int64_t offset)
{
    // O_NONBLOCK: a FIFO in place of the file must not stall the server.
    const int append = mode == TMode::Append ? O_APPEND : 0;
    // 0666 is reduced by the process umask when the file is created. Without O_TRUNC an existing
    // file keeps its contents, which Resume then cuts at offset and Append writes after.
    fd_ = target_.Open(O_WRONLY | O_CREAT | O_NONBLOCK | append, 0666);
    if (fd_ < 0)
        ThrowSystemError(errno);
    struct stat st { };
    // error becomes fstat's errno, EISDIR for anything that is not a regular file, or 0.
    int error = fstat(fd_, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EISDIR);
    // Resume truncates only a file longer than offset, then seeks to offset. A 1000-byte file with
    // offset 600 is cut to 600 and writing starts at byte 600. A 400-byte file with offset 600 is
    // not truncated, but the seek still puts the next write at 600. The short-circuit means errno
    // comes from whichever call failed.
    if (error == 0 && mode == TMode::Resume &&
        ((st.st_size > offset && ftruncate(fd_, offset) != 0) || lseek(fd_, offset, SEEK_SET) < 0))
        error = errno;
    if (error != 0) {
        // The descriptor is closed before throwing because a constructor that throws never reaches
        // the destructor, so nothing else would close it.
        CloseDescriptor();
        ThrowSystemError(error);
    }
}

void TFtpUploadFile::OpenTemporary()
{
    const int folder = target_.Folder.Get();
    struct stat st { };
    // Stat's result tells whether the target exists, and only an existing target is checked for
    // type and writability.
    const bool exists = target_.Stat(st);
    if (exists && !S_ISREG(st.st_mode))
        ThrowSystemError(EISDIR);
    // An existing target must pass a write-access check that uses the effective ids and does not
    // follow a final symlink. The rename alone needs only write access to the folder, not to the
    // file it replaces.
    if (exists && faccessat(folder, target_.Name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        ThrowSystemError(errno);
    // Loops until a free name is found. O_EXCL makes openat fail with EEXIST on a taken name, and
    // that retries with a new suffix. Any other error is thrown, and so is EEXIST on attempt 100,
    // the 101st try.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        tempName_ = ".upload-" + RandomSuffix() + ".part";
        fd_ = openat(folder, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt == 100))
            ThrowSystemError(errno);
    }
    if (exists)
        fchmod(fd_, st.st_mode & 07777);  // the new contents keep the old file's permissions
}

void TFtpUploadFile::Write(const char *data, size_t size)
{
    while (size > 0) {
        // write may take fewer bytes than asked, so the pointer and count advance by n and the
        // loop goes on. EINTR retries the same range.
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
    // fd_ is reset even when nothing was open, so a second call does nothing.
    fd_ = -1;
}

void TFtpUploadFile::Commit()
{
    // After a Commit or Discard fd_ is -1, so a repeated Commit returns without touching any file.
    if (fd_ < 0)
        return;
    const int closed = ::close(fd_);
    // errno is saved straight after close because the calls that follow may overwrite it.
    const int closeError = errno;
    fd_ = -1;
    if (tempName_.empty()) {
        if (closed != 0)
            ThrowSystemError(closeError);
        return;
    }
    const int folder = target_.Folder.Get();
    // A failed close skips the rename. Either failure unlinks the temporary file and clears
    // tempName_ before throwing, so the destructor's later Discard finds fd_ at -1 and does
    // nothing more.
    if (closed != 0 || renameat(folder, tempName_.c_str(), folder, target_.Name.c_str()) != 0) {
        const int error = closed != 0 ? closeError : errno;
        unlinkat(folder, tempName_.c_str(), 0);
        tempName_.clear();
        ThrowSystemError(error);
    }
    tempName_.clear();
}

void TFtpUploadFile::Discard()
{
    // fd_ is -1 after a successful Commit, so the destructor's Discard returns here and leaves the
    // renamed file in place.
    if (fd_ < 0)
        return;
    CloseDescriptor();
    if (!tempName_.empty())
        unlinkat(target_.Folder.Get(), tempName_.c_str(), 0);
    tempName_.clear();
}
