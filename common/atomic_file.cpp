#include "common/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process's file creation mask, read without changing it (umask() would
// race with other threads creating files).
mode_t CurrentUmask()
{
    static const mode_t mask = [] {
        FILE *status = std::fopen("/proc/self/status", "re");
        unsigned value = 022;
        if (status) {
            char line[256];
            while (std::fgets(line, sizeof line, status))
                if (std::sscanf(line, "Umask: %o", &value) == 1)
                    break;
            std::fclose(status);
        }
        return static_cast<mode_t>(value);
    }();
    return mask;
}

// A symbolic link is followed so that the file it points to is replaced,
// not the link itself.
std::string ResolveTarget(const std::string &path)
{
    struct stat st { };
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved))
            return resolved;
    }
    return path;
}

}  // namespace

bool WriteFully(int fd, const std::string &contents)
{
    const char *p = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteFileAtomically(const std::string &path, const std::string &contents, mode_t mode)
{
    const std::string target = ResolveTarget(path);
    // An existing file keeps at most the permissions it had: a file that its
    // owner made private stays private, and one made read-only is not
    // replaced behind the owner's back. A new file follows the umask.
    mode_t finalMode = mode & ~CurrentUmask();
    struct stat st { };
    if (stat(target.c_str(), &st) == 0) {
        if (access(target.c_str(), W_OK) != 0)
            return false;
        finalMode = mode & st.st_mode & 07777;
    }

    std::string temp = target + ".tmp-XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, finalMode) == 0 && WriteFully(fd, contents) && fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temp.c_str(), target.c_str()) == 0)
        return true;
    if (ok)
        error = errno;
    unlink(temp.c_str());
    errno = error;
    return false;
}

bool ReadWholeFile(const std::string &path, std::string &contents)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st { };
    std::string data;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        data.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int savedErrno = errno;
            close(fd);
            errno = savedErrno;
            return false;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    contents = std::move(data);
    return true;
}
